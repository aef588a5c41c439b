// The section unloader: walks the section records that the hardware wrote into a queue.
//
// A record is the 32-bit match word, then the section, padded to a multiple of four bytes; records
// wrap at the queue's end. The hardware has checked each section's CRC.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

/// Holds each section in [from, to) and hands it to `notify`, with the driver lock released; with
/// `check`, only those that pass the software match. A record that runs past `to` ends the walk.
int xp_section_unload(uint16_t xp, xp_data_notify_fn notify, uint8_t tag, uint16_t channel,
                      uint32_t from, uint32_t to, uint32_t queue_start, uint32_t queue_end,
                      bool check);
