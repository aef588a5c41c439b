// The guide's time arithmetic: the window, the pixels of an event on the time axis and the event a
// line change focuses. Packed times are MJD << 16 | minute of the day.
#include <cstdint>

#include "mw/time/time_manager.h"
#include "ui/guide/guide_internal.h"

namespace
{

constexpr int32_t MINUTES_PER_DAY = 1440;
// The whole window maps onto this width, so a window of 180 minutes gets 2 pixels a minute.
constexpr int32_t AXIS_PIXELS = 360;

int32_t mjd_of(uint32_t time)
{
    return static_cast<int32_t>(time >> 16);
}

int32_t minute_of(uint32_t time)
{
    return static_cast<int32_t>(time & 0xFFFF);
}

/// Minutes of `time` counted from the start of `day`.
int32_t minutes_from_day(uint32_t time, int32_t day)
{
    return (mjd_of(time) - day) * MINUTES_PER_DAY + minute_of(time);
}

} // namespace

// Flattens the time to minutes since MJD 0 so that a carry or borrow reaches the day: minute 1410
// (23:30) plus 60 gives 1470, which splits into the next day and minute 30. A negative total is
// held at 0, since it would otherwise turn into a huge unsigned day.
uint32_t epg_time_add(uint32_t time, int32_t minutes)
{
    int64_t total =
        static_cast<int64_t>(mjd_of(time)) * MINUTES_PER_DAY + minute_of(time) + minutes;
    if (total < 0)
        total = 0;
    const auto mjd = static_cast<uint32_t>(total / MINUTES_PER_DAY) & 0xFFFF;
    return mjd << 16 | static_cast<uint32_t>(total % MINUTES_PER_DAY);
}

uint32_t epg_time_round_down(uint32_t time, uint32_t step)
{
    const uint32_t minute = static_cast<uint32_t>(minute_of(time));
    // Rounds within the day and keeps the date: minute 1247 (20:47) with step 30 loses 17 and
    // becomes 1230. A step of 0 leaves the time as it is instead of dividing by zero.
    return (time & 0xFFFF0000u) | (step ? minute - minute % step : minute);
}

void determine_window_time(epg_screen_ctx *ctx, uint8_t mode, uint32_t step)
{
    const auto s = static_cast<int32_t>(step);
    switch (mode) {
    case EPG_WINDOW_FORWARD:
        ctx->window_start = epg_time_add(ctx->window_start, s);
        ctx->window_end = epg_time_add(ctx->window_end, s);
        break;
    case EPG_WINDOW_BACK:
        ctx->window_start = epg_time_add(ctx->window_start, -s);
        ctx->window_end = epg_time_add(ctx->window_end, -s);
        break;
    case EPG_WINDOW_DAY_FORWARD:
        ctx->window_start = epg_time_add(ctx->window_start, MINUTES_PER_DAY);
        ctx->window_end = epg_time_add(ctx->window_end, MINUTES_PER_DAY);
        break;
    case EPG_WINDOW_DAY_BACK:
        ctx->window_start = epg_time_add(ctx->window_start, -MINUTES_PER_DAY);
        ctx->window_end = epg_time_add(ctx->window_end, -MINUTES_PER_DAY);
        break;
    case EPG_WINDOW_STEP_CHANGE:
        // The window is three steps long; the other modes move both ends equally and so keep its
        // length.
        ctx->window_end = epg_time_add(ctx->window_start, 3 * s);
        break;
    default:
        break;
    }
}

// Expects an event that overlaps the window and clips it to the edges. In a window of 20:00 to
// 21:30, an event from 20:30 to 21:00 gets x = 30 * 360 / 90 = 120 and w = 240 - 120 = 120. The
// width is the right edge minus the left, so adjoining events meet without a rounding gap.
void epg_time_to_pixels(uint32_t window_start, uint32_t window_end, uint32_t start, uint32_t end,
                        int16_t *x, int16_t *w)
{
    const int32_t day = mjd_of(window_start);
    const int32_t ws = minutes_from_day(window_start, day);
    const int32_t we = minutes_from_day(window_end, day);
    const int32_t es = minutes_from_day(start, day);
    const int32_t ee = minutes_from_day(end, day);
    const int32_t span = we - ws > 0 ? we - ws : 1;
    const int32_t left = es >= ws ? (es - ws) * AXIS_PIXELS / span : 0;
    const int32_t width = ee <= we ? (ee - ws) * AXIS_PIXELS / span - left : AXIS_PIXELS - left;
    *x = static_cast<int16_t>(left);
    *w = static_cast<int16_t>(width);
}

int16_t selection_UpDown_key(const epg_line_rec &line, uint32_t previous_start,
                             uint32_t previous_end, uint32_t window_start, uint32_t window_end)
{
    if (line.count == 0)
        return -1;
    const bool previous_empty = previous_start == 0 && previous_end == 0;
    uint32_t from = previous_start, to = previous_end;
    // Time outside the window should not decide the match, so the start is cut to the window; the
    // end is cut only if the start lies inside it.
    if (!previous_empty) {
        if (from <= window_start)
            from = window_start;
        else if (to >= window_end)
            to = window_end;
    }
    int16_t overlapping[EPG_LINE_EVENTS];
    int n = 0;
    bool own_focus_among = false;
    for (int16_t i = 0; i < static_cast<int16_t>(line.count); ++i) {
        if (line.ends[i] > from && line.starts[i] < to) {
            overlapping[n++] = i;
            if (i == line.focus)
                own_focus_among = true;
        }
    }
    if (n == 1)
        return overlapping[0];
    // With several candidates the line's own focus wins if it is one of them. Otherwise the second
    // is taken, except that a line without a focus and with just two candidates takes the first.
    if (n >= 2) {
        if (own_focus_among)
            return line.focus;
        if (line.focus < 0)
            return n == 2 ? overlapping[0] : overlapping[1];
        return overlapping[1];
    }
    // Nothing overlaps: take the last event that ended by `from`, else the first that starts at or
    // after `to`. Both searches rely on the events being in time order.
    for (int16_t i = static_cast<int16_t>(line.count - 1); i >= 0; --i)
        if (line.ends[i] <= from)
            return i;
    if (previous_empty)
        return 0;
    for (int16_t i = 0; i < static_cast<int16_t>(line.count); ++i)
        if (line.starts[i] >= to)
            return i;
    return 0;
}

int16_t epg_local_offset()
{
    int16_t offset = 0;
    if (time_get_local_offset(&offset) != 0)
        return 0;
    return offset;
}
