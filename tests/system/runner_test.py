"""Tests of stbsim as a program. Usage: runner_test.py TEST COMMAND..."""

import calendar
import contextlib
import http.client
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

STBSIM = sys.argv[2:]
LOGIN = b"login\npumek\ntumbak\n"
TOKEN = "a-test-token"
SERIALDUMP = str(pathlib.Path(__file__).resolve().parents[2] / "tools/serialdump/serialdump.py")
# Debian's interpreter, with python3-serial for serial devices.
SYSTEM_PYTHON = "/usr/bin/python3" if pathlib.Path("/usr/bin/python3").exists() else sys.executable


class Runner(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))

    def stbsim(self, *options, typed=b"", status=0):
        result = subprocess.run([*STBSIM, "--virtual-time", *options], input=typed,
                                capture_output=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, status, result.stderr)
        return result

    def test_readme_examples_make_its_pictures(self):
        """Each README example with a screenshot, run as the README writes it, makes the picture
        that the README shows beside it (docs/), byte for byte."""
        top = pathlib.Path(__file__).resolve().parents[2]
        readme = " ".join((top / "README.md").read_text().split())
        examples = re.findall(r"`scripts/run ([^`]*)` with `([^`]*)` in FILE", readme)
        self.assertTrue(examples, "the README has an example with a key file")
        channels = pathlib.Path(STBSIM[-1]).resolve().parents[1] / "demo/channels"
        for command, keys in examples:
            with self.subTest(command=command):
                words = command.split()
                shots = [word for word in words if re.fullmatch(r"\d+:\S+\.png", word)]
                self.assertTrue(shots, command)
                (self.folder / "keys").write_text(keys + "\n")
                options = []
                for word in words:
                    if word == "--channels":
                        options += ["--state-from", str(channels)]
                    elif word != "--virtual-time":
                        options.append("keys" if word == "FILE" else word)
                last = max(int(shot.split(":")[0]) for shot in shots)
                self.stbsim(*options, "--run-for", str(last + 1))
                for shot in shots:
                    name = shot.split(":", 1)[1]
                    made = (self.folder / name).read_bytes()
                    self.assertTrue(made == (top / "docs" / name).read_bytes(),
                                    f"docs/{name} is not what `scripts/run {command}` makes: "
                                    "renew it with that command")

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
        self.assertRegex(log, r'(?s)script:2: expect "never".*TSS0\n---.*Tuner 2 --> TSS1')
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

    def test_screenshot_that_cannot_be_written_is_reported(self):
        log = self.stbsim("--run-for", "3", "--disk", "none", "--screenshot", "1:none/a.png",
                          "--screenshot", "2:b.png").stderr.decode()
        self.assertIn("none/a.png: cannot be written: No such file or directory\n", log)
        self.assertTrue((self.folder / "b.png").exists(), log)
        (self.folder / "script").write_text("wait 1\nscreenshot none/c.png\nwait 1\n")
        log = self.stbsim("--script", "script", "--disk", "none", status=1).stderr.decode()
        self.assertIn("the scenario failed at script:2: screenshot none/c.png (none/c.png: cannot "
                      "be written: No such file or directory)\n", log)

    def test_time_limit_at_the_end_of_a_scenario_is_no_failure(self):
        (self.folder / "script").write_text("wait 1\npower-cycle\n")
        self.stbsim("--script", "script", "--run-for", "1")

    def test_input_waits_while_the_answers_pile_up(self):
        result = self.stbsim("--run-for", "8", typed=LOGIN + b"help\n" * 2000)
        self.assertIn(result.stdout.count(b"Main Menu"), range(1, 200))

    @contextlib.contextmanager
    def tcp_console(self, *options):
        """Gives the address of a running stbsim, which must end cleanly when it is told to."""
        with subprocess.Popen([*STBSIM, "--virtual-time", "--console-port", "0", *options],
                              cwd=self.folder, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE) as process:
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


    def test_tcp_failed_logins_hang_up_and_slow_the_next_login(self):
        cap = 0.25
        with self.tcp_console("--console-login-delay-cap", str(cap)) as address:
            start = time.monotonic()
            for attempt in range(20):
                with socket.create_connection(address, 60) as client:
                    # What follows the third wrong password is dropped with the connection.
                    client.sendall(b"login\npumek\n" + b"wrong\n" * 3 + LOGIN + b"model\n")
                    seen = read_all(client)
                self.assertEqual(seen.count(b"passwd word is wrong"), 3, attempt)
                self.assertNotIn(b"login success", seen)
            with socket.create_connection(address, 60) as client:
                client.sendall(LOGIN + b"model\n")
                self.assertIn(b"S/W Version", read_until(client, b"S/W Version"))
            self.assertGreaterEqual(time.monotonic() - start, 20 * cap)

    def test_tcp_client_logged_in_keeps_its_place(self):
        with self.tcp_console() as address, socket.create_connection(address, 60) as owner:
            owner.sendall(LOGIN)
            read_until(owner, b"login success")
            with socket.create_connection(address, 60) as other:
                other.sendall(b"model\n")  # not a login: hung up
                self.assertEqual(read_all(other), b"")
            newcomer = socket.create_connection(address, 60)
            owner.sendall(b"model\n")
            self.assertIn(b"S/W Version", read_until(owner, b"S/W Version"))
            with newcomer:
                newcomer.sendall(LOGIN + b"model\n")
                seen = read_until(newcomer, b"S/W Version")
                self.assertLess(seen.index(b"login success"), seen.index(b"S/W Version"))
                read_all(owner)  # ends: the owner has been hung up

    def test_tcp_paste_arrives_whole(self):
        with self.tcp_console() as address, socket.create_connection(address, 240) as client:
            client.sendall(LOGIN + b"q" * (1 << 20) + b"\nmodel\n")
            seen = read_until(client, b"S/W Version")
            # The line is cut to the console's line buffer, and its end is there.
            self.assertEqual(re.findall(rb"Unknown Command: (q*)", seen), [b"q" * 255])

    def serial_dump(self, keys, line_of):
        """Opens the service menu by keys and runs the PC tool against the dump it starts, on the
        line that line_of(port) gives; the tool's output and the state folder."""
        (self.folder / "keys").write_text(keys)
        with self.tcp_console("--state", "state", "--disk", "none", "--keys", "keys") as address:
            for line in self.log:
                if b"display [RDY" in line:  # "rdyz": the dump has the port
                    break
            with line_of(address[1]) as line:
                result = subprocess.run([SYSTEM_PYTHON, SERIALDUMP, line, "region"],
                                        cwd=self.folder, capture_output=True, timeout=240,
                                        check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode(), self.folder / "state"

    def test_serial_dump_sends_the_program_over_the_tcp_console(self):
        keys = "15 menu\n17 8\n17.5 4\n18 2\n18.5 6\n20 ok\n"
        printed, state = self.serial_dump(
            keys, lambda port: contextlib.nullcontext(f"127.0.0.1:{port}"))
        self.assertEqual(printed, "model KORVEL_PAL_VKR_CZE_PVR_32C_24M\naddress 0x7FE00000\n"
                                  "bytes 1638400\nkind 1\nframes 1600\n")
        self.assertEqual((self.folder / "region").read_bytes(),
                         (state / "flash.bin").read_bytes()[:1638400])

    @unittest.skipUnless(shutil.which("socat"), "socat is not installed")
    def test_serial_dump_sends_the_data_through_a_serial_device(self):
        @contextlib.contextmanager
        def pty(port):
            device = self.folder / "ttyDump"
            with subprocess.Popen(["socat", f"pty,raw,echo=0,link={device}",
                                   f"tcp:127.0.0.1:{port}"], stderr=subprocess.DEVNULL) as socat:
                for _ in range(100):
                    if device.exists():
                        break
                    time.sleep(0.05)
                try:
                    yield str(device)
                finally:
                    socat.terminate()

        keys = "15 menu\n17 8\n17.5 4\n18 2\n18.5 6\n19 down\n20 ok\n"
        printed, state = self.serial_dump(keys, pty)
        self.assertIn("address 0x7FFC0000\nbytes 198656\nkind 2\nframes 194\n", printed)
        region = (self.folder / "region").read_bytes()
        self.assertEqual(region[:196608], (state / "flash.bin").read_bytes()[0x1C0000:0x1F0000])
        self.assertEqual(region[196608:], (state / "eeprom.bin").read_bytes())

    @contextlib.contextmanager
    def live_page(self, *options):
        """Gives the port of a running stbsim's live page on real time, and its process."""
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        process = subprocess.Popen([*STBSIM, "--live-port", str(port), "--live-token", TOKEN,
                                    "--disk", "none", *options], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   cwd=self.folder)
        self.log = []
        reader = threading.Thread(target=lambda: self.log.extend(process.stderr))
        reader.start()
        try:
            for _ in range(600):
                if self.request(port, "GET", "/?t=" + TOKEN, check=False)[0] == 200:
                    break
                time.sleep(0.1)
            yield port, process
        finally:
            process.kill()
            process.wait()
            reader.join()

    def request(self, port, method, path, headers=None, check=True):
        """The status and body of the answer; 0 for none when check is False."""
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        except OSError:
            if check:
                raise
            return 0, b""
        finally:
            connection.close()

    def test_live_page_shows_the_picture_and_its_remote_powers_off(self):
        # A network without transponders: live TV's picture then stands still after start-up.
        (self.folder / "no_network.conf").write_text("")
        with self.live_page("--run-for", "15", "--network", "no_network.conf",
                            "--screenshot", "8s:shot.png") as (port, process):
            status, page = self.request(port, "GET", "/?t=" + TOKEN)
            self.assertIn(b'<img id="screen"', page)
            self.assertIn(b'id="key-power"', page)
            while not (self.folder / "shot.png").exists():
                time.sleep(0.1)
            # The picture stands still after start-up: the page shows what the screenshot shows.
            self.assertEqual(self.request(port, "GET", "/screen.png?t=" + TOKEN),
                             (200, (self.folder / "shot.png").read_bytes()))
            self.assertEqual(self.request(port, "POST", "/key/nothing", {"X-Token": TOKEN})[0],
                             404)
            self.assertEqual(self.request(port, "POST", "/key/power", {"X-Token": TOKEN})[0], 204)
            process.wait(timeout=120)
        self.assertRegex(b"".join(self.log).decode(), r"s: power off")

    def ci_capture_summary(self, seconds):
        """tshark's summary of a run of that many seconds with the built-in module."""
        tshark = shutil.which("tshark")
        if not tshark:
            self.skipTest("tshark is not installed (scripts/setup)")
        self.stbsim("--run-for", str(seconds), "--cam", "--ci-capture", "ci.pcap")
        summary = subprocess.run([tshark, "-r", "ci.pcap"], capture_output=True, check=True,
                                 cwd=self.folder).stdout.decode()
        self.assertNotIn("Malformed", summary)
        return summary

    def test_ci_capture_reads_in_tshark(self):
        summary = self.ci_capture_summary(60)
        self.assertIn("CI Module is inserted", summary)
        self.assertIn("read the Card Information Structure (CIS)", summary)
        self.assertIn("Configuration Option Register (COR): address 0x200, value 0xf", summary)
        tags = re.findall(r"DVB-CI \d+ (T_\w+)", summary)
        # The module asks for its first session at once: the host fetches it with T_RCV.
        self.assertEqual(tags[:4], ["T_create_t_c", "T_c_tc_reply", "T_RCV", "T_SB"])
        self.assertGreater(len(tags), 200)

    def test_ci_capture_decodes_the_built_in_modules_sessions(self):
        lines = self.ci_capture_summary(20).splitlines()

        def after(start, direction, text):
            for number in range(start, len(lines)):
                if direction in lines[number] and text in lines[number]:
                    return number + 1
            self.fail(f"no {direction} {text!r} after frame line {start}")

        host, module = "Host \u2192 CAM", "CAM \u2192 Host"
        # The resource manager's exchange, then each resource's in its order.
        at = after(0, module, "Open Session Request, Resource Manager")
        at = after(at, host, "Open Session Response, Resource Manager Version 1, Session opened")
        at = after(at, host, "Profile enquiry")
        at = after(at, module, "Profile information")
        at = after(at, host, "Profile change notification")
        at = after(at, module, "Profile enquiry")
        at = after(at, host, "Profile information")
        info = after(at, module, "Open Session Request, Application Info")
        info = after(info, host, "Open Session Response, Application Info Version 1, Session opened")
        info = after(info, host, "Application info enquiry")
        after(info, module, "Application info, Module name Lantern Access")
        time = after(at, module, "Open Session Request, Date-Time")
        time = after(time, host, "Open Session Response, Date-Time Version 1, Session opened")
        time = after(time, module, "Date-Time enquiry")
        after(time, host, "Date-Time:")

    def test_ci_date_time_answers_at_the_interval_the_module_asks(self):
        """The built-in module asks for the date and time every 60 s: on the demo channels, once
        the receiver's clock is set from the network, the answers in the capture come 60 s apart
        within a tick of 10 ms and carry times 60 s apart within 1 s."""
        tshark = shutil.which("tshark")
        if not tshark:
            self.skipTest("tshark is not installed (scripts/setup)")
        channels = pathlib.Path(STBSIM[-1]).resolve().parents[1] / "demo/channels"
        self.stbsim("--run-for", "250", "--cam", "--ci-capture", "ci.pcap",
                    "--state-from", str(channels))

        def fields(tag, *names):
            out = subprocess.run(
                [tshark, "-r", "ci.pcap", "-Y", f"dvb-ci.apdu_tag == {tag}", "-T", "fields",
                 *[option for name in names for option in ("-e", name)]],
                capture_output=True, check=True, cwd=self.folder).stdout.decode()
            return [line.split("\t") for line in out.splitlines()]

        asked = fields("0x9f8440", "dvb-ci.dt.resp_interval")
        self.assertTrue(asked)
        self.assertEqual(float(asked[0][0]), 60.0)
        answers = fields("0x9f8441", "frame.time_relative", "dvb-ci.dt.utc_time")
        self.assertGreaterEqual(len(answers), 5, answers)
        # The first answers go out before the network has set the clock.
        last = answers[-3:]
        sent = [float(at) for at, _ in last]
        carried = [calendar.timegm(time.strptime(text.split(".")[0], "%b %d, %Y %H:%M:%S"))
                   for _, text in last]
        for i in (1, 2):
            self.assertAlmostEqual(sent[i] - sent[i - 1], 60.0, delta=0.01, msg=last)
            self.assertAlmostEqual(carried[i] - carried[i - 1], 60.0, delta=1.0, msg=last)

    def test_usb_capture_reads_in_tshark(self):
        tshark = shutil.which("tshark")
        if not tshark:
            self.skipTest("tshark is not installed (scripts/setup)")
        # A store file's 512-byte header, then MPEG-1 layer III frames (128 kbit/s, 48 kHz) of
        # silence. The fresh disk has no store: the receiver refuses the file after its first
        # block, and the image that is not signed after its last.
        frame = bytes([0xFF, 0xFB, 0x94, 0x44]) + bytes(380)
        (self.folder / "song.mp3").write_bytes(bytes(512) + frame * 200)
        (self.folder / "script").write_text(
            'wait 10\nusb-pc plug\nexpect-usb "enumerated"\nusb-pc send 1 song.mp3\n'
            'expect-usb "status 65536 2" within 30s\nexpect-usb "send failed"\n'
            'usb-pc send 2 song.mp3\nexpect-usb "status 77312 2" within 30s\nwait 3\n'
            'expect-boot 1\n')
        self.stbsim("--script", "script", "--usb-pcap", "usb.pcap")
        detail = subprocess.run([tshark, "-r", "usb.pcap", "-V"], capture_output=True, check=True,
                                cwd=self.folder).stdout.decode()
        self.assertNotIn("Malformed", detail)
        self.assertIn("bcdUSB: 0x0100", detail)
        self.assertRegex(detail, r"idVendor: .*\(0x0471\)")
        self.assertIn("wTotalLength: 46", detail)
        self.assertIn("URB_BULK", detail)

    def test_usb_pc_refuses_a_file_that_is_not_a_store_file(self):
        # MPEG audio frames without the store's header.
        frame = bytes([0xFF, 0xFB, 0x94, 0x44]) + bytes(380)
        (self.folder / "plain.mp3").write_bytes(frame * 200)
        (self.folder / "script").write_text(
            'wait 10\nusb-pc plug\nexpect-usb "enumerated"\nusb-pc send 1 plain.mp3\n'
            'expect-usb "send refused"\nwait 1\n')
        log = self.stbsim("--script", "script").stderr.decode()
        lines = [line for line in log.splitlines() if "usb-pc send" in line]
        self.assertEqual(lines, ["stbsim: usb-pc send: plain.mp3 is not a store file: "
                                 "no 512-byte header before an MPEG audio frame"])

    def test_usb_frames_read_in_tshark(self):
        tshark = shutil.which("tshark")
        if not tshark:
            self.skipTest("tshark is not installed (scripts/setup)")
        # Without a disk the recording list is empty: one empty last frame.
        (self.folder / "script").write_text(
            'wait 10\nusb-pc plug\nexpect-usb "enumerated"\nusb-pc rec-list\n'
            'expect-usb "rec-list 0" within 5s\nwait 1\nexpect-boot 1\n')
        self.stbsim("--script", "script", "--usb-pcap", "usb.pcap")
        fields = subprocess.run(
            [tshark, "-r", "usb.pcap", "-Y", "usb.endpoint_address == 0x82 && usb.capdata",
             "-T", "fields", "-e", "usb.capdata"],
            capture_output=True, check=True, cwd=self.folder).stdout.decode().split()
        self.assertEqual(len(fields), 1, fields)
        frame = bytes.fromhex(fields[0].replace(":", ""))
        self.assertEqual(len(frame), 8192)
        self.assertEqual(frame[:7], bytes([0x57, 0, 0, 0, 1, 0, 0]))
        self.assertEqual(frame[8:], bytes(8184))

    def test_ci_script_words_insert_and_remove_the_module(self):
        (self.folder / "script").write_text(
            "wait 10\nci-insert\nwait 2\nfault ci-silent\nwait 20\nci-remove\nwait 2\n")
        self.stbsim("--script", "script", "--ci-capture", "ci.pcap")
        frames = (self.folder / "ci.pcap").read_bytes()
        self.assertEqual(frames.count(bytes([0, 0xFB, 0, 1, 1])), 1)  # inserted
        self.assertEqual(frames.count(bytes([0, 0xFB, 0, 1, 2])), 1)  # removed
        # Silent after the first exchanges: created again some 15 s later.
        self.assertEqual(frames.count(bytes([0x82, 0x01, 0x01])), 2)

    def test_live_page_answers_only_the_page_with_its_token(self):
        with self.live_page("--run-for", "120") as (port, process):
            own = {"X-Token": TOKEN}
            cases = [  # method, path, headers, status
                ("GET", "/", {}, 403), ("GET", "/screen.png", {}, 403),
                ("POST", "/key/ok", {}, 403), ("GET", "/?t=wrong", {}, 403),
                ("POST", "/key/ok", {"X-Token": TOKEN + "x"}, 403),
                ("GET", "/?t=" + TOKEN, {}, 200), ("GET", "/screen.png?t=" + TOKEN, {}, 200),
                ("GET", "/", own, 200), ("POST", "/key/ok", own, 204),
                ("POST", "/key/ok?t=" + TOKEN, {}, 204), ("GET", "/key/ok", own, 405),
                ("GET", "/?t=" + TOKEN, {"Host": f"localhost:{port}"}, 200),
                ("GET", "/?t=" + TOKEN, {"Host": f"rebound.example:{port}"}, 403),
                ("GET", "/?t=" + TOKEN, {"Host": "127.0.0.1"}, 403),
                ("POST", "/key/ok", {**own, "Origin": f"http://127.0.0.1:{port}"}, 204),
                ("POST", "/key/ok", {**own, "Origin": "http://127.0.0.1:1"}, 403),
                ("POST", "/key/ok", {**own, "Origin": "null"}, 403),
            ]
            for method, path, headers, status in cases:
                self.assertEqual(self.request(port, method, path, headers)[0], status,
                                 (method, path, headers))

    def test_live_page_refuses_large_requests_and_outlasts_slow_clients(self):
        with self.live_page("--run-for", "120") as (port, process):
            head = f"Host: 127.0.0.1:{port}\r\nX-Token: {TOKEN}\r\n"
            size = 3 << 29  # 1.5 GiB
            uploads = [  # request head, what follows it
                f"POST /key/ok HTTP/1.1\r\n{head}Content-Length: {size}\r\n\r\n",
                f"POST /key/ok HTTP/1.1\r\n{head}Content-Length: {size}\r\n\r\n",
                f"POST /key/ok HTTP/1.1\r\n{head}Transfer-Encoding: chunked\r\n\r\n"
                f"{size:x}\r\n",
                f"GET /?t={TOKEN} HTTP/1.1\r\n{head}X-Long: ",
            ]
            answers = [None] * len(uploads)

            def upload(index):
                answers[index] = send_endlessly(port, uploads[index].encode(), size)

            # About 30 MB at rest, more with the sanitizers: what the uploads may add is small.
            at_rest = resident_bytes(process.pid)
            largest = []
            threads = [threading.Thread(target=upload, args=(i,)) for i in range(len(uploads))]
            for thread in threads:
                thread.start()
            while any(thread.is_alive() for thread in threads):
                largest.append(resident_bytes(process.pid))
                time.sleep(0.05)
            for answer, status in zip(answers, (413, 413, 411, 431)):
                self.assertIn(answer, (status, None), answers)  # None: cut off before the answer
            # Refused at once, the uploads may end before the first sample.
            self.assertLess(max(largest, default=at_rest) - at_rest, 20 << 20, (at_rest, largest))
            self.assertIsNone(process.poll())

            # Clients that send a byte now and then: the page answers others at once, and drops
            # them within a few seconds.
            slow = [socket.create_connection(("127.0.0.1", port)) for _ in range(40)]
            start = time.monotonic()
            dropped = set()
            while len(dropped) < len(slow) and time.monotonic() - start < 10:
                for i, client in enumerate(slow):
                    try:
                        client.send(b"G")
                    except OSError:
                        dropped.add(i)
                before = time.monotonic()
                self.assertEqual(self.request(port, "GET", "/?t=" + TOKEN)[0], 200)
                self.assertLess(time.monotonic() - before, 1, len(dropped))
                time.sleep(0.2)
            self.assertEqual(len(dropped), len(slow))
            self.assertLess(time.monotonic() - start, 6, len(dropped))
            for client in slow:
                client.close()

    def test_live_page_keeps_its_owner_through_a_flood_of_tokenless_requests(self):
        with self.live_page("--run-for", "120") as (port, process):
            # Requests without the token, 200 a second, whose clients never read (5 s at most).
            stop = threading.Event()
            flood = []

            def send_flood():
                start = time.monotonic()
                for n in range(1000):
                    if stop.is_set():
                        break
                    try:
                        client = socket.create_connection(("127.0.0.1", port), 2)
                        client.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n"
                                       .encode())
                        flood.append(client)
                    except OSError:
                        pass
                    time.sleep(max(0.0, start + (n + 1) / 200 - time.monotonic()))

            sender = threading.Thread(target=send_flood)
            sender.start()
            try:
                time.sleep(1)
                statuses = []
                for _ in range(20):
                    statuses.append(self.request(port, "GET", "/?t=" + TOKEN, check=False)[0])
                    time.sleep(0.1)
            finally:
                stop.set()
                sender.join()
            self.assertEqual(statuses, [200] * 20)
            # Each was answered and closed at once.
            self.assertGreater(len(flood), 200)
            for client in flood[-3:]:
                client.settimeout(2)
                self.assertTrue(read_all(client).startswith(b"HTTP/1.1 403 "))
            for client in flood:
                client.close()

    def test_live_page_keeps_its_port_and_every_key_across_a_power_cycle(self):
        process = subprocess.Popen([*STBSIM, "--live-port", "0", "--live-token", TOKEN,
                                    "--disk", "none", "--run-for", "120"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, cwd=self.folder)
        log = []
        reader = threading.Thread(target=lambda: log.extend(process.stderr))
        reader.start()

        def printed():
            return b"".join(log).decode()

        def wait_for(pattern):
            for _ in range(600):
                if re.search(pattern, printed()):
                    return
                time.sleep(0.1)
            self.fail(f"no {pattern!r} in:\n{printed()}")

        try:
            wait_for(r"the live page is on http://127\.0\.0\.1:(\d+)/")
            port = int(re.search(r"the live page is on http://127\.0\.0\.1:(\d+)/",
                                 printed()).group(1))
            status, page = self.request(port, "GET", "/?t=" + TOKEN)
            self.assertEqual(status, 200)
            self.assertIn(b'name="viewport"', page)
            # Every key once, the remote's and the front panel's.
            named = re.findall(rb'id="key-([a-z0-9-]+)"', page)
            help_text = subprocess.run([*STBSIM, "--help"], capture_output=True,
                                       check=True).stdout.decode()
            keys = help_text.split("Key names for --keys and --script:")[1].split()
            self.assertEqual(sorted(n.decode() for n in named), sorted(keys))
            first_boot = boot_processes(process.pid)
            self.assertEqual(len(first_boot), 1)
            self.assertEqual(self.request(port, "POST", "/key/power", {"X-Token": TOKEN})[0], 204)
            wait_for(r"s: power off")
            self.assertEqual(self.request(port, "POST", "/key/power", {"X-Token": TOKEN})[0], 204)
            wait_for(r"s: power on")
            # The next boot, a process of its own, serves the same port.
            for _ in range(600):
                if boot_processes(process.pid) not in ([], first_boot):
                    break
                time.sleep(0.1)
            self.assertNotIn(boot_processes(process.pid), ([], first_boot))
            for _ in range(600):
                if self.request(port, "GET", "/?t=" + TOKEN, check=False)[0] == 200:
                    break
                time.sleep(0.1)
            self.assertEqual(self.request(port, "GET", "/screen.png?t=" + TOKEN)[0], 200)
            self.assertEqual(self.request(port, "POST", "/key/ok", {"X-Token": TOKEN})[0], 204)
            self.assertEqual(printed().count("the live page is on"), 1, printed())
            self.assertIsNone(process.poll(), printed())
        finally:
            process.kill()
            process.wait()
            reader.join()

    def test_live_picture_is_the_one_of_the_moment(self):
        with self.live_page("--run-for", "120", "--screenshot", "8s:shot.png") as (port, process):
            # By then the demo network's picture moves.
            while not (self.folder / "shot.png").exists():
                time.sleep(0.1)
            first = self.request(port, "GET", "/screen.png?t=" + TOKEN)
            # Long enough for a picture made only while polled to go stale.
            time.sleep(2)
            second = self.request(port, "GET", "/screen.png?t=" + TOKEN)
            self.assertEqual((first[0], second[0]), (200, 200))
            self.assertNotEqual(first[1], second[1])


def boot_processes(pid):
    """The processes that stbsim `pid` runs its boots in."""
    try:
        return pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
    except OSError:
        return []


def read_all(client):
    seen = b""
    while data := client.recv(65536):
        seen += data
    return seen


def read_until(client, text):
    seen = b""
    while text not in seen:
        data = client.recv(65536)
        if not data:
            break
        seen += data
    return seen


def send_endlessly(port, head, size):
    """Sends the head and then up to `size` bytes; the status of the answer, None for none."""
    block = b"0" * (1 << 20)
    with socket.create_connection(("127.0.0.1", port), 10) as client:
        try:
            client.sendall(head)
            for _ in range(size // len(block)):
                client.sendall(block)
        except OSError:
            pass
        try:
            answer = client.recv(100)
        except OSError:
            return None
        return int(answer.split()[1]) if answer.startswith(b"HTTP/1.1 ") else None


def resident_bytes(pid):
    """Of the process and its descendants, the most resident memory that one has."""
    try:
        children = pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
        rss = re.search(r"VmRSS:\s+(\d+) kB", pathlib.Path(f"/proc/{pid}/status").read_text())
    except OSError:
        return 0
    return max([int(rss.group(1)) << 10 if rss else 0] +
               [resident_bytes(int(child)) for child in children])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], f"Runner.{sys.argv[1]}"])
