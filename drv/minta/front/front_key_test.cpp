// Tests of key input, from the packet on the line to the user interface's queue.
#include "drv/minta/front/front_key.h"

#include <map>

#include "drv/minta/front/front.h"
#include "drv/minta/front/testing/front_testing.h"
#include "mw/power/power_manager.h"

using namespace sim;
using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

uint8_t power_state = PWR_STATE_RUNNING;

constexpr uint8_t CODE_UP = 0x00;
constexpr uint8_t CODE_OK = 0x0F;
constexpr Time PRESS_OVER = 400 * MILLISECOND;

class FrontKeys : public FrontTest
{
protected:
    FrontKeys()
    {
        front_calls.power_state = [] { return power_state; };
    }

    void run_linked(const std::function<void()> &body)
    {
        run([&] {
            start_link();
            const remote_key_code repeatable[] = {RC_UP};
            drv_front_register_repeat_keys(repeatable, 1);
            sleep(10 * MILLISECOND);
            body();
        });
    }

    /// Sends the remote code `count` times, waiting `period_ms` after each.
    void send_codes(uint8_t code, int count, int period_ms)
    {
        for (int i = 0; i < count; i++) {
            front_inject_remote_key(code);
            taskDelay(period_ms / OS_TICK_MS);
        }
    }

    std::vector<uint32_t> keys_of_finished_press()
    {
        sleep(PRESS_OVER);
        return take_keys();
    }
};

TEST_F(FrontKeys, EveryKeyGivesItsCodeOnce)
{
    // clang-format off
    std::map<std::string, uint32_t> codes = {
        {"left", 10}, {"right", 11}, {"up", 12}, {"down", 13}, {"mute", 14}, {"ok", 15},
        {"menu", 16}, {"spare", 19}, {"audio", 23}, {"guide", 24}, {"info", 25}, {"exit", 28},
        {"blue", 32}, {"subtitle", 38}, {"pagedown", 40}, {"pageup", 41}, {"recall", 44},
        {"red", 45}, {"green", 46}, {"yellow", 47}, {"white", 48}, {"option", 51}, {"sleep", 52},
        {"teletext", 53}, {"aspect", 55}, {"stop", 64}, {"play", 65}, {"pause", 66}, {"repeat", 67},
        {"jump-back", 71}, {"jump-forward", 72}, {"record", 73}, {"dvr", 79}, {"timeshift", 104},
        {"timer", 105}, {"front-left", 10}, {"front-right", 11}, {"front-up", 12},
        {"front-down", 13}, {"front-ok", 15}, {"front-menu", 16}, {"front-guide", 24},
        {"front-exit", 28}, {"front-left-right-up", 29}, {"front-left-right-down", 30},
        {"front-left-right-menu", 31},
    };
    // clang-format on
    for (int digit = 0; digit < 10; digit++)
        codes[std::to_string(digit)] = digit;

    run_linked([&] {
        for (const auto &[name, code] : codes) {
            press(name.c_str());
            EXPECT_THAT(keys_of_finished_press(), ElementsAre(code)) << name;
        }
    });
}

TEST_F(FrontKeys, TakesOnlyOurRemotesPackets)
{
    const std::pair<Packet, std::vector<uint32_t>> cases[] = {
        {{0xA6, 0xE2, CODE_OK, 0x13}, {}},   {{0xA4, 0xE2, CODE_OK}, {15}},
        {{0xA6, 0xEF, CODE_OK, 0x12}, {15}}, {{0xA6, 0xE4, CODE_OK, 0x12}, {}},
        {{0xA4, 0xE5, CODE_OK}, {}},         {{0xA4, 0xE2, 0x18}, {255}},
        {{0xA4, 0xE2, 0x30}, {255}},         {{0xA6, 0xF0, 0xEE, 0x13}, {238}},
        {{0xA4, 0xFF, 0x00}, {255}},
    };
    run_linked([&] {
        for (const auto &[packet, keys] : cases) {
            receive(packet);
            EXPECT_EQ(keys_of_finished_press(), keys) << testing::PrintToString(packet);
        }
    });
}

TEST_F(FrontKeys, AHeldKeyRepeatsAfterTheHoldDelayAndIsReleased)
{
    run_linked([&] {
        board.front.key_down(*find_key("up"));
        sleep(740 * MILLISECOND);
        EXPECT_THAT(take_keys(), ElementsAre(12));
        sleep(260 * MILLISECOND);
        EXPECT_THAT(take_keys(), ElementsAre(238, 238, 238)) << "at 756, 864 and 972 ms";
        board.front.key_up();
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(221));
    });
}

TEST_F(FrontKeys, AKeyThatIsNotRegisteredIsOnlyReleased)
{
    run_linked([&] {
        const remote_key_code others[] = {RC_OK, RC_NONE};
        drv_front_register_repeat_keys(others, 2);
        EXPECT_TRUE(front_key_is_repeatable(RC_NONE));
        press("up", SECOND);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12, 221));
    });
}

TEST_F(FrontKeys, FastCodesRepeatOncePerStep)
{
    run_linked([&] {
        send_codes(CODE_UP, 18, 40); // up to 680 ms
        EXPECT_THAT(take_keys(), ElementsAre(12));
        send_codes(CODE_UP, 25, 40); // 960 ms from the first repeat
        EXPECT_EQ(take_keys(), std::vector<uint32_t>(10, 238));
    });
}

TEST_F(FrontKeys, AnotherCodeIsDroppedInAPressButEndsARepeat)
{
    run_linked([&] {
        send_codes(CODE_UP, 1, 150);
        send_codes(CODE_OK, 1, 150);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12));

        send_codes(CODE_UP, 6, 150);
        send_codes(CODE_OK, 1, 150);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12, 238, 221, 15));
    });
}

TEST_F(FrontKeys, ALateCodeIsANewPress)
{
    run_linked([&] {
        send_codes(CODE_UP, 3, 170);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12, 12, 12));

        send_codes(CODE_UP, 6, 150);
        sleep(20 * MILLISECOND);
        send_codes(CODE_UP, 1, 150);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12, 238, 12));
    });
}

TEST_F(FrontKeys, TheHoldDelayCanBeChangedAndRestored)
{
    run_linked([&] {
        drv_front_set_repeat_delay(200);
        press("up", 300 * MILLISECOND);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12, 238, 221));
        drv_front_set_repeat_delay(0);
        press("up", 300 * MILLISECOND);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(12));
    });
}

TEST_F(FrontKeys, KeysAreDroppedInStandbyAndWhileBlocked)
{
    run_linked([&] {
        power_state = PWR_STATE_PASSIVE_STANDBY;
        press("ok");
        press("front-ok");
        press("power");
        EXPECT_THAT(keys_of_finished_press(), IsEmpty());
        EXPECT_THAT(take_codes(qid_pwr_manager), ElementsAre(MSG_PWR_KEY));

        power_state = PWR_STATE_RUNNING;
        drv_front_block_keys();
        press("ok");
        drv_front_unblock_keys();
        drv_front_post_key(RC_MENU);
        EXPECT_THAT(keys_of_finished_press(), ElementsAre(16));
    });
}

TEST_F(FrontKeys, AFullUiQueueLosesKeysButDoesNotStopTheLink)
{
    run_linked([&] {
        send_codes(CODE_OK, MANAGER_QUEUE_DEPTH + 2, 200);
        receive({0xA4, 0x73, 6});
        EXPECT_EQ(drv_front_get_power_type(), 6);
        EXPECT_EQ(take_keys(), std::vector<uint32_t>(MANAGER_QUEUE_DEPTH, 15));
    });
}

} // namespace
