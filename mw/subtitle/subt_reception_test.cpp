// Reception of DVB subtitles through demultiplexer 0 into the decoder, and its start and stop.
#include <string>
#include <vector>

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/subtitle/subt_filter.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"
#include "platform/chip/xp/packet_testing.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::Bytes;
using test::Picture;
using test::recording;
using test::operator+;
using testing::HasSubstr;

// The PID and both page ids come from the shared fixture rather than being chosen here:
// `run_reception` hands only the PID to `start_reception`, while `dense_set` builds its segments
// for these two pages.
constexpr uint16_t RECEPTION_PID = test::SubtTest::PID;
constexpr uint16_t RECEPTION_PAGE = test::SubtTest::COMPOSITION;
constexpr uint16_t RECEPTION_SHARED = test::SubtTest::ANCILLARY;

/// A display set on page 1 with two regions of `width` x 40, 4-bit, drawn from new pictures.
Bytes dense_set(uint8_t version, uint8_t state, int seed, uint16_t width = 300)
{
    // The flag 0x40 makes `define_clut` write the 4-bit table. The luminance is never 0 (30 to
    // 210), so no entry turns transparent that way, and the last value spreads over the
    // transparency codes: entry 0 gives 0 and is opaque, entries 1 to 4 (15 to 60) give code 1, 5
    // to 8 (75 to 120) code 2, 9 to 15 (135 to 225) code 3.
    std::vector<test::ClutColour> colours;
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, true, uint8_t(30 + i * 12), uint8_t(90 + i * 5),
                           uint8_t(160 - i * 4), uint8_t(i * 15)});
    const Picture first = test::test_picture(uint16_t(width - 10), 36, 4, seed);
    const Picture second = test::test_picture(uint16_t(width - 10), 36, 4, seed + 1);
    Bytes out =
        test::page_composition(RECEPTION_PAGE, 4, version, state, {{1, 60, 430}, {2, 60, 480}});
    for (uint8_t region = 1; region <= 2; ++region)
        out = out + test::region_composition(RECEPTION_PAGE, region, version, true, width, 40, 2, 1,
                                             {{uint16_t(10 + region), 4, 2}});
    // The CLUT and object 12 travel on the ancillary page and object 11 on the composition page,
    // so the picture comes out right only if segments of both pages reach the decoder.
    out = out + test::clut_definition(RECEPTION_SHARED, 1, version, colours) +
          test::picture_object(RECEPTION_PAGE, 11, version, first, 4) +
          test::picture_object(RECEPTION_SHARED, 12, version, second, 4) +
          test::end_of_display_set(RECEPTION_PAGE);
    return out;
}

class SubtReception : public test::MachineTest
{
protected:
    /// The demultiplexer started and the decoder made as the control layer makes it, with the
    /// recording display service, shown; then `body`.
    void run_reception(const std::function<void()> &body, bool start = true)
    {
        // With `start` false the PID passed is 0, and the body calls `subt_main_start` itself.
        run(
            [&] {
                test::start_reception(start ? RECEPTION_PID : 0);
                body();
            },
            18);
        EXPECT_THAT(console(), testing::Not(HasSubstr("[hardware]")));
    }
    size_t total_sent() const { return sent_; }
    void send(const Bytes &packets)
    {
        sent_ += packets.size();
        test::send_to_demux(*this, packets);
    }
    // The PTS that lies `ms` ahead of the current clock, at 90 units per millisecond: 400 ms adds
    // 36000, which `page_get_sync_times` divides by 900 into 40 ticks.
    static uint64_t pts_in(int ms)
    {
        uint32_t stc = 0;
        subt_get_stc(&stc);
        return uint64_t{stc} + uint64_t(ms) * 90;
    }
    // Passed by address to `ts_packets`, so the packet numbering can run on from one display set
    // to the next within a test.
    uint8_t counter_ = 0;
    size_t sent_ = 0;
};

TEST_F(SubtReception, TheChannelIsTheSubtitleChannelOfDemultiplexerZero)
{
    run_reception(
        [&] {
            EXPECT_EQ(subt_reception.channel, 0);
            EXPECT_EQ(subt_reception.queue_end - subt_reception.queue_start, SUBT_QUEUE_BYTES);
            // A start value other than the expected type, so the check below cannot pass unless
            // the call stores its result.
            uint32_t type = 99;
            EXPECT_EQ(xp_channel_get_unload_type(0, 0, &type), 0);
            EXPECT_EQ(type, SUBT_UNLOAD_TYPE);
            EXPECT_EQ(drv_subt_is_running(), 0);
            // The four decoder tasks run.
            take_console();
            taskShow(0, 2);
            const std::string tasks = take_console();
            // The listing is taken before `subt_main_start`, so the tasks must exist already once
            // the decoder is made, not only once reception starts.
            for (const char *name : {"DVB_FILTER", "DVB_PROCESS", "DVB_ENGINE", "DVB_TIMER"})
                EXPECT_THAT(tasks, HasSubstr(name));
            subt_main_start(RECEPTION_PID, RECEPTION_PAGE, RECEPTION_SHARED);
            EXPECT_EQ(drv_subt_is_running(), 1);
            EXPECT_EQ(subt_reception.inserted, 1);
            // A second start changes nothing.
            subt_main_start(0x400, 9, 9);
            // Still the page of the first start, not the 9 just passed.
            EXPECT_EQ(SubtHandle.composition_page, RECEPTION_PAGE);
            subt_main_stop();
            EXPECT_EQ(drv_subt_is_running(), 0);
            EXPECT_EQ(subt_reception.inserted, 0);
            EXPECT_EQ(subt_reception.data_arrived, 0);
            // A stop without a start before it must also return normally.
            subt_main_stop();
            EXPECT_EQ(dvb_subt_initialize(nullptr, nullptr, nullptr), 0); // already set up
        },
        false);
}

