#!/usr/bin/env python3
"""stillbuild: turns the still-picture descriptions of live TV into MPEG-2 stills of exact sizes.

    stillbuild.py FFMPEG DESCRIPTION OUTPUT.cpp HEADER

A description holds pictures one after the other, each 720 x 576:

    still NAME BYTES                 a picture whose stream is exactly BYTES long
    gradient R G B R G B             from the top colour to the bottom colour
    rect X Y W H R G B               a filled rectangle
    circle X Y RADIUS R G B          a filled circle around (X, Y)

Lines starting with `#` are comments. Each picture is drawn, coded by ffmpeg as one intra-coded
MPEG-2 picture (sequence header, picture, at the finest quantiser that fits), padded with zero
stuffing bytes and closed by the sequence end code, so that it is exactly BYTES long.
"""
import subprocess
import sys

WIDTH, HEIGHT = 720, 576
END_CODE = b"\x00\x00\x01\xb7"


def fail(why):
    sys.exit(f"stillbuild: {why}")


def read(path):
    stills = []
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            where = f"{path}:{number}"
            try:
                values = [int(w) for w in words[2 if words[0] == "still" else 1:]]
            except ValueError:
                fail(f"{where}: numbers expected")
            if words[0] == "still":
                if len(words) != 3:
                    fail(f"{where}: still NAME BYTES")
                stills.append({"name": words[1], "bytes": values[0], "ops": []})
            elif not stills:
                fail(f"{where}: a drawing before any still")
            elif (words[0], len(values)) in (("gradient", 6), ("rect", 7), ("circle", 6)):
                stills[-1]["ops"].append((words[0], values))
            else:
                fail(f"{where}: unknown line")
    return stills


def draw(ops):
    pixels = bytearray(WIDTH * HEIGHT * 3)
    for op, v in ops:
        if op == "gradient":
            for y in range(HEIGHT):
                colour = bytes(v[i] + (v[i + 3] - v[i]) * y // (HEIGHT - 1) for i in range(3))
                pixels[y * WIDTH * 3:(y + 1) * WIDTH * 3] = colour * WIDTH
        elif op == "rect":
            x, y, w, h = v[:4]
            colour = bytes(v[4:])
            for row in range(max(y, 0), min(y + h, HEIGHT)):
                x0, x1 = max(x, 0), min(x + w, WIDTH)
                pixels[(row * WIDTH + x0) * 3:(row * WIDTH + x1) * 3] = colour * (x1 - x0)
        else:
            cx, cy, r = v[:3]
            colour = bytes(v[3:])
            for row in range(max(cy - r, 0), min(cy + r + 1, HEIGHT)):
                half = int((r * r - (row - cy) ** 2) ** 0.5)
                x0, x1 = max(cx - half, 0), min(cx + half + 1, WIDTH)
                pixels[(row * WIDTH + x0) * 3:(row * WIDTH + x1) * 3] = colour * (x1 - x0)
    return b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + bytes(pixels)


def code(ffmpeg, picture, quantiser):
    command = [ffmpeg, "-nostdin", "-loglevel", "error", "-f", "image2pipe", "-c:v", "ppm",
               "-i", "-", "-frames:v", "1", "-threads", "1", "-pix_fmt", "yuv420p",
               "-aspect", "4:3", "-c:v", "mpeg2video", "-g", "1", "-q:v", str(quantiser),
               "-flags", "+bitexact", "-f", "mpeg2video", "-"]
    return subprocess.run(command, input=picture, capture_output=True, check=True).stdout


def still_stream(ffmpeg, still):
    picture = draw(still["ops"])
    room = still["bytes"] - len(END_CODE)
    for quantiser in range(1, 32):
        stream = code(ffmpeg, picture, quantiser)
        if stream.endswith(END_CODE):
            stream = stream[:-len(END_CODE)]
        if len(stream) <= room:
            return stream + bytes(room - len(stream)) + END_CODE
    fail(f"{still['name']} does not fit in {still['bytes']} bytes")


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: stillbuild.py FFMPEG DESCRIPTION OUTPUT.cpp HEADER")
    ffmpeg, description, output, header = sys.argv[1:]
    lines = [f"// Made by tools/stillbuild from {description.rsplit('/', 1)[-1]}; do not edit.",
             f'#include "{header}"', ""]
    for still in read(description):
        stream = still_stream(ffmpeg, still)
        assert len(stream) == still["bytes"]
        lines.append(f"const uint8_t {still['name']}[{len(stream)}] = {{")
        for i in range(0, len(stream), 16):
            lines.append("    " + ", ".join(f"0x{b:02x}" for b in stream[i:i + 16]) + ",")
        lines.append("};")
        lines.append("")
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines))


main()
