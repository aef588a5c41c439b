// Tests of the console's repeat-key test: its shell, its modes and the timer's posts.
#include "console/repeat_key.h"

#include "console/commands.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/front/testing/front_testing.h"

using namespace sim;
using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

class RepeatKeys : public FrontTest
{
protected:
    /// Types the lines and "quit" into the shell; what it printed.
    std::string shell(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            type(line + "\r");
        type("quit\r");
        take_console();
        dbg_run_command("krepeat");
        return take_console();
    }

    /// The keys posted within `duration`, each with when it came.
    std::vector<std::pair<uint32_t, Time>> watch(Time duration)
    {
        std::vector<std::pair<uint32_t, Time>> keys;
        const Time end = now() + duration;
        while (now() < end) {
            sleep(10 * MILLISECOND);
            for (uint32_t key : take_keys())
                keys.emplace_back(key, now());
        }
        return keys;
    }
};

std::string answer(const std::string &line, const std::string &printed)
{
    return "key> " + line + "\n\r\n" + printed;
}

TEST_F(RepeatKeys, EachEntryListsDown)
{
    run_linked([&] {
        shell({});
        EXPECT_EQ(shell({"view"}),
                  answer("view", "repeat_key_mode = KEY_REPEAT_SEQ\nnumber of repeat key = 2\n"
                                 "timeover period = 3000\nkey value = [0x0d 0x0d ]\n") +
                      answer("quit", ""));
    });
}

TEST_F(RepeatKeys, TheShellsWords)
{
    const struct {
        std::string line;
        std::string printed;
    } cases[] = {
        {"", "Not exist key\n"},
        {"mode one", "mode is KEY_REPEAT_ONE\n"},
        {"mode\tonce", "mode is KEY_REPEAT_ONCE\n"},
        {"mode rand", "mode is KEY_REPEAT_RAND\n"},
        {"mode seq", "mode is KEY_REPEAT_SEQ\n"},
        {"mode twice", "Wrong mode\n"},
        {"time", "timeout value ???\n"},
        {"time x", "timeout value ???\n"},
        {"time 250", "periodic : 250\n"},
        {"OK", "Not exist key\n"},
        {"ok", ""},
        {"view", "repeat_key_mode = KEY_REPEAT_SEQ\nnumber of repeat key = 2\n"
                 "timeover period = 250\nkey value = [0x0d 0x0f ]\n"},
        {"reset", ""},
        {"view", "repeat_key_mode = KEY_REPEAT_SEQ\nnumber of repeat key = 0\n"
                 "timeover period = 1000\nkey value = []\n"},
        {"help", "\nKey repeat action test ====================\n"
                 "mode  - one/once/seq/rand action mode\nstart - start repeat key test\n"
                 "stop  - stop repeat key test\nreset - reset key value\n"
                 "time  - time setting (in millisec)\nview  - view current setting\n"
                 "reset - reset all value to default\nkeyreset - all key value delete\n"
                 "cntreset - key count reset\n"},
        {std::string(300, 'x'), "Not exist key\n"},
    };
    run_linked([&] {
        std::vector<std::string> lines;
        std::string expected;
        for (const auto &c : cases) {
            lines.push_back(c.line);
            expected += answer(c.line.substr(0, 255), c.printed);
        }
        EXPECT_EQ(shell(lines), expected + answer("quit", ""));
    });
}

TEST_F(RepeatKeys, TheListHoldsNinetyNineKeys)
{
    run_linked([&] {
        std::vector<std::string> lines = {"keyreset"};
        for (int i = 0; i < 100; ++i)
            lines.emplace_back("7");
        lines.emplace_back("view");
        const std::string printed = shell(lines);
        EXPECT_THAT(printed, HasSubstr("repeat key test buffer is full\n"));
        EXPECT_THAT(printed, HasSubstr("number of repeat key = 99\n"));
        EXPECT_EQ(printed.find("repeat key test buffer is full\n"),
                  printed.rfind("repeat key test buffer is full\n"));
    });
}

