#!/usr/bin/env python3
"""Makes the indexed PNG pictures of Demo Info's subtitles: python3 subtitle_pictures.py FOLDER.

The palette indices are the pixel codes; the palette's colours are grey levels and not used."""
import struct
import sys
import zlib
from pathlib import Path

# 5 x 7 glyphs of the letters the pages use, a row a string.
GLYPHS = {
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    " ": ["....."] * 7,
}
SCALE = 3
MARGIN = 4


def write_png(path, width, rows):
    """An 8-bit indexed PNG of the rows of codes."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, len(rows), 8, 3, 0, 0, 0)
    palette = bytes(v for i in range(256) for v in (i, i, i))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
                           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def text_picture(text, ink, edge, backdrop):
    """The text in code `ink`, outlined in `edge`, on a box of `backdrop`."""
    width = len(text) * 6 * SCALE - SCALE + 2 * MARGIN
    height = 7 * SCALE + 2 * MARGIN
    rows = [[backdrop] * width for _ in range(height)]
    for n, letter in enumerate(text):
        for gy, line in enumerate(GLYPHS[letter]):
            for gx, dot in enumerate(line):
                if dot != "#":
                    continue
                for y in range(SCALE):
                    for x in range(SCALE):
                        rows[MARGIN + gy * SCALE + y][MARGIN + (n * 6 + gx) * SCALE + x] = ink
    # A one-pixel edge around the strokes.
    inked = {(x, y) for y in range(height) for x in range(width) if rows[y][x] == ink}
    for x, y in inked:
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            if (x + dx, y + dy) not in inked and 0 <= x + dx < width and 0 <= y + dy < height:
                rows[y + dy][x + dx] = edge
    return width, rows


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in (("cze_1", "TITULKY 1"), ("cze_2", "TITULKY 2")):
        write_png(folder / f"subtitle_{name}.png", *text_picture(text, 1, 2, 3))
    for name, text in (("eng_1", "SUBTITLE 1"), ("eng_2", "SUBTITLE 2")):
        write_png(folder / f"subtitle_{name}.png", *text_picture(text, 1, 2, 3))
    # The 2-bit marker beside the Czech text: three bands of codes 1-3.
    write_png(folder / "subtitle_marker.png", 24, [[1 + x // 8 for x in range(24)] for _ in range(12)])
    # The 8-bit strip under the English text: codes 16-255, which take the default colours.
    write_png(folder / "subtitle_strip.png", 240, [[16 + x for x in range(240)] for _ in range(6)])


if __name__ == "__main__":
    main()
