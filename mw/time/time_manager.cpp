// The time manager: the task timer_mgr and the clocks that it keeps.
#include "mw/time/time_manager.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front.h"
#include "drv/minta/xp/xp_defs.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/power/power_msg.h"
#include "mw/rec_timer/rec_timer_msg.h"

namespace
{

constexpr int TASK_PRIORITY = 20;
constexpr int NOT_KNOWN = 255;
constexpr uint32_t SECOND_MS = 1000;
/// What the front panel is given to take a new time before it is read back.
constexpr int CLOCK_SET_WAIT_MS = 200;
constexpr int PREPOWER_WAIT_MS = 300;
/// After this many TDT time-outs, the next one gives the AC pre-power answer.
constexpr uint8_t PREPOWER_TDT_TIMEOUTS = 10;

/// Of country and language codes.
constexpr size_t CODE_LENGTH = 3;
constexpr char HOME_COUNTRY[] = "CZE";
constexpr uint8_t POLARITY_EAST = 0;
constexpr uint8_t POLARITY_WEST = 1;

constexpr struct {
    const char *menu_language;
    uint8_t code;
} FRONT_LANGUAGES[] = {
    {"ENG", 0}, {"FIN", 1}, {"SWE", 2}, {"DAN", 3}, {"NOR", 3}, {"GER", 4}, {"SPA", 5}, {"DUT", 6},
};

struct date_time {
    uint16_t mjd;
    date_ymd date;
    uint8_t hour;
    uint8_t minute;
};
constexpr date_time INVALID_TIME{0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, 0xFF};
constexpr date_ymd FACTORY_TEST_DATE{4, 11, 0, 0};
constexpr uint8_t FACTORY_TEST_HOUR = 12;

/// The manager's state. The task and the two timer callbacks write it, and any task reads it; the
/// local time and its seconds change together, in the critical section, and are read together.
struct time_manager_state {
    date_time local = INVALID_TIME;
    date_time gmt = INVALID_TIME;
    uint8_t seconds = 0;
    int16_t local_offset = 0;
    bool local_valid = false;
    bool gmt_valid = false;
    bool offset_known = false;
    /// Minutes east of Greenwich, by time zone. There is one zone.
    int32_t zone_offsets[1] = {60};