TEST_F(RepeatKeys, OnceStopsBeforeItsLastKey)
{
    run_linked([&] {
        shell({"keyreset", "1", "2", "3", "mode once", "time 500", "debug", "start"});
        const auto keys = watch(2 * SECOND);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0].first, 1u);
        EXPECT_EQ(keys[1].first, 2u);
        EXPECT_EQ(keys[2].first, 3u);
        for (int i = 1; i < 3; ++i) {
            const Time gap = keys[i].second - keys[i - 1].second;
            EXPECT_GE(gap, 490 * MILLISECOND);
            EXPECT_LE(gap, 610 * MILLISECOND);
        }
        const std::string printed = take_console();
        const size_t stop = printed.find("Key repeat test stop\n");
        const size_t second = printed.find("$ Send Key 0x02");
        const size_t third = printed.find("$ Send Key 0x03");
        ASSERT_NE(stop, std::string::npos);
        ASSERT_NE(third, std::string::npos);
        EXPECT_LT(second, stop);
        EXPECT_LT(stop, third);
        // Stopped: another start runs the list again, with the "down" of this entry.
        shell({"start"});
        EXPECT_EQ(watch(3 * SECOND).size(), 4u);
    });
}

TEST_F(RepeatKeys, SeqGoesOnWhereItStopped)
{
    run_linked([&] {
        shell({"keyreset", "1", "2", "3", "time 200", "start"});
        auto keys = watch(500 * MILLISECOND);
        shell({"stop"});
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[1].first, 2u);
        shell({"keyreset", "1", "2", "3", "4", "cntreset", "start", "time 600"});
        keys = watch(1000 * MILLISECOND);
        // The running timer keeps the period it started with.
        ASSERT_EQ(keys.size(), 5u);
        EXPECT_EQ(keys[0].first, 1u);
        EXPECT_EQ(keys[3].first, 4u);
        EXPECT_EQ(keys[4].first, 1u);
        EXPECT_EQ(shell({"start"}), answer("start", "timer is running !!!\n") + answer("quit", ""));
        take_console();
        shell({"stop"});
        EXPECT_THAT(watch(1 * SECOND), IsEmpty());
    });
}

TEST_F(RepeatKeys, AnEmptyListPostsNothing)
{
    run_linked([&] {
        shell({"keyreset", "time 200", "start", "keyreset"});
        const auto keys = watch(500 * MILLISECOND);
        EXPECT_THAT(keys, IsEmpty());
        EXPECT_THAT(take_console(), HasSubstr("key value is not specified!!!\n"));
        shell({"stop"});
    });
}

TEST_F(RepeatKeys, AFullQueueDropsKeysAndHoldsUpNoTimer)
{
    static int ticks;
    run_linked([&] {
        for (int i = 0; i < MANAGER_QUEUE_DEPTH; ++i)
            ASSERT_EQ(zel_send_msg_to_ui_manager(MSG_UI_KEY, 99, 0, 0, 0, OS_NO_WAIT), 0);
        timer_handle other;
        ASSERT_EQ(os_timer_create(
                      &other, TIMER_PERIODIC, [] { ++ticks; }, "other"),
                  0);
        shell({"keyreset", "5", "time 200", "start"});
        ASSERT_EQ(os_timer_start(other, 500), 0);
        sleep(5 * SECOND);
        EXPECT_GE(ticks, 9);
        const std::string printed = take_console();
        const std::string dropped = "repeat key 0x05 dropped: the UI queue is full\n";
        EXPECT_THAT(printed, HasSubstr(dropped));
        EXPECT_EQ(printed.find(dropped), printed.rfind(dropped));
        // Room again: the keys come through.
        take_keys();
        sleep(500 * MILLISECOND);
        EXPECT_THAT(take_keys(), testing::Not(IsEmpty()));
        shell({"stop"});
    });
}

} // namespace
