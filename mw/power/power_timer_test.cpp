// Tests of the power timer, on the real time manager.
#include "mw/power/power_timer.h"

#include "drv/minta/front/testing/front_testing.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_manager.h"
#include "mw/time/time_manager.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"

using namespace sim;
using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Drives the real timer task with posted messages and simulated clock ticks, then looks at the
// codes that reach the power manager's queue. The fixture swaps pt_ops for stubs that record
// pop-ups and banners in the variables here and that report a play mode chosen by the test. Each
// test body runs inside run_timer, after the link, the database, the timer and the time manager
// have started.
uint8_t play_mode = DVR_PLAY_NONE;
std::vector<int> popups;
std::vector<int> banners;

// The table holds plain function pointers, so the lambdas cannot capture; what they read and
// record therefore lives at file scope.
constexpr power_timer_ops TIMER_WORLD_OPS = {
    [] { return play_mode; },
    [](int kind, int) { popups.push_back(kind); },
    [](int mode) { banners.push_back(mode); },
};

class PowerTimer : public FrontTest
{
protected:
    void run_timer(const std::function<void()> &body)
    {
        // Set before the task is created, so the task cannot call through another table.
        pt_ops = TIMER_WORLD_OPS;
        run([&] {
            start_link();
            start_empty_database();
            pwrtmr_manager_init();
            time_manager_init();
            body();
        });
    }

    void post(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
    {
        zel_send_msg_to_power_timer_manager(code, p1, p2, p3, p4);
        // Gives the timer task time to take the message before the test looks at the result.
        sleep(20 * MILLISECOND);
    }

    /// The requests that the power manager gets when the clock ticks to that time.
    std::vector<uint32_t> tick_to(uint8_t hour, uint8_t minute)
    {
        // The hour travels in the first frame and the minute in the second; the codes are
        // collected only after both.
        receive({0xAC, 0xC2, 7, 11, 26, hour, 1});
        receive({0xA4, 0xC1, minute});
        return take_codes(qid_pwr_manager);
    }

    static std::string slot(int (*get)(uint8_t *, uint8_t *))
    {
        uint8_t hour, minute;
        // At 255 the two variables are still unwritten, so they must not be read.
        if (get(&hour, &minute) == 255)
            return "unset";
        return std::to_string(hour) + ":" + std::to_string(minute);
    }
};

TEST_F(PowerTimer, TheSettingsTimesRequestOnAndStandby)
{
    run_timer([&] {
        set_on_timer_time(7 * 60 + 30);
        set_off_timer_time(22 * 60 + 15);
        // The time matches, but neither timer is enabled yet, so the slots stay unset.
        EXPECT_THAT(tick_to(7, 30), IsEmpty());

        set_on_timer_enable(1);
        set_off_timer_enable(1);
        EXPECT_THAT(tick_to(7, 29), IsEmpty());
        EXPECT_THAT(tick_to(7, 30), ElementsAre(MSG_PWR_TIMER_ON));
        // The minute alone is not enough; the hour must match too.
        EXPECT_THAT(tick_to(8, 30), IsEmpty());
        EXPECT_THAT(tick_to(22, 15), ElementsAre(MSG_PWR_STANDBY));

        // Both timers now stand at 7:30, and the on slot is looked at first, so no standby request
        // follows.
        set_off_timer_time(7 * 60 + 30);
        EXPECT_THAT(tick_to(7, 30), ElementsAre(MSG_PWR_TIMER_ON));
    });
}

TEST_F(PowerTimer, ASlotSetByMessageLastsUntilItIsCleared)
{
    run_timer([&] {
        post(0xA0001, 0, 23, 59);
        post(0xA0001, 1, 6, 5);
        // This and the next four posts must change nothing: hour 24, minute 60, hour 0x101 and
        // slot 3 are out of range. The 23:59 and 6:5 from before have to survive.
        post(0xA0001, 0, 24, 0);
        post(0xA0001, 1, 0, 60);
        post(0xA0001, 0, 0x101, 1);
        post(0xA0001, 3, 1, 1);
        post(0xA0002, 3);
        EXPECT_EQ(slot(pwrtmr_get_on_time), "23:59");
        EXPECT_THAT(tick_to(6, 5), ElementsAre(MSG_PWR_STANDBY));

        post(0xA0002, 0);
        EXPECT_EQ(slot(pwrtmr_get_on_time), "unset");
        EXPECT_EQ(slot(pwrtmr_get_off_time), "6:5");
        post(0xA0003);
        EXPECT_EQ(slot(pwrtmr_get_off_time), "unset");
    });
}

TEST_F(PowerTimer, TheSleepTimerTakesUpTo180Minutes)
{
    run_timer([&] {
        // One above the limit: the request is dropped before it can start the clock, which the
        // check of time_is_valid confirms.
        post(0xA0001, 2, 0, 181);
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "unset");
        EXPECT_FALSE(time_is_valid());
        post(0xA0001, 2, 0, 180, 1);
        // 255 is the hour that a sleep slot keeps; all 180 minutes stand in the minute.
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "255:180");
        post(0xA0002, 2);
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "unset");

