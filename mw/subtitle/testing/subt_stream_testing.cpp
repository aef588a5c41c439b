// Hand-made DVB subtitle streams for the decoder's tests.
#include "mw/subtitle/testing/subt_stream_testing.h"

#include <algorithm>
#include <cassert>

namespace test
{

// The codes are made in three passes over one value: bands, then the frame, then single pixels.
// The band width is 3 + (y + seed) % 7, so with seed 0 row 0 has bands of 3 pixels and row 6 bands
// of 9. The modulo by `colours` keeps the result below 2^bits.
Picture test_picture(uint16_t width, uint16_t height, int bits, int seed)
{
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height)};
    const int colours = 1 << bits;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bands of varying run lengths, a frame, and some single pixels.
            int code = ((x / (3 + (y + seed) % 7)) + y / 5 + seed) % colours;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                code = colours - 1;
            // This comes after the frame, so frame pixels change too; there the highest code wraps
            // to 0.
            if ((x * 7 + y * 13 + seed) % 23 == 0)
                code = (code + 1) % colours;
            picture.codes[size_t(y) * width + x] = static_cast<uint8_t>(code);
        }
    }
    return picture;
}

Bytes ts_packets(uint16_t pid, const Bytes &pes, uint8_t *counter, size_t split)
{
    Bytes out;
    // A split of 0 would never advance `at`, and more than 184 bytes do not fit behind the 4-byte
    // header.
    split = std::clamp<size_t>(split, 1, 184);
    for (size_t at = 0; at < pes.size();) {
        const size_t take = std::min(split, pes.size() - at);
        Bytes packet = {0x47, static_cast<uint8_t>((at == 0 ? 0x40 : 0) | (pid >> 8)),
                        static_cast<uint8_t>(pid), 0};
        const size_t stuffing = 184 - take;
        packet[3] = static_cast<uint8_t>((stuffing ? 0x30 : 0x10) | (*counter & 0xF));
        *counter = static_cast<uint8_t>((*counter + 1) & 0xF);
        if (stuffing) {
            // The length byte does not count itself: 10 bytes of stuffing are the length 9, one
            // flags byte and 8 bytes of 0xFF. A single byte of stuffing is the length 0 alone,
            // without flags.
            packet.push_back(static_cast<uint8_t>(stuffing - 1));
            if (stuffing > 1) {
                packet.push_back(0x00);
                packet.insert(packet.end(), stuffing - 2, 0xFF);
            }
        }
        packet.insert(packet.end(), pes.begin() + ptrdiff_t(at),
                      pes.begin() + ptrdiff_t(at + take));
        assert(packet.size() == 188);
        out.insert(out.end(), packet.begin(), packet.end());
        at += take;
    }
    return out;
}

Bytes joined(const std::vector<Bytes> &segments)
{
    Bytes out;
    for (const Bytes &s : segments)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The list must not be empty on entry, since `pick` takes a remainder by its size.
void damage_segments(std::vector<Bytes> &segments, std::mt19937 &random)
{
    auto pick = [&](size_t n) { return size_t(random() % n); };
    Bytes &s = segments[pick(segments.size())];
    switch (random() % 8) {
    case 0: // bytes
        for (int i = 0; i < 4; ++i)
            s[pick(s.size())] = uint8_t(random());
        break;
    case 1: // cut short
        s.resize(pick(s.size()) + 1);
        break;
    case 2: // a length field
        s[4] = uint8_t(random());
        s[5] = uint8_t(random());
        break;
    case 3: // sizes and counts in the fixed part
        for (size_t at = 6; at < std::min<size_t>(s.size(), 14); ++at)
            if (random() % 2)
                s[at] = uint8_t(random());
        break;
    case 4: // a segment twice
        // The copy may move the vector's storage and leave `s` dangling, so nothing uses `s` after
        // it.
        segments.push_back(s);
        break;
    case 5: // a segment lost
        s.clear();
        break;
    case 6: // grown, its length field kept
        s.resize(s.size() + pick(300), uint8_t(random()));
        break;
    default: // a run of bytes in the data
        if (s.size() > 8) {
            const size_t at = 6 + pick(s.size() - 6);
            for (size_t i = at; i < std::min(s.size(), at + 16); ++i)
                s[i] = uint8_t(random());
        }
        break;
    }
    // A lost segment leaves the list here; if it stayed, a later call could pick it and divide by
    // its size of zero.
    std::erase_if(segments, [](const Bytes &b) { return b.empty(); });
}

} // namespace test
