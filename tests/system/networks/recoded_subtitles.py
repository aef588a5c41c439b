#!/usr/bin/env python3
"""Makes the pages of "Recode Source" (recoded_subtitles.tsd), the source of the streams that ffmpeg
codes again or remuxes: python3 recoded_subtitles.py DEMO_PICTURES_SCRIPT FOLDER.

It writes recoded_subtitles.sub and its indexed PNG pictures. The Czech page (page 1) has a 2-bit
marker of 4 codes and a 4-bit text of 12; the English page (page 2) an 8-bit text, anti-aliased in
33 codes. Their CLUT 1 comes on the shared ancillary page 3 in the display set of each page's
acquisition point. Each page changes once in the 4.8 s loop; the Czech one is replaced each time,
the English one goes at its time-out of 2 s first."""
import importlib.util
import sys
from pathlib import Path

module_source = importlib.util.spec_from_file_location("subtitle_pictures", sys.argv[1])
pictures = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(pictures)

# The anti-aliased text: each glyph dot 2.5 pixels wide, sampled 4 x 4 times a pixel.
DOT = 2.5
SAMPLES = 4
LEVELS = 32  # ink codes 2-33 over the backdrop's code 1


def czech_text(text):
    """The demo's outlined text (ink 1, edge 2, backdrop 3) over bands of codes 4-11."""
    width, rows = pictures.text_picture(text, 1, 2, 3)
    return width, rows + [[4 + x * 8 // width for x in range(width)] for _ in range(4)]


def smooth_text(text, margin=4):
    """The glyphs of the text as coverage levels: code 1 bare backdrop, 2-33 ink over it."""
    width = int(len(text) * 6 * DOT) + 2 * margin
    height = int(7 * DOT) + 2 * margin
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    gx = (x + (sx + 0.5) / SAMPLES - margin) / DOT
                    gy = (y + (sy + 0.5) / SAMPLES - margin) / DOT
                    letter, column = int(gx // 6), int(gx % 6)
                    if 0 <= gy < 7 and 0 <= letter < len(text) and column < 5 and \
                            pictures.GLYPHS[text[letter]][int(gy)][column] == "#":
                        covered += 1
            row.append(1 + round(covered * LEVELS / (SAMPLES * SAMPLES)))
        rows.append(row)
    return width, rows


def main():
    folder = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    sizes = {}
    for name, (width, rows) in {
        "recoded_cze_1": czech_text("TITULKY 1"),
        "recoded_cze_2": czech_text("TITULKY 2"),
        "recoded_eng_1": smooth_text("SUBTITLE 1"),
        "recoded_eng_2": smooth_text("SUBTITLE 2"),
        "recoded_marker": (24, [[x // 6 for x in range(24)] for _ in range(12)]),
    }.items():
        pictures.write_png(folder / f"{name}.png", width, rows)
        sizes[name] = (width, len(rows))

    lines = ["# Recode Source's pages, made by recoded_subtitles.py."]
    # Every colour lies inside the RGB cube, where converters agree whether they clamp each
    # channel alone or not.
    entries = [(2, 1, (180, 150, 100)), (2, 2, (120, 60, 90)), (2, 3, (80, 110, 200))]
    # The 4-bit text: white ink, black edge, a grey backdrop, then a ramp of eight colours. Colours
    # side by side in lines of a pixel differ in light only: ffmpeg's overlay blends the colour
    # difference of two rows and two columns together.
    entries += [(4, 1, (235, 128, 128)), (4, 2, (16, 128, 128)), (4, 3, (60, 128, 128))]
    entries += [(4, 4 + k, (60 + k * 20, 120 + 2 * k, 136 - 2 * k)) for k in range(8)]
    # The 8-bit text: a dark backdrop and the ink's coverage levels from it up to a light yellow.
    back, ink = (40, 128, 128), (200, 132, 112)
    entries += [(8, 1 + k, tuple(round(b + (i - b) * k / LEVELS) for b, i in zip(back, ink)))
                for k in range(LEVELS + 1)]
    colours = []
    for depth, code, (y, cr, cb) in entries:
        rgb = (1.164 * (y - 16) + 1.596 * (cr - 128),
               1.164 * (y - 16) - 0.813 * (cr - 128) - 0.392 * (cb - 128),
               1.164 * (y - 16) + 2.017 * (cb - 128))
        assert all(0 <= c <= 255 for c in rgb), (depth, code)
        colours.append(f"    colour id={code} y={y} cr={cr} cb={cb} depths={depth}")
    # Each region two pixels wider than its object: ffmpeg's decoder takes a line that fills its
    # region as ended and reads the end code after it as a data type of its own.
    cze_w, cze_h = sizes["recoded_cze_1"]
    eng_w, eng_h = sizes["recoded_eng_1"]
    cze_w, eng_w = cze_w + 2, eng_w + 2
    def display_set(page, time_out, time, version):
        """A display set's line; at the acquisition point (version 0) with the CLUT after it. The
        CLUT comes again after the English page's acquisition point: ffmpeg's decoder forgets the
        CLUTs it has at an acquisition point, so the one before it would be lost there."""
        lines.append(f"display_set page={page}{time} time_out={time_out} version={version}" +
                     (" state=acquisition" if version == 0 else ""))
        if version == 0:
            lines.append("  clut id=1 page=3")
            lines.extend(colours)

    for version, time in ((0, ""), (1, " time=2400ms")):
        first = version == 0
        display_set(1, 3, time, version)
        lines.append(f"  region id=0 x=276 y=480 width={cze_w} height={cze_h} depth=4 clut=1 fill=0"
                     f" version={version}")
        lines.append("    place object=1 x=0 y=0")
        if first:
            lines.append("  region id=1 x=348 y=444 width=26 height=12 depth=2 clut=1")
            lines.append("    place object=2 x=0 y=0")
        else:
            lines.append("  region id=1 x=348 y=444")
        lines.append(f"  object id=1 picture=recoded_cze_{version + 1}.png bits=4 version={version}")
        if first:
            lines.append("  object id=2 picture=recoded_marker.png bits=2")
        display_set(2, 2, time, version)
        lines.append(f"  region id=0 x=270 y=470 width={eng_w} height={eng_h} depth=8 clut=1 fill=0"
                     f" version={version}")
        lines.append("    place object=1 x=0 y=0")
        lines.append(f"  object id=1 picture=recoded_eng_{version + 1}.png bits=8 version={version}")
    (folder / "recoded_subtitles.sub").write_text("\n".join(lines) + "\n")


main()
