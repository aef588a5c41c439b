// The time manager: local time, broadcast GMT and the offset between them.
//
// The front panel's clock is the master of the local time. With the GMT-usage setting on, each
// broadcast time sets that clock; with it off, broadcast time only yields the offset. Years count
// from 2000 and weekdays 1-7 from Sunday. Everything is for task level; nothing takes a lock.
#pragma once

#include <cstdint>

enum : uint32_t {
    MSG_TM_MINUTE_TICK = 0x70001, ///< from the front panel
    MSG_TM_FULL_CLOCK = 0x70002,  ///< from the front panel
    MSG_TM_SET_FRONT_CLOCK = 0x70101,
    MSG_STOPWATCH_SET = 0x70102, ///< p1: minutes
    MSG_STOPWATCH_CLEAR = 0x70103,
    MSG_STOPWATCH_PAUSE = 0x70104,
    MSG_STOPWATCH_RESUME = 0x70105,
    MSG_TM_TDT_RESULT = 0x70201, ///< p1: 1 captured, 0 timed out
};

/// To the UI.
enum : uint32_t {
    MSG_UI_TIME_UPDATE = 0x51201, ///< the minute has changed
    MSG_UI_STOPWATCH_MINUTE = 0x51202,
};

/// The first field of the local time that is out of range.
enum : int {
    TIME_BAD_MONTH = 254,
    TIME_BAD_DAY = 253,
    TIME_BAD_HOUR = 252,
    TIME_BAD_MINUTE = 251,
    TIME_BAD_WEEKDAY = 250,
};

/// What the time manager asks of the SI manager, the user interface and the menu settings. It calls
/// them through this table, which a test may point elsewhere.
struct time_manager_ops {
    int (*get_tdt_time)(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second);
    void (*request_start_tdt)(int demux);
    int (*is_live_state)();
    const char *(*menu_language_code)();
};
extern time_manager_ops tm_ops;

/// Starts the task timer_mgr; always 0.
int time_manager_init();
/// The same; 1 on success, 0 and a console line on failure.
int time_manager_create_task();
/// The console command "tmm"; it does nothing.
void time_manager_debug();

// ---- Reading the time

/// 1 once a local time has been set or taken over from the front panel.
int time_is_valid();
/// 1 once the network's time (a TDT or TOT) has been taken.
int time_is_network_time();
/// Any pointer may be null. Returns 0, or a TIME_BAD_ code with nothing written. With the
/// factory-test channel set the time stands still at noon.
int time_get_local_date_time(uint16_t *mjd, uint8_t *year, uint8_t *month, uint8_t *day,
                             uint8_t *hour, uint8_t *minute, uint8_t *second, uint8_t *weekday);
/// The local date and minute as one word, MJD << 16 | minute of the day; 0 while not known.
uint32_t time_get_local_packed();
uint8_t time_get_seconds();
/// Local time minus GMT; `minutes` may be null. Returns 0, or 255 while it is not known.
int time_get_local_offset(int16_t *minutes);
/// Zone, summer and user offset together, in whole hours.
int time_get_offset_hours();
/// In minutes.
int time_get_summer_offset();

// ---- Setting the time. Whatever posts to the manager waits for room.

/// With `flag` 0 takes the fields, unchecked, as the local time. With any flag, has the local time
/// sent to the front panel.
void time_set_local_date_time(uint8_t flag, uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                              uint8_t minute);
/// Reports the end of a TDT or TOT request: 1 captured, 0 timed out.
void time_send_tdt_result(int status);
/// One entry of a TOT's local-time-offset descriptor; `country_code` has three characters and
/// `polarity` is 0 east, 1 west. Returns 0 when the entry is our country's, which alone is taken.
int time_set_tot_local_offset(const char *country_code, uint8_t region, uint8_t hours,
                              uint8_t minutes, uint8_t polarity);

/// Makes the local time GMT plus the offsets; changes nothing while GMT is not known.
void time_apply_local_offset();
/// Takes the offset from the zone, summer and user offsets.
void time_update_local_offset();
/// Takes the offset from the difference of local time and GMT, within 12 hours either way.
void time_offset_from_local();
/// Takes the local time from the front panel's clock; 255 while that is not known, else 0.
int time_set_local_from_front();
/// Sends the front panel its own weekday and the menu language; 255 while its clock is not known,
/// else 0.
int time_send_front_date();
void time_advance_gmt_minute();
/// Derives GMT's calendar date from its MJD.
void time_update_gmt_date();

/// Has the front panel's clock set at the next full minute, given the present `seconds` (more than
/// 59 counts as 59).
void time_start_minute_align_timer(uint8_t seconds);
/// Restarts the timer that counts the seconds.
void time_start_second_timer();

// ---- The stopwatch counts up to 255 minutes down and tells the user interface of each.

void time_stopwatch_set(uint32_t minutes);
void time_stopwatch_clear();
void time_stopwatch_pause();
void time_stopwatch_resume();
