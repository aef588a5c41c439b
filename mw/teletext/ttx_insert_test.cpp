// Teletext insertion against the demultiplexer and video decoder models: reception, the VBI lines
// each field carries, the display queue and the packet pool.
#include "mw/teletext/ttx_insert.h"

#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttxt_state.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"

namespace
{

using sim::MILLISECOND;
using test::Bytes;
using testing::HasSubstr;

constexpr uint16_t INSERT_PID = 0x1F4;

class TtxInsert : public test::MachineTest
{
protected:
    // Brings up the board with `lines` VBI lines before `body` runs inside the machine. The
    // default of 16 leaves room for the seven units of the largest sends; 0 and 1 serve the two
    // tests about a short VBI.
    void start(const std::function<void()> &body, uint32_t lines = 16)
    {
        run([&] {
            test::ttx_start_board(lines);
            body();
        });
    }
    // Packs the units into one PES. An empty list makes a PES of stuffing, and without `pts` the
    // stamp follows from the arrival time. counter_ goes in by address so that consecutive calls
    // share one count.
    void send_pes(const std::vector<Bytes> &units, std::optional<uint64_t> pts,
                  uint8_t identifier = 0x10)
    {
        test::ttx_send(*this,
                       test::ttx_ts(INSERT_PID, test::ttx_pes(units, pts, identifier), &counter_));
    }
    /// The stream goes on for `ms` with a PES of stuffing every 20 ms, as a service sends one per
    /// field: a chain goes to the VBI routine when a later PES begins.
    void stream(int ms)
    {
        // Each turn sleeps before it sends, so 60 ms gives three stuffing PES, at 20, 40 and 60
        // ms; a time that is no multiple of 20 is rounded up.
        for (int t = 0; t < ms; t += 20) {
            sleep(20 * MILLISECOND);
            send_pes({}, std::nullopt);
        }
    }
    /// `count` units of rows 1.. of magazine 1, of id `id`, first on `field`.
    static std::vector<Bytes> units(int count, int field, uint8_t id = 2)
    {
        std::vector<Bytes> out;
        for (int i = 0; i < count; ++i)
            out.push_back(test::ttx_unit(id, field, i == 0 ? 7 : 8 + i - 1,
                                         test::ttx_row(1, i + 1, "row " + std::to_string(i))));
        return out;
    }
    // Refers to the model's own capture, which keeps growing until clear_vbi_capture, so sizes add
    // up over several sends.
    const std::deque<sim::VideoDecoder::VbiLine> &lines() const
    {
        return board.video.vbi_capture();
    }
    uint8_t counter_ = 0;
};

TEST_F(TtxInsert, SetUpFailuresAreReportedAndLeaveNothingStarted)
{
    start([&] {
        // With the PAL bit gone the VBI set-up refuses with -6; the bit goes back below so that
        // the second start can succeed on the same board.
        sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) & ~VID_MODE_PAL);
        EXPECT_EQ(drv_ttx_start(0, INSERT_PID), -6);
        EXPECT_THAT(console(), HasSubstr("ttx_initialize : -6\n"));
        EXPECT_EQ(ttx_state.started, 0);
        EXPECT_EQ(ttx_context.initialised, 0);
        sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) | VID_MODE_PAL);
        EXPECT_EQ(drv_ttx_start(0, INSERT_PID), 0); // the channel came back and is taken again
        EXPECT_EQ(drv_ttx_stop(), 0);
    });
}

TEST_F(TtxInsert, WithoutVbiLinesTheInitialisationFails)
{
    start(
        [&] {
            EXPECT_EQ(ttx_initialize(), -7);
            EXPECT_THAT(console(), HasSubstr("[E] ttx: not enough VBI lines configured.\r\n"));
            // -1 shows that the failed initialisation left the context uninitialised.
            EXPECT_EQ(ttx_insert_pid(INSERT_PID), -1);
        },
        0);
}

