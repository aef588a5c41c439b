// Calendar dates and Modified Julian Dates (MJD), after EN 300 468 annex C. Safe at any level.
//
// An MJD has 16 bits: 51544 is 1 January 2000, 65535 is 22 April 2038, and later dates wrap.
#pragma once

#include <cstdint>

constexpr int SECONDS_PER_MINUTE = 60;
constexpr int MINUTES_PER_HOUR = 60;
constexpr int HOURS_PER_DAY = 24;
constexpr int MINUTES_PER_DAY = MINUTES_PER_HOUR * HOURS_PER_DAY;

struct date_ymd {
    uint8_t year;    ///< since 2000, 0-99
    uint8_t month;   ///< 1-12
    uint8_t day;     ///< 1-31
    uint8_t weekday; ///< 1 Sunday ... 7 Saturday
};
static_assert(sizeof(date_ymd) == 4);

struct mjd_time {
    uint16_t mjd;
    uint16_t minute; ///< of the day, 0-1439
};
static_assert(sizeof(mjd_time) == 4);

/// The time as one word; two such words compare in time order.
constexpr uint32_t mjd_time_packed(mjd_time time)
{
    return static_cast<uint32_t>(time.mjd) << 16 | time.minute;
}

/// The weekday is not read. A day outside the month counts on from it; a year above 99 means 2001.
uint16_t ymd_to_mjd(const date_ymd *date);
/// Fills all four fields; a year before 2000 becomes 0. Returns the intermediate month M', 4-15.
int mjd_to_ymd(date_ymd *date, uint16_t mjd);
/// Rewrites the date in normal form (day 0 of November becomes 31 October) and returns its weekday.
uint8_t ymd_to_weekday(date_ymd *date);

/// The weekday of the first of a month (1-12) of a full year (2000 or later): 0 Sunday ... 6.
int weekday_of_month_start(int year, int month);

/// Five BCD digits of a value 0-99999.
uint32_t bin_to_bcd(uint32_t value);

/// 1 for a leap year, else 0; the year is counted from 2048, modulo 256.
int is_leap_year(uint8_t year);

// The current month lengths, whose February the time manager keeps in step with the local year.
// A month outside 1-12 has 0 days and cannot be set.

uint8_t month_length_get(int month);
void month_length_set(int month, uint8_t days);
/// `year` counts from 2000.
void time_set_february_length(uint8_t year);

// The same under the names of the time manager's interface.
inline constexpr auto &time_get_month_length = month_length_get;
inline constexpr auto &time_mjd_to_ymd = mjd_to_ymd;
inline constexpr auto &time_ymd_to_mjd = ymd_to_mjd;
inline constexpr auto &time_bin_to_bcd = bin_to_bcd;
