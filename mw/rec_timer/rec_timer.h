// The record-timer manager.
#pragma once

#include <cstdint>

enum : uint32_t {
    MSG_RTM_TIME_SET = 0x80301, ///< the clock has changed
    /// The front panel's alarm has expired. p1: the alarm kind; p2: the pre-power byte.
    MSG_TIMER_TIMEOUT_NOTIFY_FROM_FRONT = 0x80401,
};

/// Lets due reserved recordings start.
void rec_timer_enable();
/// Minutes until the next reserved recording; 0 when there is none.
uint32_t rec_timer_minutes_to_next();
/// Starts the record-timer manager; 0 on success.
int rec_timer_manager_init();
/// Clears the whole reserved-recording list and writes it to the disk. 0, or -1 when the list
/// could not be written.
int reserved_rec_clear_all();
