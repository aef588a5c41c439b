// Tests of the console's A/V test menu: the words it takes and its answers; the live starts it
// makes are the live-path scenario's.
#include "console/chan_change_menu.h"

#include "drv/minta/sys/dbg.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;

TEST_F(MachineTest, ChanChangeMenuAnswersItsWords)
{
    run([&] {
        const std::string unknown = "Unknown Change Program Command.\r\n"
                                    "Type 'c help' for command options and format.\r\n";
        const struct {
            const char *text;
            int result;
            std::string output;
            int32_t level;
        } cases[] = {
            {"debug7", 0, " wex_xp_debug = 7\n", 7},
            {"debug", 0, " wex_xp_debug value ??\n", 7},
            {"debug 0", 0, " wex_xp_debug = 0\n", 0},
            {"help", -1, unknown, 0},
            {"isclip", 0, " clip off status\n", 0},
            {"isclip ", -1, unknown, 0},
            {"vsta", -1, unknown, 0},
        };
        for (const auto &c : cases) {
            take_console();
            EXPECT_EQ(chan_change_debug_menu(c.text), c.result) << c.text;
            EXPECT_EQ(take_console(), c.output) << c.text;
            EXPECT_EQ(wex_xp_debug, c.level) << c.text;
        }
    });
}

} // namespace
