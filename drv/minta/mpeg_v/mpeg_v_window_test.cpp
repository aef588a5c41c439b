// Tests of the video window, background colour and wide-screen code.
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/settings.h"
#include "platform/chip_regs/video.h"
#include "tests/support/machine.h"

namespace
{

// Runs the window, background, wide-screen, stream buffer and zoom calls in a simulated machine
// and compares the display registers with values worked out by hand. Each test calls start() first
// inside run(), which refills the configuration record and initialises the driver, so no test
// inherits another's record. After that the tests make driver calls and read the registers back,
// and the wide-screen test also feeds in a sequence event to change the stream's aspect.
class VideoWindow : public test::MachineTest
{
protected:
    uint32_t reg(uint32_t number) { return board.bus.dcr_read(number); }
    void start()
    {
        static decoder_memory map;
        map = mpeg_v_start_up_record();
        ASSERT_EQ(mpeg_v_init(&map), 0);
    }
};

TEST_F(VideoWindow, WritesCropAndScaleForEachCase)
{
    // A window is source x, y, width, height, then the same for the destination. The crop offset
    // is half the unused picture minus the source position, using the width as passed, before
    // clipping: the second case gives (720 - 360) / 2 = 180 although the crop is only 120 wide. In
    // the fifth, 350 - 700 = -350 is stored as 674. A destination starting at 720 has nothing
    // visible, so it succeeds with all four registers zero.
    const struct {
        uint32_t window[8];
        int result;
        uint32_t crop, offset, border, scale;
    } cases[] = {
        {{0, 0, 720, 576, 0, 0, 720, 576}, 0, 720 << 16 | 576, 0, 0x40000000, 720 << 16 | 576},
        // Past the right edge: the destination is clipped to 720 - dx and the source shrunk.
        {{0, 0, 360, 288, 600, 0, 360, 288},
         0,
         120 << 16 | 288,
         180 << 16 | 144,
         0x40000000 | 600 << 16,
         120 << 16 | 288},
        {{0, 0, 45, 36, 0, 0, 720, 576},
         0,
         45 << 16 | 36,
         337 << 16 | 270,
         0x40000000,
         720 << 16 | 576},
        {{0, 0, 720, 576, 10, 20, 45, 36},
         0,
         720 << 16 | 576,
         0,
         0x40000000 | 10 << 16 | 20,
         45 << 16 | 36},
        // Offsets are 10-bit two's complement.
        {{700, 0, 20, 576, 0, 0, 20, 576},
         0,
         20 << 16 | 576,
         (350u - 700u) << 16 & 0x3FF0000,
         0x40000000,
         20 << 16 | 576},
        {{0, 0, 720, 576, 720, 0, 360, 288}, 0, 0, 0, 0, 0},
    };
    run([&] {
        start();
        for (const auto &c : cases) {
            const uint32_t *w = c.window;
            EXPECT_EQ(mpeg_v_set_window(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]), c.result);
            EXPECT_EQ(reg(VID_REG_CROP_SIZE), c.crop) << w[2] << " " << w[4];
            EXPECT_EQ(reg(VID_REG_CROP_OFFSET), c.offset) << w[2] << " " << w[4];
            EXPECT_EQ(reg(VID_REG_SCALE_BORDER), c.border) << w[2] << " " << w[4];
            EXPECT_EQ(reg(VID_REG_SCALE_SIZE), c.scale) << w[2] << " " << w[4];
            EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xE, 0xCu);
        }
        mpeg_v_reset_window();
        // Width 45 to 720 is exactly 16 times and passes above; 44 is past that and is refused, as
        // is an empty source. The reset beforehand clears the mode bits, so the check shows that a
        // refused window does not turn them on.
        for (const uint32_t *w : {(const uint32_t[]){0, 0, 44, 36, 0, 0, 720, 576},
                                  (const uint32_t[]){0, 0, 0, 576, 0, 0, 720, 576}}) {
            EXPECT_EQ(mpeg_v_set_window(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]), -1);
            EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xC, 0u);
        }
    });
}

