// The board's control lines and the routing of the transport streams.
#include "drv/minta/gpio/gpio.h"

#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio_pins.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/gpio.h"
#include "platform/cpu/cpu.h"

namespace
{

tss_source tss0_source = TSS_SOURCE_TUNER_A;
tss_source tss1_source = TSS_SOURCE_TUNER_B;

/// Writes a pin's field in a register with one bit for each pin.
void set_bit(uint32_t offset, int pin, uint32_t value)
{
    sysGpioFieldSet(0, offset, pin, 0, value);
}

/// Writes a pin's field in a register with two bits for each pin.
void set_select(uint32_t offset, int pin, uint32_t value)
{
    sysGpioFieldSet(0, offset, pin, 1, value);
}

// ---- The kinds of pin. A `function` of 0 is the output register, 1-3 are the chip's own.

void make_push_pull(int pin, uint32_t function, bool driven)
{
    set_select(GPIO_OUTPUT_SELECT, pin, function);
    set_bit(GPIO_THREE_STATE_CONTROL, pin, driven);
    set_bit(GPIO_OPEN_DRAIN, pin, 0);
    set_select(GPIO_THREE_STATE_SELECT, pin, 0);
}

void make_output(int pin, int level)
{
    make_push_pull(pin, 0, true);
    set_gpio_pin(pin, level);
}

/// The level comes first, so that the line never leaves reset.
void make_reset_output(int pin)
{
    set_gpio_pin(pin, 0);
    set_bit(GPIO_OPEN_DRAIN, pin, 0);
    set_bit(GPIO_THREE_STATE_CONTROL, pin, 1);
    set_select(GPIO_OUTPUT_SELECT, pin, 0);
    set_select(GPIO_THREE_STATE_SELECT, pin, 0);
}

void make_function_input(int pin, uint32_t function, uint32_t input_select)
{
    set_select(GPIO_OUTPUT_SELECT, pin, function);
    set_bit(GPIO_THREE_STATE_CONTROL, pin, 0);
    set_select(GPIO_THREE_STATE_SELECT, pin, 0);
    set_select(input_select, pin, 1);
}

/// The function also decides when the pin is driven.
void make_function_pin(int pin, uint32_t function, bool open_drain)
{
    set_select(GPIO_OUTPUT_SELECT, pin, function);
    set_bit(GPIO_OPEN_DRAIN, pin, open_drain);
    set_select(GPIO_THREE_STATE_SELECT, pin, function);
}

// ---- The groups of the start-up configuration

void init_function_output()
{
    make_push_pull(25, 2, true);
}

void init_ci_pins()
{
    make_output(PIN_CI_RESET, 0);
    make_function_input(PIN_CI_DETECT, 2, GPIO_INPUT_SELECT_2);
    make_function_input(PIN_CI_READY, 2, GPIO_INPUT_SELECT_2);
    make_output(PIN_CI_TS_THROUGH, 0);
    make_output(PIN_CI_TS_AROUND, 1);
}

void init_open_drain_pins()
{
    make_function_pin(0, 1, true);
    set_select(GPIO_INPUT_SELECT_1, 0, 1);
    make_function_pin(1, 1, true);
}

void init_tuner_resets()
{
    for (const int pin : {PIN_TUNER1_RESET, PIN_TUNER2_RESET}) {
        make_output(PIN_LED, 0);
        make_reset_output(pin);
        make_output(PIN_LED, 1);
    }
}

void init_led()
{
    make_output(PIN_LED, 1);
}

void init_usb_pins()
{
    make_function_pin(28, 3, false);
    make_function_input(PIN_USB_INTR, 3, GPIO_INPUT_SELECT_3);
    make_output(PIN_USB_A0, 0);
}

void init_chip_control()
{
    constexpr uint32_t SHARED_PINS = 0x1F0FFFE0;
    sys_change_dcr(0x30, ~0xF8u, 0);
    sys_change_dcr(0x37, ~SHARED_PINS, 0);
    sys_change_dcr(0x38, ~SHARED_PINS, SHARED_PINS);
    sys_change_dcr(0x36, ~SHARED_PINS, 0);
}

void init_stream_pins()
{
    make_output(PIN_TSS0_SELECT_A, 0);
    make_output(PIN_TSS0_SELECT_B, 1);
    tss0_source = TSS_SOURCE_TUNER_A;
    // This level is tuner A's. Nothing relies on the pair: the tuner manager routes TSS1 first.
    make_output(PIN_TS1_CTL0, 1);
    tss1_source = TSS_SOURCE_TUNER_B;
    make_output(PIN_HDS_RST, 0);
    make_function_input(18, 2, GPIO_INPUT_SELECT_2);
    make_push_pull(19, 0, false);
    make_output(PIN_CPLD_CTL, 1);
}

/// Runs a sequence of writes that no interrupt routine and no other task may split.
template <typename Sequence>
void run_masked(Sequence sequence)
{
    const uint32_t state = sys_ext_int_disable();
    sequence();
    sys_ext_int_restore(state);
}

/// Moves from one active line to another with no moment at which both are low.
void raise_then_lower(int raised, int lowered)
{
    set_gpio_pin(raised, 1);
    set_gpio_pin(lowered, 0);
}

} // namespace

