#!/usr/bin/env python3
"""picbuild: turns the readable picture descriptions of the UI into Vela bitmaps.

    picbuild.py DESCRIPTION OUTPUT.cpp HEADER

A description holds pictures one after the other:

    picture NAME WIDTH HEIGHT raw|rle
    key C INDEX          one character C stands for the palette index INDEX (several lines)
    ROW                  HEIGHT rows of WIDTH characters, each a key

Lines starting with `#` are comments. A run-length row is coded in packets: a count c >= 0 with one
value repeated c times, or a count c < 0 with -c literal values; runs of three or more equal values
become a repeat packet, everything else literals (at most 128 a packet). Raw pictures are stored
pixel by pixel. Keys are reset for every picture.
"""
import sys


def fail(where, why):
    sys.exit(f"picbuild: {where}: {why}")


def rle_row(row):
    out, literals, i = [], [], 0

    def flush():
        while literals:
            chunk = literals[:128]
            del literals[:128]
            out.append((-len(chunk)) & 0xFF)
            out.extend(chunk)

    while i < len(row):
        run = 1
        while i + run < len(row) and row[i + run] == row[i] and run < 127:
            run += 1
        if run >= 3:
            flush()
            out.extend((run, row[i]))
            i += run
        else:
            literals.append(row[i])
            i += 1
    flush()
    return out


def read(path):
    pictures, current = [], None
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            where = f"{path}:{number}"
            line = line.rstrip("\n")
            if current is None or len(current["rows"]) == current["height"]:
                if not line.strip() or line.startswith("#"):
                    continue
            words = line.split()
            if words and words[0] == "picture" and (current is None or
                                                    len(current["rows"]) == current["height"]):
                if len(words) != 5 or words[4] not in ("raw", "rle"):
                    fail(where, "picture NAME WIDTH HEIGHT raw|rle")
                current = {"name": words[1], "width": int(words[2]), "height": int(words[3]),
                           "type": words[4], "keys": {}, "rows": [], "where": where}
                pictures.append(current)
            elif words and words[0] == "key" and not current["rows"]:
                if len(words) != 3 or len(words[1]) != 1:
                    fail(where, "key CHARACTER INDEX")
                current["keys"][words[1]] = int(words[2], 0)
            elif current is not None:
                if len(line) != current["width"]:
                    fail(where, f"a row of {current['name']} must be {current['width']} wide")
                try:
                    current["rows"].append([current["keys"][c] for c in line])
                except KeyError as error:
                    fail(where, f"no key for {error}")
            else:
                fail(where, "a row before any picture")
    for picture in pictures:
        if len(picture["rows"]) != picture["height"]:
            fail(picture["where"], f"{picture['name']} needs {picture['height']} rows")
    return pictures


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: picbuild.py DESCRIPTION OUTPUT.cpp HEADER")
    pictures = read(sys.argv[1])
    lines = [f"// Made by tools/picbuild from {sys.argv[1].rsplit('/', 1)[-1]}; do not edit.",
             f'#include "{sys.argv[3]}"', ""]
    for p in pictures:
        name = p["name"]
        if p["type"] == "raw":
            data = [v for row in p["rows"] for v in row]
            offsets = None
        else:
            data, offsets = [], []
            for row in p["rows"]:
                offsets.append(len(data))
                data.extend(rle_row(row))
        lines.append(f"static const uint8_t {name}_data[] = {{")
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join(f"0x{v:02x}" for v in data[i:i + 16]) + ",")
        lines.append("};")
        if offsets is not None:
            lines.append(f"static const uint16_t {name}_rows[] = {{" +
                         ", ".join(str(o) for o in offsets) + "};")
            lines.append(f"const Vela_Bitmap {name} = {{VELA_BITMAP_RLE, {p['width']}, "
                         f"{p['height']}, {name}_data, {name}_rows}};")
        else:
            lines.append(f"const Vela_Bitmap {name} = {{VELA_BITMAP_RAW, {p['width']}, "
                         f"{p['height']}, {name}_data, nullptr}};")
        lines.append("")
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write("\n".join(lines))


main()
