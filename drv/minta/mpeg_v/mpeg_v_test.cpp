// Tests of the video decoder driver against the decoder model: start-up, commands, events.
#include "drv/minta/mpeg_v/mpeg_v.h"

#include <utility>

#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/chip_regs/video.h"
#include "tests/support/machine.h"

using testing::ElementsAre;

namespace
{

// Runs the decoder driver in a simulated machine and checks what it leaves in the registers, the
// completed-command log, the console and the message queue. Inside run(), each test first calls
// mpeg_v_init on this shared record, because the later calls work on a started decoder. Events go
// in through raise(), which returns after the interrupt has had time to run, so a check can follow
// directly. Stream data that an event makes the driver read has to be placed with put_user()
// before that event is raised.
decoder_memory video_config = mpeg_v_start_up_record();
// Nothing empties this, so an exact match on it covers the statuses seen since the process began.
std::vector<uint32_t> seen_statuses; ///< statuses a test callback saw

void note_status(uint32_t status)
{
    seen_statuses.push_back(status);
}

void other(uint32_t) {}

// Each N gives a separate function, so the notify table takes row_callback<0> and row_callback<1>
// as different callbacks and gives each a row.
template <size_t N>
void row_callback(uint32_t)
{
}

class MpegV : public test::MachineTest
{
protected:
    uint32_t reg(uint32_t number) { return board.bus.dcr_read(number); }
    /// Raises video events as the decoder would, and lets the interrupt be taken.
    void raise(uint32_t events)
    {
        // The event's lambda reads this member when it fires, not when it is scheduled, so the
        // value has to be stored first. The sleep then lets simulated time pass the event before
        // the caller looks at results.
        pending = events;
        injected.schedule_in(0);
        sleep(sim::MILLISECOND);
    }
    // The address is the record's start_addr, so offset counts from the start of the area where
    // the driver looks for stream data.
    void put_user(uint32_t offset, std::initializer_list<uint8_t> bytes)
    {
        uint8_t *area = board.device_memory(0xA0200000 + offset, uint32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), area);
    }

    uint32_t pending = 0;
    sim::Event injected{board.clock, [this] { board.video.inject_events(pending); }};
};

TEST_F(MpegV, StartUpLaysOutTheDecoder)
{
    run([&] {
        EXPECT_EQ(mpeg_v_init(&video_config), 0);
        EXPECT_NE(mpeg_v_live_av_sem, 0u);
        EXPECT_EQ(reg(0x165), 0u);
        EXPECT_EQ(reg(0x175), 0x080Eu);
        EXPECT_EQ(reg(0x176), 0x080Fu);
        EXPECT_EQ(reg(0x177), 0x0A02u);
        EXPECT_EQ(reg(0x178), 0x0A03u);
        EXPECT_EQ(reg(0x16B), 0x4000u);
        EXPECT_EQ(reg(0x16C), 0x40044010u);
        EXPECT_EQ(reg(0x16F), 0x401Cu);
        EXPECT_EQ(reg(0x17F), 0x5750u);
        // Bit 15 is masked off, so the check holds whether it is set or not.
        EXPECT_EQ(reg(0x179) & 0x7FFF, 0x2Fu);
        EXPECT_EQ(reg(0x154), 0x0088E602u);
        EXPECT_EQ(reg(0x151), 0xFFFFF500u);
        EXPECT_EQ(reg(0x140), 0x13u);
        EXPECT_EQ(reg(0x158), 2u);
        EXPECT_EQ(reg(0x153), 0xC4001008u);
        // Commands are logged shifted left by one, which leaves bit 0 for a flag: the rate buffer
        // test expects (8 << 1) | 1.
        EXPECT_THAT(board.video.completed_commands(),
                    ElementsAre(9 << 1, 16 << 1, 13 << 1, 13 << 1, 7 << 1));
        // The expected values are the record's delays plus 0x400: 0x4317 gives 0x4717 for mode 0,
        // and 0x3B17 gives 0x3F17 for mode 1.
        mpeg_v_set_display_delay(0);
        EXPECT_EQ(reg(0x155), 0x4717u);
        mpeg_v_set_display_delay(1);
        EXPECT_EQ(reg(0x155), 0x3F17u);
    });
}

TEST_F(MpegV, BadMicrocodeFailsTheStartUpButLeavesTheSemaphore)
{
    // The damage has to be done before mpeg_v_init, which loads the microcode.
    board.video.corrupt_microcode_word(100);
    run([&] {
        EXPECT_EQ(mpeg_v_init(&video_config), -1);
        EXPECT_NE(mpeg_v_live_av_sem, 0u);
        EXPECT_EQ(reg(0x165), 1u);
    });
    // The inner result, -4, shows only on the console; the caller of mpeg_v_init gets -1.
    EXPECT_THAT(console(),
                testing::HasSubstr("mpeg_v_load_video_code() failed\nmpeg_v_hw_init: rc = -4\n"));
}

