// Software timers: 40 named one-shot or periodic timers with a callback.
//
// A timer of at most TIMER_FAST_LIMIT_MS counts the 10 ms ticks of the general-purpose timer and
// calls back at interrupt level, where the callback must not wait. A longer one counts the passes
// of the task "timer" (100 ms each, plus what the callbacks take) and calls back in that task.
// Periods are rounded up to whole ticks or passes, and the first of them may be a partial one.
//
// Create, start, stop and delete never block and may be called at any level, also from a callback.
// Stop and delete do not wait for, or take back, a call that the task has already decided to make.
#pragma once

#include <cstdint>

/// 0xF000 | slot for a valid timer; 0 before its creation, TIMER_HANDLE_DELETED after its deletion.
using timer_handle = uint32_t;
using timer_callback = void (*)();

constexpr timer_handle TIMER_HANDLE_DELETED = 0xFFFF0FFF;
constexpr int TIMER_SLOT_COUNT = 40;
constexpr uint32_t TIMER_FAST_LIMIT_MS = 100;

/// Values of os_timer_create()'s `one_shot`.
constexpr int TIMER_PERIODIC = 0;
constexpr int TIMER_ONE_SHOT = 1;

/// Frees every slot and starts the task "timer". Once, at start-up.
void os_timer_init();

/// Takes the lowest free slot for a stopped timer. Only the low byte of `one_shot` counts. The name
/// is copied and cut to 39 characters. Returns 0, or -1 with `*handle` 0 when no slot is free.
int os_timer_create(timer_handle *handle, int one_shot, timer_callback callback, const char *name);
/// Starts or restarts the timer from 0. Returns 0, or -1 and a console line for an invalid handle.
int os_timer_start(timer_handle handle, uint32_t period_ms);
/// Stops the timer and keeps its slot. Returns 0, or -1 for an invalid handle.
int os_timer_stop(timer_handle handle);
/// Frees the slot and stores TIMER_HANDLE_DELETED. Returns 0, or -1 for an invalid handle.
int os_timer_delete(timer_handle *handle);

// The same five under the timer driver's own names.
inline constexpr auto &init_timer_module = os_timer_init;
inline constexpr auto &create_new_timer = os_timer_create;
inline constexpr auto &start_timer = os_timer_start;
inline constexpr auto &stop_timer = os_timer_stop;
inline constexpr auto &delete_timer = os_timer_delete;

/// The slot of a valid handle, else -1.
int check_timer_handle(timer_handle handle);

/// What one call of os_timer_fast_tick() counts as.
constexpr uint32_t TIMER_FAST_TICK_MS = 10;
/// Advances the fast timers by one tick; for the general-purpose timer's interrupt.
void os_timer_fast_tick();

/// Prints every allocated timer.
void show_timer_list();
/// The console command "timer"; `argument` is the rest of the line.
void app_timer_test_cmd(const char *argument);
