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

/// The pause of a busy-wait that reads `accesses` registers, then the time base with
/// sys_read_timebase (`now`), in every round and gives up once more than `limit_ms` have elapsed
/// since `start`. Called at the end of a round that found the hardware not ready: the rounds that
/// would find it the same pass at once, with the time base where they would have left it, as long
/// as the limit is not near. `round` keeps one round's length between the calls of a wait: 0 at
/// its start.
void sys_poll_pause(const i64_hl *start, const i64_hl *now, uint32_t *round, uint32_t limit_ms,
                    uint32_t accesses);
/// The same for a wait that reads the time base as one count (the upper half, the lower, the upper
/// again, as sys_read_timebase does) and gives up at the first reading `give_up` counts or more
/// after `start`.
void sys_poll_pause_counts(uint64_t start, uint64_t now, uint32_t *round, uint64_t give_up,
                           uint32_t accesses);

/// A very short pause: `rounds` of an empty loop, however long the processor takes for them.
inline void sys_spin(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        asm volatile("");
}
