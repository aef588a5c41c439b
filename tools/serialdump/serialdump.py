#!/usr/bin/env python3
"""Takes a flash dump from the receiver's service menu over its serial line.

The receiver's service menu starts the dump ("Program Download" or "Data Download") and waits at
115200 baud. This tool connects, asks for the region's description and then for its blocks one
after another, checks each frame's counter, length and CRC, prints the description and writes the
region to a file. It ends with a non-zero status naming the first bad frame.

The line is a serial device (with python3-serial) or HOST:PORT, the simulator's console port.
"""

import argparse
import socket
import struct
import sys

MAGIC = 0x47  # 'G'
CONNECT, BEGIN, READY, INFO, NEXT, DONE = 2, 5, 17, 18, 50, 65
ANSWER_CONNECT, ANSWER_READY, FRAME_INFO, FRAME_DATA = 0x10, 0x13, 3, 0x31
HEADER_BYTES, INFO_BYTES, BLOCK_BYTES = 8, 44, 1024
COUNTER_MODULUS = 255
BAUD_RATES = [9600, 19200, 38400, 57600, 115200, 230400]
TAG = b"\x00\x00\x00"


def crc32_mpeg(data, crc=0):
    """CRC-32, polynomial 0x04C11DB7, most significant bit first, initial 0, no final inversion."""
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


class BadFrame(Exception):
    pass


class SocketLine:
    def __init__(self, host, port, timeout):
        self.sock = socket.create_connection((host, port), timeout)

    def write(self, data):
        self.sock.sendall(data)

    def read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def set_baud(self, baud):
        pass  # the simulator's port carries bytes at whatever rate the receiver sets

    def close(self):
        self.sock.close()


class SerialLine:
    def __init__(self, device, timeout):
        import serial  # python3-serial

        self.port = serial.Serial(device, 115200, timeout=timeout)

    def write(self, data):
        self.port.write(data)

    def read(self, count):
        return self.port.read(count)

    def set_baud(self, baud):
        self.port.baudrate = baud

    def close(self):
        self.port.close()


def open_line(target, timeout):
    host, sep, port = target.rpartition(":")
    if sep and port.isdigit() and not target.startswith("/"):
        return SocketLine(host or "127.0.0.1", int(port), timeout)
    return SerialLine(target, timeout)


def command(code):
    return bytes([MAGIC, 0]) + struct.pack(">H", code) + TAG + b"\x00"


def read_exact(line, count, what):
    data = line.read(count)
    if len(data) != count:
        raise BadFrame(f"{what}: {len(data)} of {count} bytes before the line fell silent")
    return data


def read_header(line, what):
    header = read_exact(line, HEADER_BYTES, what)
    if header[0] != MAGIC:
        raise BadFrame(f"{what}: starts with 0x{header[0]:02x}, not 'G'")
    return header


def take_answer(line, code, expected, what):
    line.write(command(code))
    header = read_header(line, what)
    if header[2] != expected:
        raise BadFrame(f"{what}: type 0x{header[2]:02x}, not 0x{expected:02x}")
    return header


def take_frame(line, code, frame_type, length, counter, what):
    line.write(command(code))
    header = read_header(line, what)
    if header[2] != frame_type:
        raise BadFrame(f"{what}: type 0x{header[2]:02x}, not 0x{frame_type:02x}")
    if counter is not None and header[1] != counter:
        raise BadFrame(f"{what}: counter {header[1]}, not {counter}")
    data = read_exact(line, length, what)
    crc = struct.unpack(">I", header[3:7])[0]
    if crc != crc32_mpeg(data):
        raise BadFrame(f"{what}: CRC 0x{crc:08x}, the data's is 0x{crc32_mpeg(data):08x}")
    return data


def dump(line, output):
    connect = take_answer(line, CONNECT, ANSWER_CONNECT, "connect answer")
    baud_index = connect[7]
    take_answer(line, READY, ANSWER_READY, "ready answer")
    if baud_index < len(BAUD_RATES):
        line.set_baud(BAUD_RATES[baud_index])
    info = take_frame(line, INFO, FRAME_INFO, INFO_BYTES, None, "information frame")
    model = info[:32].split(b"\x00", 1)[0].decode("ascii", "replace")
    address, total = struct.unpack(">II", info[32:40])
    kind = info[40]
    print(f"model {model}")
    print(f"address 0x{address:08X}")
    print(f"bytes {total}")
    print(f"kind {kind}")
    frames = (total + BLOCK_BYTES - 1) // BLOCK_BYTES
    with open(output, "wb") as region:
        remaining = total
        for block in range(frames):
            length = min(remaining, BLOCK_BYTES)
            data = take_frame(line, BEGIN if block == 0 else NEXT, FRAME_DATA, length,
                              block % COUNTER_MODULUS, f"frame {block}")
            region.write(data)
            remaining -= length
    line.write(command(DONE))
    print(f"frames {frames}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("line", help="a serial device, or HOST:PORT of the simulator's console")
    parser.add_argument("output", help="the file that the region is written to")
    parser.add_argument("--timeout", type=float, default=30, help="seconds of silence allowed")
    arguments = parser.parse_args()
    line = open_line(arguments.line, arguments.timeout)
    try:
        dump(line, arguments.output)
    except (BadFrame, OSError) as error:
        print(f"serialdump: {error}", file=sys.stderr)
        return 1
    finally:
        line.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
