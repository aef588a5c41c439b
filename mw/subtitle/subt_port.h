// The subtitle decoder's way to the operating system: registered semaphores, counted memory,
// ticks, a tick sleep and the video decoder's system time clock.
//
// Ticks are those of the system clock (100 a second); tick arithmetic is modulo 2^32. Task level
// only, except subt_semaphore_signal(), subt_time_now() and subt_get_stc().
#pragma once

#include <cstddef>
#include <cstdint>

using subt_semaphore = uint32_t;

/// How many semaphores the registry holds.
constexpr int SUBT_SEMAPHORE_MAX = 100;

/// Counting semaphores, registered; tasks wait by priority or first come first served. 0 when the
/// operating system refuses or the registry is full (a console line says which).
subt_semaphore subt_semaphore_create(int count);
subt_semaphore subt_semaphore_create_fifo(int count);
/// Waits for ever: 0, or -1 for an unregistered semaphore or a failed take.
int subt_semaphore_wait(subt_semaphore semaphore);
/// Waits at most `*ticks` ticks (negative: for ever): 0 taken, 1 timed out, -1 error.
int subt_semaphore_wait_timeout(subt_semaphore semaphore, const int32_t *ticks);
void subt_semaphore_signal(subt_semaphore semaphore);
void subt_semaphore_delete(subt_semaphore semaphore);
/// Semaphores registered now.
int subt_semaphore_count();

/// Null when the heap is exhausted. The total counts the block with its size word.
void *memory_allocate(size_t bytes);
/// Null does nothing.
void memory_deallocate(void *block);
/// Bytes held by blocks of memory_allocate().
uint32_t subt_memory_total();
/// "Subt Mem = 0x%08x\n".
void subt_print_memory();

uint32_t subt_ticks_per_second();
uint32_t subt_time_now();
uint32_t subt_time_plus(uint32_t a, uint32_t b);
uint32_t subt_time_minus(uint32_t a, uint32_t b);
/// 1 when b < a, compared as plain unsigned numbers.
int subt_time_after(uint32_t a, uint32_t b);
/// Sleeps until the `ticks`-th tick from now (0: lets other tasks of the priority run).
void subt_task_delay(uint32_t ticks);

/// Stores STC bits 31-0 (90 kHz) of the video decoder: 0, or 1 for a null address.
int subt_get_stc(uint32_t *stc);

/// The decoder's trace: prints nothing.
inline void subt_trace(...) {}
