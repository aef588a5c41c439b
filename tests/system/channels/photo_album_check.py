#!/usr/bin/env python3
"""Runs the photo album scenario with its sound written and checks the sound.

    photo_album_check.py STBSIM CHANNELS SCENARIO

The scenario (photo_album.scn, which CMake writes into the build folder) runs on a fresh state
folder started from the receiver set up with the demo network's channels (CHANNELS); its
screenshots land in the working folder. The sound must be live TV's before the album opens,
silent (every sample 0) from the album's opening to STOP, and live TV's again after it.
"""
import array
import os
import struct
import subprocess
import sys
import tempfile

RATE = 48000
WINDOW = RATE // 10  # 100 ms
# From the scenario: OK on "Photos" opens the album, STOP leaves it 19.5 s later (its keys and
# waits), and the run goes on for 13.5 s after STOP's press.
OPEN_TO_STOP = 19.5
AFTER_STOP = 13.5
SLACK = 1.0  # s: a key press, the channel's restart
SCREENSHOTS = ["album.png", "picture.png", "zoomed.png", "next.png", "live.png"]


def fail(why):
    sys.exit(f"photo_album_check: {why}")


def windows(path):
    """True for each 100 ms of the WAV that holds sound, False for each silent one."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            values = array.array("h")
            values.frombytes(data[at + 8:at + 8 + size - size % 4])
            step = 2 * WINDOW
            return [any(values[i:i + step]) for i in range(0, len(values) - step + 1, step)]
        at += 8 + size
    fail(f"{path} has no data chunk")


def main(argv):
    if len(argv) != 4:
        fail("usage: photo_album_check.py STBSIM CHANNELS SCENARIO")
    stbsim, channels, scenario = argv[1:]
    for name in SCREENSHOTS:
        if os.path.exists(name):
            os.remove(name)
    with tempfile.TemporaryDirectory() as state:
        wav = os.path.join(state, "album.wav")
        run = subprocess.run([stbsim, "--state", state, "--state-from", channels, "--script",
                              scenario, "--sound", wav], stdout=subprocess.DEVNULL)
        if run.returncode != 0:
            fail(f"the scenario failed ({run.returncode})")
        sound = windows(wav)
    missing = [name for name in SCREENSHOTS if not os.path.exists(name)]
    if missing:
        fail(f"no screenshot {missing}")

    seconds = len(sound) / 10
    stop = seconds - AFTER_STOP
    opening = stop - OPEN_TO_STOP
    # The silent stretch that holds the album's time.
    first = int((opening + SLACK) * 10)
    last = int((stop - SLACK) * 10)
    if any(sound[first:last + 1]):
        noisy = [i / 10 for i in range(first, last + 1) if sound[i]]
        fail(f"sound while the album is open (from {opening:.1f} s to {stop:.1f} s): at {noisy[:5]}")
    start = first
    while start > 0 and not sound[start - 1]:
        start -= 1
    end = last
    while end + 1 < len(sound) and not sound[end + 1]:
        end += 1
    if start / 10 < opening - SLACK - 3:
        fail(f"the silence starts at {start / 10:.1f} s, well before the album opens ({opening:.1f} s)")
    if not any(sound[:start]):
        fail("no live TV sound before the album")
    if end / 10 > stop + SLACK + 2:
        fail(f"live TV's sound comes back at {end / 10:.1f} s, STOP was at {stop:.1f} s")
    after = sound[end + 1:]
    if not after or sum(after) < 0.9 * len(after):
        fail(f"live TV's sound is missing after STOP: {sum(after)} of {len(after)} windows")
    print(f"photo_album_check: silent from {start / 10:.1f} s to {end / 10:.1f} s "
          f"(album {opening:.1f} s to STOP {stop:.1f} s), sound after it")


if __name__ == "__main__":
    main(sys.argv)
