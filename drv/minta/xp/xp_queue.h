// Demultiplexer data queues: the ring buffers in chip memory that the channels' data goes to.
//
// Nothing is copied. A delivered range is held, and safe from the hardware, until its consumer
// gives it back. Task level only; the calls hold the core's driver lock. Those that take a channel
// fail with the errors of xp_channel_valid(), besides those named.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_channel_table.h"
#include "drv/minta/xp/xp_defs.h"
#include "drv/minta/xp/xp_ring.h"

/// The indexes of a queue's counters.
enum xp_queue_stat {
    XP_QUEUE_STAT_NO_DATA,     ///< data notifications with nothing new
    XP_QUEUE_STAT_NOT_ENABLED, ///< data notifications while the queue was not enabled
    XP_QUEUE_STAT_OUTSIDE,     ///< positions and releases outside the queue
    XP_QUEUE_STAT_NO_GAP,      ///< recoveries with nothing held, or a gap outside the queue
    XP_QUEUE_STAT_NOT_HELD,    ///< releases that matched no held range
    XP_QUEUE_STAT_NO_MEMORY,   ///< deliveries dropped because the held list could not grow
    XP_QUEUE_STAT_READ_LIMIT,  ///< times the hardware stopped at the read limit
    XP_QUEUE_STAT_EVENT_1000,  ///< events with bit 0x1000
    XP_QUEUE_STAT_EVENT_0800,  ///< events with bit 0x0800
    XP_QUEUE_STAT_EVENT_0040,  ///< events with bit 0x0040
    XP_QUEUE_STAT_BAD_SECTION, ///< ranges cut short by a section record that ran past their end
    XP_QUEUE_STAT_COUNT
};

/// Gives the core its queue memory: [start, start + size), or `size` bytes from the heap.
/// XP_ERR_QUEUE_AREA, XP_ERR_NO_REGION.
int xp_queue_init(uint16_t xp, uint16_t use_heap, uint32_t start, uint32_t size);

/// Gives the channel a disabled, empty queue; `size` is rounded up to 4096 bytes and can be 1 MiB
/// at most. XP_ERR_QUEUE_EXISTS, XP_ERR_NO_REGION.
int xp_queue_allocate(uint16_t xp, uint16_t channel, uint32_t size);
/// XP_ERR_NO_QUEUE.
int xp_queue_free(uint16_t xp, uint16_t channel);
/// XP_ENABLE, XP_DISABLE, or XP_RESET: disable, empty and forget what is held. Other commands do
/// nothing. XP_ERR_NO_QUEUE.
int xp_queue_control(uint16_t xp, uint16_t channel, uint32_t command);

/// The first address and the one behind the last; without a queue these and the size are 0.
int xp_queue_get_config(uint16_t xp, uint16_t channel, uint32_t *start, uint32_t *end);
int xp_queue_get_size(uint16_t xp, uint16_t channel, uint32_t *size);
int xp_queue_get_stats(uint16_t xp, uint16_t channel, uint16_t stats[XP_QUEUE_STAT_COUNT]);
int xp_queue_clear_stats(uint16_t xp, uint16_t channel);

/// Gives back a delivered range, or a leading or trailing part of one. XP_ERR_NO_QUEUE,
/// XP_ERR_ZERO_LENGTH, XP_ERR_QUEUE_POSITION when no such range is held.
int xp_queue_free_data(uint16_t xp, uint16_t channel, uint32_t address, uint32_t length);
/// Gives back the held ranges `last` down to `first`, counted from 0 in address order; stops at the
/// first error.
int xp_queue_free_held(uint16_t xp, uint16_t channel, uint16_t first, uint16_t last);

/// Acknowledges the channel's events and, when it is enabled, sets the hardware going again.
int xp_channel_restart(uint16_t xp, uint16_t channel);

// ---- For the channel data handler and the delivery

/// Counts the channel's events and recovers from a stop at the read limit.
int xp_queue_status_notify(uint16_t xp, uint16_t channel, uint32_t status);

/// Where the hardware has written since the last delivery: [*from, *to) in `*ring`, empty when the
/// queue is not enabled. XP_ERR_QUEUE_POSITION when there is nothing new or a position lies outside
/// the queue, XP_ERR_NO_QUEUE.
int xp_queue_new_data(uint16_t xp, uint16_t channel, xp_ring *ring, uint32_t *from, uint32_t *to);
/// Marks a delivery of the new data as running; while it runs, a reset, free or repositioning of
/// the queue cancels it.
void xp_queue_begin_delivery(uint16_t xp, uint16_t channel);
/// Ends the running delivery: unless it was cancelled, the next one starts at `to`.
void xp_queue_end_delivery(uint16_t xp, uint16_t channel, uint32_t to);

constexpr uint32_t XP_REGION_SKIP = 0;
constexpr uint32_t XP_REGION_HOLD = 1;

/// Accounts for [start, end), the next range of a delivery, which is held or skipped.
/// XP_ERR_INTERNAL when there is no memory to hold it: it is then skipped and must not be used.
int xp_queue_lock_region(uint16_t xp, uint16_t channel, uint32_t command, uint32_t start,
                         uint32_t end);

// For these two the caller holds the lock and has checked the channel.

/// Skips and counts [start, end), which does not begin with a whole section record.
void xp_queue_drop_bad_section(uint16_t xp, uint16_t channel, uint32_t start, uint32_t end);
/// Whether the queue was reset, freed or repositioned since the running delivery began, so that the
/// rest of that delivery's range is gone.
bool xp_queue_delivery_cancelled(uint16_t xp, uint16_t channel);
