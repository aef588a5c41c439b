// Tests of the console's GPIO register command, against the GPIO model's registers.
#include "console/gpio_reg.h"

#include "platform/chip_regs/gpio.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::HasSubstr;

TEST_F(MachineTest, GpioSetWritesOnePinsField)
{
    const std::string invalid = "Invalid arguments. Type <gpio help> \n";
    const struct {
        const char *text;
        std::string output;
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {"set 0 5 0 3", "setgpio_bit(0, 0x0, 5, 0, 3); \n", GPIO_OUTPUT, 1u << 26},
        {"set 8 17 1 2", "setgpio_bit(0, 0x8, 17, 1, 2); \n", GPIO_OUTPUT_SELECT + 4, 2u << 28},
        {"set 8 1 1 3", "setgpio_bit(0, 0x8, 1, 1, 3); \n", GPIO_OUTPUT_SELECT, 3u << 28},
        {"set", "no arguments. Type <gpio help> \n", GPIO_OUTPUT, 0},
        {"set  ", invalid, GPIO_OUTPUT, 0},
        {"set 0 5 0", invalid, GPIO_OUTPUT, 0},
        {"set ffffffff 9 1 1", invalid, GPIO_OUTPUT, 0},
        {"set 10000 1 0 1", invalid, GPIO_OUTPUT, 0},
        {"set fffc 17 1 1", invalid, GPIO_OUTPUT, 0},
        {"sets", invalid, GPIO_OUTPUT, 0},
        {"clear", "Unknown command. Type <gpio help> \n", GPIO_OUTPUT, 0},
    };
    run([&] {
        for (const auto &c : cases) {
            sysOut32(GPIO_BASE + GPIO_OUTPUT, 0);
            sysOut32(GPIO_BASE + GPIO_OUTPUT_SELECT, 0);
            sysOut32(GPIO_BASE + GPIO_OUTPUT_SELECT + 4, 0);
            take_console();
            gpio_reg_cmd(c.text);
            EXPECT_EQ(take_console(), c.output) << c.text;
            EXPECT_EQ(board.bus.read(GPIO_BASE + c.offset, 4), c.value) << c.text;
        }
        gpio_reg_cmd("help");
        EXPECT_THAT(take_console(), HasSubstr("  gpio set <register> <pin number> <wide_flag> "
                                              "<data>                 \n"));
    });
}

} // namespace