TEST_F(MpegV, StuckCommandRunsTheRecovery)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        // Commands stick only after start-up, since mpeg_v_init itself has to complete five of
        // them.
        board.video.stick_commands();
        const sim::Time start = now();
        EXPECT_EQ(mpeg_v_command(VID_CMD_DISPLAY_FORMAT, 0, 0), -3);
        EXPECT_EQ(board.video.reg(0x148), 0x0011u);
        EXPECT_EQ(reg(0x14C), 0x8200u);
        EXPECT_GE(now() - start, 48 * sim::MILLISECOND * 2); // two waits of 25 polls
        EXPECT_EQ(mpeg_v_hw_vid_play(), -1);
        EXPECT_EQ(mpeg_v_is_playing(), 0);
    });
    EXPECT_THAT(console(),
                testing::HasSubstr("mpeg_v_hw_vid_play() failed 1: rc = -2, CMD = 0x0008\n"));
}

TEST_F(MpegV, PlayUnblanksAtTheFirstPictureAndReleasesTheHoldAtTheSecond)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        // The hold is set before the play, so this play has one to release. The same call after a
        // play, further down, has the opposite effect.
        mpeg_v_set_display_hold(0x30);
        mpeg_v_hw_vid_blank();
        EXPECT_EQ(mpeg_v_hw_vid_play(), 0);
        EXPECT_EQ(mpeg_v_is_playing(), 1);
        EXPECT_EQ(reg(0x151) >> 24, 0u);
        raise(VID_EVENT_FIRST_PICTURE);
        EXPECT_EQ(reg(0x151) >> 24, 0xFFu);
        EXPECT_EQ(reg(0x140) & 0x8, 0x8u);
        raise(VID_EVENT_PICTURE);
        EXPECT_EQ(reg(0x154) & 0x30, 0x30u);
        raise(VID_EVENT_PICTURE);
        EXPECT_EQ(reg(0x154) & 0x30, 0u);
        EXPECT_EQ(reg(0x153) & VID_EVENT_PICTURE, 0u); // the release's row is gone

        // A hold set while a release is pending keeps the picture held.
        EXPECT_EQ(mpeg_v_hw_vid_stop(), 0);
        EXPECT_EQ(mpeg_v_hw_vid_play(), 0);
        mpeg_v_set_display_hold(0x30);
        // Three pictures are one more than released the hold above, so a release still pending
        // would have shown by now.
        raise(VID_EVENT_PICTURE);
        raise(VID_EVENT_PICTURE);
        raise(VID_EVENT_PICTURE);
        EXPECT_EQ(reg(0x154) & 0x30, 0x30u);
    });
}

TEST_F(MpegV, OnlyAPlaysFirstPictureShowsThePlane)
{
    // A start that is not the driver's play (a playback's) brings a first picture too, in a status
    // that calls the event handler for an event of its own.
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        mpeg_v_hw_vid_blank();
        raise(VID_EVENT_FIRST_PICTURE | VID_EVENT_STOP_DONE);
        EXPECT_EQ(reg(0x151) >> 24, 0u);
        EXPECT_EQ(reg(0x140) & 0x8, 0u);
        EXPECT_EQ(mpeg_v_hw_vid_play(), 0);
        raise(VID_EVENT_FIRST_PICTURE | VID_EVENT_STOP_DONE);
        EXPECT_EQ(reg(0x151) >> 24, 0xFFu);
        // Blanking again makes a second unblank visible. The play's single use is spent, so the
        // byte has to stay 0.
        mpeg_v_hw_vid_blank();
        raise(VID_EVENT_FIRST_PICTURE | VID_EVENT_STOP_DONE);
        EXPECT_EQ(reg(0x151) >> 24, 0u) << "once per play";
    });
}

TEST_F(MpegV, OnlyTheSecondEnableResetsTheRateBuffer)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        // Start-up has already logged its own commands, so only those after this count are
        // compared.
        const size_t before = board.video.completed_commands().size();
        mpeg_v_hw_vid_enable();
        mpeg_v_hw_vid_disable();
        mpeg_v_hw_vid_enable();
        std::vector<uint32_t> issued(board.video.completed_commands().begin() + long(before),
                                     board.video.completed_commands().end());
        // The first enable issues just 0 and the disable 14; the second enable puts 17, the reset,
        // before its own 0.
        EXPECT_THAT(issued, ElementsAre(0, 7 << 1, (8 << 1) | 1, 0));
        EXPECT_EQ(mpeg_v_is_playing(), 1);
    });
}

TEST_F(MpegV, StopWaitGivesUpAfterNinetyMilliseconds)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        // With the done flag cleared and no stop issued, the wait can end only by running out of
        // time. Below, the clear again comes before the stop command, since clearing afterwards
        // could wipe out the completion being waited for.
        mpeg_v_clear_stop_done();
        const sim::Time start = now();
        EXPECT_EQ(mpeg_v_hw_ff_wait(), -1);
        // Times are in nanoseconds, so this accepts 78 to 102 ms.
        EXPECT_NEAR(double(now() - start), 90e6, 12e6);
        EXPECT_EQ(take_console().find("ff error\n") != std::string::npos, true);
        mpeg_v_clear_stop_done();
        EXPECT_EQ(mpeg_v_command(VID_CMD_STOP, 0, 0), 0);
        EXPECT_EQ(mpeg_v_hw_ff_wait(), 0);
    });
}

