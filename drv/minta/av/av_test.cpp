// Tests of the channel-change control and live A/V control, on a stream through XP0 into both
// decoder models.
#include "drv/minta/av/av.h"

#include <cstdlib>

#include "drv/common/msg/msg.h"
#include "drv/minta/av/testing/live_av_testing.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_pcr.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/chip_regs/audio.h"

namespace
{

using test::ui_message;

using sim::MILLISECOND;
using sim::SECOND;

constexpr uint16_t VIDEO_PID = 0x101;
constexpr uint16_t AUDIO_PID = 0x102;
// Same PID as the video: the PCRs travel in the video packets.
constexpr uint16_t PCR_PID = 0x101;
// Not carried by the test stream, so a start on it runs into its watchdog.
constexpr uint16_t ABSENT_PID = 0x1234;
// 45 kHz times 1 ms.
constexpr int32_t ONE_MS_45KHZ = 45;

class LiveAv : public test::LiveAvTest
{
protected:
    LiveAv() : LiveAvTest(DEMO_STREAM) {}

    /// The watchdogs' restart traces (" video restart", " audio restart") since the last call.
    int take_restarts(const char *which) { return count(take_console(), which); }

    /// How far each decoder's STC lies from XP0's clock less the 60 ms offset, in 45 kHz units.
    void expect_clocks_follow_pcr()
    {
        uint32_t pcr = 0;
        ASSERT_EQ(xp_read_pcr(&pcr), 0);
        mpeg_a_clock audio{};
        ASSERT_EQ(mpeg_a_hw_read_stc(&audio, 50), 0);
        mpeg_v_clock video{};
        mpeg_v_hw_read_stc(&video);
        // 2700 units at 45 kHz are the 60 ms offset. The subtraction may wrap, which the signed
        // comparison below allows for.
        const uint32_t wanted = pcr - 2700;
        // The unsigned difference is read as signed: a clock 5 units behind gives 0xFFFFFFFB,
        // which becomes -5 and passes as a distance of 5.
        EXPECT_LE(std::abs(int32_t(audio.high - wanted)), ONE_MS_45KHZ);
        EXPECT_LE(std::abs(int32_t(video.high - wanted)), ONE_MS_45KHZ);
    }
};

TEST_F(LiveAv, StartUpHoldsBothDecoderChannelsOnNoPid)
{
    run([&] {
        start_drivers();
        // A value of -10 would mean that no channel is held.
        EXPECT_EQ(cchan_get_audio_xp_channel(), 30);
        // Compared without a mask, so the bits above the 13-bit PID must be 0 too.
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x1FFFu);
        EXPECT_EQ(xp_dcr_read(0, 0x11F), 0x1FFFu);
        EXPECT_EQ(cchan_get_video_pid(), AV_PID_NONE);
        EXPECT_EQ(cchan_get_audio_pid(), AV_PID_NONE);
        EXPECT_EQ(cchan_get_pcr_pid(), AV_PID_NONE);
        // Both decoders already run at this point; only their channels lack a PID.
        EXPECT_EQ(mpeg_a_playing, 1u);
        EXPECT_EQ(mpeg_v_is_playing(), 1);
    });
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("failed")));
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("[hardware]")));
}

TEST_F(LiveAv, ASecondStartGoesThroughTheCoreAndUnmutesAfterBothDecodersStarted)
{
    run([&] {
        start_drivers();
        // Uses up the first start after power-on, which shows the plane and lets the sound out at
        // once. Only a later start takes the path under test.
        start_live(PCR_PID, VIDEO_PID, AUDIO_PID);
        sleep(3 * SECOND);
        EXPECT_EQ(av_video_running, 1);
        EXPECT_EQ(av_audio_started, 1);
        // Discards the messages of the first start, so that the check further down sees those of
        // the second alone.
        take_ui_messages();

        // The start mutes the sound itself, before it changes the audio PID, and leaves no mute
        // requested.
        ASSERT_FALSE(output_muted());
        start_live(PCR_PID, VIDEO_PID, AUDIO_PID);
        EXPECT_EQ(mpeg_a_state, 0u);
        EXPECT_EQ(xp_dcr_read(0, 0x1FF), PCR_PID);
        // The mask keeps the 13 PID bits and leaves the bits above them unchecked.
        EXPECT_EQ(xp_dcr_read(0, 0x1F0) & 0x1FFF, VIDEO_PID);
        EXPECT_EQ(xp_dcr_read(0, 0x1F1) & 0x1FFF, AUDIO_PID);
        EXPECT_TRUE(output_muted());
        EXPECT_EQ(av_audio_started, 0);
        EXPECT_EQ(av_video_running, 0);

        // Sound comes back only once the decoder locked and the picture is there.
        while (!(board.bus.dcr_read(AUD_REG_DSP_STATUS) & AUD_DSP_LOCKED) || !av_video_running) {
            EXPECT_TRUE(output_muted());
            sleep(10 * MILLISECOND);
            ASSERT_LT(now(), 20 * SECOND)
                << board.bus.dcr_read(AUD_REG_DSP_STATUS) << " " << int(av_video_running);
        }
        // Leaves time for the unmute to follow the condition that came last.
        sleep(10 * MILLISECOND);
        EXPECT_FALSE(output_muted());
        EXPECT_EQ(av_audio_started, 1);
        // A superset, as other UI messages may arrive too; p1 is 0 for video and 1 for audio.
        EXPECT_THAT(take_ui_messages(),
                    testing::IsSupersetOf({ui_message{0x50101, 0}, ui_message{0x50101, 1}}));
        EXPECT_EQ(take_restarts(" restart"), 0);

        // Repeated over five seconds, so that clocks which were right once but then drift are
        // caught.
        for (int i = 0; i < 5; ++i) {
            expect_clocks_follow_pcr();
            sleep(SECOND);
        }
    });
}

