// The console's interrupt-controller menu.
#include "console/uic_menu.h"

#include <cstdio>

#include "console/help.h"
#include "drv/common/util/cmd_text.h"
#include "platform/chip_regs/uic.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

const char *const uic_help_table[] = {
    "dreg            - Display all reg",
    "writ <addr val> - Write register",
    "help            - Display Help",
    nullptr,
};

/// The dump, in its order; the two columns are padded differently.
const struct {
    uint32_t number;
    const char *label;
} DUMPED[] = {
    {UIC_STATUS, "UIC Status    (0x040) = 0x%08lX    "},
    {UIC_ENABLE, "UIC Enable       (0x042) = 0x%08lX\n\r"},
    {UIC_CRITICAL, "UIC Critical  (0x043) = 0x%08lX    "},
    {UIC_POLARITY, "UIC Polarity     (0x044) = 0x%08lX\n\r"},
    {UIC_TRIGGER, "UIC Trigger   (0x045) = 0x%08lX    "},
    {UIC_MASKED_STATUS, "UIC Masked Status(0x046) = 0x%08lX\n\r"},
    {UIC_VECTOR, "UIC Vector    (0x047) = 0x%08lX    "},
};

void write_command(const char *text)
{
    unsigned long number, value;
    if (std::sscanf(text, "%lx %lx", &number, &value) < 2) {
        kernel::printf("Incorrect number of arguments was specified\n\r");
        kernel::printf("Usage: uic writ <addr value> \n\r");
        return;
    }
    if (uic_write_reg(static_cast<uint32_t>(number), static_cast<uint32_t>(value)) == 0)
        kernel::printf("Written 0x%08lX to register 0x%08lX\n\r", value, number);
    else
        kernel::printf("Register write for 0x%08lX failed\n\r", number);
}

} // namespace

void uic_menu_help()
{
    dbg_print_menu_help("-UIC Menu------------------------------", uic_help_table);
}

void uic_dump_regs()
{
    for (const auto &reg : DUMPED)
        kernel::printf(reg.label, static_cast<unsigned long>(sysDcrGet(reg.number)));
    kernel::printf("\n\r");
}

int uic_write_reg(uint32_t number, uint32_t value)
{
    if (number < UIC_STATUS || number > UIC_VECTOR_CONFIG || number == UIC_MASKED_STATUS ||
        number == UIC_VECTOR)
        return -1;
    sysDcrSet(number, value);
    return 0;
}

void uic_debug_menu(const char *argument)
{
    if (starts_with(argument, "dreg")) {
        uic_dump_regs();
    } else if (starts_with(argument, "writ")) {
        write_command(argument + 4);
    } else if (starts_with(argument, "help")) {
        uic_menu_help();
    } else {
        kernel::printf("Unknown UIC command\n\r");
        kernel::printf("Type 'uic help' for command options and format\n\r");
    }
}
