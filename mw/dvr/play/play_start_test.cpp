// A file play's start, its jumps and fast and slow forward as the decoders see them: the firmware's
// register writes and commands in order, with their times, on the board with a recording of real
// pictures and sound; and the front panel's text after a pause.
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front.h"
#include "drv/minta/uart/uart.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/testing/play_testing.h"
#include "mw/dvr/testing/rec_testing.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/scheduler.h"
#include "tests/support/decoder_trace.h"
#include "tools/tsbuild/stream.h"

namespace
{

using namespace test;
using T = DecoderTrace;

constexpr uint32_t AUDIO_CHANNEL_PID = XP_REG_CHANNEL_PID + 30;
constexpr uint32_t VIDEO_CHANNEL_PID = XP_REG_CHANNEL_PID + 31;
constexpr uint32_t HOLD_FIRST = 0x20; ///< Display Mode: the hold of a start, a jump, a trick
/// The software timers of more than 100 ms count in passes of 100 ms: one ends up to a pass early.
constexpr sim::Time TIMER_PASS = 100 * sim::MILLISECOND;

/// The recording's source: a moving test picture at 4 Mbit/s and a tone, 6 Mbit/s in all, a PTS on
/// every picture and audio frame, as a broadcast brings them.
std::vector<uint8_t> broadcast(int seconds)
{
    const tsbuild::Network network =
        tsbuild::read_network("network id=0xFF01 name=Play\n"
                              "transponder name=p id=1 frequency=306000 rate=6000000 duration=" +
                              std::to_string(seconds) +
                              "s\n"
                              "  service id=1 name=P pmt_pid=0x100\n"
                              "    video pid=0x101 file=play_start.m2v\n"
                              "    audio pid=0x102 file=play_start.mp2\n");
    return tsbuild::build_stream(network, network.transponders.at(0), MEDIA_FOLDER);
}

/// A write of the PID to the internal register (its low 13 bits).
T::Match pid_write(uint32_t number, uint16_t pid)
{
    return [=](const T::Entry &e) {
        return e.kind == T::Kind::Xp && e.core == 0 && e.number == number &&
               (e.value & 0x1FFF) == pid;
    };
}

/// A TV recording of real pictures, which the video decoder decodes and paces; the audio path
/// records.
class PlayStart : public PlayRig
{
protected:
    explicit PlayStart(int seconds = 12)
    {
        tv = true;
        source = broadcast(seconds);
        GROUPS = uint32_t(source.size() / 188 / REC_GROUP_PACKETS);
        machine->board.xp.connect(sim::Xp::Decoder::Video, decoder);
    }

    /// The next message of the UI's queue that is the play notice, within `ms`.
    static manager_msg notice(int ms = 2000)
    {
        for (manager_msg m = receive(OsdRequestQueue, ms); m.code != 0;
             m = receive(OsdRequestQueue, ms))
            if (m.code == MSG_UI_PLAY_STATUS)
                return m;
        return {};
    }

    /// Starts a file play from the beginning and waits until the picture is shown.
    void start_and_show()
    {
        send(MSG_PMGR_START_PLAY, 0, 0);
        ASSERT_EQ(notice().p2, PLAY_STATUS_PLAY);
        machine->sleep(3 * sim::SECOND);
        ASSERT_EQ(machine->board.video.reg(VID_REG_DISPLAY_MODE) & VID_MODE_HOLD, 0u);
    }