        post(0xA0001, 2, 0, 10);
        post(0xA0001, 2, 0, 0, 0);
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "unset");
        // Covers the post of 180 as well: its p4 of 1 draws no banner, because the minutes were
        // not 0.
        EXPECT_THAT(banners, IsEmpty());
        post(0xA0001, 2, 0, 0, 1);
        EXPECT_THAT(banners, ElementsAre(1));
    });
}

TEST_F(PowerTimer, TheSleepTimerStartsAnUnknownClockAndRunsOutOnce)
{
    run_timer([&] {
        post(0xA0001, 2, 0, 2);
        // One minute boundary passes in 61 seconds, so the clock that started at 0:00 shows 0:01
        // and the countdown goes from 2 to 1.
        sleep(61 * SECOND);
        EXPECT_EQ(board.front.state().clock, (FrontPanel::DateTime{0, 1, 1, 0, 1}));
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "255:1");
        EXPECT_THAT(take_codes(qid_pwr_manager), IsEmpty());

        EXPECT_THAT(tick_to(0, 2), ElementsAre(MSG_PWR_STANDBY));
        EXPECT_EQ(slot(pwrtmr_get_sleep_time), "unset");
        // The slot was cleared when it ran out, so a third tick asks for nothing.
        EXPECT_THAT(tick_to(0, 3), IsEmpty());
    });
}

TEST_F(PowerTimer, InTimeShiftTheSleepTimerAsks)
{
    run_timer([&] {
        play_mode = DVR_PLAY_TIME_SHIFT;
        // Gives the time manager a valid time first, so that setting the sleep timer has no reason
        // to set the clock.
        tick_to(20, 1);
        post(0xA0001, 2, 0, 1);
        EXPECT_THAT(take_commands(), testing::Each(testing::SizeIs(4))) << "the clock is not set";
        EXPECT_THAT(tick_to(20, 2), IsEmpty());
        EXPECT_THAT(popups, ElementsAre(39));
    });
}

TEST_F(PowerTimer, Shell)
{
    // Pairs of a typed line and the answer expected. "timer" still runs the time word, while "hx"
    // is unknown because "h" has to match exactly. The flag falls from 1 to 0 through "init" in
    // between.
    const std::pair<std::string, std::string> dialogue[] = {
        {"", ""},
        {"timer", "\r\n & i=0 hour : 7, min : 30\r\n & i=1 hour : 255, min : 255"
                  "\r\n & i=2 hour : 255, min : 15\r\n"},
        {"status", "\r\n & sleepTimerFlag 1\r\n"},
        {"init", "pwr timer init\r\n"},
        {"status", "\r\n & sleepTimerFlag 0\r\n"},
        {"debug pwrtmr", ""},
        {"debug", "use pwrtmr\n"},
        {"h", "exit/debug/init/status \r\n"},
        {"hx", "unknow command\r\n"},
    };
    run_timer([&] {
        post(0xA0001, 0, 7, 30);
        post(0xA0001, 2, 0, 15);
        expect_dialogue(pwrtmr_debug_shell, "pwrtmr_manager>", dialogue);
    });
}

} // namespace
