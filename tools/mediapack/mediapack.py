#!/usr/bin/env python3
"""mediapack: makes application-store files of ordinary media files.

    mediapack.py mp3 IN.mp3 OUT.mp3
    mediapack.py pta IN.jpg|IN.png OUT.pta [TITLE [PHOTOGRAPHER [ALBUM]]]

An MP3 file of the store is a 512-byte header and then the audio frames. The header has the
layout of an ID3 version 1 tag in its first 128 bytes: "TAG", title at 3, artist at 33, album at
63 (30 bytes each), the year at 93 (4 bytes), the genre at 127 (the ID3v1 genre number + 1, 0 for
none or an unknown one); the play time in seconds follows at 128 (big-endian, ffprobe's duration
rounded down); the rest is zero. The texts come from the file's tags as ffprobe reads them. The
frames are the file's bytes without its ID3v2 tags at the start and its ID3v1 tag at the end; they
must begin with an MPEG audio frame, which another frame or the end follows, or nothing is made.

Every text is a string as the receiver draws it, in at most 29 bytes and a zero: as it is when it
is plain ASCII, the lower half that every character table of the receiver shares; otherwise the
byte 0x06, which selects the receiver's ISO 8859-2 table, and the text in ISO 8859-2 (a character
that table lacks becomes "?"). Control characters, which the receiver would take for table
selectors, are dropped.

A picture of the store ("pta") is a 512-byte header with the title at 3, the photographer at 33
and the album at 63 (30 bytes each; from the arguments, else from the picture's tags), then the
thumbnail as ffmpeg scales the picture to 176 x 144, in the still plane's format (nv16: a plane
of 25,344 luma bytes and one of 25,344 interleaved Cb, Cr bytes), then the picture scaled to 720 x
576 as one MPEG-2 intra picture, which ffprobe must read back as such.
"""
import json
import subprocess
import sys

HEADER_BYTES = 512

# The ID3v1 genres 0 to 144, with the common extensions.
GENRES = [
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul",
    "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal",
]


def fail(why):
    sys.exit(f"mediapack: {why}")


def probe(path):
    try:
        out = subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration:format_tags", "-of",
             "json", path], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        fail(f"ffprobe cannot read {path}: {error}")
    fmt = json.loads(out).get("format", {})
    tags = {k.lower(): v for k, v in fmt.get("tags", {}).items()}
    try:
        duration = float(fmt.get("duration", 0))
    except ValueError:
        duration = 0.0
    return tags, duration


def genre_byte(text):
    text = (text or "").strip()
    # "(17)", "17" or a name.
    number = text.strip("()")
    if number.isdigit():
        n = int(number)
        return n + 1 if n < len(GENRES) else 0
    for n, name in enumerate(GENRES):
        if name.lower() == text.lower():
            return n + 1
    return 0


def frames_of(data):
    start = 0
    # ID3v2 tags, one after the other; the size is syncsafe, a footer adds 10 bytes.
    while data[start:start + 3] == b"ID3" and len(data) >= start + 10:
        size = 0
        for byte in data[start + 6:start + 10]:
            size = size << 7 | (byte & 0x7F)
        footer = 10 if data[start + 5] & 0x10 else 0
        start += 10 + size + footer
    end = len(data)
    if end - start >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    return data[start:end] if start < end else b""


# The receiver's one-byte selector of its ISO 8859-2 table.
LATIN2_SELECTOR = b"\x06"


def dvb_text(text, size):
    """`text` as the receiver's string of at most `size` bytes."""
    text = "".join(c for c in (text or "") if c >= " " and c != "\x7f")
    if text.isascii():
        return text.encode("ascii")[:size]
    return (LATIN2_SELECTOR + text.encode("iso8859-2", "replace"))[:size]


def field(text, size):
    """A text field of `size` bytes: the string in all but the last, the rest zero."""
    raw = dvb_text(text, size - 1)
    return raw + bytes(size - len(raw))


