"""Tests of stbsim as a program. Usage: runner_test.py TEST COMMAND..."""

import contextlib
import pathlib
import time
import urllib.error
import urllib.request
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
        (self.folder / "script").write_text('expect "TSS0"\nexpect "never" within 5s\n')
        log = self.stbsim("--script", "script", status=1).stderr.decode()
        self.assertRegex(log, r'(?s)script:2: expect "never".*TSS0\n---.*drv_usb_init failed')
        self.stbsim("--script", "script", "--run-for", "1", status=1)

    def test_state_from_replaces_the_images(self):
        self.stbsim("--run-for", "3", "--state", "a", "--disk", "none")
        images = {name: (self.folder / "a" / name).read_bytes()
                  for name in ("eeprom.bin", "flash.bin")}
        damaged = self.folder / "b" / "flash.bin"
        damaged.parent.mkdir()
        damaged.write_bytes(b"short")
        self.stbsim("--run-for", "1", "--state", "b", "--state-from", "a", "--disk", "none")
        for name, data in images.items():
            self.assertEqual((self.folder / "a" / name).read_bytes(), data, name)
        self.assertEqual(len(damaged.read_bytes()), len(images["flash.bin"]))
        log = self.stbsim("--run-for", "1", "--state", "c", "--state-from", "b/missing",
                          status=2).stderr.decode()
        self.assertIn("eeprom.bin is not there", log)
        self.assertFalse((self.folder / "c" / "eeprom.bin").exists())

    def test_damaged_image_is_reported_and_kept(self):
        image = self.folder / "stb-state" / "flash.bin"
        image.parent.mkdir()
        image.write_bytes(b"short")
        self.assertIn(b"flash.bin", self.stbsim("--run-for", "1", status=2).stderr)
        self.assertEqual(image.read_bytes(), b"short")

    def test_time_limit_at_the_end_of_a_scenario_is_no_failure(self):
        (self.folder / "script").write_text("wait 1\npower-cycle\n")
        self.stbsim("--script", "script", "--run-for", "1")

    def test_input_waits_while_the_answers_pile_up(self):
        result = self.stbsim("--run-for", "8", typed=LOGIN + b"help\n" * 2000)
        self.assertIn(result.stdout.count(b"Main Menu"), range(1, 200))

    @contextlib.contextmanager
    def tcp_console(self):
        """Gives the address of a running stbsim, which must end cleanly when it is told to."""
        with subprocess.Popen([*STBSIM, "--virtual-time", "--console-port", "0"], cwd=self.folder,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
            try:
                self.log = process.stderr
                yield "127.0.0.1", int(process.stderr.readline().split(b":")[-1])
                process.terminate()
                self.assertEqual(process.wait(timeout=60), 0)
            finally:
                process.kill()

    def test_tcp_console_outlives_a_reset_and_the_end_of_input(self):
        with self.tcp_console() as address, socket.create_connection(address, 120) as client:
            client.sendall(LOGIN + b"reset\n" + LOGIN + b"model\n")
            client.shutdown(socket.SHUT_WR)
            self.assertTrue(any(b"S/W Version" in line for line in client.makefile("rb")))
            self.assertIn(b"another stbsim", self.stbsim(status=2).stderr)

    def test_tcp_login_ends_with_its_connection(self):
        self.check_next_client_starts_logged_out(b"model\n", b"S/W Version", b"model\ndb read\n")

    def test_tcp_hang_up_inside_a_shell_ends_the_shell_and_the_login(self):
        # The shell drops the first line of whoever comes next and returns to the top.
        self.check_next_client_starts_logged_out(b"pwr\n", b"login success",
                                                 b"model\ndb read\nmodel\n")

    def check_next_client_starts_logged_out(self, first_lines, first_sees, second_lines):
        """A first client logs in, sends its lines and hangs up once it has seen its text; the
        next one's lines do nothing until it logs in itself."""
        with self.tcp_console() as address:
            with socket.create_connection(address, 120) as first:
                first.sendall(LOGIN + first_lines)
                self.assertTrue(any(first_sees in line for line in first.makefile("rb")))
            with socket.create_connection(address, 120) as second:
                second.sendall(second_lines + LOGIN + b"model\n")
                seen = b""
                for _, line in zip(range(5000), second.makefile("rb")):
                    seen += line
                    if b"S/W Version" in line:
                        break
                self.assertLess(seen.index(b"login success"), seen.index(b"S/W Version"))
                self.assertNotIn(b"cur_ch_index", seen)

    def test_tcp_client_that_does_not_read_stalls_nothing(self):
        with socket.socket() as client, self.tcp_console() as address:
            # The smallest buffers that the host gives, so that little output fills them.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 100)
            client.connect(address)
            client.sendall(LOGIN + b"help\n" * 600 + b"reset\n")
            self.assertTrue(any(b"reset" in line for line in self.log))


    def test_live_page_shows_the_picture_and_its_remote_powers_off(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        # A network without transponders: live TV's picture then stands still after start-up.
        (self.folder / "no_network.conf").write_text("")
        process = subprocess.Popen([*STBSIM, "--live-port", str(port), "--run-for", "15",
                                    "--network", "no_network.conf",
                                    "--screenshot", "8s:shot.png"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   cwd=self.folder)
        try:
            url = f"http://127.0.0.1:{port}"
            page = self.fetch(url + "/")
            self.assertIn(b'<img id="screen"', page)
            self.assertIn(b'id="key-power"', page)
            while not (self.folder / "shot.png").exists():
                time.sleep(0.1)
            time.sleep(1)
            self.fetch(url + "/screen.png")
            time.sleep(1)
            # The picture stands still after start-up: the page shows what the screenshot shows.
            self.assertEqual(self.fetch(url + "/screen.png"), (self.folder / "shot.png").read_bytes())
            request = urllib.request.Request(url + "/key/power", data=b"", method="POST")
            self.assertEqual(urllib.request.urlopen(request, timeout=10).status, 204)
            with self.assertRaises(urllib.error.HTTPError):
                urllib.request.urlopen(urllib.request.Request(url + "/key/nothing", data=b""))
        finally:
            _, errors = process.communicate(timeout=120)
        self.assertRegex(errors.decode(), r"s: power off")

    def fetch(self, url):
        for _ in range(600):
            try:
                with urllib.request.urlopen(url, timeout=10) as response:
                    return response.read()
            except (urllib.error.URLError, ConnectionError):
                time.sleep(0.1)
        self.fail("no answer from " + url)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], f"Runner.{sys.argv[1]}"])