    /// The front panel was set at a full minute, which cost it that minute's tick.
    bool align_pending = false;
    /// A minute tick has come since the align timer was started.
    bool ticked_since_align_start = false;
    uint8_t tdt_timeouts = 0;
    bool stopwatch_active = false;
    uint8_t stopwatch_minutes = 0;
    timer_handle second_timer = 0;
    timer_handle align_timer = 0;
};

time_manager_state tm_state;

/// Replaces the local time, and with it the seconds when they are given.
void set_local(const date_time &time, std::optional<uint8_t> second = {})
{
    const int key = os_enter_critical();
    tm_state.local = time;
    if (second)
        tm_state.seconds = *second;
    os_exit_critical(key);
}

void init_LocalTime_CurGMT()
{
    set_local(INVALID_TIME, 0);
    tm_state.gmt = INVALID_TIME;
    tm_state.local_valid = tm_state.gmt_valid = tm_state.offset_known = false;
}

int minute_of_day(const date_time &time)
{
    return time.hour * MINUTES_PER_HOUR + time.minute;
}

int configured_offset()
{
    return tm_state.zone_offsets[get_time_zone()] + time_get_summer_offset() + get_time_offset();
}

/// The front panel's clock, without its MJD; false while it is not known.
bool read_front_clock(date_time *time)
{
    return drv_front_get_time(&time->date.year, &time->date.month, &time->date.day, &time->hour,
                              &time->minute, &time->date.weekday) == 0;
}

/// Takes the local time from the front panel's clock, and with it the seconds when they are given.
int local_from_front(std::optional<uint8_t> second = {})
{
    // A failed read may have written some of the fields, which stay as it left them.
    date_time time = tm_state.local;
    const bool known = read_front_clock(&time);
    if (known)
        time.mjd = ymd_to_mjd(&time.date);
    set_local(time, second);
    if (!known)
        return NOT_KNOWN;
    time_set_february_length(time.date.year);
    return 0;
}

template <typename T>
void store(T *destination, T value)
{
    if (destination)
        *destination = value;
}

void post_to_self(uint32_t code, uint32_t p1 = 0)
{
    zel_send_msg_to_time_manager(code, p1, 0, 0, 0, OS_WAIT_FOREVER);
}

void tell_ui(uint32_t code)
{
    zel_send_msg_to_ui_manager(code, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

void tell_record_timer()
{
    zel_send_msg_to_rec_timer_manager(MSG_RTM_TIME_SET, 0, 0, 0, 0);
}

void announce_minute()
{
    zel_send_msg_to_power_timer_manager(MSG_PWRTMR_MINUTE_CHECK, 0, 0, 0, 0);
    tell_ui(MSG_UI_TIME_UPDATE);
}

/// Sets the front panel to the local time and reads it back; the answer is MSG_TM_FULL_CLOCK.
void set_front_clock(uint8_t second)
{
    drv_front_send_full_time_set(tm_state.local.date.year, tm_state.local.date.month,
                                 tm_state.local.date.day, tm_state.local.hour,
                                 tm_state.local.minute, second);
    os_delay(CLOCK_SET_WAIT_MS);
    drv_front_send_full_time_req();
}

void answer_prepower()
{
    drv_front_send_ac_prepower_state(PWR_SAVED_STANDBY);
    set_ac_prepower_pending(0);
}

// ---- Timer callbacks, in the task timer

void sec_timer_tick()
{
    tm_state.seconds = (tm_state.seconds + 1) % SECONDS_PER_MINUTE;
}

void time_minute_align_notify()
{
    os_timer_delete(&tm_state.align_timer);
    if (!get_gmt_usage())
        return;
    // Started at second 0, this timer runs out together with the front panel's own minute. Only
    // the first of the two counts that minute.
    tm_state.align_pending = !tm_state.ticked_since_align_start;
    // The time set-up screen aligns even before the first broadcast time.
    if (tm_state.align_pending && tm_state.gmt_valid)
        time_advance_gmt_minute();
    time_apply_local_offset();
    // The network's minute begins now.
    set_local(tm_state.local, 0);
    set_front_clock(0);
}

// ---- Messages

void handle_minute_tick()
{
    tm_state.ticked_since_align_start = true;
    if (tm_state.local_valid)
        local_from_front(0);
    else
        set_local(tm_state.local, 0);
    // A tick that crosses an alignment on the line is the minute which that has already counted.
    if (tm_state.gmt_valid && !tm_state.align_pending)
        time_advance_gmt_minute();
    tm_state.align_pending = false;
    announce_minute();
    if (tm_state.stopwatch_active) {
        tm_state.stopwatch_active = --tm_state.stopwatch_minutes != 0;
        tell_ui(MSG_UI_STOPWATCH_MINUTE);
    }
}

void handle_full_clock()
{
    const bool front_known = time_send_front_date() == 0;
    if (tm_state.align_pending) {
        announce_minute();
        tm_state.align_pending = false;
    }
    if (get_ac_prepower_pending() && front_known) {
        tell_record_timer();
        os_delay(PREPOWER_WAIT_MS);
        answer_prepower();
    }

    if (!get_gmt_usage()) {
        tm_state.local_valid = true;
        time_set_local_from_front();
        tm_ops.request_start_tdt(XP_LIVE_CORE);
    } else if (time_set_local_from_front() == 0) {
        tm_state.local_valid = true;
    }

    if (front_known)
        tell_record_timer();
    time_start_second_timer();
}

void handle_tdt_timeout()
{
    if (!get_ac_prepower_pending())
        return;
    if (tm_state.tdt_timeouts == PREPOWER_TDT_TIMEOUTS)
        answer_prepower();
    else
        tm_state.tdt_timeouts++;
}

void handle_tdt()
{
    // A failed read may have written its outputs, so they are not GMT itself.
    date_time received{};
    uint8_t second = 0;
    if (!tm_ops.is_live_state() ||
        tm_ops.get_tdt_time(&received.mjd, &received.hour, &received.minute, &second) != 0)
        return;
    tm_state.gmt = received;
    time_update_gmt_date();

    if (get_gmt_usage()) {
        time_start_minute_align_timer(second);
        time_apply_local_offset();
        // The local time is the broadcast time moved by whole minutes, so its seconds are the
        // broadcast's too: the count since the front panel's minute lags when that minute began
        // anew (the mains came back) and is behind by up to a minute. A leap second counts as 59.
        set_local(tm_state.local, std::min<uint8_t>(second, SECONDS_PER_MINUTE - 1));
        time_start_second_timer();
        tell_ui(MSG_UI_TIME_UPDATE);
        set_front_clock(tm_state.seconds);
        tm_state.local_valid = true;
        time_update_local_offset();
        tm_state.offset_known = true;
    } else if (tm_state.local_valid) {
        time_set_local_from_front();
        time_offset_from_local();
        tm_state.offset_known = true;
    }
    // Only now: whoever asks finds the local time that follows from it.
    tm_state.gmt_valid = true;
}

void handle_message(const manager_msg &message)
{
    switch (message.code) {
    case MSG_TM_MINUTE_TICK:
        handle_minute_tick();
        break;
    case MSG_TM_FULL_CLOCK:
        handle_full_clock();
        break;
    case MSG_TM_SET_FRONT_CLOCK:
        tm_state.local_valid = true;
        set_front_clock(tm_state.seconds);
        tell_record_timer();
        break;
    case MSG_STOPWATCH_SET:
        tm_state.stopwatch_minutes = static_cast<uint8_t>(message.p1);
        tm_state.stopwatch_active = true;
        break;
    case MSG_STOPWATCH_CLEAR:
        tm_state.stopwatch_minutes = 0;
        tm_state.stopwatch_active = false;
        break;
    case MSG_STOPWATCH_PAUSE:
        tm_state.stopwatch_active = false;
        break;
    case MSG_STOPWATCH_RESUME:
        tm_state.stopwatch_active = true;
        break;
    case MSG_TM_TDT_RESULT:
        if (message.p1)
            handle_tdt();
        else
            handle_tdt_timeout();
        break;
    default:
        os_report("time_manager_task ERR: Unknown Message : msg = 0x%08x\n", message.code);
        break;
    }
}

void time_manager_task(uint32_t)
{
    for (;;) {
        manager_msg message;
        if (os_receive_msg(qid_tm_manager, &message, sizeof message, OS_WAIT_FOREVER) >= 0)
            handle_message(message);
    }
}

uint8_t front_language()
{
    const char *menu_language = tm_ops.menu_language_code();
    for (const auto &language : FRONT_LANGUAGES) {
        if (std::strncmp(menu_language, language.menu_language, CODE_LENGTH) == 0)
            return language.code;
    }
    return 0;
}

int check_fields(const date_time &time)
{
    if (time.date.month < 1 || time.date.month > 12)
        return TIME_BAD_MONTH;
    if (time.date.day < 1 || time.date.day > 31)
        return TIME_BAD_DAY;
    if (time.hour >= HOURS_PER_DAY)
        return TIME_BAD_HOUR;
    if (time.minute >= MINUTES_PER_HOUR)
        return TIME_BAD_MINUTE;
    return time.date.weekday > 7 ? TIME_BAD_WEEKDAY : 0;
}

} // namespace

int time_manager_init()
{
    time_manager_create_task();
    return 0;
}

int time_manager_create_task()
{
    init_LocalTime_CurGMT();
    if (os_create_task("timer_mgr", time_manager_task, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_tm_manager))
        return 1;
    kernel::printf("TimeManager task create fail\n");
    return 0;
}

void time_manager_debug() {}

int time_is_valid()
{
    return tm_state.local_valid;
}

int time_is_network_time()
{
    return tm_state.gmt_valid;
}

int time_get_local_date_time(uint16_t *mjd, uint8_t *year, uint8_t *month, uint8_t *day,
                             uint8_t *hour, uint8_t *minute, uint8_t *second, uint8_t *weekday)
{
    const int key = os_enter_critical();
    date_time time = tm_state.local;
    uint8_t time_second = tm_state.seconds;
    os_exit_critical(key);
    if (db_is_factory_test_db()) {
        time = {ymd_to_mjd(&FACTORY_TEST_DATE), FACTORY_TEST_DATE, FACTORY_TEST_HOUR, 0};
        time_second = 0;
    } else if (const int error = check_fields(time)) {
        return error;
    }
    store(mjd, time.mjd);
    store(year, time.date.year);
    store(month, time.date.month);
    store(day, time.date.day);
    store(hour, time.hour);
    store(minute, time.minute);
    store(second, time_second);
    store(weekday, time.date.weekday);
    return 0;
}

uint32_t time_get_local_packed()
{
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    if (time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) != 0)
        return 0;
    return static_cast<uint32_t>(mjd) << 16 | (hour * 60u + minute);
}

uint8_t time_get_seconds()
{
    return tm_state.seconds;
}

int time_get_local_offset(int16_t *minutes)
{
    if (!tm_state.offset_known)
        return NOT_KNOWN;
    store(minutes, tm_state.local_offset);
    return 0;
}

int time_get_offset_hours()
{
    return configured_offset() / MINUTES_PER_HOUR;
}

int time_get_summer_offset()
{
    return 0;
}

void time_set_local_date_time(uint8_t flag, uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                              uint8_t minute)
{
    if (flag == 0) {
        date_ymd date{year, month, day, 0};
        date_ymd normalised = date;
        date.weekday = ymd_to_weekday(&normalised);
        set_local({ymd_to_mjd(&date), date, hour, minute});
        tm_state.local_valid = true;
    }
    post_to_self(MSG_TM_SET_FRONT_CLOCK);
}

void time_send_tdt_result(int status)
{
    post_to_self(MSG_TM_TDT_RESULT, status);
}

int time_set_tot_local_offset(const char *country_code, uint8_t, uint8_t hours, uint8_t minutes,
                              uint8_t polarity)
{
    const int difference = std::strncmp(country_code, HOME_COUNTRY, CODE_LENGTH);
    if (difference == 0) {
        const int sign = polarity == POLARITY_EAST ? 1 : polarity == POLARITY_WEST ? -1 : 0;
        tm_state.zone_offsets[0] = sign * (hours * MINUTES_PER_HOUR + minutes);
    }
    return difference;
}

int time_send_front_date()
{
    date_time front;
    if (!read_front_clock(&front))
        return NOT_KNOWN;
    drv_front_send_date(front.date.weekday, front_language());
    return 0;
}

void time_apply_local_offset()
{
    const auto total = static_cast<int16_t>(minute_of_day(tm_state.gmt) + configured_offset());
    if (total <= -MINUTES_PER_DAY || total >= 2 * MINUTES_PER_DAY)
        return;
    const int days_ahead = total < 0 ? -1 : total / MINUTES_PER_DAY;
    const int minute = total - days_ahead * MINUTES_PER_DAY;

    date_time time = tm_state.local;
    time.mjd = tm_state.gmt.mjd + days_ahead;
    mjd_to_ymd(&time.date, time.mjd);
    // A date before 2000 has come back as one of the year 2000, and gets that one's weekday.
    ymd_to_weekday(&time.date);
    time.hour = minute / MINUTES_PER_HOUR;
    time.minute = minute % MINUTES_PER_HOUR;
    set_local(time);

    time_set_february_length(time.date.year);
    time_update_local_offset();
    tm_state.offset_known = true;
}

void time_update_local_offset()
{
    tm_state.local_offset = static_cast<int16_t>(configured_offset());
}

void time_offset_from_local()
{
    date_time time = tm_state.local;
    time.hour %= HOURS_PER_DAY;
    time.minute %= MINUTES_PER_HOUR;
    set_local(time);
    int offset = minute_of_day(tm_state.local) - minute_of_day(tm_state.gmt);
    if (offset < 0)
        offset += MINUTES_PER_DAY;
    if (offset > MINUTES_PER_DAY / 2)
        offset -= MINUTES_PER_DAY;
    tm_state.local_offset = static_cast<int16_t>(offset % MINUTES_PER_DAY);
}

int time_set_local_from_front()
{
    return local_from_front();
}

void time_advance_gmt_minute()
{
    tm_state.gmt.minute = (tm_state.gmt.minute + 1) % MINUTES_PER_HOUR;
    if (tm_state.gmt.minute != 0)
        return;
    tm_state.gmt.hour = (tm_state.gmt.hour + 1) % HOURS_PER_DAY;
    if (tm_state.gmt.hour != 0)
        return;
    tm_state.gmt.mjd++;
    time_update_gmt_date();
}

void time_update_gmt_date()
{
    mjd_to_ymd(&tm_state.gmt.date, tm_state.gmt.mjd);
}

void time_start_minute_align_timer(uint8_t second)
{
    tm_state.ticked_since_align_start = false;
    os_timer_delete(&tm_state.align_timer);
    if (os_timer_create(&tm_state.align_timer, TIMER_ONE_SHOT, time_minute_align_notify,
                        "diff_sec_time_out_notify") != 0)
        kernel::printf("diff_second_time_out_notify create fail\r\n");
    // A leap second would give a period of 0, and so run the callback, which sleeps, at interrupt
    // level.
    const int elapsed = std::min<int>(second, SECONDS_PER_MINUTE - 1);
    os_timer_start(tm_state.align_timer, (SECONDS_PER_MINUTE - elapsed) * SECOND_MS);
}

void time_start_second_timer()
{
    os_timer_delete(&tm_state.second_timer);
    if (os_timer_create(&tm_state.second_timer, TIMER_PERIODIC, sec_timer_tick,
                        "sec_time_out_notify") != 0)
        kernel::printf("sec_timer_create fail\r\n");
    os_timer_start(tm_state.second_timer, SECOND_MS);
}

void time_stopwatch_set(uint32_t minutes)
{
    post_to_self(MSG_STOPWATCH_SET, minutes);
}

void time_stopwatch_clear()
{
    post_to_self(MSG_STOPWATCH_CLEAR);
}

void time_stopwatch_pause()
{
    post_to_self(MSG_STOPWATCH_PAUSE);
}

void time_stopwatch_resume()
{
    post_to_self(MSG_STOPWATCH_RESUME);
}
