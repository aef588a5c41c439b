"""Tests of the serial dump's PC tool against a receiver played by the test."""

import pathlib
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import serialdump  # noqa: E402

TOOL = str(pathlib.Path(__file__).with_name("serialdump.py"))


def frame(counter, kind, data):
    return bytes([0x47, counter, kind]) + struct.pack(">I", serialdump.crc32_mpeg(data)) + b"\0" + data


class Receiver(threading.Thread):
    """Answers the tool's commands with a region; `spoil` changes the frame of that block."""

    def __init__(self, region, spoil=None):
        super().__init__(daemon=True)
        self.region, self.spoil = region, spoil
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.commands = []

    def run(self):
        connection, _ = self.server.accept()
        with connection:
            block = 0
            while True:
                command = connection.recv(8, socket.MSG_WAITALL)
                if len(command) < 8:
                    return
                code = struct.unpack(">H", command[2:4])[0]
                self.commands.append(code)
                if code == 2:
                    connection.sendall(b"G\0\x10" + command[3:7] + b"\4")
                elif code == 17:
                    connection.sendall(b"G\0\x13" + command[3:7] + b"\0")
                elif code == 18:
                    info = b"KORVEL".ljust(32, b"\0") + struct.pack(">II", 0x7FFF0000,
                                                                    len(self.region))
                    connection.sendall(frame(0, 3, info + b"\x09\0\0\0"))
                elif code in (5, 50):
                    block = 0 if code == 5 else block + 1
                    data = self.region[block * 1024:(block + 1) * 1024]
                    sent = frame(block % 255, 0x31, data)
                    if block == self.spoil:
                        sent = sent[:8] + bytes([sent[8] ^ 1]) + sent[9:]
                    connection.sendall(sent)


class SerialDumpTool(unittest.TestCase):
    def run_tool(self, receiver):
        receiver.start()
        with tempfile.TemporaryDirectory() as folder:
            output = pathlib.Path(folder) / "region"
            result = subprocess.run([sys.executable, TOOL, f"127.0.0.1:{receiver.port}",
                                     str(output)], capture_output=True, timeout=60, check=False)
            # The tool's last command may still be on its way to the receiver: it has all of them
            # once the tool's end has closed the connection.
            receiver.join(timeout=60)
            return result, output.read_bytes() if output.exists() else b""

    def test_crc_is_the_mpeg_crc(self):
        self.assertEqual(serialdump.crc32_mpeg(b"123456789"), 0x89A1897F)
        try:
            import crcmod  # python3-crcmod
        except ImportError:
            self.skipTest("python3-crcmod is not installed")
        reference = crcmod.mkCrcFun(0x104C11DB7, initCrc=0, rev=False, xorOut=0)
        for data in (b"", b"\0", b"123456789", bytes(range(256)) * 5):
            self.assertEqual(serialdump.crc32_mpeg(data), reference(data))

    def test_takes_the_region_block_by_block(self):
        region = bytes((i * 7) & 0xFF for i in range(300 * 1024 + 5))
        receiver = Receiver(region)
        result, written = self.run_tool(receiver)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(written, region)
        self.assertIn(b"address 0x7FFF0000\nbytes 307205\nkind 9\nframes 301\n", result.stdout)
        self.assertEqual(receiver.commands, [2, 17, 18, 5] + [50] * 300 + [65])

    def test_names_the_first_bad_frame(self):
        result, _ = self.run_tool(Receiver(bytes(5000), spoil=3))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"frame 3: CRC", result.stderr)


if __name__ == "__main__":
    unittest.main()