    TeeSink decoder{machine->board.video};
};

TEST_F(PlayStart, HoldsMutesAndResetsThenShowsThePictureAndUnmutesByItsTimers)
{
    play_run([&] {
        DecoderTrace trace(machine->board);
        send(MSG_PMGR_START_PLAY, 0, 0);

        // One notice: file play (1), play (2), the block.
        const manager_msg m = notice();
        EXPECT_EQ(m.code, MSG_UI_PLAY_STATUS);
        EXPECT_EQ(m.p1, DVR_PLAY_FILE);
        EXPECT_EQ(m.p2, PLAY_STATUS_PLAY);
        EXPECT_EQ(m.p3, 0u);
        EXPECT_EQ(m.p4, address_of(&c));

        // Wait for the sync event that finds the picture count at 5: it starts the video timer
        // and counts twice, so the count goes from 5 to 7 within one tick.
        sim::Time counted = 0;
        for (uint32_t before = c.picture_count, i = 0; i < 1000 && counted == 0; ++i) {
            machine->sleep(sim::TICK);
            if (before == 5 && c.picture_count > 5) {
                EXPECT_EQ(c.picture_count, 7u);
                counted = machine->now();
            }
            before = c.picture_count;
        }
        ASSERT_NE(counted, 0) << "the picture count never went past 5" << trace.text()
                              << machine->console();
        machine->sleep(3 * sim::SECOND);

        const std::vector<size_t> at = trace.find_in_order({
            {"mute, Audio Control 1", T::bits(AUD_REG_CONTROL1, AUD_CTL1_MUTE, 0)},
            {"mute, Audio Control 2", T::bits(AUD_REG_CONTROL2, AUD_CTL2_MUTE, 0)},
            {"no audio delivery", T::xp(0, XP_REG_AUDIO_PID, 0x1FFF)},
            {"Command Status 0", T::write(VID_REG_COMMAND_STATUS, 0)},
            {"I Store Address 0x8200", T::write(VID_REG_ISTORE_ADDRESS, VID_ISTORE_RESET_ADDRESS)},
            {"rate-buffer reset 0xF000", T::command(VID_CMD_RESET_RATE_BUFFER, 0xF000)},
            {"Rate Buff Size capped at 256 KB", T::write(VID_REG_RATE_BUFF_SIZE, 8192)},
            {"plane blanked, Video Control", T::bits(VID_REG_CONTROL, 0, VID_CONTROL_PLANE)},
            {"plane blanked, Display Control",
             T::bits(VID_REG_DISPLAY_CONTROL, 0, VID_DISPLAY_SHOWN)},
            {"play", T::command(VID_CMD_PLAY, 0)},
            {"rate-buffer reset 0xFFFF8000", T::command(VID_CMD_RESET_RATE_BUFFER, 0xFFFF8000)},
            {"Video Control 0x21 set, 0x50 clear", T::bits(VID_REG_CONTROL, 0x21, 0x50)},
            {"channel 30", pid_write(AUDIO_CHANNEL_PID, AUDIO_PID)},
            {"channel 31", pid_write(VIDEO_CHANNEL_PID, VIDEO_PID)},
            {"input 3",
             [](const T::Entry &e) {
                 // The input in bits 1-2: 3, the playback buffer.
                 return e.kind == T::Kind::Xp && e.core == 0 && e.number == XP_REG_INPUT_SELECT &&
                        (e.value >> 1 & 3) == 3;
             }},
            {"the first picture", T::events(VID_EVENT_PICTURE)},
            {"its hold released", T::bits(VID_REG_DISPLAY_MODE, 0, HOLD_FIRST)},
        });
        ASSERT_EQ(at.size(), 17u);
        const auto &e = trace.entries();
        const sim::Time start = e[at[0]].time;
        // Nothing of the sequence is undone on the way: no unmute, no shown plane, no audio PID.
        for (size_t k = at[0]; k < at[14]; ++k) {
            EXPECT_FALSE(T::bits(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE)(e[k])) << e[k].text();
            EXPECT_FALSE(T::bits(VID_REG_DISPLAY_CONTROL, VID_DISPLAY_SHOWN, 0)(e[k]))
                << e[k].text();
        }
        // The first picture's own event releases the hold, at once, and the other bits stay.
        EXPECT_EQ(trace.find(T::events(VID_EVENT_PICTURE), at[14]), at[15]);
        EXPECT_LT(e[at[16]].time - e[at[15]].time, sim::MILLISECOND);
        EXPECT_EQ(trace.find(
                      [](const T::Entry &x) {
                          return x.number == VID_REG_DISPLAY_MODE && x.kind == T::Kind::Write;
                      },
                      at[15]),
                  at[16]);
        EXPECT_NE(e[at[16]].value & VID_MODE_PAL, 0u);

        // Picture and sound come with a timer: by a tick past 2500 ms after the start, and not
        // before 2000 ms (the video timer runs from the fifth sync event on).
        const size_t unmuted = trace.find(T::bits(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE), at[0]);
        const size_t shown =
            trace.find(T::bits(VID_REG_DISPLAY_CONTROL, VID_DISPLAY_SHOWN, 0), at[0]);
        for (const size_t k : {unmuted, shown}) {
            ASSERT_NE(k, T::npos) << trace.text();
            EXPECT_GE(e[k].time, start + 2000 * sim::MILLISECOND) << e[k].text();
            EXPECT_LE(e[k].time, start + 2500 * sim::MILLISECOND + sim::TICK) << e[k].text();
        }
        EXPECT_NE(trace.find(T::bits(AUD_REG_CONTROL2, 0, AUD_CTL2_MUTE), at[0]), T::npos);
        size_t mode = T::npos;
        for (size_t k = at[0];
             k < e.size() && e[k].time <= start + 2500 * sim::MILLISECOND + sim::TICK; ++k)
            if (e[k].kind == T::Kind::Write && e[k].number == VID_REG_DISPLAY_MODE)
                mode = k;
        ASSERT_NE(mode, T::npos);
        EXPECT_EQ(e[mode].value & VID_MODE_HOLD, 0u) << e[mode].text();

        // The video timer: 2000 ms after the sync event that found the count at 5, the picture is
        // shown and the sound unmuted (again, when the play timer came first).
        size_t fifth = T::npos;
        for (size_t k = at[14]; k < e.size() && e[k].time <= counted; ++k)
            if (T::events(VID_EVENT_SYNC_CHECK | VID_EVENT_STARTED)(e[k]))
                fifth = k;
        ASSERT_NE(fifth, T::npos);
        const sim::Time timer_end = e[fifth].time + 2000 * sim::MILLISECOND;
        const auto by_timer = [&](const T::Match &match) {
            return trace.find(
                [&](const T::Entry &x) {
                    return x.time + TIMER_PASS >= timer_end && x.time <= timer_end + sim::TICK &&
                           match(x);
                },
                fifth);
        };
        EXPECT_NE(by_timer(T::bits(VID_REG_DISPLAY_MODE, 0, VID_MODE_HOLD)), T::npos)
            << trace.text(fifth);
        EXPECT_NE(by_timer(T::bits(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE)), T::npos);
        EXPECT_NE(by_timer(T::bits(VID_REG_DISPLAY_CONTROL, VID_DISPLAY_SHOWN, 0)), T::npos);

        EXPECT_EQ(notice(100).code, 0u) << "one notice";

        // As it is now: nothing held, the plane shown, sound on, pictures moving.
        EXPECT_EQ(sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_HOLD, 0u);
        EXPECT_NE(sysDcrGet(VID_REG_CONTROL) & VID_CONTROL_PLANE, 0u);
        EXPECT_EQ(sysDcrGet(VID_REG_DISPLAY_CONTROL) & VID_DISPLAY_SHOWN, VID_DISPLAY_SHOWN);
        EXPECT_EQ(sysDcrGet(AUD_REG_CONTROL1) & AUD_CTL1_MUTE, 0u);
        EXPECT_EQ(sysDcrGet(AUD_REG_CONTROL2) & AUD_CTL2_MUTE, 0u);
        const uint64_t pts = machine->board.video.picture().pts;
        machine->sleep(500 * sim::MILLISECOND);
        EXPECT_GT(machine->board.video.picture().pts, pts);
    });
}

/// A trick mode from normal play: its set action and the video command it gives.
struct trick_row {
    uint8_t action;
    uint32_t command;
    uint32_t parameter;
};

constexpr trick_row TRICKS[] = {
    {PLAY_FAMILY_FF + 1, VID_CMD_FAST_FORWARD, 0x8000},
    {PLAY_FAMILY_FF + 2, VID_CMD_FAST_FORWARD, 0xC000},
    {PLAY_FAMILY_FF + 3, VID_CMD_FAST_FORWARD, 0xE000},
    {PLAY_FAMILY_FF + 4, VID_CMD_FAST_FORWARD, 0},
    {PLAY_FAMILY_SLOW_FORWARD + 1, VID_CMD_SLOW, 1},
    {PLAY_FAMILY_SLOW_FORWARD + 2, VID_CMD_SLOW, 2},
    {PLAY_FAMILY_SLOW_FORWARD + 3, VID_CMD_SLOW, 3},
    {PLAY_FAMILY_SLOW_FORWARD + 4, VID_CMD_SLOW, 4},
};

class PlayTricks : public PlayStart
{
protected:
    PlayTricks() : PlayStart(20) {}

