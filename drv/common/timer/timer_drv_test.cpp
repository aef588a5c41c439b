// Tests of the software timers and their console command.
#include "drv/common/timer/timer_drv.h"

#include <algorithm>

#include "drv/common/os/os.h"
#include "drv/minta/gpt/gpt.h"
#include "tests/support/machine.h"

using namespace sim;
using testing::HasSubstr;

namespace
{

class SoftwareTimer : public test::MachineTest
{
protected:
    struct Call {
        Time time;
        uint32_t tick_ms;
        bool in_interrupt;
    };

    SoftwareTimer() { current = this; }

    void run_with_timers(const std::function<void()> &body)
    {
        run([&] {
            os_timer_init();
            gpt_init();
            body();
        });
    }

    /// The callback of most timers here: notes the call, then runs `action`.
    static void record()
    {
        current->calls.push_back({current->now(), gpt_get_ms(), intContext()});
        if (current->action)
            current->action();
    }

    static timer_handle start(int one_shot, uint32_t ms, timer_callback callback = record)
    {
        timer_handle handle;
        EXPECT_EQ(os_timer_create(&handle, one_shot, callback, "test"), 0);
        EXPECT_EQ(os_timer_start(handle, ms), 0);
        return handle;
    }

    std::string command(const char *argument)
    {
        app_timer_test_cmd(argument);
        return take_console();
    }

    static inline SoftwareTimer *current;
    std::vector<Call> calls;
    std::function<void()> action;
};

TEST_F(SoftwareTimer, OneShotFiresOnceOnItsThirdTickAndCanBeRearmed)
{
    run_with_timers([&] {
        const timer_handle handle = start(TIMER_ONE_SHOT, 30);
        uint32_t started = gpt_get_ms();
        for (const size_t count : {1, 2}) {
            sleep(SECOND);
            ASSERT_EQ(calls.size(), count);
            EXPECT_EQ(calls.back().tick_ms - started, 20u); // a tick is counted after its scan
            os_timer_start(handle, 30);
            started = gpt_get_ms();
        }
    });
}

TEST_F(SoftwareTimer, PeriodsAreRoundedUpOnTheirOwnClock)
{
    constexpr Time TICK = 131'072 * SECOND / 13'500'000;
    const struct {
        uint32_t period;
        Time interval;
        bool in_interrupt;
    } cases[] = {
        {0, TICK, true},
        {10, TICK, true},
        {11, 2 * TICK, true},
        {100, 10 * TICK, true},
        {101, 200 * MILLISECOND, false},
        {150, 200 * MILLISECOND, false},
        {200, 200 * MILLISECOND, false},
        {201, 300 * MILLISECOND, false},
    };
    run_with_timers([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.period);
            calls.clear();
            timer_handle handle = start(TIMER_PERIODIC, c.period);
            sleep(SECOND);
            os_timer_delete(&handle);
            ASSERT_GE(calls.size(), 3u);
            for (size_t i = 1; i < calls.size(); ++i) {
                EXPECT_NEAR(calls[i].time - calls[i - 1].time, c.interval, 50 * MICROSECOND);
                EXPECT_EQ(calls[i].in_interrupt, c.in_interrupt);
            }
        }
    });
}

TEST_F(SoftwareTimer, StartRestartsFromZeroAndStopHolds)
{
    run_with_timers([&] {
        const timer_handle handle = start(TIMER_ONE_SHOT, 500);
        for (int i = 0; i < 5; ++i) {
            sleep(300 * MILLISECOND);
            os_timer_start(handle, 500);
        }
        EXPECT_EQ(os_timer_stop(handle), 0);
        EXPECT_EQ(os_timer_stop(handle), 0);
        sleep(SECOND);
        EXPECT_TRUE(calls.empty());
    });
}

TEST_F(SoftwareTimer, OnlyTheLowByteOfTheOneShotFlagCounts)
{
    run_with_timers([&] {
        start(0x100, 200);
        sleep(450 * MILLISECOND);
        EXPECT_EQ(calls.size(), 2u);
    });
}

TEST_F(SoftwareTimer, FortyFirstCreateFailsUntilASlotIsFreed)
{
    run_with_timers([&] {
        timer_handle handles[40];
        for (timer_handle &handle : handles)
            ASSERT_EQ(os_timer_create(&handle, TIMER_ONE_SHOT, record, "test"), 0);
        EXPECT_EQ(handles[39], 0xF027u);

        timer_handle extra = 1;
        EXPECT_EQ(os_timer_create(&extra, TIMER_ONE_SHOT, record, "test"), -1);
        EXPECT_EQ(extra, 0u);
        EXPECT_EQ(take_console(), "\n create_new_timer Fail, No more timer");

        os_timer_delete(&handles[20]);
        EXPECT_EQ(os_timer_delete(&handles[7]), 0);
        EXPECT_EQ(handles[7], 0xFFFF0FFFu);
        EXPECT_EQ(os_timer_delete(&handles[7]), -1);
        EXPECT_EQ(os_timer_create(&extra, TIMER_ONE_SHOT, record, "test"), 0);
        EXPECT_EQ(extra, 0xF007u);
    });
}

