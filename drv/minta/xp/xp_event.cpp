// Each demultiplexer core's event task with its ring.
#include "drv/minta/xp/xp_event.h"

#include "drv/common/os/os.h"
#include "platform/chip_regs/xp.h"

namespace
{

constexpr uint16_t RING_SLOTS = 20;
constexpr int TASK_PRIORITY = 80;
constexpr const char *TASK_NAMES[XP_CORE_COUNT] = {"XP0_os", "XP1_os", "XP2_os"};

/// Only the task moves `read`; `write` moves with interrupts locked. One slot stays empty.
struct event_ring {
    xp_event slots[RING_SLOTS];
    uint16_t read;
    uint16_t write;
    os_sem_id semaphore; ///< counts the events in the ring
    xp_event_stats stats;
    bool rows_waiting; ///< a notify row may hold an event that found no room

    static uint16_t next(uint16_t index) { return (index + 1) % RING_SLOTS; }
    bool full() const { return next(write) == read; }
};

event_ring rings[XP_CORE_COUNT];

/// Moves events that waited in their notify rows into the room that the ring has now.
void refill(uint16_t xp)
{
    event_ring &ring = rings[xp];
    const int key = os_enter_critical();
    while (ring.rows_waiting && !ring.full()) {
        xp_event event;
        ring.rows_waiting = xp_take_waiting_event(xp, &event);
        if (ring.rows_waiting)
            xp_post_event(xp, &event);
    }
    os_exit_critical(key);
}

void xp_os_task(uint32_t argument)
{
    const auto xp = static_cast<uint16_t>(argument);
    event_ring &ring = rings[xp];
    for (;;) {
        os_wait_semaphore(ring.semaphore, OS_WAIT_FOREVER);
        if (ring.read == ring.write) {
            ++ring.stats.empty_wakes;
            continue;
        }
        const xp_event event = ring.slots[ring.read];
        ring.read = event_ring::next(ring.read);
        if (ring.rows_waiting)
            refill(xp);
        if (event.callback)
            event.callback(xp, event.source, event.argument, event.status);
    }
}

} // namespace

int xp_os_init(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    if (xp == XP_LIVE_CORE) {
        if (const int error = os_int_install(XP_INT_LEVEL, xp_isr, 0)) {
            kernel::printf("os_int_install error [%d]\n", error);
            return error;
        }
    }

    rings[xp] = {};
    rings[xp].semaphore = os_create_semaphore(0);
    if (!rings[xp].semaphore)
        return XP_ERR_INTERNAL;
    if (const int error = xp_lock_init(xp))
        return error;
    // Without its task the core would deliver nothing, so that is a failure too.
    const os_task_id task =
        os_create_process(TASK_NAMES[xp], xp_os_task, xp, 0, OS_DEFAULT_STACK_BYTES, TASK_PRIORITY);
    return task ? 0 : XP_ERR_INTERNAL;
}

int xp_post_event(uint16_t xp, const xp_event *event)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    event_ring &ring = rings[xp];
    if (ring.full()) {
        ++ring.stats.overflows;
        return XP_ERR_INTERNAL;
    }
    ring.slots[ring.write] = *event;
    ring.write = event_ring::next(ring.write);
    os_signal_semaphore(ring.semaphore);
    return 0;
}

void xp_note_waiting_event(uint16_t xp)
{
    ++rings[xp].stats.merged;
    rings[xp].rows_waiting = true;
}

int xp_event_get_stats(uint16_t xp, xp_event_stats *stats)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    *stats = rings[xp].stats;
    return 0;
}
