// The ranges of a queue that have been delivered and not yet given back.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_array.h"
#include "drv/minta/xp/xp_ring.h"

/// [start, end); a range that reaches the queue's end has its end below its start.
struct xp_range {
    uint32_t start;
    uint32_t end;
};

/// Sorted by start, and so in the order in which the hardware comes to them. Empty when zeroed.
struct xp_held_list {
    uint16_t count;
    xp_array<xp_range> ranges;
};

/// False when the list is full and cannot grow.
bool xp_held_add(xp_held_list *list, xp_range range);

/// Takes out a held range, or a leading or trailing part of one; false when `part` is none of them.
bool xp_held_remove(xp_held_list *list, xp_ring queue, xp_range part);

// The list must not be empty for these.

/// The start of the first range at or after the position, going round the queue.
uint32_t xp_held_next_start(const xp_held_list *list, uint32_t position);
/// The largest stretch between two ranges; of equals, the one that follows the last range.
xp_range xp_held_largest_gap(const xp_held_list *list, xp_ring queue);