void gpio_init()
{
    run_masked(init_function_output);
    run_masked(init_ci_pins);
    run_masked(init_open_drain_pins);
    run_masked(init_tuner_resets);
    run_masked(init_led);
    init_usb_pins();
    run_masked(init_chip_control);
    init_stream_pins();
    make_output(30, 1);
    init_led();
}

void gpio_set_tss0_source(tss_source source)
{
    switch (source) {
    case TSS_SOURCE_TUNER_A:
        raise_then_lower(PIN_TSS0_SELECT_B, PIN_TSS0_SELECT_A);
        tss0_source = source;
        break;
    case TSS_SOURCE_TUNER_B:
        raise_then_lower(PIN_TSS0_SELECT_A, PIN_TSS0_SELECT_B);
        tss0_source = source;
        break;
    case TSS_SOURCE_FIFO:
        set_gpio_pin(PIN_TSS0_SELECT_A, 1);
        set_gpio_pin(PIN_TSS0_SELECT_B, 1);
        tss0_source = source;
        break;
    }
    if (tss0_source == TSS_SOURCE_FIFO)
        kernel::printf("FIFO --> TSS0\n");
    else
        kernel::printf("Tuner %d --> TSS0\n", tss0_source);
}

void gpio_set_tss1_source(tss_source source)
{
    if (source == TSS_SOURCE_TUNER_A || source == TSS_SOURCE_TUNER_B) {
        set_gpio_pin(PIN_TS1_CTL0, source == TSS_SOURCE_TUNER_A);
        tss1_source = source;
    }
    kernel::printf("Tuner %d --> TSS1\n", tss1_source);
}

tss_source gpio_get_tss0_source()
{
    return tss0_source;
}

tss_source gpio_get_tss1_source()
{
    return tss1_source;
}

void set_gpio_pin(int pin, int value)
{
    if (value == 0 || value == 1)
        set_bit(GPIO_OUTPUT, pin, value);
    else
        os_report("set_gpio_pin data error: %d\n", value);
}

int gpio_get_pin(int pin)
{
    return gpio_is_pin(pin) && (sysIn32(GPIO_INPUT_ADDRESS) & gpio_bit(pin));
}

int gpio_get_usb_intr()
{
    return gpio_get_pin(PIN_USB_INTR);
}

void gpio_set_usb_a0(int level)
{
    set_gpio_pin(PIN_USB_A0, level);
}

int gpio_get_ci_detect()
{
    return !gpio_get_pin(PIN_CI_DETECT);
}

int gpio_get_ci_ready()
{
    return gpio_get_pin(PIN_CI_READY);
}

void gpio_set_ci_reset(int level)
{
    set_gpio_pin(PIN_CI_RESET, level);
}

void gpio_set_ci_ts_path(uint8_t path)
{
    run_masked([=] {
        if (path == 0)
            raise_then_lower(PIN_CI_TS_AROUND, PIN_CI_TS_THROUGH);
        else if (path == 1)
            raise_then_lower(PIN_CI_TS_THROUGH, PIN_CI_TS_AROUND);
    });
}

void gpio_set_tuner_reset(uint8_t tuner, uint8_t level)
{
    run_masked([=] { set_gpio_pin(tuner == 1 ? PIN_TUNER1_RESET : PIN_TUNER2_RESET, level); });
}

void gpio_set_fifo_reset(uint8_t level)
{
    if (level <= 1)
        set_gpio_pin(PIN_HDS_RST, level);
}

void gpio_set_cpld_ctl(uint8_t state)
{
    if (state <= 1)
        set_gpio_pin(PIN_CPLD_CTL, !state);
}
