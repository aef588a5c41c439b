"""Tests of textids.py on the tree it lies in. Usage: textids_test.py"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TEXTS = ROOT / "ui" / "framework" / "ui_texts.txt"


def check(texts):
    return subprocess.run([sys.executable, str(HERE / "textids.py"), str(texts), str(ROOT)],
                          capture_output=True, text=True, check=False)


class TextIds(unittest.TestCase):
    def test_the_tree_has_every_drawn_text(self):
        result = check(TEXTS)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_removed_or_untranslated_text_fails(self):
        lines = TEXTS.read_text(encoding="utf-8").splitlines(keepends=True)
        cases = [
            ("927 |", None, "text id 927 is missing"),  # a main-menu row
            ("564 |", None, "text id 564 is missing"),  # a set-up value, also a language name
            ("95 |", "95 | Cancel | Abbrechen | | Zrušiť\n", "text id 95 has an empty column"),
        ]
        for start, replacement, message in cases:
            with self.subTest(start), tempfile.TemporaryDirectory() as folder:
                kept = [l if not l.startswith(start) else replacement for l in lines]
                texts = pathlib.Path(folder) / "ui_texts.txt"
                texts.write_text("".join(l for l in kept if l), encoding="utf-8")
                result = check(texts)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stdout)


if __name__ == "__main__":
    unittest.main()
