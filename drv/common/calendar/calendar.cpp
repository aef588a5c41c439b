// Calendar and MJD arithmetic. The conversions count years from 1900 and begin them in March, with
// the months numbered 4-15, so that the leap day comes last.
#include "drv/common/calendar/calendar.h"

#include <array>

namespace
{

constexpr int MONTHS_PER_YEAR = 12;
constexpr int DAYS_PER_WEEK = 7;
constexpr int FEBRUARY = 2;

constexpr int MJD_OFFSET = 14956;
constexpr int YEAR_2000 = 100;
constexpr int LAST_YEAR = 99;
constexpr int FALLBACK_YEAR = 1;

using month_lengths = std::array<uint8_t, 1 + MONTHS_PER_YEAR>;
constexpr month_lengths COMMON_YEAR = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr month_lengths LEAP_YEAR = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

month_lengths days_per_month_table = COMMON_YEAR;

bool is_month(int month)
{
    return month >= 1 && month <= MONTHS_PER_YEAR;
}

/// years x 365.25
int days_of_years(int years)
{
    return years * 36525 / 100;
}

/// months x 30.6001
int days_of_months(int months)
{
    return months * 306001 / 10000;
}

/// Of the Gregorian years from 1 to `year`.
int leap_years_up_to(int year)
{
    return year / 4 - year / 100 + year / 400;
}

} // namespace

uint16_t ymd_to_mjd(const date_ymd *date)
{
    const int year = YEAR_2000 + (date->year <= LAST_YEAR ? date->year : FALLBACK_YEAR);
    const int before_march = date->month == 1 || date->month == FEBRUARY;
    return static_cast<uint16_t>(MJD_OFFSET + date->day + days_of_years(year - before_march) +
                                 days_of_months(date->month + 1 + MONTHS_PER_YEAR * before_march));
}

int mjd_to_ymd(date_ymd *date, uint16_t mjd)
{
    const int years = (mjd * 100 - 1507820) / 36525; // (MJD - 15078.2) / 365.25
    const int year_days = days_of_years(years);
    const float days = static_cast<float>(mjd - (MJD_OFFSET + 0.1)) - static_cast<float>(year_days);
    const int months = static_cast<int>(days * 10000.0F / 306001.0F);
    const int before_march = months == 14 || months == 15;

    const auto year = static_cast<uint8_t>(years + before_march);
    date->year = static_cast<uint8_t>(year < YEAR_2000 ? 0 : year - YEAR_2000);
    date->month = static_cast<uint8_t>(months - 1 - MONTHS_PER_YEAR * before_march);
    date->day = static_cast<uint8_t>(mjd - MJD_OFFSET - year_days - days_of_months(months));
    date->weekday = static_cast<uint8_t>((mjd + 3) % DAYS_PER_WEEK + 1); // MJD 0 was a Wednesday
    return months;
}

uint8_t ymd_to_weekday(date_ymd *date)
{
    mjd_to_ymd(date, ymd_to_mjd(date));
    return date->weekday;
}

int weekday_of_month_start(int year, int month)
{
    const int leap_days = leap_years_up_to(year - 1);
    const month_lengths &lengths = leap_years_up_to(year) > leap_days ? LEAP_YEAR : COMMON_YEAR;
    int days = 365 * (year - 1) + leap_days;
    for (int earlier = 1; earlier < month && is_month(earlier); ++earlier)
        days += lengths[earlier];
    return (days + 1) % DAYS_PER_WEEK; // 1 January of the year 1 was a Monday
}

uint32_t bin_to_bcd(uint32_t value)
{
    uint32_t bcd = 0;
    for (uint32_t power = 10000; power > 0; power /= 10) {
        bcd = bcd << 4 | value / power;
        value %= power;
    }
    return bcd;
}

int is_leap_year(uint8_t year)
{
    return year == 0 || (year % 100 != 0 && year % 4 == 0);
}

uint8_t month_length_get(int month)
{
    return is_month(month) ? days_per_month_table[month] : 0;
}

void month_length_set(int month, uint8_t days)
{
    if (is_month(month))
        days_per_month_table[month] = days;
}

void time_set_february_length(uint8_t year)
{
    const bool leap = is_leap_year(static_cast<uint8_t>(year - 48));
    month_length_set(FEBRUARY, (leap ? LEAP_YEAR : COMMON_YEAR)[FEBRUARY]);
}