TEST_F(TtxInsert, ASecondStartKeepsTheFirstPid)
{
    start([&] {
        EXPECT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        // A start while one is running returns 0 and ignores the new PID, so the result does not
        // tell a caller that 0x300 was not taken.
        EXPECT_EQ(drv_ttx_start(0, 0x300), 0);
        EXPECT_EQ(ttx_state.started_pid, INSERT_PID);
        EXPECT_EQ(sysDcrGet(VID_REG_TRANSP_DELAY) & 0xFF, 7u);
        EXPECT_EQ(drv_ttx_stop(), 0);
        EXPECT_EQ(ttx_state.started_pid, 0x1FFF);
        EXPECT_EQ(drv_ttx_stop(), 0);
    });
}

TEST_F(TtxInsert, LinesGoOutAtTheStampOnTheFieldOfTheFirstUnit)
{
    const struct {
        bool with_pts;
        int field;
    } cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    start([&] {
        ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        for (const auto &c : cases) {
            // The stuffing pushes the previous case's chain out before the capture is cleared;
            // otherwise its lines could count towards the seven expected here.
            stream(200);
            board.video.clear_vbi_capture();
            const uint32_t now = ttx_now();
            const sim::Time sent = this->now();
            // In 45 kHz ticks: a PTS 4500 ahead plus the delay of 1800 makes 6300, or 140 ms after
            // sending. Without a PTS the delay runs from arrival: 1800 ticks, or 40 ms.
            const uint32_t stamp = c.with_pts ? now + 4500 + 1800 : now + 1800;
            const std::vector<Bytes> sent_units = units(7, c.field);
            // A PTS counts at 90 kHz, twice the rate of ttx_now, so the 4500 ticks ahead become
            // 9000.
            send_pes(sent_units,
                     c.with_pts ? std::optional<uint64_t>(uint64_t(now + 4500) * 2) : std::nullopt);
            stream(300);
            ASSERT_EQ(lines().size(), 7u) << c.with_pts << c.field;
            const sim::Time expected = sent + sim::Time(stamp - now) * sim::SECOND / 45000;
            for (size_t i = 0; i < 7; ++i) {
                const auto &line = lines()[i];
                EXPECT_EQ(line.field, unsigned(c.field));
                EXPECT_EQ(line.line, 7 + i);
                // Three bytes come before the line data in a unit: id, length, and the field and
                // line byte. The comparison therefore starts at the framing code.
                EXPECT_TRUE(
                    std::equal(line.bytes.begin(), line.bytes.end(), sent_units[i].begin() + 3));
                // 1349 ticks are just under 30 ms, so with the extra 2 ms a line may be up to
                // about 32 ms early or late.
                EXPECT_LE(std::abs(line.time - expected),
                          1349 * sim::SECOND / 45000 + 2 * MILLISECOND)
                    << c.with_pts << c.field << " " << (line.time - expected) / 1000;
            }
        }
    });
}

TEST_F(TtxInsert, WrongDataIdentifiersAndUnitsAreDropped)
{
    start([&] {
        ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        // The screen is switched on so that an empty display queue proves the drop; with it off
        // the queue would stay empty for good data too.
        osd_ttxt_start = 1;
        send_pes(units(3, 0), std::nullopt, 0x99);
        stream(200);
        EXPECT_TRUE(lines().empty());
        EXPECT_EQ(ttx_get_packet(), nullptr);
        osd_ttxt_start = 0;
    });
}

