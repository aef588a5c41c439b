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
/// The section unloader: holds each section record in [from, to) of the channel's queue
/// [queue_start, queue_end) and hands it to `notify` with the lock released; with `check`, only
/// those that pass the software match. A record that runs past `to` ends the walk. 0, or the
/// channel's or the positions' error.
int xp_section_unload(uint16_t xp, xp_data_notify_fn notify, uint8_t tag, uint16_t channel,
                      uint32_t from, uint32_t to, uint32_t queue_start, uint32_t queue_end,
                      bool check);
int xp_queue_data_notify(uint16_t xp, uint8_t tag, uint16_t channel, uint32_t unload_type,
                         xp_data_notify_fn notify);
