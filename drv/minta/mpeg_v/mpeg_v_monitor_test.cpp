// Tests of the video task "mpeg_v": output standard, output format and the repair checks, on
// streams through XP0 into the decoder models.
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"

#include "drv/minta/av/av.h"
#include "drv/minta/av/testing/live_av_testing.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/settings.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::ui_message;

constexpr uint16_t MONITOR_VIDEO_PID = 0x101;
constexpr uint16_t MONITOR_AUDIO_PID = 0x102;
// Gives a running service whose audio PID brings no data, the condition the missing-audio check
// has to detect.
constexpr uint16_t MONITOR_ABSENT_PID = 0x1234;
constexpr uint32_t DENC0_CONTROL1 = 0x131;
// Completed commands are listed with the number shifted left by one, so video command 9 is counted
// as 18.
constexpr uint32_t FORMAT_COMMAND = 9 << 1;

class VideoTask : public test::LiveAvTest
{
protected:
    explicit VideoTask(const char *stream = PAL_STREAM) : LiveAvTest(stream) {}

    // Counts over the whole list, so a caller takes the count before and after a step and compares
    // the difference.
    int format_commands()
    {
        const auto &done = board.video.completed_commands();
        return int(std::count(done.begin(), done.end(), FORMAT_COMMAND));
    }
};

class NtscVideoTask : public VideoTask
{
protected:
    NtscVideoTask() : VideoTask(NTSC_STREAM) {}
};

class WideVideoTask : public VideoTask
{
protected:
    WideVideoTask() : VideoTask(WIDE_STREAM) {}
};

TEST_F(NtscVideoTask, A480LineStreamSwitchesTheOutputAndA576LineOneBack)
{
    run([&] {
        start_drivers();
        start_live(MONITOR_VIDEO_PID, MONITOR_VIDEO_PID, MONITOR_AUDIO_PID);
        sleep(3 * SECOND);
        EXPECT_EQ(config.pal_mode, 0u);
        EXPECT_EQ(board.bus.dcr_read(DENC0_CONTROL1), 0x90000040u);
        EXPECT_EQ(mpeg_v_is_playing(), 1);
        EXPECT_EQ(mpeg_v_get_announced_size(), 480u);
        EXPECT_THAT(take_ui_messages(), testing::Contains(ui_message{0x50103, 0}));
        const sim::Image ntsc = board.display.capture();
        EXPECT_EQ(ntsc.width, 720u);
        EXPECT_EQ(ntsc.height, 480u);
        EXPECT_NE(board.video.picture().luma, nullptr);

        // Only the played file changes here. The service is neither stopped nor started again, so
        // the drivers have to notice the new height in the stream and switch the output by
        // themselves.
        board.tuner_a.player().play_file(PAL_STREAM, 4'000'000, sim::StreamSource::Repeat::Loop);
        sleep(3 * SECOND);
        EXPECT_EQ(config.pal_mode, 1u);
        EXPECT_EQ(mpeg_v_get_announced_size(), 576u);
        EXPECT_THAT(take_ui_messages(), testing::Contains(ui_message{0x50103, 0}));
        EXPECT_EQ(board.display.capture().height, 576u);
    });
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("failed")));
}

