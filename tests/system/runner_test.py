"""Tests of stbsim as a program. Usage: runner_test.py TEST COMMAND..."""

import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import unittest

STBSIM = sys.argv[2:]
LOGIN = b"login\npumek\ntumbak\n"


class Runner(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))

    def stbsim(self, *options, typed=b"", status=0):
        result = subprocess.run([*STBSIM, "--virtual-time", *options], input=typed,
                                capture_output=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def test_piped_console_outlives_a_reset(self):
        result = self.stbsim("--run-for", "15", typed=LOGIN + b"reset\r\n" + LOGIN + b"model\n")
        self.assertEqual(result.stdout.count(b"login success"), 2)
        self.assertIn(b"S/W Version", result.stdout)
        self.assertNotIn(b"stbsim", result.stdout)
        self.assertIn(b"reset", result.stderr)

    def test_runs_are_repeatable(self):
        first, second = (self.stbsim("--run-for", "6", "--state", state,
                                     typed=LOGIN + b"ti\ntimer show\nreset\n") for state in "ab")
        self.assertEqual((first.stdout, first.stderr), (second.stdout, second.stderr))

    def test_key_file_powers_off_and_on(self):
        (self.folder / "keys").write_text("5 power\n60 power\n70 power 100ms\n")
        log = self.stbsim("--keys", "keys").stderr.decode()
        self.assertEqual(re.findall(r"(\d+)\.\d+ s: power (\w+)", log),
                         [("6", "off"), ("60", "on"), ("71", "off")])
        self.assertIn("nothing is left to switch the receiver on", log)

    def test_failed_expectation_shows_the_console(self):
        (self.folder / "script").write_text('expect "DENC"\nexpect "never" within 5s\n')
        log = self.stbsim("--script", "script", status=1).stderr.decode()
        self.assertRegex(log, r'(?s)script:2: expect "never".*DENC\n---.*ui_init\(\) failed')
        self.stbsim("--script", "script", "--run-for", "1", status=1)

    def test_damaged_image_is_reported_and_kept(self):
        image = self.folder / "stb-state" / "flash.bin"
        image.parent.mkdir()
        image.write_bytes(b"short")
        self.assertIn(b"flash.bin", self.stbsim("--run-for", "1", status=2).stderr)
        self.assertEqual(image.read_bytes(), b"short")

    def test_tcp_console_outlives_a_reset(self):
        with subprocess.Popen([*STBSIM, "--virtual-time", "--console-port", "0"], cwd=self.folder,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
            try:
                port = int(process.stderr.readline().split(b":")[-1])
                with socket.create_connection(("127.0.0.1", port), timeout=120) as client:
                    client.sendall(LOGIN + b"reset\n" + LOGIN + b"model\n")
                    self.assertTrue(any(b"S/W Version" in line for line in client.makefile("rb")))
                self.assertIn(b"another stbsim", self.stbsim(status=2).stderr)
            finally:
                process.terminate()
        self.assertEqual(process.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], f"Runner.{sys.argv[1]}"])
