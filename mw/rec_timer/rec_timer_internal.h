// What the reserved-recording list, the task rec_timer and the console's shell share among them.
#pragma once

#include <cstdint>

/// Creates the list's semaphore; false when none could be made.
bool reserved_rec_create_semaphore();
/// The local time as MJD << 16 | minute; false while the clock is not set.
bool rr_now(uint32_t *now);
/// Puts an item that was checked into the first free entry; sorts, writes, answers 0x51402.
void reserved_rec_store_new(const uint8_t *item);
/// The date of a packed time, and its minute of the day.
constexpr uint16_t rr_date(uint32_t time)
{
    return static_cast<uint16_t>(time >> 16);
}
constexpr int rr_minute(uint32_t time)
{
    return static_cast<int>(time & 0xFFFF);
}
