// A whole picture: a stream played through demultiplexer 0 into the video decoder, with OSD
// regions over it, compared with ffmpeg's decoding of the same pictures.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "drv/minta/av/av.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/osd/hal_osd.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/media_testing.h"

namespace
{

constexpr uint16_t VIDEO_PID = 0x101;
constexpr unsigned WIDTH = 720, HEIGHT = 576;

using VideoPlay = test::MachineTest;

// The body of run() sets up input, decoder and OSD in simulated time; the checks follow once it
// has returned. Each expected pixel is ffmpeg's, blended in software with the OSD colour where a
// column lies.
TEST_F(VideoPlay, DecodedPicturesShowUnderTheOsd)
{
    static decoder_memory config = mpeg_v_start_up_record();
    // Looping keeps pictures coming for however long the set-up and the wait take.
    board.tuner_a.player().play_file(DEMO_STREAM, 4'000'000, sim::StreamSource::Repeat::Loop);
    hal_osd_region *graphics = nullptr;
    hal_osd_region *cursor = nullptr;
    run([&] {
        gpio_init();
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        ASSERT_EQ(denc_setstat(DENC_PAL), 0);
        ASSERT_EQ(mpeg_v_init(&config), 0);
        ASSERT_EQ(
            hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0),
            0);
        ASSERT_EQ(drv_demux_init(), 0);
        // Start-up holds XP0's channel 31 for live video, and the decoder plays.
        ASSERT_EQ(drv_demux_start_video(0, VIDEO_PID), 0);

        // Four blend classes in columns over the lower part, transparent elsewhere.
        const hal_osd_rect screen = {0, int32_t(WIDTH), 0, int32_t(HEIGHT)};
        // Rectangles are given as left, right, top, bottom, with right and bottom exclusive.
        graphics = hal_osd_create_region(HAL_OSD_KIND_GRAPHICS, &screen, 1, nullptr);
        ASSERT_NE(graphics, nullptr);
        // The fourth member of an entry is its blend class, 0 to 3, which the comparison pairs
        // with alphas 255, 191, 127 and 63.
        hal_osd_palette_entry palette[256] = {};
        palette[1] = {255, 0, 0, 0};
        palette[2] = {0, 255, 0, 1};
        palette[3] = {0, 0, 255, 2};
        palette[4] = {255, 255, 255, 3};
        hal_osd_set_palette(graphics, palette, 255);
        // Index 255, also passed with the palette, must let the video through: outside the columns
        // the comparison expects plain video.
        hal_osd_fill_region(graphics, 255, nullptr);
        for (int i = 0; i < 4; ++i) {
            // For i = 2 the column covers x from 340 to 439 and y from 400 to 439; the pixel loop
            // works out the same bounds again, so change both together.
            const hal_osd_rect column = {100 + 120 * i, 200 + 120 * i, 400, 440};
            hal_osd_fill_region(graphics, uint32_t(i + 1), &column);
        }
        hal_osd_activate_region(graphics);

        const hal_osd_rect cursor_rect = {460, 460 + 192, 60, 100};
        cursor = hal_osd_create_region(HAL_OSD_KIND_CURSOR, &cursor_rect, 4, nullptr);
        ASSERT_NE(cursor, nullptr);
        hal_osd_palette_entry cursor_palette[16] = {};
        cursor_palette[5] = {255, 255, 0, 0};
        hal_osd_set_palette(cursor, cursor_palette, 0);
        hal_osd_activate_region(cursor);
        hal_osd_fill_region(cursor, 0, nullptr);
        // Relative to the cursor region: placed at (460, 60), the bar covers x from 460 to 523 and
        // y from 60 to 69 on screen, the area the pixel loop skips.
        const hal_osd_rect bar = {0, 64, 0, 10};
        hal_osd_fill_region(cursor, 5, &bar);

        sleep(3 * sim::SECOND);
    });

    const sim::VideoDecoder::Picture shown = board.video.picture();
    ASSERT_NE(shown.luma, nullptr) << "no picture is shown";
    EXPECT_EQ(board.bus.dcr_read(0x151) >> 24, 0xFFu);
    EXPECT_EQ(board.bus.dcr_read(0x154) & 0x30, 0u);
    const sim::Image screen = board.display.capture();
    // The stream loops and the moment of capture is not fixed, so the shown picture's PTS selects
    // which picture ffmpeg has to deliver.
    const unsigned index = system_testing::shown_picture_index(shown.pts, DEMO_STREAM, VIDEO_PID);
    const std::vector<uint8_t> reference = system_testing::ffmpeg_picture(
        DEMO_MEDIA, index, test::scratch_file("video_play_picture.rgb"));

    // Opaque OSD pixels are exact; the cursor's yellow bar too.
    EXPECT_EQ(std::vector<uint8_t>(screen.pixel(150, 420), screen.pixel(150, 420) + 3),
              (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(screen.pixel(470, 65), screen.pixel(470, 65) + 3),
              (std::vector<uint8_t>{255, 255, 0}));

    // Video, and translucent OSD over it, within a tolerance of ffmpeg's picture.
    const uint8_t alphas[] = {255, 191, 127, 63};
    // In the order of palette entries 1 to 4, so that one column number selects both colour and
    // alpha.
    const uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    double total = 0;
    unsigned far = 0, count = 0;
    for (unsigned y = 0; y < HEIGHT; ++y) {
        for (unsigned x = 0; x < WIDTH; ++x) {
            if (x >= 460 && x < 524 && y >= 60 && y < 70)
                continue; // the cursor bar
            const uint8_t *got = screen.pixel(x, y);
            const uint8_t *video = &reference[(y * WIDTH + x) * 3];
            int column = -1;
            // x >= 100 is tested first because x is unsigned and x - 100 would wrap. At x = 345
            // the offset 245 gives remainder 5 and column 2; at x = 210 the remainder 110 falls in
            // a gap; from x = 580 on the quotient is 4 or more and is refused.
            if (y >= 400 && y < 440 && x >= 100 && (x - 100) % 120 < 100 && (x - 100) / 120 < 4)
                column = int((x - 100) / 120);
            for (int c = 0; c < 3; ++c) {
                int expected = video[c];
                if (column >= 0) {
                    const unsigned a = alphas[column];
                    // Adding 127 rounds to nearest. Green in column 1 over a video value of 100
                    // gives (255 * 191 + 100 * 64 + 127) / 255 = 216.
                    expected = int((colours[column][c] * a + video[c] * (255 - a) + 127) / 255);
                }
                const int difference = std::abs(int(got[c]) - expected);
                total += difference;
                // Counts colour channels, not pixels: one pixel can add up to three.
                far += difference > 40;
                ++count;
            }
        }
    }
    EXPECT_LT(total / count, 4.0) << "picture " << index;
    // With the bar left out, count is 414,080 pixels times 3, or 1,242,240, so fewer than 12,422
    // channels may be off by more than 40.
    EXPECT_LT(far, count / 100) << "picture " << index;
}

} // namespace
