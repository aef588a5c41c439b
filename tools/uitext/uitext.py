#!/usr/bin/env python3
"""uitext: turns the readable UI text source into the four language columns of the receiver.

    uitext.py SOURCE OUTPUT.cpp

SOURCE lines are `id | English | German | Czech | Slovak` (UTF-8; `#` starts a comment line; a
field may be put in double quotes to keep blanks). English is plain ASCII. German is written in
ISO 8859-2 without a selector (its umlauts and sharp s sit there as in Latin-1, and the receiver
draws German with that table). A Czech or Slovak text that needs letters above 0x7F begins with
the table selector 0x06 and is ISO 8859-2. Ids that the source leaves out are empty texts.
"""
import sys

TEXT_COUNT = 1146
COLUMNS = ("english", "german", "czech", "slovak")


def fail(where, why):
    sys.exit(f"uitext: {where}: {why}")


def field(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] == '"':
        text = text[1:-1]
    return text


def encode(text, column, where):
    if column == 0:
        if not text.isascii():
            fail(where, "the English text is not ASCII")
        return text.encode("ascii")
    try:
        data = text.encode("iso8859_2")
    except UnicodeEncodeError as error:
        fail(where, f"no ISO 8859-2 letter for {error.object[error.start]!r}")
    if column >= 2 and not text.isascii():
        data = b"\x06" + data
    return data


def literal(data):
    # Octal escapes never run into the next character, unlike hexadecimal ones.
    out = []
    for byte in data:
        if byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F and byte != 0x3F:  # keep '?' apart from trigraph look-alikes
            out.append(chr(byte))
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: uitext.py SOURCE OUTPUT.cpp")
    texts = {}
    with open(sys.argv[1], encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            where = f"{sys.argv[1]}:{number}"
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split("|")
            if len(parts) != 5:
                fail(where, "a line needs an id and four texts")
            try:
                text_id = int(parts[0])
            except ValueError:
                fail(where, "the id is not a number")
            if not 0 <= text_id < TEXT_COUNT:
                fail(where, f"the id is outside 0..{TEXT_COUNT - 1}")
            if text_id in texts:
                fail(where, f"id {text_id} comes twice")
            texts[text_id] = [encode(field(p), c, where) for c, p in enumerate(parts[1:])]

    lines = [
        f"// Made by tools/uitext from {sys.argv[1].rsplit('/', 1)[-1]}; do not edit.",
        '#include "ui/framework/ui_text.h"',
        "",
    ]
    for column, name in enumerate(COLUMNS):
        lines.append(f"static const char *const {name}[UI_TEXT_COUNT] = {{")
        for text_id in range(TEXT_COUNT):
            data = texts[text_id][column] if text_id in texts else b""
            lines.append(f"    {literal(data)},")
        lines.append("};")
        lines.append("")
    lines.append("const char *const *const ui_text_columns[UI_TEXT_LANGUAGES] = {" +
                 ", ".join(COLUMNS) + "};")
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


main()
