// Board utilities: interrupt masks, interrupt-controller set-up, clock mode.
#include "drv/minta/sys/sys.h"

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "platform/chip_regs/uic.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Changes machine state, device-control registers and video registers for the board. The
// interrupt-controller and clock functions work by read-modify-write, so they switch external
// interrupts off first and then put back the state they found, which lets them run inside a
// caller's own lock.
constexpr uint32_t DCR_AUDIO_1B0 = 0x1B0;

void *scratch_block;

void change_video_register(uint32_t number, uint32_t keep, uint32_t set)
{
    uint32_t value = 0;
    // The last argument gives the direction: 1 reads the register into value, 0 writes it back.
    mpeg_v_hw_access_reg(number, &value, 1);
    value = (value & keep) | set;
    mpeg_v_hw_access_reg(number, &value, 0);
}

void set_uic_bit(uint32_t number, int level, bool on)
{
    // The cast turns a negative level into a large number, so one comparison rejects both -1 and
    // 32.
    if (static_cast<unsigned>(level) >= UIC_LEVEL_COUNT)
        return;
    const uint32_t state = sys_ext_int_disable();
    sys_change_dcr(number, ~uic_bit(level), on ? uic_bit(level) : 0);
    sys_ext_int_restore(state);
}

} // namespace

void sys_halt()
{
    for (;;)
        sysMsrGet();
}

uint32_t sys_msr_disable_all()
{
    const uint32_t state = sysMsrGet();
    sysMsrSet(0);
    return state;
}

uint32_t sys_ext_int_disable()
{
    const uint32_t state = sysMsrGet();
    sysMsrSet(state & ~MSR_EE);
    return state;
}

void sys_ext_int_restore(uint32_t machine_state)
{
    // Writes back the whole saved state, not just the external-interrupt bit, so nested locks must
    // be undone in reverse order.
    sysMsrSet(machine_state);
}

void sys_uic_set_level(int level, int critical, int polarity)
{
    set_uic_bit(UIC_POLARITY, level, polarity);
    set_uic_bit(UIC_CRITICAL, level, critical);
}

void sys_uic_mask_level(int level)
{
    set_uic_bit(UIC_ENABLE, level, false);
}

void sys_uic_set_trigger(int level, int edge)
{
    set_uic_bit(UIC_TRIGGER, level, edge);
}

void sys_change_dcr(uint32_t number, uint32_t keep, uint32_t set)
{
    sysDcrSet(number, (sysDcrGet(number) & keep) | set);
}

uint32_t sys_read_audio_reg_1b0()
{
    return sysDcrGet(DCR_AUDIO_1B0);
}

void sys_clock_mode_set(int mode)
{
    const uint32_t state = sys_ext_int_disable();
    sysDcrSet(0x33, mode ? 0x01E30004 : 0x00631700);
    // The keep mask clears bits 10 to 15 before the new ones go in: 0x1234FFFF becomes 0x123457FF
    // for a non-zero mode and 0x123403FF for 0.
    sys_change_dcr(0x35, 0xFFFF03FF, mode ? 0x5400 : 0);
    change_video_register(0x154, 0xFFFF1FFF, mode ? 0xA000 : 0xE000);
    change_video_register(0x155, 0xFFFF00FF, mode ? 0x0400 : 0x4700);
    sys_change_dcr(0x131, 0x07FFFFFF, mode ? 0x50000000 : 0x90000000);
    sys_change_dcr(0x133, ~0x10u, mode ? 0x30 : 0);
    sys_ext_int_restore(state);
}

void *sys_scratch_alloc(size_t size)
{
    return scratch_block = kernel::malloc(size);
}

void sys_scratch_free()
{
    kernel::free(scratch_block);
    // Forgets the block, so that a repeated call does not hand the same address to free again.
    scratch_block = nullptr;
}
