// Tests of the data queues: their memory, delivery, release and the read limit.
#include "drv/minta/xp/xp_queue.h"

#include <random>

#include "drv/common/util/endian.h"
#include "drv/minta/xp/testing/xp_testing.h"
#include "drv/minta/xp/xp_delivery.h"

using namespace test;
using sim::MILLISECOND;
using testing::HasSubstr;

namespace
{

class XpQueues : public XpTest
{
protected:
    /// Runs `body` with a channel of raw packets on core 0, whose deliveries stay held.
    void run_holding(const std::function<void()> &body)
    {
        run_started([&] {
            channel = open_channel(0, 0);
            start = queue_start(0, channel);
            hold_deliveries();
            body();
        });
    }

    void send_next(uint32_t count)
    {
        send(numbered_packets(PID, sent, count));
        sent += count;
    }

    // As offsets into the queue.

    int free_data(uint32_t offset, uint32_t length)
    {
        return xp_queue_free_data(0, channel, start + offset, length);
    }
    uint32_t read_limit()
    {
        return (xp_dcr_read(0, 0x2201 + 2 * channel) >> 16 << 8) - (start & 0xFFFFFF);
    }
    uint32_t last_offset() { return deliveries.back().address - start; }

    void expect_held_data_intact()
    {
        for (const Delivery &delivery : deliveries)
            ASSERT_EQ(contents(delivery), delivery.bytes) << "at " << delivery.address - start;
    }

    uint16_t channel = 0;
    uint32_t start = 0;
    uint32_t sent = 0;
};

/// Where a new channel's queue of that size lies in core 1's memory, or the error.
int allocate(uint32_t size)
{
    const uint16_t channel = xp_channel_allocate(1, 0x08);
    uint32_t start = 0, end = 0;
    if (const int error = xp_queue_allocate(1, channel, size)) {
        xp_channel_free(1, channel);
        return error;
    }
    xp_queue_get_config(1, channel, &start, &end);
    return start - 0xA0300000;
}

TEST_F(XpQueues, MemoryIsHandedOutByBestFitAndMergesAgain)
{
    run_started([&] {
        EXPECT_EQ(xp_queue_allocate(0, xp_channel_allocate(0, 0x08), 600 << 10), -4);
        EXPECT_EQ(allocate(0x100001), -4);
        EXPECT_EQ(allocate(0xFFFFFFFF), -4);

        EXPECT_EQ(allocate(1), 0);           // channel 31
        EXPECT_EQ(allocate(0x3000), 0x1000); // 30
        EXPECT_EQ(allocate(4096), 0x4000);   // 29
        EXPECT_EQ(allocate(4097), 0x5000);   // 28
        EXPECT_EQ(allocate(1), 0x7000);      // 27
        EXPECT_EQ(xp_queue_allocate(1, 31, 1), -16);
        xp_queue_free(1, 30);
        xp_queue_free(1, 28);
        EXPECT_EQ(xp_queue_free(1, 28), -17);
        EXPECT_EQ(allocate(0x2000), 0x5000); // 26: the smaller hole
        xp_queue_free(1, 26);
        xp_queue_free(1, 29);
        EXPECT_EQ(allocate(0x6000), 0x1000); // 25: the three as one

        EXPECT_EQ(allocate(0x100000), 0x100000); // 24
        for (const uint16_t channel : {31, 27, 24, 25})
            EXPECT_EQ(xp_queue_free(1, channel), 0);
        EXPECT_EQ(allocate(0x100001), -4);
        EXPECT_EQ(allocate(0x100000), 0);
        EXPECT_EQ(allocate(0x100000), 0x100000);
    });
}

TEST_F(XpQueues, ADeliveryAcrossTheEndCountsBothParts)
{
    run_holding([&] {
        on_delivery = release;
        send_next(20);
        send_next(5);
        EXPECT_EQ(last_offset(), 20u * 188);
        EXPECT_EQ(deliveries.back().length, 5u * 188);
        EXPECT_EQ(deliveries.back().match_word, 0u);
        EXPECT_EQ(deliveries.back().bytes, numbered_packets(PID, 20, 5));
    });
}

TEST_F(XpQueues, TheReadLimitFollowsTheOldestHeldByte)
{
    run_holding([&] {
        EXPECT_EQ(free_data(0, 188), -18);
        send_next(8); // 0-1504
        send_next(4); // -2256
        send_next(4); // -3008
        EXPECT_EQ(read_limit(), 4096u);
        EXPECT_EQ(free_data(0, 752), 0);
        EXPECT_EQ(read_limit(), 512u);
        EXPECT_EQ(free_data(1504, 752), 0);
        EXPECT_EQ(free_data(1400, 104), 0);
        EXPECT_EQ(read_limit(), 512u);

        EXPECT_EQ(free_data(752, 0), -23);
        EXPECT_EQ(free_data(-4, 756), -18);
        EXPECT_EQ(free_data(752, 4097), -18);
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_OUTSIDE), 2);
        for (const auto &[offset, length] :
             {std::pair{800, 100}, {752, 649}, {700, 700}, {752, 4096}})
            EXPECT_EQ(free_data(offset, length), -18) << offset << ", " << length;
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_NOT_HELD), 4);

        EXPECT_EQ(free_data(752, 648), 0);
        EXPECT_EQ(read_limit(), 2048u);
        send_next(1);
        EXPECT_EQ(xp_queue_free_held(0, channel, 0, 2), -18);
        EXPECT_EQ(xp_queue_free_held(0, channel, 0, 1), 0);
        EXPECT_EQ(read_limit(), 3072u);
    });
}

