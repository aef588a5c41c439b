// The console's GPIO register command.
#include "console/gpio_reg.h"

#include <cstdio>

#include "drv/common/util/cmd_text.h"
#include "platform/chip_regs/gpio.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

const char *const HELP_LINES[] = {
    "--GPIO pin test command---------------------------------------------- \n",
    "  gpio help                                                           \n",
    "  gpio set <register> <pin number> <wide_flag> <data>                 \n",
    "               hex         dec         dec      dec                   \n",
    "    (register: OUTPUT =0x00(0), TS_CNTRL=0x04(0), OUT_SEL=0x08(1)     \n",
    "               TS_SEL =0x10(1), OPEN_DR =0x18(0), INPUT  =0x1C(0)     \n",
    "               IN_SEL1=0x30(1), IN_SEL2 =0x38(1), IN_SEL3=0x40(1)     \n",
    "--------------------------------------------------------------------- \n",
};

const char INVALID_ARGUMENTS[] = "Invalid arguments. Type <gpio help> \n";

/// Whether the word that the field lies in (the next one for pins 16-31 of a wide register) is
/// inside bank 0. Offsets beyond it would reach other devices, or wrap round the address space.
bool in_bank(unsigned offset, int pin, int wide)
{
    const unsigned next_word = wide && pin >= GPIO_PIN_COUNT / 2 ? 4 : 0;
    return offset <= GPIO_BANK_STRIDE - 4 - next_word;
}

void set_field(const char *text)
{
    if (*text == '\0') {
        kernel::printf("no arguments. Type <gpio help> \n");
        return;
    }
    unsigned offset;
    int pin, wide, data;
    if (std::sscanf(text, "%x %d %d %d", &offset, &pin, &wide, &data) < 4 ||
        !in_bank(offset, pin, wide)) {
        kernel::printf(INVALID_ARGUMENTS);
        return;
    }
    kernel::printf("setgpio_bit(0, 0x%x, %d, %d, %d); \n", offset, pin, wide, data);
    sysGpioFieldSet(0, offset, pin, wide, static_cast<uint32_t>(data));
}

} // namespace

void gpio_reg_cmd(const char *argument)
{
    if (starts_with(argument, "help")) {
        for (const char *line : HELP_LINES)
            kernel::printf("%s", line);
    } else if (starts_with(argument, "set")) {
        set_field(argument + 3);
    } else {
        kernel::printf("Unknown command. Type <gpio help> \n");
    }
}
