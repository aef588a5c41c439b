#!/usr/bin/env python3
"""textids: checks that every UI text id the screens draw has a text in all four columns.

    textids.py TEXTS SOURCE_ROOT [STAMP]

Reads the ids of TEXTS (ui_texts.txt) and scans the firmware's screens (ui/ and console/ under
SOURCE_ROOT, tests left out) for the ids they pass to the functions that turn an id into a text.
An argument that is a number, or a choice between numbers, is an id; a name in it is looked up as
a constant or a table of constants, first in the same file, then in the screens' headers. Tables
of rows that carry an id in a fixed field are read by the rules of ROW_TABLES. Prints every id
drawn but missing (with the file and line that draws it) and exits with 1; writes STAMP when
everything is there.
"""
import os
import re
import sys

# The functions that turn an id into a text, and which argument (from 0) is the id.
ID_FUNCTIONS = {
    "ui_text_table": (0,),
    "ui_text_in_column": (1,),
    "chlist_text": (0,),
    "copy_text": (2,),  # the set-up lists' (other copy_text functions take texts)
    "set_title": (2,),
    "set_value": (3,),
    "set_values": (2,),
    "search_list_header": (1,),
    "message_popup": (2, 3),  # the channel list's; the live screen's takes texts
    "text": (0,),  # the key legend's labels
}

# Functions of those names elsewhere that take no id.
NOT_IDS = {"message_popup": ("ui/live/",), "copy_text": ("ui/vela/",)}

# Tables of rows with an id in a fixed field: (file, pattern whose group 1 is the id's expression).
ROW_TABLES = [
    ("ui/menu/main_menu.cpp", re.compile(r"\{\s*WM_\w+\s*,\s*(\w+)\s*,")),
    ("ui/guide/guide_reserve.cpp",
     re.compile(r"\{\s*EPG_POPUP_\w+\s*,\s*\w+\s*,\s*\w+\s*,\s*(\w+\s*,\s*\w+)\s*\}")),
]

# Tables of ids read through an index the scan cannot follow: (file, table).
ID_TABLES = [
    ("ui/setup/iso639.cpp", "NAMES"),
    ("ui/framework/calendar.cpp", "month_texts"),
]

# A constant named so is a text id wherever it is declared.
TEXT_CONSTANT = re.compile(r"\b((?:[LC]?TEXT)_[A-Z0-9_]+)\s*=\s*(\d+)\s*[,;]")

SOURCE_DIRS = ("ui", "console")
CONSTANT = re.compile(r"\b[A-Z][A-Z0-9_]*\b")
MEMBER = re.compile(r"\b([A-Z][A-Z0-9_]*)\s*\[[^\]]*\]\s*\.")
NUMBER = re.compile(r"\b(0x[0-9A-Fa-f]+|\d+)\b")
SCALAR = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*[,;]")
TYPED = re.compile(r"\b(u?int\d+_t|int|char)\b")
ARRAY = re.compile(r"\b([A-Za-z_]\w*)\s*\[[^\]]*\]\s*=\s*\{")


def read_texts(path):
    ids = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.rstrip("\n").split("|")
            fields = [f.strip().strip('"') for f in fields]
            if not fields[0].isdigit():
                continue
            ids[int(fields[0])] = all(fields[1:5]) and len(fields) >= 5
    return ids