TEST_F(LiveAv, BothClocksFollowAStreamWhoseClockRuns30PpmFastForAMinute)
{
    // 125 packets a second, a PCR in every fifth, counting 30 ppm fast against the packets' pace.
    constexpr int PACKETS_PER_SECOND = 125;
    // Over 60 s, 30 ppm add up to 1.8 ms or 81 units. A clock left at the nominal rate would
    // therefore pass the 45-unit tolerance after about 33 s and fail.
    constexpr double FAST = 1.00003;
    std::vector<uint8_t> stream;
    // One second longer than the checks, so the stream does not run out under the last of them.
    for (int i = 0; i < 61 * PACKETS_PER_SECOND; ++i) {
        const test::Bytes packet =
            i % 5 == 0 ? test::pcr_packet(PCR_PID, int64_t(i * 27e6 * FAST / PACKETS_PER_SECOND))
                       : test::make_packet(0x1FFF, 0);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    run([&] {
        start_drivers();
        // The bit rate is 125 packets of 188 bytes a second, or 188000 bit/s, which makes a packet
        // last 8 ms.
        board.tuner_a.player().play(stream, PACKETS_PER_SECOND * 188 * 8);
        const sim::Time start = now();
        drv_demux_start_pcr(0, PCR_PID);
        for (int second = 1; second <= 60; ++second) {
            sleep(SECOND);
            // Bits 32-1 of the stream's clock now, less the 60 ms offset; a PCR counts from when
            // its packet began, which has arrived a packet's time later.
            const double seconds =
                double(now() - start) / double(SECOND) - 1.0 / PACKETS_PER_SECOND;
            // After one second, 0.992 s * 1.00003 * 45000 gives 44641, less 2700 leaves 41941.
            const auto wanted = uint32_t(int64_t(seconds * FAST * 45000) - 2700);
            mpeg_a_clock audio{};
            ASSERT_EQ(mpeg_a_hw_read_stc(&audio, 50), 0);
            const uint32_t video = board.bus.dcr_read(0x142);
            EXPECT_LE(std::abs(int32_t(audio.high - wanted)), ONE_MS_45KHZ) << second;
            EXPECT_LE(std::abs(int32_t(video - wanted)), ONE_MS_45KHZ) << second;
        }
    });
}

TEST_F(LiveAv, WithoutPcrAudioUnmutesAtOnce)
{
    run([&] {
        start_drivers();
        start_live(PCR_PID, VIDEO_PID, AUDIO_PID);
        sleep(2 * SECOND);
        drv_demux_stop_pcr();
        // Muted by hand, so that the unmuting seen below can only come from the audio start.
        mute_output();
        drv_demux_start_audio(0, AUDIO_PID);
        EXPECT_FALSE(output_muted());
        // Without PCR the new PID is already in the decoder channel when the start returns.
        EXPECT_EQ(xp_dcr_read(0, 0x11E) & 0x1FFF, AUDIO_PID);
        EXPECT_EQ(mpeg_a_sync, 0u);
    });
}

TEST_F(LiveAv, InStreamModeZeroAudioCountsAsStartedAndNoWatchdogRuns)
{
    run([&] {
        start_drivers();
        ASSERT_EQ(mpeg_a_set_stream_mode(0), 0);
        drv_demux_start_pcr(0, PCR_PID);
        // With an absent PID, the started flag cannot come from real sound.
        drv_demux_start_audio(0, ABSENT_PID);
        EXPECT_EQ(av_audio_started, 1);
        // The restart traces print only above debug level 0; without this the count would be 0
        // whatever happened.
        wex_xp_debug = 1;
        // More than twice the 2.5 s audio watchdog, which would have expired by now had it been
        // armed.
        sleep(6 * SECOND);
        EXPECT_EQ(take_restarts(" audio restart\n"), 0);
        EXPECT_THAT(take_ui_messages(), testing::Not(testing::Contains(ui_message{0x50102, 1})));
    });
}

TEST_F(LiveAv, WithoutVideoTheWatchdogReportsAndTheVideoTaskRestartsEveryFourSeconds)
{
    run([&] {
        start_drivers();
        wex_xp_debug = 1;
        drv_demux_start_pcr(0, PCR_PID);
        drv_demux_start_video(0, ABSENT_PID);
        take_ui_messages();
        // Empties the console, so that each round counts only its own restart.
        take_console();
        // The software timers count 100 ms passes, so a watchdog may end up to one pass early.
        for (int round = 0; round < 3; ++round) {
            // The two sleeps bracket the expiry: nothing by 3.79 s, exactly one report and one
            // restart by 4.01 s.
            sleep(3790 * MILLISECOND);
            EXPECT_EQ(take_restarts(" video restart\n"), 0) << round;
            sleep(220 * MILLISECOND);
            EXPECT_EQ(take_ui_messages(), (std::vector<ui_message>{{0x50102, 0}})) << round;
            EXPECT_EQ(take_restarts(" video restart\n"), 1) << round;
        }

        drv_demux_start_video(0, AV_PID_NONE);
        take_console();
        // The same bracket around the 10 s that apply to PID 0x1FFF.
        sleep(9790 * MILLISECOND);
        EXPECT_EQ(take_restarts(" video restart\n"), 0);
        sleep(220 * MILLISECOND);
        EXPECT_EQ(take_restarts(" video restart\n"), 1);
    });
}

TEST_F(LiveAv, WithoutMpegAudioTheWatchdogReportsAndTheVideoTaskRestartsAudio)
{
    run([&] {
        start_drivers();
        wex_xp_debug = 1;
        drv_demux_start_pcr(0, PCR_PID);
        drv_demux_start_audio(0, ABSENT_PID);
        for (int round = 0; round < 2; ++round) {
            // Brackets the 2.5 s audio watchdog between 2.29 s and 2.51 s. The second round shows
            // that the restart armed it again.
            sleep(2290 * MILLISECOND);
            EXPECT_EQ(take_restarts(" audio restart\n"), 0) << round;
            sleep(220 * MILLISECOND);
            EXPECT_EQ(take_ui_messages(), (std::vector<ui_message>{{0x50102, 1}})) << round;
            EXPECT_EQ(take_restarts(" audio restart\n"), 1) << round;
        }
    });
}

TEST_F(LiveAv, WhileSuspendedNothingStartsAndResumeLeavesNoPids)
{
    run([&] {
        start_drivers();
        start_live(PCR_PID, VIDEO_PID, AUDIO_PID);
        sleep(2 * SECOND);
        EXPECT_EQ(drv_demux_av_suspend(), 0);
        EXPECT_EQ(av_video_running, 1);
        EXPECT_EQ(av_audio_started, 1);
        EXPECT_EQ(cchan_get_video_pid(), AV_PID_NONE);

        // PIDs unlike the earlier ones, so a start that slipped through would show in the getters.
        start_live(PCR_PID, 0x111, 0x112);
        EXPECT_EQ(cchan_get_video_pid(), AV_PID_NONE);
        EXPECT_EQ(cchan_get_audio_pid(), AV_PID_NONE);
        EXPECT_EQ(cchan_get_pcr_pid(), AV_PID_NONE);
        av_restart(1);
        EXPECT_EQ(drv_demux_stop_video(), 0);
        wex_xp_debug = 1;
        take_console();
        // Outlasts both the 4 s video and the 2.5 s audio watchdog.
        sleep(6 * SECOND);
        const std::string text = take_console();
        EXPECT_THAT(text, testing::Not(testing::HasSubstr(" video restart")));
        EXPECT_THAT(text, testing::Not(testing::HasSubstr(" audio restart")));

        EXPECT_EQ(drv_demux_av_resume(), 0);
        EXPECT_EQ(av_suspended, 0);
        EXPECT_EQ(av_video_running, 0);
        EXPECT_EQ(av_audio_started, 0);
        EXPECT_EQ(cchan_get_video_pid(), AV_PID_NONE);
        EXPECT_EQ(cchan_get_audio_pid(), AV_PID_NONE);
    });
}

TEST_F(LiveAv, AudioPidNoneSetsNoChangePendingAndTheModeIsReadAfterAChange)
{
    run([&] {
        start_drivers();
        drv_demux_start_audio(0, AV_PID_NONE);
        EXPECT_EQ(cchan_get_audio_mode(), 0);
        start_live(PCR_PID, VIDEO_PID, AUDIO_PID);
        sleep(3 * SECOND);
        uint32_t header = 0;
        mpeg_a_read_frame_header(&header);
        // Bits 7-6 of the header hold the channel mode: a last byte of 0xC4 would give 3, single
        // channel.
        EXPECT_EQ(cchan_get_audio_mode(), header >> 6 & 3);
        drv_demux_stop_audio();
        // A stop is a PID change as well, so the mode read above falls back to 0.
        EXPECT_EQ(cchan_get_audio_mode(), 0);
    });
}

} // namespace