    /// The link to the front panel, as start-up brings it up.
    static void start_front()
    {
        for (os_queue_id *queue :
             {&qid_tm_manager, &qid_rec_tmr_manager, &qid_pwr_manager, &qid_pwr_tmr_manager})
            *queue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
        ASSERT_EQ(uart1_init(9600), 0);
        ASSERT_EQ(drv_front_init(1), 0);
    }

    /// Sends the set action and waits until the status is `status`.
    void act(uint8_t action, uint32_t p2 = 0, uint32_t p3 = 0, uint8_t status = 0)
    {
        send(MSG_PMGR_SET_ACTION, action, p2, p3);
        for (int i = 0; i < 100 && c.status != (status ? status : action); ++i)
            machine->sleep(sim::TICK);
        EXPECT_EQ(c.status, status ? status : action) << std::hex << int(action);
    }
};

TEST_F(PlayTricks, FastAndSlowForwardGiveTheirCommandThenTheRunBitAndTheHold)
{
    play_run([&] {
        start_and_show();
        DecoderTrace trace(machine->board);
        for (const trick_row &r : TRICKS) {
            SCOPED_TRACE(testing::Message() << std::hex << "action 0x" << int(r.action));
            const size_t from = trace.entries().size();
            act(r.action);
            machine->sleep(200 * sim::MILLISECOND);
            const std::vector<size_t> at = trace.find_in_order(
                {
                    {"the command", T::command(r.command, r.parameter)},
                    {"the run bit", T::bits(VID_REG_CONTROL, 0x1, 0)},
                    {"the hold", T::bits(VID_REG_DISPLAY_MODE, HOLD_FIRST, 0)},
                },
                from);
            ASSERT_EQ(at.size(), 3u);
            EXPECT_EQ(trace.find(
                          [](const T::Entry &e) {
                              return e.kind == T::Kind::Command &&
                                     (e.number == VID_CMD_FAST_FORWARD || e.number == VID_CMD_SLOW);
                          },
                          from),
                      at[0])
                << "one trick command";
            // Pictures move under the hold.
            const uint64_t pts = machine->board.video.picture().pts;
            machine->sleep(300 * sim::MILLISECOND);
            EXPECT_NE(machine->board.video.picture().pts, pts);
            act(PLAY_STATUS_PLAY);
            machine->sleep(300 * sim::MILLISECOND);
        }
    });
}

TEST_F(PlayTricks, AJumpHoldsAndStopsThePictureAndPlaysOnASecondLater)
{
    play_run([&] {
        start_and_show();
        DecoderTrace trace(machine->board);
        for (const uint32_t direction : {1u, 0u}) {
            SCOPED_TRACE(direction ? "forward" : "backward");
            const size_t from = trace.entries().size();
            act(PLAY_ACTION_JUMP, 2000, direction, PLAY_STATUS_PLAY);
            machine->sleep(2 * sim::SECOND);
            const std::vector<size_t> at = trace.find_in_order(
                {
                    {"back to normal play", T::command(VID_CMD_PLAY, 0)},
                    {"the hold", T::bits(VID_REG_DISPLAY_MODE, HOLD_FIRST, 0)},
                    {"stop", T::command(VID_CMD_STOP, 0)},
                    {"both holds", T::bits(VID_REG_DISPLAY_MODE, VID_MODE_HOLD, 0)},
                    {"play", T::command(VID_CMD_PLAY, 0)},
                },
                from);
            ASSERT_EQ(at.size(), 5u);
            const auto &e = trace.entries();
            const sim::Time stopped = e[at[2]].time;
            EXPECT_LT(e[at[2]].time - e[at[1]].time, sim::MILLISECOND) << "the hold, then stop";
            EXPECT_GE(e[at[3]].time + TIMER_PASS, stopped + 1000 * sim::MILLISECOND)
                << trace.text(from);
            EXPECT_LE(e[at[3]].time, stopped + 1000 * sim::MILLISECOND + sim::TICK);
            EXPECT_LT(e[at[4]].time - e[at[3]].time, sim::MILLISECOND);
            // Then the play timer releases the hold, and pictures move again once the clock has
            // been set from the new stream position.
            EXPECT_EQ(sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_HOLD, 0u) << trace.text(from);
            const uint64_t pts = machine->board.video.picture().pts;
            for (int i = 0; i < 30 && machine->board.video.picture().pts == pts; ++i)
                machine->sleep(100 * sim::MILLISECOND);
            EXPECT_GT(machine->board.video.picture().pts, pts);
        }
    });
}

TEST_F(PlayTricks, AJumpInFastForwardGoesOnInFastForwardAfterItsSecond)
{
    play_run([&] {
        start_and_show();
        act(PLAY_FAMILY_FF + 2);
        machine->sleep(500 * sim::MILLISECOND);
        DecoderTrace trace(machine->board);
        send(MSG_PMGR_SET_ACTION, PLAY_ACTION_JUMP, 2000, 1);
        machine->sleep(1500 * sim::MILLISECOND);
        EXPECT_EQ(c.status, PLAY_FAMILY_FF + 2);
        EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_FF);
        const std::vector<size_t> at = trace.find_in_order({
            {"the hold", T::bits(VID_REG_DISPLAY_MODE, HOLD_FIRST, 0)},
            {"stop", T::command(VID_CMD_STOP, 0)},
            {"fast forward again", T::command(VID_CMD_FAST_FORWARD, 0xC000)},
            {"the run bit", T::bits(VID_REG_CONTROL, 0x1, 0)},
            {"its hold", T::bits(VID_REG_DISPLAY_MODE, HOLD_FIRST, 0)},
        });
        ASSERT_EQ(at.size(), 5u);
        const auto &e = trace.entries();
        EXPECT_GE(e[at[2]].time + TIMER_PASS, e[at[1]].time + 1000 * sim::MILLISECOND);
        EXPECT_EQ(trace.find(T::command(VID_CMD_PLAY, 0)), T::npos) << "no normal play";
        EXPECT_EQ(trace.find(T::bits(VID_REG_DISPLAY_MODE, VID_MODE_HOLD, 0)), T::npos)
            << "no full hold";
        // Four pictures a frame period: half a second shows more than a second of the stream.
        const uint64_t pts = machine->board.video.picture().pts;
        machine->sleep(500 * sim::MILLISECOND);
        EXPECT_GT(machine->board.video.picture().pts, pts + 90000) << trace.text();
    });
}

TEST_F(PlayTricks, PlayAfterAPauseShowsPlayOnTheFrontPanel)
{
    play_run([&] {
        start_front();
        start_and_show();
        EXPECT_EQ(machine->board.front.display_text(), "    ");
        act(PLAY_STATUS_PAUSE);
        machine->sleep(500 * sim::MILLISECOND);
        EXPECT_EQ(machine->board.front.display_text(), "    ");
        act(PLAY_STATUS_PLAY);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_EQ(machine->board.front.display_text(), "PLAY");
    });
}

} // namespace
