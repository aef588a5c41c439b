// Tests of the notify lists, the dispatch, the event ring and the driver lock.
#include "drv/minta/xp/xp_interrupt.h"

#include "drv/common/os/os.h"
#include "drv/minta/xp/testing/xp_testing.h"
#include "platform/core/format.h"

using namespace test;
using sim::MILLISECOND;
using testing::ElementsAre;

namespace
{

std::vector<std::string> calls;

void on_source(uint16_t xp, uint16_t source, uint32_t argument, uint32_t status)
{
    calls.push_back(sim::format("%s %u.%u (%u) %X", intContext() ? "interrupt" : "task", xp, source,
                                argument, status));
}

void on_core(uint16_t xp, uint32_t argument, uint32_t status)
{
    calls.push_back(sim::format("core %u (%u) %X", xp, argument, status));
}

std::vector<std::string> take_calls()
{
    return std::exchange(calls, {});
}

xp_event_stats stats_of(uint16_t xp)
{
    xp_event_stats stats{};
    xp_event_get_stats(xp, &stats);
    return stats;
}

using XpInterrupts = XpTest;

TEST_F(XpInterrupts, ListsRefuseBadRowsAndKeepTheMasksInStep)
{
    run_started([&] {
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 34, 1, 0, on_source), -10);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, -1, 1, 0, on_source), -10);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 4, 3, 1, 0, on_source), -35);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 3, 1, 0, nullptr), -37);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 3, 0x10000, 0, on_source), -34);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 3, 3, 1, 0, on_source), -34);
        EXPECT_EQ(xp_interrupt_notify(1, 1, 1, 0, on_core), -35);
        EXPECT_EQ(xp_interrupt_notify(1, 2, 0x08407FFC, 0, on_core), -34);
        EXPECT_EQ(xp_channel_interrupt_control(1, 3, 3), -3);
        EXPECT_EQ(xp_channel_interrupt_control(0, 33, 1), 0);
        EXPECT_EQ(xp_notify_init(3), -35);

        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 3, 0x4000, 0, on_source), 0);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 1, 3, 0x4000, 9, on_source), -36);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 3, 0x8000, 0, on_source), 0);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 2, 4, 0x0040, 0, on_source), 0);
        EXPECT_EQ(xp_channel_interrupt_notify(1, 3, 3, 0x4000, 9, on_source), 0);
        EXPECT_EQ(xp_dcr_read(1, 0x1005), 0x8040u);
        EXPECT_EQ(xp_dcr_read(1, 0x1011), 0x18000000u);
        xp_channel_interrupt_notify(1, 3, 3, 0x8000, 0, on_source);
        EXPECT_EQ(xp_dcr_read(1, 0x1011), 0x08000000u);

        xp_channel_interrupt_notify(0, 1, 32, 0x11, 0, on_source);
        xp_channel_interrupt_notify(0, 1, 33, 0x22, 0, on_source);
        xp_interrupt_notify(1, 2, 0xFFFFFFFF, 0, on_core);
        xp_frontend_notify(1, 2, 0xFFFFFFFF, 0, on_core);
        EXPECT_EQ(xp_dcr_read(0, 0x1013), 0x11u);
        EXPECT_EQ(xp_dcr_read(0, 0x1015), 0x22u);
        EXPECT_EQ(xp_dcr_read(1, 0x1003), 0xF7BF8003u);
        EXPECT_EQ(xp_dcr_read(1, 3), 0x7F3Fu);
        xp_interrupt_notify(1, 3, 0xFFFFFFFF, 0, on_core);
        EXPECT_EQ(xp_dcr_read(1, 0x1003), 0xF0010000u);
    });
}

TEST_F(XpInterrupts, ListsGrowByTenAndReuseTheirPlaces)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 0); // its data handler is the first row
        const auto change = [&](uint16_t command, uint32_t row) {
            return xp_channel_interrupt_notify(0, command, channel, 0x4000 | row, row, on_source);
        };
        board.kernel.fail_allocations(0);
        for (uint32_t row = 1; row < 10; ++row)
            EXPECT_EQ(change(1, row), 0);
        EXPECT_EQ(change(1, 10), -3);
        EXPECT_EQ(change(1, 10), 0);
        for (uint32_t row = 2; row < 10; ++row)
            change(3, row);
        change(1, 11);
        send(make_packet(PID, 0));
        EXPECT_THAT(calls, ElementsAre("interrupt 0.29 (1) 4000", "interrupt 0.29 (11) 4000",
                                       "interrupt 0.29 (10) 4000"));
    });
}

