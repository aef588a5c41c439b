// The delivery of a channel's new queue data to its notify function, for the channel's data
// handler: raw data as one range, sections one by one.
//
// Nothing is copied. What is delivered is held until its consumer gives it back with
// xp_queue_free_data(). Task level only.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

/// Hands what the hardware has written since the last delivery to `notify`, with the lock released;
/// for odd section unload types only the sections that pass the software match. Fails with the
/// errors of xp_queue_new_data().
int xp_queue_data_notify(uint16_t xp, uint8_t tag, uint16_t channel, uint32_t unload_type,
                         xp_data_notify_fn notify);
