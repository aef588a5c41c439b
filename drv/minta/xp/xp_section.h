// The section records that the hardware writes into a queue.
//
// A record is the 32-bit match word, then the section, padded to a multiple of four bytes; records
// wrap at the queue's end. The hardware has checked each section's CRC.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"
#include "drv/minta/xp/xp_ring.h"

/// Reads the record at `position`, of which `available` bytes have been written: fills in the
/// section's match word, address and length and returns the record's size; 0 when no whole record
/// lies there.
uint32_t xp_section_read(xp_ring ring, uint32_t position, uint32_t available,
                         xp_queue_data_record *section);