TEST_F(XpInterrupts, CoreRowsComeFirstThenChannelsThenTheFrontEndThenTheTasks)
{
    run_started([&] {
        for (uint16_t xp = 0; xp < 3; ++xp)
            xp_channel_interrupt_notify(xp, 1, open_channel(xp, 0), 0x4000, 1, on_source);
        xp_channel_interrupt_notify(0, 1, open_channel(0, 0, PID + 1), 0x4000, 2, on_source);
        xp_channel_interrupt_notify(0, 2, 29, 0xC000, 3, on_source);
        xp_channel_interrupt_notify(0, 1, 29, 0x8000, 4, on_source);
        xp_interrupt_notify(0, 2, 0x40000000, 5, on_core);
        xp_frontend_notify(0, 2, 0x11, 6, on_core);

        send(make_packet(PID, 0) + make_packet(PID + 1, 0));
        EXPECT_THAT(take_calls(),
                    ElementsAre("interrupt 1.31 (1) 4000", "interrupt 2.31 (1) 4000",
                                "core 0 (5) C0000003", "interrupt 0.28 (2) 4000",
                                "interrupt 0.29 (1) 4000", "core 0 (6) 1", "task 0.29 (3) 4000"));
        EXPECT_EQ(xp_dcr_read_int_status(0), 0u);

        xp_int_disable();
        send(make_packet(PID + 1, 1));
        EXPECT_THAT(calls, ElementsAre());
        xp_int_enable();
        EXPECT_EQ(calls.size(), 2u);
    });
}

TEST_F(XpInterrupts, TheRingHoldsNineteenEvents)
{
    run_started([&] {
        const int key = os_enter_critical();
        for (uint32_t number = 0; number < 20; ++number) {
            const xp_event event = {7, number, 0x40, on_source};
            EXPECT_EQ(xp_post_event(2, &event), number < 19 ? 0 : -3);
            EXPECT_EQ(xp_post_event(3, &event), -5);
        }
        os_exit_critical(key);
        ASSERT_EQ(calls.size(), 19u);
        EXPECT_EQ(calls.back(), "task 2.7 (18) 40");
        EXPECT_EQ(stats_of(2).overflows, 1u);
    });
}

TEST_F(XpInterrupts, NoEventIsLostWhenMoreChannelsReportThanTheRingHolds)
{
    run_started([&] {
        constexpr uint16_t CHANNELS = 28;
        for (uint16_t i = 0; i < CHANNELS; ++i)
            open_channel(1, 0, PID + i);
        const auto send_to_all = [&](uint32_t first, uint32_t count) {
            for (uint16_t i = 0; i < CHANNELS; ++i)
                send(numbered_packets(PID + i, first, count));
        };

        // Data, then a stop at the read limit, on every channel while the task cannot run.
        taskLock();
        send_to_all(0, 21);
        send_to_all(21, 1);
        taskUnlock();
        EXPECT_EQ(take_data().size(), CHANNELS);
        EXPECT_EQ(stats_of(1).merged, 2u * CHANNELS - 19);

        send_to_all(22, 1);
        const Sections data = take_data();
        ASSERT_EQ(data.size(), CHANNELS);
        for (uint16_t i = 0; i < CHANNELS; ++i) {
            EXPECT_EQ(data[i], numbered_packets(PID + i, 22, 1));
            EXPECT_EQ(queue_stat(1, 31 - i, XP_QUEUE_STAT_READ_LIMIT), 1);
        }
        EXPECT_EQ(stats_of(1).empty_wakes, 0u);
    });
}

TEST_F(XpInterrupts, TheLockNestsAndKeepsOtherTasksOutOfItsCoreOnly)
{
    run_started([&] {
        std::string done;
        xp_lock(0);
        xp_lock(0);
        sim::spawn_task("other", 100, [&] {
            for (const uint16_t xp : {1, 0}) {
                xp_channel_allocate(xp, 0x08);
                done += std::to_string(xp);
            }
        });
        xp_unlock(0);
        sleep(50 * MILLISECOND);
        EXPECT_EQ(done, "1");
        xp_unlock(0);
        EXPECT_EQ(done, "10");
    });
}

} // namespace
