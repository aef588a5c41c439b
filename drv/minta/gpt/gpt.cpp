// Driver of the general-purpose timer.
#include "drv/minta/gpt/gpt.h"

#include <bit>

#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/gpt.h"
#include "platform/chip_regs/uic.h"
#include "platform/cpu/cpu.h"

namespace
{

// ---- Registers

constexpr uint32_t gpt_register(uint32_t offset)
{
    return GPT_BASE + offset;
}

constexpr uint32_t compare_register(int compare)
{
    // Compares are counted from 1, so compare 1 uses the word after GPT_COMPARE; the masks are
    // laid out alike.
    return gpt_register(GPT_COMPARE + 4 * compare);
}

constexpr uint32_t compare_mask_register(int compare)
{
    return gpt_register(GPT_COMPARE_MASK + 4 * compare);
}

constexpr int SPARE_COMPARE = 3;
constexpr int ALARM_COMPARE = 4;
constexpr uint32_t TICK_COUNTS = GPT_TICK_MS * GPT_COUNTS_PER_MS;
constexpr uint32_t ALARM_COUNTS = 1000 * GPT_COUNTS_PER_MS;

// ---- State

uint32_t gpt_tick_count;

// Runs only from gpt_isr(), the single place where the tick count is written.
void gpt_tick_hook()
{
    os_timer_fast_tick();
    ++gpt_tick_count;
}

struct compare_setup {
    void (*hook)(); ///< null where the interrupt does no work
    uint32_t mask;
    bool interrupts;
    uint32_t value; ///< written only for a compare that interrupts
};

// Indexed by compare number minus 1. Set mask bits are left out of the comparison: 0xFFFE0000
// compares the low 17 bits, so a match recurs every 131,072 counts.
constexpr compare_setup COMPARES[GPT_COMPARE_COUNT] = {
    {nullptr, 0xFFFE0000, true, TICK_COUNTS},       // 1
    {nullptr, 0xFFFFE000, true, 0},                 // 2
    {nullptr, 0xFFE00000, false, 0},                // 3
    {nullptr, 0xFFFFFFFF, false, 0},                // 4
    {nullptr, 0xFFFFFFFF, false, 0},                // 5
    {gpt_tick_hook, 0xFFFE0000, true, TICK_COUNTS}, // 6
};

// ---- Interrupts

void change_bit(uint32_t address, uint32_t bit, bool set)
{
    // Read, change and write back keep the other compares' bits; the caller must have interrupts
    // masked.
    const uint32_t value = sysIn32(address);
    sysOut32(address, set ? value | bit : value & ~bit);
}

void switch_interrupt(int compare, bool on)
{
    // Restoring the saved state, not simply enabling, lets gpt_init() call this while it keeps
    // interrupts masked.
    const uint32_t machine_state = sys_ext_int_disable();
    // A set bit in this register blocks the interrupt, hence the opposite of `on`.
    change_bit(gpt_register(GPT_INT_MASK), gpt_compare_bit(compare), !on);
    change_bit(gpt_register(GPT_INT_ENABLE), gpt_compare_bit(compare), on);
    sys_ext_int_restore(machine_state);
}

/// Like every interrupt routine it runs with external interrupts disabled.
void gpt_isr(uint32_t)
{
    os_int_enter();
    // Each compare whose status is set, from compare 1 on: its bit is the highest one left.
    uint32_t left = sysIn32(gpt_register(GPT_INT_STATUS)) & GPT_COMPARE_BITS;
    while (left != 0) {
        // For compare 6 the bit is 0x0200 with 22 leading zeros; bit 0 is 0x8000 with 16, and 22 -
        // 16 = 6.
        const int compare = std::countl_zero(left) - std::countl_zero(gpt_compare_bit(0));
        const uint32_t bit = gpt_compare_bit(compare);
        left &= ~bit;
        if (void (*const hook)() = COMPARES[compare - 1].hook)
            hook();
        sysOut32(gpt_register(GPT_INT_CLEAR), bit);
    }
    sysDcrSet(UIC_STATUS, uic_bit(GPT_INT_LEVEL));
    os_int_exit();
}

} // namespace

int gpt_init()
{
    const uint32_t machine_state = sys_ext_int_disable();
    for (int compare = 1; compare <= GPT_COMPARE_COUNT; ++compare) {
        const compare_setup &setup = COMPARES[compare - 1];
        sysOut32(compare_mask_register(compare), setup.mask);
        switch_interrupt(compare, setup.interrupts);
        if (setup.interrupts)
            sysOut32(compare_register(compare), setup.value);
    }
    sys_ext_int_restore(machine_state);

    // The handler must be in place before its level is enabled.
    if (os_int_install(GPT_INT_LEVEL, gpt_isr, 0) != 0 || os_int_enable(GPT_INT_LEVEL, 0, 1) != 0)
        return -1;
    return 0;
}

uint32_t gpt_get_ms()
{
    // The product wraps modulo 2^32, so unsigned differences between two readings stay right.
    return gpt_tick_count * GPT_TICK_MS;
}

uint32_t gpt_read_timebase()
{
    return sysIn32(gpt_register(GPT_COUNTER));
}

uint32_t gpt_elapsed_ms(uint32_t start)
{
    // Unsigned subtraction survives one wrap: from 0xFFFFFF00 to 0x00003400 is 13,568 counts, or 1
    // ms.
    return (gpt_read_timebase() - start) / GPT_COUNTS_PER_MS;
}

void gpt_compare3_enable()
{
    // The mask from gpt_init() compares the low 21 bits, so this matches about every 155 ms.
    sysOut32(compare_register(SPARE_COMPARE), 0);
    switch_interrupt(SPARE_COMPARE, true);
}

void gpt_compare3_disable()
{
    switch_interrupt(SPARE_COMPARE, false);
    os_report("timer off-------\n");
}

void gpt_alarm_start()
{
    // With no bit masked, the compare matches once per wrap of the counter.
    sysOut32(compare_mask_register(ALARM_COMPARE), 0);
    gpt_alarm_rearm();
    // Until now every count matched; that old status must not interrupt at once.
    sysOut32(gpt_register(GPT_INT_CLEAR), gpt_compare_bit(ALARM_COMPARE));
    switch_interrupt(ALARM_COMPARE, true);
}

void gpt_alarm_rearm()
{
    sysOut32(compare_register(ALARM_COMPARE), gpt_read_timebase() + ALARM_COUNTS);
}
