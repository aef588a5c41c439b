// Tests of the Timer Setup screen.
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/power/power_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

// One power timer message in the form the tests compare. The defaulted comparison covers all five
// words, and operator<< prints the code in hex for failed expectations.
struct sent {
    uint32_t code, p1, p2, p3, p4;
    bool operator==(const sent &) const = default;
};

std::ostream &operator<<(std::ostream &out, const sent &s)
{
    return out << std::hex << s.code << std::dec << " (" << s.p1 << ", " << s.p2 << ", " << s.p3
               << ", " << s.p4 << ")";
}

class TimerSetup : public SetupScreenTest
{
protected:
    // Creates the queue inside start() and before the body, since leaving the screen sends to it;
    // the tests then read it with received().
    void start_with_queue(const std::function<void()> &body)
    {
        start([&] {
            qid_pwr_tmr_manager = msgQCreate(16, sizeof(manager_msg), WaitOrder::Fifo);
            body();
        });
    }
    // Empties the queue without waiting, as the timeout is 0, and stops at the first receive that
    // is not a whole message. A second call returns only what was sent since.
    static std::vector<sent> received()
    {
        std::vector<sent> out;
        manager_msg m;
        while (os_receive_msg(qid_pwr_tmr_manager, &m, sizeof m, 0) == sizeof m)
            out.push_back({m.code, m.p1, m.p2, m.p3, m.p4});
        return out;
    }
};

TEST_F(TimerSetup, LeavingHandsTheTimersToThePowerTimerAndStoresTheOnTime)
{
    start_with_queue([&] {
        open(WM_TIMER_SETUP, timer_setup_handler);
        EXPECT_EQ(row(1)->skip, 1u);
        EXPECT_EQ(shown(1), "-- : --");
        keys({RC_RIGHT, RC_DOWN});
        EXPECT_EQ(focus(), 1);
        keys({2, 3});
        EXPECT_EQ(shown(1), "23 : --");
        keys({5, 9});
        EXPECT_EQ(shown(1), "23 : 59");
        EXPECT_TRUE(received().empty());
        keys({RC_EXIT});
        // 0xA0001 sets a slot and 0xA0002 clears it; the first parameter is the slot, 0 for on, 1
        // for off and 2 for sleep.
        EXPECT_THAT(received(),
                    testing::ElementsAre(sent{0xA0001, 0, 23, 59, 0}, sent{0xA0002, 1, 0, 0, 0},
                                         sent{0xA0002, 2, 0, 0, 0}));
        EXPECT_EQ(setting(56), 1);
        // The time takes two settings bytes, high byte first: 1439 = 5 x 256 + 159.
        EXPECT_EQ(setting(58) << 8 | setting(59), 1439);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(TimerSetup, AnImpossibleTimeIsClearedAtTheThirdDigitAndAnUnfinishedOneOnLeavingTheRow)
{
    start_with_queue([&] {
        open(WM_TIMER_SETUP, timer_setup_handler);
        keys({RC_RIGHT, RC_DOWN, 2, 4});
        EXPECT_EQ(shown(1), "24 : --");
        keys({0});
        EXPECT_EQ(shown(1), "-- : --");
        keys({1, 2, 3});
        EXPECT_EQ(shown(1), "12 : 3-");
        keys({4});
        EXPECT_EQ(shown(1), "12 : 34");
        // 0 7 leaves the entry at two digits, so moving down abandons it. The timer stays enabled
        // and goes out as 0:00, not 7:00.
        keys({0, 7, RC_DOWN});
        EXPECT_EQ(focus(), 2);
        EXPECT_EQ(shown(1), "-- : --");
        keys({RC_MENU});
        EXPECT_EQ(received().front(), (sent{0xA0001, 0, 0, 0, 0}));
        EXPECT_EQ(setting(58) << 8 | setting(59), 0);
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
    });
}

TEST_F(TimerSetup, TheSleepTimerIsSentInMinutes)
{
    start_with_queue([&] {
        open(WM_TIMER_SETUP, timer_setup_handler);
        // Up from the first row wraps to the sleep row, and two steps from off make 2 x 15 = 30
        // minutes.
        keys({RC_UP, RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(shown(4), "30");
        keys({RC_EXIT});
        EXPECT_EQ(received().back(), (sent{0xA0001, 2, 0, 30, 0}));
        open(WM_TIMER_SETUP, timer_setup_handler);
        // The reopened screen is at off again, so one step left wraps to the last value, 12 x 15 =
        // 180.
        keys({RC_UP, RC_LEFT});
        EXPECT_EQ(shown(4), "180");
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 0); // Off
        keys({RC_EXIT});
        EXPECT_EQ(received().back(), (sent{0xA0002, 2, 0, 0, 0}));
    });
}

} // namespace
