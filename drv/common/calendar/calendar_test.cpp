// Tests of the calendar, against a reference that the build makes with Python's datetime.
#include "drv/common/calendar/calendar.h"

#include <array>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace
{

struct Day {
    int mjd, year, month, day, weekday;

    date_ymd date() const
    {
        return {static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(month),
                static_cast<uint8_t>(day), static_cast<uint8_t>(weekday + 1)};
    }
};

std::vector<Day> reference_days()
{
    std::vector<Day> days;
    std::istringstream file(test::read_file(CALENDAR_REFERENCE));
    for (Day d; file >> d.mjd >> d.year >> d.month >> d.day >> d.weekday;)
        days.push_back(d);
    EXPECT_EQ(days.size(), 36'525u);
    return days;
}

using Fields = std::array<int, 4>;

Fields fields(const date_ymd &date)
{
    return {date.year, date.month, date.day, date.weekday};
}

TEST(Calendar, EveryDayConvertsBothWays)
{
    for (const Day &day : reference_days()) {
        const date_ymd date = day.date();
        ASSERT_EQ(ymd_to_mjd(&date), day.mjd % 65536);
        if (day.mjd <= 65535) {
            date_ymd converted;
            mjd_to_ymd(&converted, static_cast<uint16_t>(day.mjd));
            ASSERT_EQ(fields(converted), fields(date));
        }
    }
}

TEST(Calendar, EveryMonthHasItsFirstWeekdayAndItsLength)
{
    const std::vector<Day> days = reference_days();
    for (size_t i = 0; i < days.size(); ++i) {
        const Day &day = days[i];
        if (day.day == 1) {
            ASSERT_EQ(weekday_of_month_start(day.year, day.month), day.weekday) << day.mjd;
        }
        if (i + 1 == days.size() || days[i + 1].day == 1) {
            time_set_february_length(day.date().year);
            ASSERT_EQ(time_get_month_length(day.month), day.day) << day.mjd;
        }
    }
}

TEST(Calendar, DateBefore2000GetsYearZero)
{
    date_ymd date;
    EXPECT_EQ(mjd_to_ymd(&date, 49273), 11);
    EXPECT_EQ(fields(date), (Fields{0, 10, 13, 4}));
}

TEST(Calendar, WeekdayNormalisesTheDate)
{
    const std::pair<date_ymd, Fields> cases[] = {
        {{7, 11, 26, 0}, {7, 11, 26, 2}}, {{4, 11, 0, 0}, {4, 10, 31, 1}},
        {{7, 2, 29, 0}, {7, 3, 1, 5}},    {{7, 12, 32, 0}, {8, 1, 1, 3}},
        {{255, 6, 1, 0}, {1, 6, 1, 6}},
    };
    for (auto [date, expected] : cases) {
        EXPECT_EQ(ymd_to_weekday(&date), expected[3]);
        EXPECT_EQ(fields(date), expected);
    }
}

TEST(Calendar, MonthOutsideTheYearHasNoDays)
{
    for (const int month : {-1, 0, 13, 255}) {
        month_length_set(month, 31);
        EXPECT_EQ(month_length_get(month), 0);
    }
}

TEST(Calendar, BinaryToBcd)
{
    EXPECT_EQ(bin_to_bcd(0), 0u);
    EXPECT_EQ(bin_to_bcd(59), 0x59u);
    EXPECT_EQ(bin_to_bcd(10'203), 0x10203u);
    EXPECT_EQ(bin_to_bcd(99'999), 0x99999u);
}

} // namespace
