// The console's teletext menu, through the command chain.
#include "console/ttx_menu.h"

#include "console/commands.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"

namespace
{

class TtxMenu : public test::MachineTest
{
protected:
    std::string output_of(const char *line)
    {
        take_console();
        dbg_run_command(line);
        return take_console();
    }
};

TEST_F(TtxMenu, CommandsAreWordPrefixesAndReportFailures)
{
    run([&] {
        test::ttx_start_board(16);
        const std::string help = output_of("t help");
        EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 20);
        EXPECT_THAT(help, testing::StartsWith("-TELETEXT Test Menu -------------------To enable"));
        EXPECT_THAT(help,
                    testing::EndsWith("-------------------------------------------------------"
                                      "-----------------------\n\r"));
        EXPECT_EQ(output_of("t start 1f4"), "ttx_insert_pid(0x1f4) fail. ec=-1\n\r");
        EXPECT_EQ(output_of("t on"), "ttx_on() fail. ec=-1\n\r");
        EXPECT_EQ(output_of("t off"), "ttx_off() fail. ec=-1\n\r");
        EXPECT_EQ(output_of("t stop"), "ttx_delete_pid() fail. ec=-1\n\r");
        EXPECT_EQ(output_of("t in"), "unknown ttx command\n\r");
        EXPECT_EQ(output_of("t inix"), "");
        EXPECT_EQ(ttx_context.initialised, 1);
        EXPECT_EQ(output_of("t on"), "");
        EXPECT_EQ(output_of("t off"), "");
        EXPECT_EQ(output_of("t start 1f4"), "");
        EXPECT_EQ(ttx_context.pid_count, 1u);
        EXPECT_EQ(output_of("t stopp"), "");
        EXPECT_EQ(ttx_context.pid_count, 0u);
        EXPECT_EQ(ttx_state.started, 0); // the menu does not start insertion
        const std::string state = output_of("otz");
        EXPECT_EQ(std::count(state.begin(), state.end(), '\n'), 12);
    });
}

} // namespace
