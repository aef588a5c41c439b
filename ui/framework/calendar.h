// The calendar pop-up: a year row, a month row and a grid of 42 day cells, from year 2000 on. It
// answers its opener with MSG_UI_CALENDAR_ANSWER (p1 year - 2000, p2 month, p3 day). UI task.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

/// Fields of the calendar.
constexpr uint8_t CALENDAR_YEAR = 0;
constexpr uint8_t CALENDAR_MONTH = 1;
constexpr uint8_t CALENDAR_DAY = 2;
constexpr uint8_t CALENDAR_EMPTY_CELL = 255;

/// The days of a month (1-12) of a year.
int calendar_days_in_month(uint32_t year, uint8_t month);
/// Opens on the date with the day grid focused and makes calendar_handler() current, remembering
/// the opener.
void calendar_popup_open(Vela_Region_Chain *chain, int32_t depth, uint8_t year, uint8_t month,
                         uint8_t day);
void calendar_handler();
/// Removes the pop-up's regions without an answer.
void calendar_popup_delete();
/// The test entry: "on", "off", "time", "up_y", "up_m", "up_d".
void calendar_test(const char *word);

/// What the calendar shows now.
struct calendar_view {
    uint32_t year;
    uint8_t month, day, field, chosen_cell;
    const uint8_t *cells; ///< 42 cells, 7 a row from Sunday
};
calendar_view calendar_get_view();
