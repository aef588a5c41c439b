// Tests of the Common Interface test shell, through the console's word "ci".
#include "mw/ci/ci_shell.h"

#include <cstdio>

#include "console/commands.h"
#include "drv/minta/ci/ci_slot.h"
#include "drv/minta/gpio/gpio.h"
#include "tests/support/machine.h"

namespace
{

class CiShell : public test::MachineTest
{
protected:
    std::string output_of(const char *line)
    {
        take_console();
        dbg_run_command(line);
        return take_console();
    }
};

TEST_F(CiShell, WordsOfTheShell)
{
    run([&] {
        gpio_init();
        ci_set_slot_ops(ci_slot_ops_direct());
        EXPECT_EQ(output_of("ci detect"), "CI_DET: 0\n");
        board.ci->insert(1, std::make_unique<sim::CamModule>(board.clock));
        sleep(100 * sim::MILLISECOND);
        char read[32];
        std::snprintf(read, sizeof read, "add: 0x78000004: %02x\n", sim::cam_default_cis()[2]);
        const struct {
            const char *line;
            std::string output;
        } cases[] = {
            {"ci detect", "CI_DET: 1\n"},
            {"ci read 4", read},
            {"ci read zz", "Usage: read [reg]\n"},
            {"ci kok", "mu_ci_test error: kok\n"},
            {"ci testing", "Usage: test [data]\n"},
            {"ci test 7", "test_detect: 7\n"},
            {"ci state", "Usage: state [data]\n"},
            {"ci state 1", "state: 1\n"},
            {"ci write 200 0f", "add: 0x78000200: 0f\n"},
            {"ci ior 1", "add: 0x7a000001: 40\n"},
            {"ci iow", "Usage: iow [reg] [data]\n"},
            {"ci iread", "Usage: iread [len]\n"},
        };
        for (const auto &c : cases)
            EXPECT_EQ(output_of(c.line), c.output) << c.line;
        const std::string help = output_of("ci");
        EXPECT_EQ(help.rfind("mu_ci_test_help:\nci detect\nci reset\nci attr\n", 0), 0u);
        EXPECT_NE(help.find("\nci-app test\nci menu_start\nci kok\nci kmenu\nci kexit\nci int\n"),
                  std::string::npos);
        EXPECT_EQ(output_of("ci help"), help);
    });
}

} // namespace
