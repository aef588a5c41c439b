"""Tests of mediapack's MP3 store files: the texts as the receiver's strings, and what it refuses.

    mediapack_test.py CZECH.mp3

CZECH.mp3 is an MP3 made by ffmpeg whose ID3v2 title is Czech.
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import mediapack  # noqa: E402

TOOL = str(pathlib.Path(__file__).with_name("mediapack.py"))
CZECH_TITLE = "Příliš žluťoučký kůň úpěl ďábelské ódy"


class Texts(unittest.TestCase):
    def test_strings(self):
        cases = [
            ("plain ASCII as it is", "News at Nine", 29, b"News at Nine"),
            ("Latin-2 after its selector", "Kůň", 29, b"\x06K\xf9\xf2"),
            ("German letters too", "Grüße", 29, b"\x06Gr\xfc\xdfe"),
            ("cut with the selector counted", "ž" * 40, 29, b"\x06" + b"\xbe" * 28),
            ("ASCII cut", "x" * 40, 29, b"x" * 29),
            ("a letter Latin-2 lacks", "Señor", 29, b"\x06Se?or"),
            ("no control characters", "A\x06B\x10C\x00D", 29, b"ABCD"),
            ("nothing", None, 29, b""),
        ]
        for why, text, size, want in cases:
            with self.subTest(why):
                self.assertEqual(mediapack.dvb_text(text, size), want)

    def test_fields_end_in_zero(self):
        field = mediapack.field("ž" * 40, 30)
        self.assertEqual(len(field), 30)
        self.assertEqual(field[29], 0)


class Packing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def pack(self, source):
        target = pathlib.Path(self.folder.name) / "out.mp3"
        result = subprocess.run([sys.executable, TOOL, "mp3", str(source), str(target)],
                                capture_output=True, text=True)
        return result, target

    def test_czech_title_arrives_in_latin2(self):
        result, target = self.pack(sys.argv[1])
        self.assertEqual(result.returncode, 0, result.stderr)
        packed = target.read_bytes()
        self.assertEqual(packed[0:3], b"TAG")
        title = b"\x06" + CZECH_TITLE.encode("iso8859-2")
        self.assertEqual(packed[3:33], title[:29] + b"\0")
        self.assertEqual(packed[33:63].rstrip(b"\0"), b"Lavfi")
        self.assertEqual(packed[93:97], b"2007")
        self.assertGreater(mediapack.frame_bytes(packed, 512), 0)

    def test_refuses_what_is_not_mpeg_audio(self):
        folder = pathlib.Path(self.folder.name)
        wav = b"RIFF" + (36).to_bytes(4, "little") + b"WAVEfmt " + bytes(2000)
        # A sync word that no second frame follows.
        lone_sync = b"\xff\xfb\x90\x64" + bytes(100) + b"not a frame" * 100
        noise = bytes((i * 7919 + 13) % 251 for i in range(20000))
        for name, data in [("noise.bin", noise), ("sound.wav", wav), ("lone.mp3", lone_sync),
                           ("empty.mp3", b"")]:
            with self.subTest(name):
                source = folder / name
                source.write_bytes(data)
                result, target = self.pack(source)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(f"{source} is not MPEG audio", result.stderr)
                self.assertFalse(target.exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
