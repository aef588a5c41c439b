// Decoder control for playback on the board: the decoders' registers as the steps leave them,
// the clock check of the video callback and the start-up timers.
#include <string>

#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/testing/rec_testing.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"
#include "ui/live/live.h"

namespace
{

using testing::HasSubstr;

class PlayDecoder : public test::MachineTest
{
protected:
    void run_decoders(const std::function<void()> &body)
    {
        run([&] {
            test::start_rec_drivers();
            static decoder_memory map = mpeg_a_start_up_record(mpeg_v_start_up_record());
            ASSERT_EQ(mpeg_a_init(&map), 0);
            ASSERT_EQ(mpeg_v_init(&map), 0);
            qid_dvr_play_control = msgQCreate(30, sizeof(play_ctrl_msg), WaitOrder::Fifo);
            take_console();
            body();
        });
    }

    /// The completed command words since the last call.
    std::vector<uint32_t> commands()
    {
        const std::vector<uint32_t> &all = board.video.completed_commands();
        std::vector<uint32_t> fresh(all.begin() + long(seen), all.end());
        seen = all.size();
        return fresh;
    }

    /// Writes the PTS of the current picture into the PES-header area, as the decoder does.
    void picture_pts(uint64_t pts)
    {
        uint8_t *p = pointer_to<uint8_t>(hdd_pes_header_area);
        p[1] = uint8_t(0x21 | (pts >> 29 & 0x0E));
        p[2] = uint8_t(pts >> 22);
        p[3] = uint8_t(pts >> 14 | 1);
        p[4] = uint8_t(pts >> 7);
        p[5] = uint8_t(pts << 1 | 1);
    }

    dvr_play_ctrl &c = dvr_play_ctrl_block;
    size_t seen = 0;
};

TEST_F(PlayDecoder, TheRateBufferResetAndTheSyncSetUpWriteTheDecodersRegisters)
{
    run_decoders([&] {
        commands();
        sysDcrSet(VID_REG_ISTORE_ADDRESS, 0);
        EXPECT_EQ(vid_resetrb(0xF000), 0);
        EXPECT_EQ(sysDcrGet(0x14C), 0x8200u);
        EXPECT_EQ(commands(), std::vector<uint32_t>{0x10});

        // The rate buffer is capped at 256 KB (8192 words of 32 bytes), a smaller one kept.
        for (const uint32_t words : {0x10000u, 0x1000u}) {
            sysDcrSet(0x17F, words);
            EXPECT_EQ(hdd_video_sync_setup(&c.av), 0);
            EXPECT_EQ(sysDcrGet(0x17F), words > 8192 ? 8192u : words);
        }
        EXPECT_NE(sysDcrGet(0x140) & 0x10, 0u) << "runs free of the STC";
        uint32_t user = 0;
        ASSERT_EQ(mpeg_v_hw_read_segments(sysDcrGet(0x16B) * 128, &user), 0);
        EXPECT_EQ(hdd_pes_header_area, user + 0x180);
        EXPECT_EQ(hdd_picture_info_area, user + 0x1F4);

        EXPECT_EQ(hdd_aud_mute(), 0);
        EXPECT_EQ(sysDcrGet(0x1A1) & 0x400, 0x400u);
        EXPECT_EQ(sysDcrGet(0x1A2) & 0x4000, 0x4000u);
        hdd_stop_av_delivery();
        EXPECT_EQ(xp_dcr_read(0, 0x1F0), 0x1FFFu);
        EXPECT_EQ(xp_dcr_read(0, 0x1F1), 0x1FFFu);
        c.av.has_video = 0;
        hdd_aud_set_stream_mode(&c.av);
        EXPECT_EQ(sysDcrGet(0x1BC), 0x11405B00u);
        c.av.has_video = 1;
        hdd_aud_set_stream_mode(&c.av);
        EXPECT_EQ(sysDcrGet(0x1BC), 0xF1405B00u);
        EXPECT_EQ(hdd_set_video_pid(0x101), 0);
    });
}

TEST_F(PlayDecoder, UnmuteKeepsTheUsersMuteInMpegModeAndAClipsOwnMute)
{
    struct row {
        uint32_t stream_mode;
        int user_mute;
        bool clip;
        bool unmuted;
    };
    const row rows[] = {
        {1, 0, false, true},
        {1, 1, false, false},
        {0, 1, false, true},
        {1, 0, true, false},
    };
    run_decoders([&] {
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << r.stream_mode << r.user_mute << r.clip);
            mpeg_a_set_stream_mode(r.stream_mode);
            set_mute_flag(r.user_mute);
            const uint32_t control0 = sysDcrGet(AUD_REG_CONTROL0);
            if (r.clip)
                sysDcrSet(AUD_REG_CONTROL0, control0 | AUD_CTL0_CLIP);
            hdd_aud_mute();
            hdd_aud_unmute();
            EXPECT_EQ((sysDcrGet(0x1A1) & 0x400) == 0, r.unmuted);
            EXPECT_EQ((sysDcrGet(0x1A2) & 0x4000) == 0, r.unmuted);
            sysDcrSet(AUD_REG_CONTROL0, control0);
        }
        set_mute_flag(0);
    });
}

