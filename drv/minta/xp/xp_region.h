// The free parts of a demultiplexer core's queue memory.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

/// In address order. No region, and so no queue, crosses a multiple of 1 MiB. Empty when zeroed.
struct xp_region_list {
    struct region {
        uint32_t start;
        uint32_t size;

        uint32_t end() const { return start + size; }
    };

    static constexpr uint32_t CAPACITY = XP_CHANNEL_COUNT + 1;

    region regions[CAPACITY];
    uint32_t count;
};

/// Takes `size` bytes from the low end of the smallest region that has them, the lowest of equals.
/// 0 or XP_ERR_NO_REGION.
int xp_region_allocate(xp_region_list *list, uint32_t size, uint32_t *start);

/// Adds the range, merged with its neighbours. 0, or XP_ERR_INTERNAL when the list is full.
int xp_region_free(xp_region_list *list, uint32_t start, uint32_t size);