TEST_F(VideoWindow, BackgroundKeepsTheLowHalfOfDisplayMode)
{
    run([&] {
        start();
        board.bus.dcr_write(VID_REG_DISPLAY_MODE, 0x12345678);
        drv_video_set_background(0, 8, 8);
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE), 0x00885678u);
        // The equal values 8 and 8 cannot show which goes where. Here the low nibble of 0x2A comes
        // first and that of 0x13 second, giving 0xA3 under the full byte 0xEB.
        drv_video_set_background(0xEB, 0x13, 0x2A);
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE), 0xEBA35678u);
    });
}

TEST_F(VideoWindow, WideScreenCodeOnANarrowTv)
{
    run([&] {
        start();
        set_aspect_ratio(1);
        EXPECT_EQ(drv_video_get_wss_mode(), 0); // a 4:3 stream
        uint8_t *area = board.device_memory(0xA0200000 + VID_USER_ASPECT, 3);
        // The aspect byte is in place before the event, because the driver picks it up while
        // handling the sequence.
        area[0] = 3;
        board.video.inject_events(VID_EVENT_SEQUENCE);
        sleep(sim::MILLISECOND);
        const uint8_t codes[] = {0, 1, 2, 2};
        for (uint8_t format = 0; format < 4; ++format) {
            set_aspect_ratio(format);
            EXPECT_EQ(drv_video_get_wss_mode(), codes[format]) << int(format);
        }
    });
}

TEST_F(VideoWindow, StreamBufferStopsTheDecoderFirst)
{
    run([&] {
        start();
        // Playing first gives the buffer call something to stop.
        ASSERT_EQ(mpeg_v_hw_vid_play(), 0);
        EXPECT_EQ(drv_video_get_stream_buffer(), 0x80E00000u);
        EXPECT_EQ(mpeg_v_is_playing(), 0);
        EXPECT_EQ(reg(VID_REG_CONTROL) & 3, 0u);
    });
}

} // namespace

namespace
{

TEST_F(VideoWindow, ZoomPansInStepsOfFourUpToItsLimits)
{
    run([&] {
        start();
        EXPECT_EQ(mpeg_v_zoom_center(), 0);
        EXPECT_EQ(reg(VID_REG_CROP_SIZE), 360u << 16 | 288);
        EXPECT_EQ(reg(VID_REG_CROP_OFFSET), 0u);
        EXPECT_EQ(reg(VID_REG_SCALE_SIZE), 720u << 16 | 576);
        EXPECT_EQ(mpeg_v_zoom_pan_right(), 0);
        // A step right makes the register's offset negative: -4 in 10 bits is 0x3FC.
        EXPECT_EQ(reg(VID_REG_CROP_OFFSET), uint32_t(-4 & 0x3FF) << 16);
        // Fifty steps of four are more than the range holds. The limit, -45, is no multiple of
        // four, so the last step is cut short to land on it.
        for (int i = 0; i < 50; ++i)
            mpeg_v_zoom_pan_left();
        int32_t x, y;
        mpeg_v_zoom_get_offsets(&x, &y);
        EXPECT_EQ(x, -45);
        EXPECT_EQ(mpeg_v_zoom_pan_left(), -1);
        for (int i = 0; i < 50; ++i)
            mpeg_v_zoom_pan_down();
        mpeg_v_zoom_get_offsets(&x, &y);
        EXPECT_EQ(y, 36);

        // Mode bits of 0x2 differ from the zoom's 0xC, so zoom_mode_off has an earlier value to be
        // seen restoring.
        board.bus.dcr_write(VID_REG_DISPLAY_MODE, (reg(VID_REG_DISPLAY_MODE) & ~0xEu) | 0x2);
        mpeg_v_zoom_mode_on();
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xE, 0xCu);
        mpeg_v_zoom_get_offsets(&x, &y);
        EXPECT_EQ(x, 0);
        mpeg_v_zoom_mode_off();
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xE, 0x2u);
    });
}

} // namespace
