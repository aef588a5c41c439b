// The console's "gpio" command.
#include "drv/common/util/cmd_text.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpio/gpio_pins.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/gpio.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Runs the console's "gpio" words against a table of prefixes. gpio_test_cmd() masks external
// interrupts, run_command() calls the first entry whose prefix begins the text, and the saved
// interrupt state is put back afterwards. The result is 0 even when no entry matches; the only
// sign of that is "error" on the console.
struct Command {
    const char *prefix;
    void (*run)();
};

void led_on()
{
    set_gpio_pin(PIN_LED, 1);
}

void led_off()
{
    set_gpio_pin(PIN_LED, 0);
}

void show_input()
{
    kernel::printf("gpio input : 0x%lx ", static_cast<unsigned long>(sysIn32(GPIO_INPUT_ADDRESS)));
}

/// For the words of lines that this board does not have.
void not_fitted() {}

constexpr Command COMMANDS[] = {
    {"mute on", [] { gpio_set_mute(1); }},
    {"mute off", [] { gpio_set_mute(0); }},
    {"lnbp on", not_fitted},
    {"lnbp off", not_fitted},
    {"lnbp2 on", led_on},
    {"lnbp2 off", led_off},
    {"verh2 on", not_fitted},
    {"verh2 of", not_fitted},
    {"led0 on", led_on},
    {"led0 off", led_off},
    {"led1 on", led_on},
    {"led1 off", led_off},
    {"22kh on", not_fitted},
    {"22kh off", not_fitted},
    {"22kh2 on", not_fitted},
    {"22kh2 off", not_fitted},
    {"rgb on", not_fitted},
    {"rgb off", not_fitted},
    {"wide on", not_fitted},
    {"wide off", not_fitted},
    {"ak on", not_fitted},
    {"ak off", not_fitted},
    {"inp", show_input},
    {"version", not_fitted},
};

void run_command(const char *text)
{
    // The first match wins and text after the prefix is ignored: "led0 only" runs "led0 on" and
    // "verh2 off" is caught by "verh2 of", but "led0 of" matches nothing.
    for (const Command &command : COMMANDS) {
        if (starts_with(text, command.prefix))
            return command.run();
    }
    kernel::printf("error\r\n");
}

} // namespace

int gpio_test_cmd(const char *arguments)
{
    const uint32_t state = sys_ext_int_disable();
    run_command(arguments);
    sys_ext_int_restore(state);
    return 0;
}
