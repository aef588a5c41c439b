// The recursive driver lock of each demultiplexer core, around all its channel, queue and filter
// operations. Task level only.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

/// Creates the core's lock. 0, XP_ERR_BAD_CORE or XP_ERR_INTERNAL.
int xp_lock_init(uint16_t xp);

/// Both do nothing for a core outside 0-2.
void xp_lock(uint16_t xp);
void xp_unlock(uint16_t xp);

/// Holds the driver lock to the end of the scope.
class xp_lock_guard
{
public:
    explicit xp_lock_guard(uint16_t xp) : xp_(xp) { xp_lock(xp); }
    ~xp_lock_guard() { xp_unlock(xp_); }
    xp_lock_guard(const xp_lock_guard &) = delete;
    xp_lock_guard &operator=(const xp_lock_guard &) = delete;

private:
    uint16_t xp_;
};
