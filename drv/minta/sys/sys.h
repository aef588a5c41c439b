// Board utilities: restart, interrupt masks, interrupt-controller set-up.
#pragma once

#include <cstddef>
#include <cstdint>

/// Wakes the disk if it is in standby, stops live A/V and resets the receiver. Task level.
[[noreturn]] void sys_reboot();
/// Loops for ever.
[[noreturn]] void sys_halt();

// The lowest-level interrupt lock. Each returns the old machine state, which the same task or
// interrupt routine hands back to sys_ext_int_restore().

/// Switches every interrupt and exception off.
uint32_t sys_msr_disable_all();
/// Switches external interrupts off.
uint32_t sys_ext_int_disable();
void sys_ext_int_restore(uint32_t machine_state);

/// Switches external interrupts off for its lifetime: sys_ext_int_disable(), then the restore.
class sys_ext_int_guard
{
public:
    sys_ext_int_guard() : saved_(sys_ext_int_disable()) {}
    ~sys_ext_int_guard() { sys_ext_int_restore(saved_); }
    sys_ext_int_guard(const sys_ext_int_guard &) = delete;
    sys_ext_int_guard &operator=(const sys_ext_int_guard &) = delete;

private:
    uint32_t saved_;
};

// Interrupt-controller levels; a level outside 0-31 is ignored.

/// Call with interrupts locked.
void sys_uic_set_level(int level, int critical, int polarity);
void sys_uic_mask_level(int level);
/// `edge` non-zero: edge-triggered; 0: level-triggered.
void sys_uic_set_trigger(int level, int edge);

/// Keeps the bits `keep` of a device-control register and sets the bits `set`. Not atomic.
void sys_change_dcr(uint32_t number, uint32_t keep, uint32_t set);

uint32_t sys_read_audio_reg_1b0();
/// Switches the chip's clocks and the video timing between their two fixed settings.
void sys_clock_mode_set(int mode);

/// Allocates the one scratch block and returns it (null on failure); frees it.
void *sys_scratch_alloc(size_t size);
void sys_scratch_free();
