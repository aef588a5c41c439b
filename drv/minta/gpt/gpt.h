// The general-purpose timer: the tick of the fast software timers and a 13.5 MHz counter.
// Everything but gpt_init() may be called at any level; nothing blocks.
#pragma once

#include <cstdint>

#include "drv/common/timer/timer_drv.h"

/// What one tick counts as: the tick of the fast software timers. The compare behind it repeats
/// every 2^17 counts, which is 9.71 ms, so everything counted in ticks runs 3 % fast.
constexpr uint32_t GPT_TICK_MS = TIMER_FAST_TICK_MS;
constexpr uint32_t GPT_COUNTS_PER_MS = 13'500;

/// Starts the tick. Returns 0, or -1 when the interrupt cannot be installed or enabled.
int gpt_init();

/// Milliseconds since gpt_init(), in steps of one tick; wraps after 2^32 ms.
uint32_t gpt_get_ms();

/// The free-running counter; it wraps every 318 s.
uint32_t gpt_read_timebase();
/// Milliseconds since `start`, a value of gpt_read_timebase() less than 318 s old.
uint32_t gpt_elapsed_ms(uint32_t start);

// Spare compares; their interrupts do no work.

/// Lets compare 3 interrupt, at compare value 0.
void gpt_compare3_enable();
/// Switches that interrupt off and says so on the console.
void gpt_compare3_disable();
/// Lets compare 4 interrupt one second from now.
void gpt_alarm_start();
/// Moves that interrupt to one second from now.
void gpt_alarm_rearm();
