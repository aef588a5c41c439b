// Tests of the way of sections from the stream to a notify function.
#include "drv/minta/xp/xp_section.h"

#include <map>
#include <set>

#include "drv/common/os/os.h"
#include "drv/minta/xp/testing/xp_testing.h"
#include "tools/tsbuild/stream_testing.h"

using namespace test;
using sim::MILLISECOND;
using testing::ElementsAre;

namespace
{

// Sends sections as stream packets through the simulated hardware into a channel's queue and
// compares what the notify function receives with what was sent. Most cases turn on the time
// between a section's arrival in the queue and its delivery: `send_and` holds that gap open so
// that a test can change filters, memory or the queue's bytes in it. The statistics then tell why
// a section was dropped.
class XpSections : public XpTest
{
protected:
    /// The sections reach the queue, then `meanwhile` runs, and only then the event task.
    void send_and(const Sections &sections, const std::function<void()> &meanwhile)
    {
        // The lock keeps the event task from running until `taskUnlock`, so `meanwhile` sees the
        // records written but not yet delivered. It must not block, as that would let other tasks
        // run.
        taskLock();
        send(packets(sections));
        meanwhile();
        taskUnlock();
    }

    // Reading also clears the counters, so each check sees only what happened since the one
    // before.
    static std::vector<uint16_t> filter_stats(uint16_t channel)
    {
        std::vector<uint16_t> stats(5);
        xp_filter_get_stats(0, channel, stats.data());
        xp_filter_clear_stats(0, channel);
        return stats;
    }