def strip_comments(text):
    # Keeps the line count, so that line numbers still point into the file.
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def braced(text, start):
    """The text from the brace at `start` to its partner."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1 : i]
    return text[start + 1 :]


class Scope(dict):
    """Constants of one file; a name defined twice means its definition nearest before `at`."""

    def __init__(self):
        super().__init__()
        self.all = {}

    def define(self, name, offset, values):
        self.all.setdefault(name, []).append((offset, values))
        self.setdefault(name, values)

    def near(self, name, at, default):
        found = self.all.get(name)
        if not found:
            return default
        before = [values for offset, values in found if offset < at]
        return before[-1] if before else found[0][1]


def constants(text):
    table = Scope()
    for match in SCALAR.finditer(text):
        table.define(match.group(1), match.start(), [int(match.group(2), 0)])
    rows = {}
    for match in ARRAY.finditer(text):
        body = braced(text, match.end() - 1)
        table.define(match.group(1), match.start(), [int(n, 0) for n in NUMBER.findall(body)])
        rows.setdefault(match.group(1), CONSTANT.findall(body))
    return table, rows


def arguments(text, open_paren):
    """The arguments of the call whose '(' is at open_paren."""
    args, depth, start = [], 0, open_paren + 1
    for i in range(open_paren, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i])
                return args
        elif c == "," and depth == 1:
            args.append(text[start:i])
            start = i + 1
    return args


def ids_of(expression, at, local, rows, shared):
    # A table of rows read through a field: the text constants its rows name.
    member = MEMBER.search(expression)
    if member:
        names = [n for n in rows.get(member.group(1), []) if "TEXT" in n]
        return [v for n in names for v in local.near(n, at, shared.get(n, []))]
    if "." in expression or "->" in expression:
        return []  # a field of a variable: its ids are found where it is filled
    # Only the results of a choice are ids, and a table's index is none.
    while "[" in expression:
        expression = re.sub(r"\[[^\[\]]*\]", "", expression)
    if "?" in expression:
        expression = expression.split("?", 1)[1]
    ids = [int(n, 0) for n in NUMBER.findall(expression)]
    for name in re.findall(r"\b[a-z_]\w*\b", expression):
        if name in local.all:  # a table named in lower case, as the calendar's
            ids += local.near(name, at, [])
    for name in CONSTANT.findall(expression):
        ids += local.near(name, at, shared.get(name, []))
    return ids


def sources(root):
    for folder in SOURCE_DIRS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")) and not name.endswith("_test.cpp"):
                    yield os.path.join(directory, name)


def drawn_ids(root):
    texts = {}
    for path in sources(root):
        with open(path, encoding="utf-8") as source:
            texts[os.path.relpath(path, root)] = strip_comments(source.read())
    shared = {}
    for path, text in texts.items():
        if path.endswith(".h"):
            for name, values in constants(text)[0].items():
                shared.setdefault(name, values)
    call = re.compile(r"(?<![\w:])(?:setup_list::)?(" + "|".join(ID_FUNCTIONS) + r")\s*\(")
    drawn = []  # (id, file, line)
    for path, text in texts.items():
        local, rows = constants(text)

        def add(expression, offset):
            line = text.count("\n", 0, offset) + 1
            for value in ids_of(expression, offset, local, rows, shared):
                drawn.append((value, path, line))

        for match in call.finditer(text):
            if path.startswith(NOT_IDS.get(match.group(1), ())):
                continue
            args = arguments(text, match.end() - 1)
            for position in ID_FUNCTIONS[match.group(1)]:
                # A declaration or definition names a type before the id; it draws nothing.
                if position < len(args) and not TYPED.search(args[position]):
                    add(args[position], match.start())
        for match in TEXT_CONSTANT.finditer(text):
            statement = re.split(r"[;{}]", text[: match.start()])[-1]
            if "uint16_t" in statement or re.search(r"\benum\b", text[: match.start()][-2000:]):
                add(match.group(2), match.start())
        for table_path, name in ID_TABLES:
            if path == table_path:
                add(name, text.find(name))
        for table_path, pattern in ROW_TABLES:
            if path == table_path:
                for match in pattern.finditer(text):
                    add(match.group(1), match.start())
    return drawn


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: textids.py TEXTS SOURCE_ROOT [STAMP]")
    present = read_texts(sys.argv[1])
    missing = {}
    for value, path, line in drawn_ids(sys.argv[2]):
        # 0 stands for no text in the tables.
        if value == 0 or present.get(value, False):
            continue
        missing.setdefault(value, f"{path}:{line}")
    for value in sorted(missing):
        where = "has an empty column" if value in present else "is missing"
        print(f"textids: {missing[value]}: text id {value} {where} in {sys.argv[1]}")
    if missing:
        sys.exit(1)
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w", encoding="utf-8") as stamp:
            stamp.write("ok\n")


if __name__ == "__main__":
    main()