TEST_F(XpQueues, OnlyAnEnabledQueueDeliversAndAResetEmptiesIt)
{
    run_holding([&] {
        uint32_t state = 0;
        send_next(3);
        free_data(0, 300);
        EXPECT_EQ(xp_queue_data_notify(0, 0, channel, 0, keep), -18);
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_NO_DATA), 1);
        EXPECT_EQ(xp_queue_control(0, channel, 3), 0);

        taskLock();
        send_next(1);
        xp_queue_control(0, channel, XP_DISABLE);
        taskUnlock();
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_NOT_ENABLED), 1);
        xp_queue_get_state(0, channel, &state);
        EXPECT_EQ(state, 3u);

        xp_queue_control(0, channel, XP_RESET);
        EXPECT_EQ(free_data(300, 264), -18);
        xp_queue_control(0, channel, XP_ENABLE);
        deliveries.clear();
        send_next(21);
        EXPECT_EQ(take_data(), Sections{numbered_packets(PID, 4, 21)});

        xp_queue_clear_stats(0, channel);
        xp_queue_status_notify(0, channel, 0x1840);
        uint16_t stats[11];
        xp_queue_get_stats(0, channel, stats);
        EXPECT_THAT(stats, testing::ElementsAre(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0));
    });
}

TEST_F(XpQueues, DataThatCannotBeHeldIsNotDelivered)
{
    run_holding([&] {
        board.kernel.fail_allocations(0);
        send_next(20);
        send_next(20);
        EXPECT_EQ(take_data(), Sections{numbered_packets(PID, 20, 20)});
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_NO_MEMORY), 1);
    });
}

TEST_F(XpQueues, AStoppedChannelNeedsAGapOf256Bytes)
{
    run_holding([&] {
        send_next(25); // 148 bytes are left
        EXPECT_EQ(take_console(), "RPI : xp=0, ch=29, pid=0x123\n");
        free_data(3841, 107);
        send_next(1);
        EXPECT_EQ(deliveries.size(), 1u);

        free_data(3837, 4);
        send_next(1);
        EXPECT_EQ(last_offset(), 3840u);
        EXPECT_EQ(deliveries.back().bytes, numbered_packets(PID, 26, 1));
    });
}

TEST_F(XpQueues, AFullQueueWhoseRangesTouchAcrossTheEndStaysStopped)
{
    run_holding([&] {
        send_next(18);
        release(deliveries[0]);
        deliveries.clear();
        send_next(6); // wraps
        send_next(20);
        send_next(20);
        EXPECT_EQ(queue_stat(0, channel, XP_QUEUE_STAT_READ_LIMIT), 1);
        expect_held_data_intact();
    });
}

TEST_F(XpQueues, ASlowConsumerLosesPacketsButNoDeliveredByte)
{
    run_holding([&] {
        board.tuner_a.player().play(numbered_packets(PID, 0, 2000), 3'000'000);
        uint32_t next = 0, received = 0, gaps = 0;
        while (board.tuner_a.player().playing() || !deliveries.empty()) {
            sleep(30 * MILLISECOND);
            expect_held_data_intact();
            for (const Delivery &delivery : std::exchange(deliveries, {})) {
                for (size_t at = 0; at < delivery.length; at += 188, ++received) {
                    const uint32_t number = be32(&delivery.bytes[at + 4]);
                    ASSERT_GE(number, next);
                    ASSERT_EQ(Bytes(&delivery.bytes[at], &delivery.bytes[at] + 188),
                              numbered_packets(PID, number, 1));
                    gaps += number > next;
                    next = number + 1;
                }
                release(delivery);
            }
        }
        // Packets are missing only where the channel stood still.
        EXPECT_GT(gaps, 20u);
        EXPECT_LE(gaps, queue_stat(0, channel, XP_QUEUE_STAT_READ_LIMIT));
        EXPECT_GT(received, 19 * gaps);
        EXPECT_GT(next, 1900u);
        EXPECT_THAT(console(), HasSubstr("RPI : xp=0, ch=29, pid=0x123\n"));
    });
}

TEST_F(XpQueues, NoOrderOfReleasesExposesHeldDataOrStallsTheChannel)
{
    std::mt19937 random(3);
    run_holding([&] {
        for (int step = 0; step < 4000 && !HasFailure(); ++step) {
            if (deliveries.empty() || random() % 5 < 2) {
                const bool idle = deliveries.empty();
                send_next(1 + random() % 4);
                ASSERT_FALSE(idle && deliveries.empty()) << step;
                expect_held_data_intact();
                continue;
            }
            const auto held = deliveries.begin() + random() % deliveries.size();
            const uint32_t length = random() % 3 ? 1 + random() % held->length : held->length;
            const uint32_t offset = held->address - start, rest = held->length - length;
            if (random() % 2) {
                ASSERT_EQ(free_data(offset, length), 0);
                held->address = start + (offset + length) % 4096;
                held->bytes.erase(held->bytes.begin(), held->bytes.begin() + length);
            } else {
                ASSERT_EQ(free_data((offset + rest) % 4096, length), 0);
                held->bytes.resize(rest);
            }
            held->length = rest;
            if (rest == 0)
                deliveries.erase(held);
        }
        EXPECT_GT(queue_stat(0, channel, XP_QUEUE_STAT_READ_LIMIT), 100);
    });
}

} // namespace