    Packetizer packets{PID};
    const Bytes actual = make_section(0x42, 21);
    const Bytes other = make_section(0x46, 22);
};

TEST_F(XpSections, TablesOfAnFfmpegStreamEqualAnIndependentReading)
{
    const Bytes stream = tsbuild::read_file(FFMPEG_STREAM);
    constexpr std::pair<uint16_t, uint8_t> TABLES[] = {
        {0x0000, 0x00}, {0x1000, 0x02}, {0x1001, 0x02}, {0x0011, 0x42}};
    run_started([&] {
        std::map<std::pair<uint16_t, uint16_t>, uint16_t> pid_of;
        for (uint16_t xp = 0; xp < 3; ++xp) {
            for (const auto &[pid, table] : TABLES) {
                const uint16_t channel = open_channel(xp, 11, pid);
                open_filter(xp, channel, {table});
                // Channel numbers are only unique within a core, hence the pair as key.
                pid_of[{xp, channel}] = pid;
            }
        }
        board.tuner_a.player().play(stream, 2'000'000);
        while (board.tuner_a.player().playing())
            sleep(100 * MILLISECOND);

        std::map<std::pair<uint16_t, uint16_t>, Sections> received;
        // Deliveries of the twelve channels arrive interleaved; they are sorted by channel first,
        // as order only matters within one.
        for (const Delivery &delivery : deliveries)
            received[{delivery.xp, delivery.channel}].push_back(delivery.bytes);
        for (const auto &[channel, pid] : pid_of) {
            const Sections expected = tsbuild::read_sections(stream, pid);
            // Guards against a comparison of two empty lists that would pass without testing
            // anything.
            ASSERT_GE(expected.size(), 5u);
            EXPECT_EQ(received[channel], expected) << "core " << channel.first << ", PID " << pid;
        }
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(XpSections, SectionsWrapAtEveryPlaceOfARecord)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        const uint16_t filter = open_filter(0, channel, Bytes(10), Bytes(10));
        const uint32_t end = queue_start(0, channel) + 4096;
        std::set<uint32_t> bytes_before_end;
        const Sections sections(8, make_section(0x50, 21)); // records of 28 bytes
        // 4096 is 146 records of 28 bytes and 8 bytes more, so the place where a record meets the
        // queue's end shifts by 8 bytes per lap and repeats after seven laps. Those take 28672
        // bytes; 130 rounds of 8 records write 29120.
        for (int round = 0; round < 130; ++round) {
            // A new pattern has the next section compared in software, too.
            xp_filter_set(0, filter, 0, sections[0].data(), nullptr, nullptr);
            send(packets(sections));
            for (const Delivery &delivery : deliveries) {
                if (end - delivery.address < 28)
                    bytes_before_end.insert(end - delivery.address);
            }
            ASSERT_EQ(take_data(), sections);
        }
        // Records are aligned to four bytes, so these six are all the places at which the end can
        // cut a 28-byte record.
        EXPECT_THAT(bytes_before_end, ElementsAre(4, 8, 12, 16, 20, 24));
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(XpSections, AStreamFullOfLargeSectionsFitsThroughASmallQueue)
{
    Sections sections;
    // The number makes each section different, so a lost, repeated or swapped one fails the
    // comparison. With its match word a record takes 1028 bytes: a 4096-byte queue holds three,
    // and the hundred only pass if they are consumed while the stream plays.
    for (uint8_t number = 0; number < 100; ++number)
        sections.push_back(make_section(0x42, 1024, {number}));
    run_started([&] {
        open_filter(0, open_channel(0, 11), {0x42});
        board.tuner_a.player().play(packets(sections), 50'000'000);
        sleep(100 * MILLISECOND);
        EXPECT_EQ(take_data(), sections);
    });
}

TEST_F(XpSections, MatchesThatNoLongerHoldAreDropped)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        // Bytes 1 and 2 of a section hold its length, 18 for `actual`. The 0xFF values there would
        // rule it out if the filter compared them; the match expected below shows that it does
        // not.
        const uint16_t filter = open_filter(0, channel, {0x40, 0xFF, 0xFF}, {0xF0, 0xFF, 0xFF});

        send_and({actual}, [&] { xp_filter_control(0, filter, XP_DISABLE); });
        EXPECT_THAT(filter_stats(channel), ElementsAre(0, 1, 0, 0, 0));
        xp_filter_control(0, filter, XP_ENABLE);

        // Only until the new pattern has been seen.
        send_and({actual, actual, other, actual},
                 [&] { xp_filter_set(0, filter, 0, other.data(), nullptr, nullptr); });
        // The first two `actual` fail the new pattern and are counted. `other` fits it and ends
        // the comparing, so the last `actual` gets through.
        EXPECT_EQ(take_data(), (Sections{other, actual}));
        EXPECT_THAT(filter_stats(channel), ElementsAre(0, 0, 0, 2, 0));

        const uint16_t wide = open_filter(0, channel, Bytes(30), Bytes(30));
        send_and({other}, [&] {
            xp_filter_dissociate(0, channel, filter);
            xp_filter_process_pending(0, channel);
        });
        // `other` fits both filters when it is queued; after the dissociation only one filter's
        // bit is left in the match word.
        EXPECT_EQ(deliveries.at(0).match_word, 0x40000000u);
        EXPECT_THAT(filter_stats(channel), ElementsAre(1, 0, 1, 0, 0));

        send_and({other}, [&] { xp_channel_free_filters(0, channel); });
        EXPECT_THAT(filter_stats(channel), ElementsAre(0, 0, 0, 0, 1));
        // The one delivery is the `other` of the step before; the section whose filters were all
        // freed adds none.
        EXPECT_EQ(take_data().size(), 1u);
        EXPECT_EQ(xp_filter_free(0, wide), -26);
    });
}

TEST_F(XpSections, AnEvenUnloadTypeTrustsTheHardware)
{
    run_started([&] {
        // Type 14 in place of the 11 used elsewhere: `actual` is delivered although its filter was
        // disabled before the event task ran. `other` is absent because its table id, 0x46, does
        // not match.
        const uint16_t filter = open_filter(0, open_channel(0, 14), {0x42});
        send_and({actual, other}, [&] { xp_filter_control(0, filter, XP_DISABLE); });
        EXPECT_EQ(take_data(), Sections{actual});
    });
}

TEST_F(XpSections, ARecordThatRunsPastTheWrittenRangeEndsTheWalk)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        open_filter(0, channel, {0}, {0});
        // The section of the second record: past one 28-byte record and the next one's match word.
        uint32_t second = queue_start(0, channel) + 28 + 4;
        // Two records, 56 bytes, remain from there. Length 50 gives a section of 53 bytes, padded
        // to 56, and a record of 60; length 49 would still fit exactly.
        for (const uint16_t length : {50, 0xFFF}) { // one byte too many for the range, and far more
            send_and({actual, other, actual}, [&] {
                *pointer_to(second + 1) = 0xB0 | length >> 8;
                *pointer_to(second + 2) = length & 0xFF;
            });
            EXPECT_EQ(take_data(), Sections{actual});
            // The rest of the written range is skipped, so the next round's records start right
            // after this round's three.
            second += 3 * 28;
        }
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_BAD_SECTION), 2);

        send(packets({other}));
        EXPECT_EQ(take_data(), Sections{other});
    });
}

TEST_F(XpSections, ASectionThatCannotBeHeldIsNotDelivered)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        open_filter(0, channel, {0}, {0});
        send_and({actual, other}, [&] { board.kernel.fail_allocations(0); });
        // Only the section whose allocation failed is lost; the walk goes on to the next record.
        EXPECT_EQ(take_data(), Sections{other});
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_NO_MEMORY), 1);
    });
}

TEST_F(XpSections, AConsumerMayResetOrFreeItsChannelDuringADelivery)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        open_filter(0, channel, {0}, {0});
        on_delivery = [&](const auto &) {
            xp_queue_control(0, channel, XP_RESET);
            xp_queue_control(0, channel, XP_ENABLE);
        };
        send(packets({actual, actual}));
        send(packets({other, other, other}));
        // The reset inside the first delivery discards the records still waiting from the same
        // send, so each send yields one section. The second send shows that the queue works again
        // afterwards.
        EXPECT_EQ(take_data(), (Sections{actual, other}));

        // After this delivery the channel is gone, so the walk must end without going on to the
        // second record.
        on_delivery = [&](const auto &) { xp_channel_free(0, channel); };
        send(packets({actual, actual}));
        EXPECT_EQ(take_data(), Sections{actual});
    });
}

} // namespace
