// The record-timer manager.
#pragma once

#include <cstdint>

/// Lets due reserved recordings start.
void rec_timer_enable();
/// Minutes until the next reserved recording; 0 when there is none.
uint32_t rec_timer_minutes_to_next();
