// For the system tests of DVB subtitles on screen: the decoder's clock, what the OSD plane holds,
// and ffmpeg's overlay of its own decoding of a stream's subtitles on its picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "sim/screen.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/media_testing.h"
#include "ui/vela/vela_screen.h"

namespace system_testing
{

/// The decoder's system time clock, as the subtitle decoder reads it.
inline int64_t stc_now()
{
    mpeg_v_clock clock{};
    mpeg_v_hw_read_stc(&clock);
    return int64_t(clock.high) << 1 | (clock.bit0 & 1);
}

/// What the OSD plane shows at (x, y): its palette entry, as alpha, R, G, B.
inline const uint8_t *osd_entry(unsigned x, unsigned y)
{
    const hal_osd_region *front = br_region_chain_ptr->front;
    const auto *pixels = reinterpret_cast<const uint8_t *>(uintptr_t(front->pixel_buffer));
    const auto *palette = reinterpret_cast<const uint8_t *>(uintptr_t(front->palette));
    return palette + 4 * pixels[size_t(y) * unsigned(front->stride) + x];
}

/// ffmpeg's overlay of a subtitle stream on picture `index` of its decoding of the transport
/// stream, 720 x 576 R, G, B: `input_options` go before the input (as "-dvb_substream 1") and
/// `subtitles` names the subtitle stream of the filter graph (as "0:s:0").
inline std::vector<uint8_t> ffmpeg_overlay(const std::string &stream,
                                           const std::string &input_options,
                                           const std::string &subtitles, unsigned index)
{
    const std::string out = test::scratch_file("overlay.rgb");
    return ffmpeg_rgb_picture("ffmpeg -nostdin -loglevel error -y " + input_options + " -i " +
                                  stream + " -filter_complex \"[0:v][" + subtitles +
                                  "]overlay,select=eq(n\\," + std::to_string(index) +
                                  ")\" -frames:v 1 -f rawvideo -pix_fmt rgb24 " + out,
                              out);
}

/// How far the screen's pixel at (x, y) lies from the nearest of ffmpeg's within one pixel
/// around it: its overlay blends in 4:2:0, which spreads a colour edge over two pixels.
inline int off_ffmpeg(const sim::Image &shot, const std::vector<uint8_t> &overlay, unsigned x,
                      unsigned y)
{
    int best = 255;
    for (unsigned v = y - 1; v <= y + 1; ++v)
        for (unsigned u = x - 1; u <= x + 1; ++u) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(shot.pixel(x, y)[c]) -
                                         int(overlay[(v * 720 + u) * 3 + size_t(c)])));
            best = std::min(best, d);
        }
    return best;
}

} // namespace system_testing