TEST_F(SubtReception, PagesFromTheTransportStreamEqualLibavcodecsAndAreShownInTime)
{
    run_reception([&] {
        std::vector<Bytes> pes;
        std::vector<uint32_t> due;
        // Only the first set has page state 1, which starts an epoch; the rest are updates with
        // state 0. Their versions must rise, because `update_page` and `rcs_processor` ignore a
        // version that is not newer.
        for (int i = 0; i < 6; ++i) {
            const int ms = 400;
            pes.push_back(
                test::subtitle_pes(pts_in(ms), dense_set(uint8_t(i % 16), i == 0 ? 1 : 0, i)));
            // One tick is 10 ms, so 400 ms is 40 ticks. The tick is read before sending, because
            // the page is due relative to the moment its PTS was made, not to its arrival.
            due.push_back(tickGet() + ms / 10);
            send(test::ts_packets(RECEPTION_PID, pes.back(), &counter_));
            sleep(1 * SECOND);
        }
        // One page per display set: the first page must not be handed on twice when the end of
        // display set switches the mode. This has to be an ASSERT, since the loop below indexes
        // the recorded pages.
        ASSERT_EQ(recording.pages.size(), pes.size()) << take_console();
        EXPECT_EQ(test::compare_with_libav(
                      recording.pages, test::libav_decode(pes, RECEPTION_PAGE, RECEPTION_SHARED)),
                  "");
        // One tick of tolerance covers the rounding of the division and a tick passing between the
        // two clock readings.
        for (size_t i = 0; i < pes.size(); ++i)
            EXPECT_NEAR(double(recording.pages[i].shown), double(due[i]), 1) << i;
        EXPECT_EQ(subt_reception.ranges_in, subt_reception.ranges_out);
    });
}

TEST_F(SubtReception, ABurstWrappingTheQueueWhileTheFilterSleepsLosesNoByte)
{
    run_reception([&] {
        // Each display set arrives at once while the filter sleeps; one of them carries the
        // queue's write position past its end. (Each is due before the next arrives: a display set
        // decoded ahead would draw into the bitmaps of the page still waiting.)
        std::vector<Bytes> pes;
        Bytes burst;
        for (int i = 0; i < 12; ++i) {
            pes.push_back(
                test::subtitle_pes(pts_in(60), dense_set(uint8_t(i % 16), i == 0 ? 1 : 0, i, 700)));
            send(test::ts_packets(RECEPTION_PID, pes.back(), &counter_));
            sleep(130 * MILLISECOND);
        }
        send(burst);
        sleep(5 * SECOND);
        // Checks the test's own premise: with less data than the queue holds, the write position
        // need not have wrapped.
        EXPECT_GT(total_sent(), size_t{SUBT_QUEUE_BYTES});
        // This is the text printed when a backlog is dropped, so its absence shows that the filter
        // kept up.
        EXPECT_THAT(console(), testing::Not(HasSubstr("LEN Error")));
        ASSERT_EQ(recording.pages.size(), pes.size()) << take_console();
        EXPECT_EQ(test::compare_with_libav(
                      recording.pages, test::libav_decode(pes, RECEPTION_PAGE, RECEPTION_SHARED)),
                  "");
    });
}

TEST_F(SubtReception, ABacklogOfMoreThan20000BytesIsDroppedWithItsLine)
{
    run_reception([&] {
        // 120 transport packets of 188 bytes make 22560 bytes, just over the limit of 20000.
        const Bytes padding = test::numbered_packets(RECEPTION_PID, 0, 120);
        send(padding);
        sleep(200 * MILLISECOND);
        EXPECT_THAT(console(), HasSubstr("DVB Subtitle LEN Error[5820]::WP = "));
        // The dropped data is given back, and reception goes on.
        std::vector<Bytes> pes = {test::subtitle_pes(pts_in(300), dense_set(0, 1, 1))};
        send(test::ts_packets(RECEPTION_PID, pes[0], &counter_));
        sleep(1 * SECOND);
        ASSERT_EQ(recording.pages.size(), 1u);
        EXPECT_EQ(test::compare_with_libav(
                      recording.pages, test::libav_decode(pes, RECEPTION_PAGE, RECEPTION_SHARED)),
                  "");
    });
}

TEST_F(SubtReception, AfterAStopNothingIsReceivedUntilTheNextStart)
{
    run_reception([&] {
        subt_main_stop();
        send(test::ts_packets(RECEPTION_PID, test::subtitle_pes(pts_in(300), dense_set(0, 1, 1)),
                              &counter_));
        sleep(1 * SECOND);
        // The PTS was only 300 ms ahead, so after a second a page that had got through would have
        // been shown.
        EXPECT_TRUE(recording.pages.empty());
        subt_main_start(RECEPTION_PID, RECEPTION_PAGE, RECEPTION_SHARED);
        // State 1 is needed, as `pcs_processor` skips a page of state 0 while acquiring. The other
        // seed draws different pictures, so a page left from the set sent while stopped would not
        // compare equal.
        std::vector<Bytes> pes = {test::subtitle_pes(pts_in(300), dense_set(1, 1, 2))};
        send(test::ts_packets(RECEPTION_PID, pes[0], &counter_));
        sleep(1 * SECOND);
        ASSERT_EQ(recording.pages.size(), 1u);
        EXPECT_EQ(test::compare_with_libav(
                      recording.pages, test::libav_decode(pes, RECEPTION_PAGE, RECEPTION_SHARED)),
                  "");
    });
}

} // namespace
