// The processor's 64-bit, 27 MHz time base: elapsed time and busy-waits. Safe at any level.
#pragma once

#include <cstdint>

#include "drv/common/i64/i64.h"

uint32_t sys_get_timebase_hz();
void sys_read_timebase(i64_hl *now);

/// Milliseconds between two readings, at 27,027 counts to the millisecond (so 0.1 % short).
uint32_t sys_elapsed_ms(const i64_hl *now, const i64_hl *start);
/// Microseconds between two readings.
uint32_t sys_elapsed_us(const i64_hl *now, const i64_hl *start);

// Busy-waits: they keep the processor from every less urgent task.

/// Waits until more than `ms` have elapsed and returns how many did.
uint32_t sys_delay_ms(uint32_t ms);
/// At most 159 microseconds.
void sys_delay_us(uint32_t us);
/// Waits for `counts` of the time base.
void sys_delay_ticks(uint32_t counts);

/// A very short pause: `rounds` of an empty loop, however long the processor takes for them.
inline void sys_spin(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        asm volatile("");
}
