// Each demultiplexer core's event task with its ring, which also creates its driver lock.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"
#include "drv/minta/xp/xp_lock.h"

/// The callback of a channel (source 0-31) or of source 32 or 33. `status` is all that the source
/// reported, not only the bits asked for.
using xp_source_callback = void (*)(uint16_t xp, uint16_t source, uint32_t argument,
                                    uint32_t status);

/// One call for the event task to make.
struct xp_event {
    uint16_t source;
    uint32_t argument;
    uint32_t status;
    xp_source_callback callback;
};

struct xp_event_stats {
    uint32_t overflows;   ///< posts that found the ring full
    uint32_t merged;      ///< interrupts whose status had to wait in the notify row instead
    uint32_t empty_wakes; ///< wake-ups of the task without an event
};

/// Creates the core's ring, lock and event task (`XP0_os`, ...); for core 0 it also connects the
/// interrupt that all three share.
int xp_os_init(uint16_t xp);

/// Queues the event for the core's task; call it at interrupt level or in the critical section.
/// XP_ERR_INTERNAL when 19 events are waiting already, XP_ERR_BAD_CORE.
int xp_post_event(uint16_t xp, const xp_event *event);

/// For the interrupt: counts an event left waiting in its notify row, which the task then fetches.
void xp_note_waiting_event(uint16_t xp);

int xp_event_get_stats(uint16_t xp, xp_event_stats *stats);

// ---- The interrupt's side, in xp_interrupt.cpp

/// The interrupt routine of the three cores, which the event task connects.
void xp_isr(uint32_t unused);
/// Takes the next event that has been waiting in a row for room in the ring; false when there is
/// none. Call it in the critical section.
bool xp_take_waiting_event(uint16_t xp, xp_event *event);
