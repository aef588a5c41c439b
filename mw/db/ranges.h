// A fixed numbering scheme: TV channels in records 0-99, radio channels in records 200-299.
//
// These operations copy records in the mirror; MaxCh and the favourite lists are the caller's.
#pragma once

#include <cstdint>

/// The channels in each range.
int db_count_tv_range();
int db_count_radio_range();

/// Copies the channel to place `position` (modulo 100) of its kind's range, after moving the
/// channels from there on up by one; the range's last record is not moved. Returns 1, or 0 when
/// the range is full.
int db_insert_in_range(uint16_t ch, uint16_t position);

/// Copies the channel into the first free record of its kind's range. Returns 0, 1 when the range
/// has the service already, or -1 when it is full.
int db_copy_to_range(uint16_t ch);
