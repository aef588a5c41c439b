#!/usr/bin/env python3
"""mediapack: makes application-store files of ordinary media files.

    mediapack.py mp3 IN.mp3 OUT.mp3
    mediapack.py pta IN.jpg|IN.png OUT.pta [TITLE [PHOTOGRAPHER [ALBUM]]]

An MP3 file of the store is a 512-byte header and then the audio frames. The header has the
layout of an ID3 version 1 tag in its first 128 bytes: "TAG", title at 3, artist at 33, album at
63 (30 bytes each), the year at 93 (4 bytes), the genre at 127 (the ID3v1 genre number + 1, 0 for
none or an unknown one); the play time in seconds follows at 128 (big-endian, ffprobe's duration
rounded down); the rest is zero. The texts come from the file's tags as ffprobe reads them. The
frames are the file's bytes without its ID3v2 tags at the start and its ID3v1 tag at the end.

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


def field(text, size):
    raw = (text or "").encode("latin-1", "replace")[:size]
    return raw + bytes(size - len(raw))


def pack_mp3(source, target):
    tags, duration = probe(source)
    with open(source, "rb") as f:
        data = f.read()
    header = bytearray(HEADER_BYTES)
    header[0:3] = b"TAG"
    header[3:33] = field(tags.get("title"), 30)
    header[33:63] = field(tags.get("artist"), 30)
    header[63:93] = field(tags.get("album"), 30)
    header[93:97] = field((tags.get("date") or tags.get("year") or "")[:4], 4)
    header[127] = genre_byte(tags.get("genre"))
    header[128:132] = int(max(duration, 0)).to_bytes(4, "big")
    with open(target, "wb") as f:
        f.write(bytes(header) + frames_of(data))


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