TEST_F(TtxInsert, TheDisplayQueueTakesUnitsOnlyForTheScreenOrTheSubtitles)
{
    start([&] {
        ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        std::vector<Bytes> mixed = units(2, 0, 2);
        mixed.push_back(test::ttx_unit(3, 0, 9, test::ttx_row(8, 1, "subtitle")));
        send_pes(mixed, std::nullopt);
        stream(100);
        EXPECT_EQ(ttx_get_packet(), nullptr); // screen and subtitles off
        EXPECT_EQ(lines().size(), 3u);

        osd_subtitle_start = 1;
        send_pes(mixed, std::nullopt);
        stream(100);
        const uint8_t *packet = ttx_get_packet();
        ASSERT_NE(packet, nullptr);
        // Four bytes are skipped here, not three as for a VBI line, because a queued packet begins
        // after the framing code.
        EXPECT_TRUE(std::equal(packet, packet + 42, mixed[2].begin() + 4));
        EXPECT_EQ(ttx_get_packet(), nullptr);
        EXPECT_EQ(lines().size(), 6u); // units 2 still go into the VBI
        osd_subtitle_start = 0;

        osd_ttxt_start = 1;
        send_pes(mixed, std::nullopt);
        stream(100);
        int count = 0;
        while (ttx_get_packet())
            ++count;
        EXPECT_EQ(count, 3);
        osd_ttxt_start = 0;
    });
}

// The queue has 64 entries but is full at 63, so 21 PES of three units fill it exactly. Nothing
// may read it before the final count, since a read would make room and break the run of losses.
TEST_F(TtxInsert, AFullQueueLosesUnitsAndIsEmptiedAtTheFiveHundredthLoss)
{
    start([&] {
        ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        osd_ttxt_start = 1;
        // 21 PES of 3 units fill the queue to 63.
        for (int i = 0; i < 21; ++i) {
            send_pes(units(3, 0), std::nullopt);
            stream(60);
        }
        EXPECT_EQ(ttx_state.overflow, 0u);
        // 166 times 3 is 498, two short of TTX_LOSSES_BEFORE_FLUSH, so the flush falls in the
        // middle of the next PES.
        for (int i = 0; i < 166; ++i) {
            send_pes(units(3, 0), std::nullopt);
            stream(60);
        }
        EXPECT_EQ(ttx_state.overflow, 498u);
        send_pes(units(3, 0), std::nullopt);
        stream(60);
        // The 500th loss emptied the queue; the third unit of that PES went in.
        EXPECT_EQ(ttx_state.overflow, 0u);
        int count = 0;
        while (ttx_get_packet())
            ++count;
        EXPECT_EQ(count, 1);
        osd_ttxt_start = 0;
    });
}

TEST_F(TtxInsert, AStalledPumpReadsNoReusedSlot)
{
    start([&] {
        ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
        osd_ttxt_start = 1;
        const Bytes first = test::ttx_row(1, 1, "the first packet");
        send_pes({test::ttx_unit(2, 0, 7, first)}, std::nullopt);
        stream(60);
        // 200 more units are offered to a queue that holds 63. The losses, at most 138, stay below
        // 500, so no flush removes the first packet before it is read.
        for (int i = 0; i < 40; ++i) {
            send_pes(units(5, 0), std::nullopt);
            stream(60);
        }
        const uint8_t *packet = ttx_get_packet();
        ASSERT_NE(packet, nullptr);
        EXPECT_TRUE(std::equal(packet, packet + 42, first.begin()));
        // Reading on to null also gives up the last packet, whose slot stays reserved until the
        // next call.
        while (ttx_get_packet()) {
        }
        // With the queue read, the slots come back and insertion goes on.
        board.video.clear_vbi_capture();
        send_pes(units(3, 1), std::nullopt);
        stream(200);
        EXPECT_FALSE(lines().empty());
        EXPECT_GT(ttx_pool_free_slots(), 50u);
        osd_ttxt_start = 0;
    });
}

TEST_F(TtxInsert, VbiWritesStayInsideASmallFieldBuffer)
{
    start(
        [&] {
            ASSERT_EQ(drv_ttx_start(0, INSERT_PID), 0);
            // Confirms that the field buffer really is small before the send; with a larger one
            // the single captured line would prove nothing about the limit.
            EXPECT_LE(ttx_context.field_bytes, 1536u);
            send_pes(units(7, 0), std::nullopt);
            stream(200);
            // One VBI line: the first line goes out on line 22, the rest do not fit.
            ASSERT_EQ(lines().size(), 1u);
            EXPECT_EQ(lines()[0].line, 22u);
        },
        1);
}

} // namespace