TEST_F(PlayDecoder, FreezeWaitsForTheDecoderAndGivesUpAfter700Ms)
{
    run_decoders([&] {
        // Playing: the decoder clears the run bit once it has frozen.
        sysDcrSet(0x140, sysDcrGet(0x140) | 0x3);
        mpeg_v_hw_set_cmd_param(0, 0, 25);
        mpeg_v_hw_send_cmd(0, 25, 0);
        sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(Vid_freeze(), 0);
        EXPECT_EQ(sysDcrGet(0x140) & 1, 0u);
        EXPECT_EQ(sysDcrGet(0x154) & 0x20, 0x20u);
        EXPECT_EQ(commands().back(), 0x4u);

        // A decoder that never freezes.
        board.video.stick_commands();
        sysDcrSet(0x140, sysDcrGet(0x140) | 1);
        const sim::Time start = now();
        EXPECT_EQ(Vid_freeze(), 255);
        EXPECT_GE(now() - start, 700 * sim::MILLISECOND);
        EXPECT_LT(now() - start, 2 * sim::SECOND);
        EXPECT_THAT(take_console(), HasSubstr("video freeze failed("));
    });
}

TEST_F(PlayDecoder, TheClockCheckResynchronisesOnAFarPtsAndFollowsTheAudioClock)
{
    run_decoders([&] {
        hdd_io_init();
        hdd_video_sync_setup(&c.av);
        c.play_engine_state = PLAY_ENGINE_NORMAL;
        c.av.audio_running = 1;
        c.picture_count = 5;
        const mpeg_v_clock stc = {1'000'000, 0};
        mpeg_v_hw_write_stc(&stc);

        // 0.7 s off (31,500 at 45 kHz) is still in step.
        picture_pts(uint64_t(stc.high + 31'000) * 2);
        commands();
        hdd_vid_notify(VID_EVENT_SYNC_CHECK);
        EXPECT_TRUE(commands().empty());
        EXPECT_EQ(c.picture_count, 7u) << "the fifth started the video timer and counted twice";

        // More than 0.7 s away: one reset, the clock taken from the picture, sync off.
        const uint32_t far = stc.high + 40'000;
        picture_pts(uint64_t(far) * 2);
        hdd_vid_notify(VID_EVENT_SYNC_CHECK);
        sleep(sim::MILLISECOND);
        EXPECT_EQ(commands(), std::vector<uint32_t>{0x10});
        EXPECT_EQ(sysDcrGet(0x14C), 0x8200u);
        EXPECT_EQ(sysDcrGet(0x140) & 0x10, 0x10u);
        mpeg_v_clock after{};
        mpeg_v_hw_read_stc(&after);
        EXPECT_LT(after.high - far, 1000u);
        EXPECT_EQ(c.av.sync_pending, 1u);
        EXPECT_EQ(c.picture_count, 1u);

        // Only normal play is checked.
        c.play_engine_state = PLAY_ENGINE_FF;
        c.picture_count = 50;
        hdd_vid_notify(VID_EVENT_SYNC_CHECK);
        EXPECT_EQ(c.picture_count, 50u);
    });
}

TEST_F(PlayDecoder, TheVideoTimerShowsThePictureUnmutesAndStartsTheSubtitles)
{
    run_decoders([&] {
        hdd_io_init();
        c.play_engine_state = PLAY_ENGINE_NORMAL;
        c.picture_count = 5;
        sysDcrSet(0x154, sysDcrGet(0x154) | 0x30);
        mpeg_v_hw_vid_blank();
        hdd_aud_mute();
        const sim::Time start = now();
        hdd_vid_notify(VID_EVENT_SYNC_CHECK);
        play_ctrl_msg m{};
        EXPECT_EQ(os_receive_msg(qid_dvr_play_control, &m, sizeof m, 2300), int(sizeof m));
        EXPECT_GE(now() - start, 1800 * sim::MILLISECOND) << "2000 ms on the timer task's passes";
        EXPECT_EQ(m.code, PLAY_CMD_SUBTITLE);
        EXPECT_EQ(sysDcrGet(0x154) & 0x30, 0u);
        EXPECT_EQ(sysDcrGet(0x151) >> 24, 0xFFu) << "the plane shown";
        EXPECT_EQ(sysDcrGet(0x1A1) & 0x400, 0u);
    });
}

TEST_F(PlayDecoder, ThePlaybacksFirstPictureReleasesItsHoldAndAStopAnswersAHoldRequest)
{
    run_decoders([&] {
        c.play_engine_state = PLAY_ENGINE_STOPPED;
        c.av.first_picture_shown = 0;
        sysDcrSet(0x154, sysDcrGet(0x154) | 0x30);
        hdd_vid_notify(VID_EVENT_PICTURE);
        EXPECT_EQ(sysDcrGet(0x154) & 0x30, 0x30u) << "live video keeps its hold";
        c.play_engine_state = PLAY_ENGINE_NORMAL;
        hdd_vid_notify(VID_EVENT_PICTURE);
        EXPECT_EQ(sysDcrGet(0x154) & 0x30, 0x10u);
        EXPECT_EQ(c.av.first_picture_shown, 1u);
        hdd_vid_notify(VID_EVENT_PICTURE | VID_EVENT_STOP_DONE); // nothing asked for
        EXPECT_EQ(sysDcrGet(0x154) & 0x20, 0u);
    });
}

TEST_F(PlayDecoder, ThePictureHandlersTraceAPictureAfterANonReferenceAndWakeTheirTask)
{
    run_decoders([&] {
        uint32_t user = 0;
        ASSERT_EQ(mpeg_v_hw_read_segments(sysDcrGet(0x16B) * 128, &user), 0);
        uint8_t *type_byte = pointer_to<uint8_t>(user + 500 + 6);
        dvr_trace_switch = 1;
        hdd_iframe_sem = os_create_semaphore(0);
        struct Step {
            void (*handler)(uint32_t);
            uint8_t type;
            const char *trace;
        };
        hdd_last_picture_type = 1;
        for (const Step step :
             {Step{hdd_ff_int_notify, 2, ""}, Step{hdd_ff_int_notify, 3, "ff int err pic type 3\n"},
              Step{hdd_iframe_int_notify, 1, " [I picture]ff int err pic type 1\n"},
              Step{hdd_iframe_int_notify, 1, ""}}) {
            SCOPED_TRACE(int{step.type});
            *type_byte = static_cast<uint8_t>(step.type << 5 | 0x1F);
            step.handler(0x400);
            EXPECT_EQ(hdd_last_picture_type, step.type);
            EXPECT_EQ(take_console(), step.trace);
        }
        EXPECT_EQ(os_wait_semaphore(hdd_iframe_sem, OS_NO_WAIT), 0);
        EXPECT_EQ(os_wait_semaphore(hdd_iframe_sem, OS_NO_WAIT), 0) << "one signal a picture";
        EXPECT_NE(os_wait_semaphore(hdd_iframe_sem, OS_NO_WAIT), 0);
        dvr_trace_switch = 0;
    });
}

} // namespace
