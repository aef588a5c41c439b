// Which picture of a looped medium the decoder shows, and that picture as ffmpeg decodes it: for
// the system tests that compare the screen with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace system_testing
{

/// The PTS of the first PES packet on `video_pid`: that of its first picture shown; 0 without one.
inline uint64_t first_pts(const std::string &file, unsigned video_pid)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> packet(188);
    while (in.read(reinterpret_cast<char *>(packet.data()), 188)) {
        const unsigned pid = (packet[1] & 0x1F) << 8 | packet[2];
        if (pid != video_pid || !(packet[1] & 0x40))
            continue;
        size_t at = 4;
        if (packet[3] & 0x20)
            at += 1 + packet[4];
        const uint8_t *p = &packet[at + 9];
        return uint64_t(p[0] >> 1 & 7) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 |
               uint64_t(p[3]) << 7 | p[4] >> 1;
    }
    return 0;
}

/// Picture `index` of an elementary stream of 720 x 576 pictures as ffmpeg decodes it, in R, G,
/// B rows; `out` is the file it goes through.
inline std::vector<uint8_t> ffmpeg_picture(const std::string &file, unsigned index,
                                           const std::string &out)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i " + file +
                                " -vf 'select=eq(n\\," + std::to_string(index) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> rgb(720 * 576 * 3);
    in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
    EXPECT_TRUE(in) << "no picture " << index;
    return rgb;
}

} // namespace system_testing