# MPEG audio frame headers: bit rates in kbit/s by version, layer and index, and sample rates.
BITRATES = {
    (1, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (1, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (2, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (2, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
BITRATES[(2, 3)] = BITRATES[(2, 2)]
SAMPLE_RATES = [44100, 48000, 32000]


def frame_bytes(data, at):
    """The length of the MPEG audio frame whose header is at `at`, 0 when there is none."""
    if at + 4 > len(data) or data[at] != 0xFF or data[at + 1] & 0xE0 != 0xE0:
        return 0
    version_bits = data[at + 1] >> 3 & 3  # 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    layer = 4 - (data[at + 1] >> 1 & 3)
    bitrate_index = data[at + 2] >> 4
    rate_index = data[at + 2] >> 2 & 3
    if version_bits == 1 or layer == 4 or bitrate_index in (0, 15) or rate_index == 3:
        return 0
    mpeg1 = version_bits == 3
    kbps = BITRATES[(1 if mpeg1 else 2, layer)][bitrate_index]
    rate = SAMPLE_RATES[rate_index] >> (0 if mpeg1 else 1 if version_bits == 2 else 2)
    padding = data[at + 2] >> 1 & 1
    if layer == 1:
        return (12 * kbps * 1000 // rate + padding) * 4
    samples = 576 if layer == 3 and not mpeg1 else 1152
    return samples // 8 * kbps * 1000 // rate + padding


def is_mpeg_audio(frames):
    """Whether the frames begin with an MPEG audio frame that another one or the end follows."""
    first = frame_bytes(frames, 0)
    return first > 0 and (first == len(frames) or frame_bytes(frames, first) > 0)


def pack_mp3(source, target):
    try:
        with open(source, "rb") as f:
            data = f.read()
    except OSError as error:
        fail(f"cannot read {source}: {error}")
    frames = frames_of(data)
    if not is_mpeg_audio(frames):
        fail(f"{source} is not MPEG audio")
    tags, duration = probe(source)
    header = bytearray(HEADER_BYTES)
    header[0:3] = b"TAG"
    header[3:33] = field(tags.get("title"), 30)
    header[33:63] = field(tags.get("artist"), 30)
    header[63:93] = field(tags.get("album"), 30)
    year = dvb_text((tags.get("date") or tags.get("year") or "")[:4], 4)
    header[93:97] = year + bytes(4 - len(year))
    header[127] = genre_byte(tags.get("genre"))
    header[128:132] = int(max(duration, 0)).to_bytes(4, "big")
    with open(target, "wb") as f:
        f.write(bytes(header) + frames)


THUMB_BYTES = 2 * 176 * 144


def ffmpeg(source, *arguments):
    try:
        return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", source,
                               *arguments, "-"], check=True, capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        fail(f"ffmpeg cannot convert {source}: {error}")


def check_still(still, source):
    try:
        out = subprocess.run(
            ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
             "stream=codec_name,width,height,nb_read_frames", "-of", "json", "-f", "mpegvideo",
             "-"], input=still, check=True, capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        fail(f"ffprobe cannot read the still of {source}: {error}")
    streams = json.loads(out).get("streams", [])
    if (len(streams) != 1 or streams[0].get("codec_name") != "mpeg2video"
            or streams[0].get("width") != 720 or streams[0].get("height") != 576
            or str(streams[0].get("nb_read_frames")) != "1"):
        fail(f"the still of {source} is not one 720 x 576 MPEG-2 picture: {streams}")


def pack_pta(source, target, texts):
    tags, _ = probe(source)
    title, photographer, album = (list(texts) + [None] * 3)[:3]
    header = bytearray(HEADER_BYTES)
    header[3:33] = field(title if title is not None else tags.get("title"), 30)
    header[33:63] = field(photographer if photographer is not None else tags.get("artist"), 30)
    header[63:93] = field(album if album is not None else tags.get("album"), 30)
    # nv16 is yuv422p with its two chroma planes interleaved, Cb first; this ffmpeg writes only
    # the planar form.
    planar = ffmpeg(source, "-vf", "scale=176:144", "-pix_fmt", "yuv422p", "-frames:v", "1",
                    "-f", "rawvideo")
    if len(planar) != THUMB_BYTES:
        fail(f"the thumbnail of {source} has {len(planar)} bytes, not {THUMB_BYTES}")
    luma = THUMB_BYTES // 2
    cb, cr = planar[luma:luma + luma // 2], planar[luma + luma // 2:]
    chroma = bytearray(luma)
    chroma[0::2] = cb
    chroma[1::2] = cr
    thumb = planar[:luma] + bytes(chroma)
    still = ffmpeg(source, "-vf", "scale=720:576", "-c:v", "mpeg2video", "-q:v", "2", "-frames:v",
                   "1", "-f", "mpeg2video")
    check_still(still, source)
    with open(target, "wb") as f:
        f.write(bytes(header) + thumb + still)


def main(argv):
    if len(argv) == 4 and argv[1] == "mp3":
        pack_mp3(argv[2], argv[3])
    elif 4 <= len(argv) <= 7 and argv[1] == "pta":
        pack_pta(argv[2], argv[3], argv[4:])
    else:
        fail("usage: mediapack.py mp3 IN.mp3 OUT.mp3 | pta IN OUT.pta [TITLE [PHOTOGRAPHER [ALBUM]]]")


if __name__ == "__main__":
    main(sys.argv)