TEST_F(MpegV, SequenceHeadersAnnounceNewHeightsOnce)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        // The messages stay in the queue for the test to read.
        ASSERT_EQ(taskDelete(mpeg_v_task), 0);
        av_video_running = 1;
        // A repeated height posts nothing, and neither does 0, though 0 is stored. Heights of 288
        // and 240 are stored doubled, as 576 and 480.
        const struct {
            uint16_t height;
            uint32_t events;
            uint32_t stored;
            int posts;
        } cases[] = {
            {480, VID_EVENT_SEQUENCE, 480, 1},
            {480, VID_EVENT_SEQUENCE, 480, 0},
            {288, VID_EVENT_SEQUENCE, 576, 1},
            {0, VID_EVENT_SEQUENCE, 0, 0},
            {240, VID_EVENT_SEQUENCE | VID_EVENT_DISPLAY_EXTENSION, 480, 1},
        };
        for (const auto &c : cases) {
            const int before = os_get_msg_count(qid_mpeg_v);
            // The height is 12 bits, upper eight in the second byte and lower four at the top of
            // the third: 480 is 0x1E0, giving 0x1E and 0x00. The first byte is the aspect code.
            put_user(0x1F5, {2, uint8_t(c.height >> 4), uint8_t(c.height << 4)});
            raise(c.events);
            EXPECT_EQ(mpeg_v_get_vertical_size(), c.stored) << c.height;
            EXPECT_EQ(os_get_msg_count(qid_mpeg_v) - before, c.posts) << c.height;
        }
        manager_msg message;
        ASSERT_EQ(os_receive_msg(qid_mpeg_v, &message, sizeof message, 0), int(sizeof message));
        EXPECT_EQ(message.code, 0x10000u);
        EXPECT_EQ(message.p1, 480u);
        EXPECT_EQ(message.p2, 20u);
        // Only the aspect code changes; the height bytes of the last case stay in place.
        put_user(0x1F5, {3});
        raise(VID_EVENT_SEQUENCE);
        EXPECT_EQ(mpeg_v_is_stream_16_9(), 1);
        EXPECT_EQ(mpeg_v_aspect_changed_flag(), 1);
        // The record's delays end in 0x17, which is 23, so 22 shows that the wide stream changed
        // the low byte.
        EXPECT_EQ(reg(0x155) & 0xFF, 22u);
    });
}

TEST_F(MpegV, NotifyRowsKeepTheMaskAsTheirOr)
{
    run([&] {
        ASSERT_EQ(mpeg_v_init(&video_config), 0);
        EXPECT_EQ(mpeg_v_add_notify(note_status, 0x4000), -1);
        EXPECT_EQ(mpeg_v_add_notify(nullptr, 0x80), -1);
        EXPECT_EQ(mpeg_v_add_notify(note_status, 0x80), 0);
        // The same callback with another event joins its existing row, which is why the count
        // below is 2 and not 3.
        EXPECT_EQ(mpeg_v_add_notify(note_status, 0x4), 0);
        uint32_t count;
        mpeg_v_notify_rows(&count);
        EXPECT_EQ(count, 2u); // the event handler and this one
        // Bit 0x2 belongs to no row and acts as a marker. A refused delete leaves the mask alone,
        // so the marker survives; a successful one rebuilds the mask from the rows, and the marker
        // goes.
        board.bus.dcr_write(VID_REG_INT_MASK, reg(VID_REG_INT_MASK) | 0x2);
        EXPECT_EQ(mpeg_v_del_notify(other, 0x80), -1);
        EXPECT_EQ(reg(VID_REG_INT_MASK) & 0x2, 0x2u);
        EXPECT_EQ(mpeg_v_del_notify(note_status, 0x80), 0);
        EXPECT_EQ(reg(VID_REG_INT_MASK), 0xC4001008u | 0x4);
        raise(0x84);
        // Only 0x4 is still asked for, yet the callback gets the whole status, 0x84, and is called
        // once.
        EXPECT_THAT(seen_statuses, ElementsAre(0x84u));

        // Taking away a row's last event frees the row.
        EXPECT_EQ(mpeg_v_del_notify(note_status, 0x4), 0);
        mpeg_v_notify_rows(&count);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(reg(VID_REG_INT_MASK), 0xC4001008u);

        // Fifteen more fill the table; a seventeenth callback is refused.
        const auto results = []<size_t... I>(std::index_sequence<I...>)
        {
            return std::vector<int>{mpeg_v_add_notify(row_callback<I>, 0x80)...};
        }
        (std::make_index_sequence<15>());
        EXPECT_THAT(results, testing::Each(0));
        EXPECT_EQ(mpeg_v_add_notify(note_status, 0x80), -1);
        EXPECT_EQ(mpeg_v_add_notify(row_callback<3>, 0x4), 0); // a known callback still merges
        mpeg_v_notify_rows(&count);
        EXPECT_EQ(count, 16u);
    });
}

} // namespace
