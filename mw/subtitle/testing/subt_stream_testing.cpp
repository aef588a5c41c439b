// Hand-made DVB subtitle streams for the decoder's tests.
#include "mw/subtitle/testing/subt_stream_testing.h"

#include <algorithm>
#include <cassert>

namespace test
{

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
    split = std::clamp<size_t>(split, 1, 184);
    for (size_t at = 0; at < pes.size();) {
        const size_t take = std::min(split, pes.size() - at);
        Bytes packet = {0x47, static_cast<uint8_t>((at == 0 ? 0x40 : 0) | (pid >> 8)),
                        static_cast<uint8_t>(pid), 0};
        const size_t stuffing = 184 - take;
        packet[3] = static_cast<uint8_t>((stuffing ? 0x30 : 0x10) | (*counter & 0xF));
        *counter = static_cast<uint8_t>((*counter + 1) & 0xF);
        if (stuffing) {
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

} // namespace test