TEST_F(SoftwareTimer, InvalidHandlesAreRefused)
{
    run_with_timers([&] {
        for (int slot = 0; slot <= 5; ++slot)
            start(TIMER_ONE_SHOT, 1000);
        for (const timer_handle bad :
             {0u, 0x0005u, 0x7005u, 0xF006u, 0xF028u, 0x1F005u, ~0xF000u}) {
            timer_handle handle = bad;
            EXPECT_EQ(check_timer_handle(handle), -1);
            EXPECT_EQ(os_timer_stop(handle), -1);
            EXPECT_EQ(os_timer_delete(&handle), -1);
            EXPECT_EQ(handle, bad);
        }
        EXPECT_EQ(os_timer_start(0xF028, 250), -1);
        EXPECT_EQ(console(), "timer_handle invalid: handle[f028], period[250]\n");
    });
}

TEST_F(SoftwareTimer, LongNameIsCutAndReported)
{
    run_with_timers([&] {
        timer_handle handle;
        os_timer_create(&handle, TIMER_ONE_SHOT, record, std::string(39, 'a').c_str());
        EXPECT_EQ(take_console(), "");
        EXPECT_EQ(os_timer_create(&handle, TIMER_ONE_SHOT, record, std::string(40, 'b').c_str()),
                  0);
        EXPECT_EQ(take_console(), "create_new_timer error: drv/common/timer/timer_drv, 196\n");
        EXPECT_THAT(command("show"), HasSubstr("name = " + std::string(39, 'b') + ", ptr"));
    });
}

TEST_F(SoftwareTimer, MissingCallbackIsReportedOnlyByTheFastTick)
{
    run_with_timers([&] {
        start(TIMER_ONE_SHOT, 200, nullptr);
        start(TIMER_ONE_SHOT, 20, nullptr);
        sleep(SECOND);
        EXPECT_EQ(console(), "create_new_timer error: drv/common/timer/timer_drv, 127 index: 1\n");
    });
}

TEST_F(SoftwareTimer, CallbackIsNotEnteredAgainWhileItRuns)
{
    run_with_timers([&] {
        const timer_handle handle = start(TIMER_ONE_SHOT, 200);
        action = [&] {
            os_timer_start(handle, 10);
            os_delay(50);
        };
        sleep(SECOND);
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(console(), "timer 0 is run\n");
    });
}

TEST_F(SoftwareTimer, SlotReusedDuringASlowCallbackKeepsItsTime)
{
    run_with_timers([&] {
        timer_handle handle = start(TIMER_ONE_SHOT, 200);
        action = [&] {
            if (intContext())
                return;
            os_timer_delete(&handle);
            start(TIMER_ONE_SHOT, 100);
            os_delay(50);
        };
        sleep(SECOND);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].tick_ms - calls[0].tick_ms, 90u);
    });
}

TEST_F(SoftwareTimer, DeletionAtAnyMomentOfASlowPassIsSafe)
{
    constexpr int LEVEL = 31;
    static timer_handle victim;
    run_with_timers([&] {
        os_int_install(
            LEVEL, [](uint32_t) { os_timer_delete(&victim); }, 0);
        os_int_enable(LEVEL, 0, 1);
        Event interrupt(board.clock, [&] { board.bus.dcr_write(0x41, 1); });

        constexpr int ROUNDS = 60;
        sleep(50 * MILLISECOND);
        for (int round = 0; round < ROUNDS; ++round) {
            const Time expiry = (now() / (100 * MILLISECOND) + 2) * 100 * MILLISECOND;
            victim = start(TIMER_PERIODIC, 200);
            interrupt.schedule_at(expiry + (round - 10) * MICROSECOND / 2);
            sleep(400 * MILLISECOND);
            ASSERT_EQ(victim, TIMER_HANDLE_DELETED);
        }
        // The deletions fell on both sides of the call, and no slot was left marked.
        EXPECT_GT(calls.size(), 0u);
        EXPECT_LT(calls.size(), size_t{ROUNDS});
        EXPECT_EQ(command("show"), "");
    });
}

TEST_F(SoftwareTimer, CommandDrivesTheTestTimers)
{
    run_with_timers([&] {
        EXPECT_EQ(command("start_p"),
                  "timer_handle invalid: handle[0], period[1000]\nTimer Start Fail \r\n");
        EXPECT_EQ(command("stop_o"), "Timer Stop Fail \r\n");
        EXPECT_EQ(command("create_periodic"), "Timer Create Success \r\n");
        EXPECT_EQ(command("create_o"), "Timer Create Success \r\n");
        EXPECT_EQ(command("start_p"), "Timer Start Success \r\n");
        EXPECT_EQ(command("start_o"), "Timer Start Success \r\n");
        sleep(3250 * MILLISECOND);
        EXPECT_EQ(take_console(), "-.--");

        EXPECT_EQ(command("stop_p"), "Timer Stop Success \r\n");
        EXPECT_EQ(command("delete_o"), "Timer Delete Success \r\n");
        EXPECT_EQ(command("delete_o"), "Timer Delete Fail \r\n");
        EXPECT_THAT(command("show"),
                    testing::MatchesRegex("<index = 0, handle = f000>\n"
                                          " callback name = test_periodic_timer_callback, "
                                          "ptr = 0x[0-9a-f]+\n"
                                          " period = 1000ms\n time passeed = 200ms\n"
                                          " active = 0\n periodic = 1\n\n"));
    });
}

TEST_F(SoftwareTimer, CommandHelpAndUnknownWords)
{
    run_with_timers([&] {
        for (const char *argument : {"", " show", "helpful"})
            EXPECT_EQ(std::ranges::count(command(argument), '\n'), 11) << argument;
        for (const char *argument : {"create", "create_", "start_x", "Show"})
            EXPECT_EQ(command(argument), "Unknown command, Type <timer help> \r\n");
    });
}

} // namespace
