// Which picture of a looped medium the decoder shows, and that picture as ffmpeg decodes it: for
// the system tests that compare the screen with it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/machine.h"
#include "tests/support/scratch.h"

namespace system_testing
{

/// How many pictures the decoder shows over `duration`, looking every frame period.
inline unsigned pictures_shown(test::Machine &machine, sim::Time duration)
{
    constexpr sim::Time FRAME = 40 * sim::MILLISECOND;
    unsigned shown = 0;
    for (uint64_t pts = machine.board.video.picture().pts, i = 0; i < uint64_t(duration / FRAME);
         ++i) {
        machine.sleep(FRAME);
        shown += std::exchange(pts, machine.board.video.picture().pts) != pts;
    }
    return shown;
}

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

/// The 720 x 576 picture in R, G, B rows that the ffmpeg command line writes into `out`.
inline std::vector<uint8_t> ffmpeg_rgb_picture(const std::string &command, const std::string &out)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> rgb(720 * 576 * 3);
    in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
    EXPECT_TRUE(in) << "no picture from " << command;
    return rgb;
}

/// Picture `index` of an elementary stream of 720 x 576 pictures as ffmpeg decodes it, in R, G,
/// B rows; `out` is the file it goes through.
inline std::vector<uint8_t> ffmpeg_picture(const std::string &file, unsigned index,
                                           const std::string &out)
{
    return ffmpeg_rgb_picture("ffmpeg -nostdin -loglevel error -y -i " + file +
                                  " -vf 'select=eq(n\\," + std::to_string(index) +
                                  ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + out,
                              out);
}

/// Which picture of a looped medium of 120 pictures at 25 a second the decoder shows at
/// `shown_pts`, `stream` being the transport stream that carries it on `video_pid`.
inline unsigned shown_picture_index(uint64_t shown_pts, const std::string &stream,
                                    unsigned video_pid)
{
    constexpr uint64_t FRAME_TICKS = 3600; // 90 kHz
    constexpr unsigned MEDIA_FRAMES = 120;
    const uint64_t start = first_pts(stream, video_pid);
    // The nearest picture: a looped stream's time stamps run on by its length on its own clock,
    // which its PCRs give to a tick or so.
    return unsigned((((shown_pts - start) & ((1ull << 33) - 1)) + FRAME_TICKS / 2) / FRAME_TICKS %
                    MEDIA_FRAMES);
}

/// ffmpeg's picture of the looped medium (25 frames a second, 120 pictures, 720 x 576) whose
/// picture the decoder shows, `stream` being the transport stream that carries it on `video_pid`,
/// in R, G, B rows; empty, with a failure, while no picture is shown.
inline std::vector<uint8_t> shown_media_picture(test::Machine &machine, const std::string &stream,
                                                unsigned video_pid, const std::string &media,
                                                const std::string &what)
{
    const sim::VideoDecoder::Picture shown = machine.board.video.picture();
    if (!shown.luma) {
        ADD_FAILURE() << what << ": no picture is shown";
        return {};
    }
    return ffmpeg_picture(media, shown_picture_index(shown.pts, stream, video_pid),
                          test::scratch_file("media_picture.rgb"));
}

/// The screen's rectangle from (`left`, `top`) to (`right`, `bottom`) against the same of a
/// 720-pixel-wide R, G, B reference: the mean difference under 6 and fewer than 2 % of the colour
/// bytes further off than 48.
inline void expect_like_picture(const sim::Image &screen, const std::vector<uint8_t> &reference,
                                unsigned left, unsigned top, unsigned right, unsigned bottom,
                                const std::string &what)
{
    constexpr unsigned WIDTH = 720;
    ASSERT_GE(reference.size(), size_t(WIDTH) * bottom * 3) << what;
    double total = 0;
    unsigned far = 0, count = 0;
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned x = left; x < right; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(screen.pixel(x, y)[c]) -
                                       int(reference[(y * WIDTH + x) * 3 + size_t(c)]));
                total += d;
                far += d > 48;
                ++count;
            }
        }
    }
    EXPECT_LT(total / count, 6.0) << what;
    EXPECT_LT(double(far) / count, 0.02) << what;
}

/// The screen against ffmpeg's picture of the looped medium whose picture the decoder shows (see
/// shown_media_picture) over rows `top` to `bottom`, as expect_like_picture compares them.
inline void expect_media_picture(test::Machine &machine, const std::string &stream,
                                 unsigned video_pid, const std::string &media, unsigned top,
                                 unsigned bottom, const std::string &what)
{
    const std::vector<uint8_t> reference =
        shown_media_picture(machine, stream, video_pid, media, what);
    if (reference.empty())
        return;
    const unsigned index =
        shown_picture_index(machine.board.video.picture().pts, stream, video_pid);
    expect_like_picture(machine.board.display.capture(), reference, 0, top, 720, bottom,
                        what + ": " + media + " picture " + std::to_string(index));
}

} // namespace system_testing
