// The operating-system layer: the firmware's way to tasks, queues, semaphores and interrupts.
//
// One tick is 10 ms. Waits and receives take their time-out in milliseconds (OS_WAIT_FOREVER,
// OS_NO_WAIT, otherwise ms / 10 + 1 ticks); sends take theirs in ticks. At interrupt level only
// os_send_msg() with OS_NO_WAIT, os_signal_semaphore(), os_wakeup_task() and the critical section
// may be used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/kernel.h"

/// Handles; 0 means none.
using os_task_id = TaskId;
using os_queue_id = MsgQId;
using os_sem_id = SemId;

constexpr int OS_WAIT_FOREVER = -1;
constexpr int OS_NO_WAIT = 0;
constexpr int OS_TICK_MS = 10;
constexpr int OS_DEFAULT_STACK_BYTES = 10240;

/// What os_receive_msg() returns when it got no message.
constexpr int OS_RECEIVE_TIMEOUT = -2;

// ---- Tasks

using os_task_entry = void (*)(uint32_t argument);

/// Starts a task, which ends when `entry` returns. `priority` is 1-255, larger is more urgent; 0
/// means 8 and anything outside means 255. `stack_bytes` 0 means the default. Returns 0 on failure.
os_task_id os_create_process(const char *name, os_task_entry entry, uint32_t argument, int unused,
                             int stack_bytes, int priority);

/// Creates a queue, stores its id in `*queue` (0 and a console line on failure), then starts the
/// task as os_create_process() does, with or without the queue.
os_task_id os_create_task(const char *name, os_task_entry entry, uint32_t argument, int priority,
                          int stack_bytes, int message_count, int message_length,
                          os_queue_id *queue);

os_task_id os_get_task_id();
os_task_id os_task_self();
/// The task's priority on the kernel's scale (0 most urgent); -1 when there is no such task.
int os_get_task_priority(os_task_id task);
int os_delete_task(os_task_id task);
/// Blocks for ms / 10 + 1 ticks; a wake-up does not end it.
void os_task_delay(uint32_t ms);

// ---- Semaphores

/// Counting; waiters are served by priority.
os_sem_id os_create_semaphore(int count);
/// Counting; waiters are served first come first served.
os_sem_id os_create_semaphore_fifo(int count);
/// Binary, initially available; waiters are served by priority.
os_sem_id os_create_binary_semaphore();
int os_delete_semaphore(os_sem_id semaphore);

/// 0 when the semaphore was taken, else -1.
int os_wait_semaphore(os_sem_id semaphore, int ms);
int os_try_semaphore(os_sem_id semaphore, int ms);
/// Takes with a time-out in ticks. 0 taken, -1 time-out, -2 invalid semaphore, -3 called at
/// interrupt level, -4 not available without waiting, otherwise the kernel's error number.
int os_sem_take(os_sem_id semaphore, int ticks);
int os_signal_semaphore(os_sem_id semaphore);

// ---- Message queues

/// Copies the message to the queue's tail (its head when `urgent`). 0, or -1 and a log line.
int os_send_msg(os_queue_id queue, const void *message, size_t length, int ticks, int urgent);
/// The bytes copied, or OS_RECEIVE_TIMEOUT after a time-out or any failure. A receive from a queue
/// that does not exist still lasts its time-out (one tick at least), so its task cannot spin.
int os_receive_msg(os_queue_id queue, void *buffer, size_t size, int ms);
int os_get_msg_count(os_queue_id queue);

// ---- The critical section: global, nestable, at any level. No other task and no interrupt
// routine runs while its holder does; it is set aside while the holder blocks.

int os_enter_critical();
void os_exit_critical(int key);

/// The critical section for the life of the guard.
class os_critical_guard
{
public:
    os_critical_guard() : key_(os_enter_critical()) {}
    ~os_critical_guard() { os_exit_critical(key_); }
    os_critical_guard(const os_critical_guard &) = delete;
    os_critical_guard &operator=(const os_critical_guard &) = delete;

private:
    int key_;
};
int os_lock();
void os_unlock(int key);

// ---- Interrupts, by level of the interrupt controller; 0 on success

int os_int_install(int level, IntRoutine routine, uint32_t parameter);
int os_int_connect(int level, IntRoutine routine, uint32_t parameter);
int os_int_enable(int level, int critical, int polarity);
int os_int_unmask(int level, int critical, int polarity);
int os_int_disable(int level);
int os_int_mask(int level);

/// The board's side of the layer: the interrupt controller's levels and the processor's time base.
/// The wiring fills the table (system/os_dispatch.cpp).
struct i64_hl;
struct os_board_ops {
    /// Sets a level's priority and polarity; called with interrupts locked.
    void (*uic_set_level)(int level, int critical, int polarity);
    void (*uic_mask_level)(int level);
    void (*read_timebase)(i64_hl *now);
    /// Milliseconds between two readings of the time base.
    uint32_t (*elapsed_ms)(const i64_hl *now, const i64_hl *start);
};
extern os_board_ops os_board;

/// Hooks that interrupt routines call first and last; empty on this kernel.
inline void os_int_enter() {}
inline void os_int_exit() {}

// ---- Sleep and wake-up

/// Sleeps for at least `ms` (11 at the least; OS_WAIT_FOREVER until woken). Returns 0 when a
/// wake-up ended the sleep, -1 when the time passed.
int os_delay(int ms);
int os_sleep(int ms);
/// Ends the task's sleep. Lost when the task is not sleeping, unless it is in wake-pending mode.
void os_wakeup_task(os_task_id task);
void os_wakeup(os_task_id task);

/// Switches the caller's wake-pending mode, in which a wake-up is kept for its next sleep.
/// `mode` must be 0; returns 0 or -1.
int os_set_wakeable(int mode, int on);
void os_set_wake_pending(int on);
/// Gives a task that was not started through this layer its sleep record. 0 or -1.
int os_attach_task(os_task_id task);

// ---- Other services

/// Call before a device reads memory that the processor wrote.
void os_cache_flush(const void *address, size_t bytes);

/// Prints on the console from code that runs at either level: at interrupt level the text goes
/// through the kernel's deferred log.
[[gnu::format(printf, 1, 2)]] void os_report(const char *format, ...);

/// The debug trace, compiled empty.
inline void os_debug_print(const char *, ...) {}

/// Board hooks around switching the outputs off and on; empty on this board.
inline void os_power_off_hook() {}
inline int os_power_on_hook(int /*mode*/, int /*setting_b*/, int /*setting_a*/, int /*unused*/)
{
    return 0;
}

// ---- Console reports

void os_mem_report();
void os_task_report();
void os_task_summary();
void os_msgq_report();
void os_sem_report();
