// Software timers: the table, the fast tick and the task of the slow timers.
#include "drv/common/timer/timer_drv.h"

#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"

namespace
{

constexpr timer_handle HANDLE_TAG = 0xF000;

constexpr int TASK_PRIORITY = 18;
constexpr uint32_t SLOW_PASS_MS = 100;
constexpr int SLOW_WAIT_MS = SLOW_PASS_MS - OS_TICK_MS; ///< a receive adds one tick

// How the error lines name their origin.
constexpr char SOURCE_PATH[] = "drv/common/timer/timer_drv";
constexpr int ERROR_NO_CALLBACK = 127;
constexpr int ERROR_NAME_TOO_LONG = 196;

enum : uint8_t {
    ALLOCATED = 0x80,
    RUNNING = 0x40,
    PERIODIC = 0x20,
    IN_CALLBACK = 0x10,
};

struct app_timer_entry {
    timer_callback callback;
    uint32_t period;  ///< ms
    uint32_t elapsed; ///< ms since the last start or expiry
    uint8_t flags;
    char name[40];
};

/// Changed only inside the critical section or at interrupt level.
app_timer_entry timers[TIMER_SLOT_COUNT];
os_queue_id pacing_queue;

bool runs_fast(const app_timer_entry &timer)
{
    return (timer.flags & RUNNING) && timer.period <= TIMER_FAST_LIMIT_MS;
}

bool runs_slow(const app_timer_entry &timer)
{
    return (timer.flags & RUNNING) && timer.period > TIMER_FAST_LIMIT_MS;
}

/// Counts `ms` and says whether the timer has expired. An expiry is booked here, before the
/// callback: by the time that returns, the slot may hold another timer.
bool advance(app_timer_entry &timer, uint32_t ms)
{
    if (timer.period - timer.elapsed > ms) {
        timer.elapsed += ms;
        return false;
    }
    timer.elapsed = 0;
    if (!(timer.flags & PERIODIC))
        timer.flags &= ~RUNNING;
    return true;
}

void advance_slow_timer(app_timer_entry &timer)
{
    // The callback is taken inside the section, because the timer can be deleted at any moment.
    int key = os_enter_critical();
    const bool due =
        runs_slow(timer) && advance(timer, SLOW_PASS_MS) && !(timer.flags & IN_CALLBACK);
    const timer_callback callback = due ? timer.callback : nullptr;
    if (callback)
        timer.flags |= IN_CALLBACK;
    os_exit_critical(key);
    if (!callback)
        return;

    callback();

    key = os_enter_critical();
    timer.flags &= ~IN_CALLBACK;
    os_exit_critical(key);
}

void timer_task(uint32_t)
{
    for (;;) {
        manager_msg ignored;
        os_receive_msg(pacing_queue, &ignored, sizeof ignored, SLOW_WAIT_MS);
        for (app_timer_entry &timer : timers) {
            if (runs_slow(timer))
                advance_slow_timer(timer);
        }
    }
}

} // namespace

void os_timer_init()
{
    const int key = os_enter_critical();
    for (app_timer_entry &timer : timers)
        timer = {};
    os_exit_critical(key);
    os_create_task("timer", timer_task, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES,
                   MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &pacing_queue);
}

int os_timer_create(timer_handle *handle, int one_shot, timer_callback callback, const char *name)
{
    const int key = os_enter_critical();
    *handle = 0;
    int slot = 0;
    while (slot < TIMER_SLOT_COUNT && (timers[slot].flags & ALLOCATED))
        ++slot;
    if (slot == TIMER_SLOT_COUNT) {
        os_exit_critical(key);
        os_report("\n create_new_timer Fail, No more timer");
        return -1;
    }

    app_timer_entry &timer = timers[slot];
    timer = {};
    timer.callback = callback;
    timer.flags = ALLOCATED | (one_shot & 0xFF ? 0 : PERIODIC);
    if (std::strlen(name) >= sizeof timer.name)
        os_report("create_new_timer error: %s, %d\n", SOURCE_PATH, ERROR_NAME_TOO_LONG);
    std::snprintf(timer.name, sizeof timer.name, "%s", name);
    os_exit_critical(key);
    *handle = HANDLE_TAG | slot;
    return 0;
}

int os_timer_start(timer_handle handle, uint32_t period_ms)
{
    const int key = os_enter_critical();
    const int slot = check_timer_handle(handle);
    if (slot >= 0) {
        timers[slot].period = period_ms;
        timers[slot].elapsed = 0;
        timers[slot].flags |= RUNNING;
    }
    os_exit_critical(key);
    if (slot < 0) {
        os_report("timer_handle invalid: handle[%x], period[%d]\n", handle, period_ms);
        return -1;
    }
    return 0;
}

int os_timer_stop(timer_handle handle)
{
    const int key = os_enter_critical();
    const int slot = check_timer_handle(handle);
    if (slot >= 0)
        timers[slot].flags &= ~RUNNING;
    os_exit_critical(key);
    return slot >= 0 ? 0 : -1;
}

int os_timer_delete(timer_handle *handle)
{
    const int key = os_enter_critical();
    const int slot = check_timer_handle(*handle);
    if (slot >= 0) {
        timers[slot] = {};
        *handle = TIMER_HANDLE_DELETED;
    }
    os_exit_critical(key);
    return slot >= 0 ? 0 : -1;
}

int check_timer_handle(timer_handle handle)
{
    const uint32_t slot = handle ^ HANDLE_TAG;
    return slot < TIMER_SLOT_COUNT && (timers[slot].flags & ALLOCATED) ? static_cast<int>(slot)
                                                                       : -1;
}

void os_timer_fast_tick()
{
    for (int slot = 0; slot < TIMER_SLOT_COUNT; ++slot) {
        app_timer_entry &timer = timers[slot];
        if (!runs_fast(timer) || !advance(timer, TIMER_FAST_TICK_MS))
            continue;
        if (!timer.callback) {
            logMsg("create_new_timer error: %s, %d index: %d\n", SOURCE_PATH, ERROR_NO_CALLBACK,
                   slot);
        } else if (timer.flags & IN_CALLBACK) {
            logMsg("timer %d is run\n", slot);
        } else {
            timer.flags |= IN_CALLBACK;
            timer.callback();
            timer.flags &= ~IN_CALLBACK;
        }
    }
}

void show_timer_list()
{
    for (int slot = 0; slot < TIMER_SLOT_COUNT; ++slot) {
        const app_timer_entry timer = timers[slot];
        if (!(timer.flags & ALLOCATED))
            continue;
        kernel::printf("<index = %d, handle = %x>\n", slot, HANDLE_TAG | slot);
        kernel::printf(" callback name = %s, ptr = %p\n", timer.name,
                       reinterpret_cast<void *>(timer.callback));
        kernel::printf(" period = %dms\n", timer.period);
        kernel::printf(" time passeed = %dms\n", timer.elapsed);
        kernel::printf(" active = %d\n", (timer.flags & RUNNING) != 0);
        kernel::printf(" periodic = %d\n", (timer.flags & PERIODIC) != 0);
        kernel::printf("\n");
    }
}