// The rows run in order and each starts from the format the row before it left, so `command` tells
// whether the format changes, not which one it is. Going from format 2 to 3 keeps mode 1 and delay
// 22; only the SCART value moves from 3 to 1, and no command is expected.
TEST_F(WideVideoTask, EachDisplayFormatOnA4By3TvGivesItsModeDelayAndScartSignal)
{
    const struct {
        uint8_t format;
        uint32_t mode_bits;
        uint32_t delay;
        uint32_t scart;
        bool command;
    } cases[] = {
        {0, 0, 22, 3, true}, // the first check leaves the start's letterbox format
        {1, 2, 23, 3, true},  {2, 1, 22, 3, true},
        {3, 1, 22, 1, false}, // "4:3 Full" to "16:9 Full": the same format
        {0, 0, 22, 3, true},
    };
    run([&] {
        start_drivers();
        start_live(MONITOR_VIDEO_PID, MONITOR_VIDEO_PID, MONITOR_AUDIO_PID);
        for (const auto &c : cases) {
            const int commands = format_commands();
            set_aspect_ratio(c.format);
            // Long enough for several once-a-second checks and for the 1.3 s sleep after a change.
            sleep(4 * SECOND);
            EXPECT_EQ(mpeg_v_is_stream_16_9(), 1);
            EXPECT_EQ(board.bus.dcr_read(VID_REG_DISPLAY_MODE) & 3, c.mode_bits) << int(c.format);
            EXPECT_EQ(board.bus.dcr_read(VID_REG_TRANSP_DELAY) & 0xFF, c.delay) << int(c.format);
            // The shift binds tighter than the mask, so this reads bits 2 and 3 of register 7:
            // 0x0C gives 3 and 0x04 gives 1.
            EXPECT_EQ(board.av_switch.registers()[7] >> 2 & 3, c.scart) << int(c.format);
            EXPECT_EQ(format_commands() - commands, c.command ? 1 : 0) << int(c.format);
        }

        // VCR pass-through holds the check; its end lets the new setting through.
        board.av_switch.set_vcr_input(sim::AvSwitch::VcrInput::High);
        sleep(3 * SECOND);
        set_aspect_ratio(1);
        sleep(4 * SECOND);
        // The last row left mode bits 0 and format 1 would give 2, so 0 shows that the new setting
        // is still held back.
        EXPECT_EQ(board.bus.dcr_read(VID_REG_DISPLAY_MODE) & 3, 0u);
        board.av_switch.set_vcr_input(sim::AvSwitch::VcrInput::Off);
        sleep(5 * SECOND);
        EXPECT_EQ(board.bus.dcr_read(VID_REG_DISPLAY_MODE) & 3, 2u);
    });
}

TEST_F(VideoTask, FrozenVideoRestartsTheServiceOnce)
{
    run([&] {
        start_drivers();
        start_live(MONITOR_VIDEO_PID, MONITOR_VIDEO_PID, MONITOR_AUDIO_PID);
        sleep(3 * SECOND);
        ASSERT_EQ(av_video_running, 1);
        wex_xp_debug = 1;
        take_console();
        board.video.freeze_fifo_data();
        sleep(4500 * MILLISECOND);
        // The freeze has to last a while before the task acts: 4.5 s after it video still runs,
        // and by 6.5 s it must be stopped. The further 6 s would show a second restart.
        EXPECT_EQ(av_video_running, 1);
        sleep(2 * SECOND);
        EXPECT_EQ(av_video_running, 0);
        sleep(6 * SECOND);
        EXPECT_EQ(count(take_console(), " restart MPEG\n"), 1);
    });
}

TEST_F(VideoTask, AnAudioErrorResetsTheDecoder)
{
    run([&] {
        start_drivers();
        start_live(MONITOR_VIDEO_PID, MONITOR_VIDEO_PID, MONITOR_AUDIO_PID);
        sleep(3 * SECOND);
        ASSERT_EQ(av_audio_started, 1);
        audio_repair_debug = 1;
        take_console();
        board.audio.inject_error();
        sleep(2 * SECOND);
        const std::string text = take_console();
        EXPECT_THAT(text, testing::HasSubstr("LIVE: Audio Repair aud0_isr=0x"));
        // The message alone is not enough: the error bits must also be gone from the status
        // register.
        EXPECT_EQ(board.bus.dcr_read(AUD_REG_INT_STAT) & AUD_EVENT_ERRORS, 0u);
    });
}

TEST_F(VideoTask, WithoutAudioForFiveSecondsTheDecoderIsResetAndAudioRestarted)
{
    run([&] {
        start_drivers();
        start_live(MONITOR_VIDEO_PID, MONITOR_VIDEO_PID, MONITOR_ABSENT_PID);
        sleep(SECOND);
        audio_repair_debug = 1;
        take_console();
        sleep(8 * SECOND);
        const std::string text = take_console();
        const size_t reset = text.find("Audio Repair audio_check_count=0\n");
        // Must stop the test on failure, because the next search starts at this position. Starting
        // there makes sure that the audio restart is printed after the decoder reset and not
        // before it.
        ASSERT_NE(reset, std::string::npos) << text;
        EXPECT_NE(text.find("Restart Audio\n", reset), std::string::npos) << text;
    });
}

} // namespace
