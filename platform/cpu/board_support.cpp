// The board-support calls of cpu.h that are made of plain register accesses.
#include "platform/chip_regs/gpio.h"
#include "platform/cpu/cpu.h"

void sysGpioFieldSet(int bank, uint32_t offset, int pin, int wide, uint32_t value)
{
    if (!gpio_is_pin(pin))
        return;
    const unsigned width = wide ? 2 : 1;
    const unsigned bits_before = pin * width;
    const uint32_t address = GPIO_BASE + bank * GPIO_BANK_STRIDE + offset + bits_before / 32 * 4;
    // Pin 0 is the most significant bit. Wide pin 20 has 40 bits before it: second word, shift 32
    // - 2 - 8 = 22, field 0x00C00000.
    const unsigned shift = 32 - width - bits_before % 32;
    const uint32_t field = ((1u << width) - 1) << shift;

    const uint32_t state = sysMsrGet();
    sysMsrSet(state & ~(MSR_EE | MSR_CE));
    sysOut32(address, (sysIn32(address) & ~field) | (value << shift & field));
    // Restoring, not enabling, keeps interrupts masked for a caller that had masked them.
    sysMsrSet(state);
}
