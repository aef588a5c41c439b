// The power timer: the task pwr_timer and its three slots.
#include "mw/power/power_timer.h"

#include <algorithm>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/common/util/cmd_text.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_msg.h"
#include "mw/power/power_shell.h"
#include "mw/time/time_manager.h"

namespace
{

// Keeps an on, an off and a sleep slot, which queued messages change and minute checks compare
// with the local clock. One task loop takes the messages and answers a due slot or an expired
// sleep timer with a request to the power manager, or with a pop-up through pt_ops. An on or off
// time that is enabled in the settings replaces its slot at each read, so the settings win over a
// posted value. The getters and the shell work on the same slots from their caller's task.
constexpr int TASK_PRIORITY = 20;
constexpr int INIT_FAILED = 255;
// Also the answer of pwrtmr_check_minute when nothing is due; it cannot collide with a slot
// number, as those run from 0 to 2.
constexpr int NOT_SET = 255;
// Lies outside every hour and minute of a day, so an unset slot cannot equal a valid local time.
constexpr uint8_t UNSET = 0xFF;

/// The sleep slot keeps all the minutes that remain in `minute`.
struct timer_slot {
    uint8_t hour = UNSET;
    uint8_t minute = UNSET;

    bool operator==(const timer_slot &) const = default;
};

/// The task's state; the shell reads it too.
struct power_timer_state {
    timer_slot slots[PWRTMR_SLOT_COUNT];
    // Decides alone whether the sleep slot counts as set, because the hour of that slot stays
    // UNSET.
    bool sleep_active;
    bool debug_switch;
};

power_timer_state pt_state;

// 450 minutes after midnight give 7 and 30.
timer_slot time_of_day(uint16_t minutes)
{
    return {static_cast<uint8_t>(minutes / MINUTES_PER_HOUR),
            static_cast<uint8_t>(minutes % MINUTES_PER_HOUR)};
}

// Reading can write: an enabled settings time is copied into the slot first and stays there until
// it is cleared or replaced. The reference points into pt_state, so a later call may change what
// it shows.
const timer_slot &read_slot(uint32_t slot)
{
    if (slot == PWRTMR_SLOT_ON && get_on_timer_enable())
        pt_state.slots[slot] = time_of_day(get_on_timer_time());
    if (slot == PWRTMR_SLOT_OFF && get_off_timer_enable())
        pt_state.slots[slot] = time_of_day(get_off_timer_time());
    return pt_state.slots[slot];
}

int get_slot(uint32_t slot, uint8_t *hour, uint8_t *minute)
{
    const timer_slot &time = read_slot(slot);
    const bool set = slot == PWRTMR_SLOT_SLEEP ? pt_state.sleep_active
                                               : time.hour != UNSET && time.minute != UNSET;
    // The outputs stay unwritten here, so a caller may use them only after a result of 0.
    if (!set)
        return NOT_SET;
    *hour = time.hour;
    *minute = time.minute;
    return 0;
}

bool read_local_time(timer_slot *time)
{
    return time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &time->hour, &time->minute,
                                    nullptr, nullptr) == 0;
}

void clear_slot(uint32_t slot)
{
    if (slot == PWRTMR_SLOT_SLEEP)
        pt_state.sleep_active = false;
    // The slot number comes unchecked from a message; 3 and above change nothing.
    if (slot < PWRTMR_SLOT_COUNT)
        pt_state.slots[slot] = {};
}

void set_sleep_timer(uint32_t minutes, bool redraw_banner)
{
    if (minutes == 0) {
        clear_slot(PWRTMR_SLOT_SLEEP);
        if (redraw_banner)
            pt_ops.banner_display(1);
    } else if (minutes <= PWRTMR_MAX_SLEEP_MINUTES) {
        // The limit of 180 makes the cast lossless and keeps the value apart from UNSET.
        pt_state.slots[PWRTMR_SLOT_SLEEP].minute = static_cast<uint8_t>(minutes);
        pt_state.sleep_active = true;
        // The countdown runs on minute ticks, and those need a clock: 1 January 2000 will do.
        if (timer_slot local; !read_local_time(&local))
            time_set_local_date_time(0, 0, 1, 1, 0, 0);
    }
}

void set_slot(const manager_msg &message)
{
    // The ranges are checked before the casts: an hour of 0x101 is refused, where a cast to eight
    // bits would have made it 1.
    if (message.p1 == PWRTMR_SLOT_SLEEP)
        set_sleep_timer(message.p3, message.p4 == 1);
    else if (message.p1 < PWRTMR_SLOT_COUNT && message.p2 < HOURS_PER_DAY &&
             message.p3 < MINUTES_PER_HOUR)
        pt_state.slots[message.p1] = {static_cast<uint8_t>(message.p2),
                                      static_cast<uint8_t>(message.p3)};
}

/// The slot whose time it is, the on slot first; NOT_SET when there is none.
int pwrtmr_check_minute()
{
    timer_slot local;
    if (!read_local_time(&local))
        return NOT_SET;
    // The sleep slot is left out because its minute is a countdown. With both times at 7:30 only
    // the on slot is reported.
    for (uint32_t slot : {PWRTMR_SLOT_ON, PWRTMR_SLOT_OFF}) {
        if (read_slot(slot) == local)
            return static_cast<int>(slot);
    }
    return NOT_SET;
}

/// True when the sleep timer has just run out.
bool pwrtmr_sleep_tick()
{
    // The flag is tested first, so an idle slot is not decremented. From 2, the first tick leaves
    // 1 and the second reaches 0 and returns true. Ticks are not aligned to the moment of setting,
    // so a timer of 1 ends at the next tick, however soon.
    if (!pt_state.sleep_active || --pt_state.slots[PWRTMR_SLOT_SLEEP].minute != 0)
        return false;
    clear_slot(PWRTMR_SLOT_SLEEP);
    return true;
}

void request_power(uint32_t code)
{
    zel_send_msg_to_power_manager(code, 0, 0, 0, 0);
}

void minute_check()
{
    const int due = pwrtmr_check_minute();
    if (due != NOT_SET)
        request_power(due == PWRTMR_SLOT_ON ? MSG_PWR_TIMER_ON : MSG_PWR_STANDBY);

    // Reached even when a slot was due, since the countdown must lose its minute on each check.
    if (!pwrtmr_sleep_tick())
        return;
    // The timer is already cleared by now, so the question comes up once and not again at the next
    // tick.
    if (pt_ops.play_mode() == DVR_PLAY_TIME_SHIFT)
        pt_ops.popup_message(PVR_POPUP_SLEEP_IN_TIME_SHIFT, 0);
    else
        request_power(MSG_PWR_STANDBY);
}

void pwrtmr_manager_task(uint32_t)
{
    for (;;) {
        manager_msg message;
        if (os_receive_msg(qid_pwr_tmr_manager, &message, sizeof message, OS_WAIT_FOREVER) < 0)
            continue;
        switch (message.code) {
        case MSG_PWRTMR_SET:
            set_slot(message);
            break;
        case MSG_PWRTMR_CLEAR:
            clear_slot(message.p1);
            break;
        case MSG_PWRTMR_CLEAR_ALL:
            pwrtmr_clear_all();
            break;
        case MSG_PWRTMR_MINUTE_CHECK:
            minute_check();
            break;
        default:
            os_report("pwrtmr_manager_task ERR: Unknown Message : msg = 0x%08x\n", message.code);
            break;
        }
    }
}

void time_word(const char *)
{
    for (uint32_t i = 0; i < PWRTMR_SLOT_COUNT; i++) {
        const timer_slot &slot = read_slot(i);
        kernel::printf("\r\n & i=%d hour : %d, min : %d", static_cast<int>(i), slot.hour,
                       slot.minute);
    }
    kernel::printf("\r\n");
}

void debug_word(const char *rest)
{
    // Steps over the separator after the word; the minimum keeps the pointer on the terminator
    // when nothing follows.
    const char *argument = rest + std::min<size_t>(std::strlen(rest), 1);
    if (starts_with(argument, "pwrtmr"))
        pt_state.debug_switch = !pt_state.debug_switch;
    else
        kernel::printf("use pwrtmr\n");
}

void status_word(const char *)
{
    kernel::printf("\r\n & sleepTimerFlag %d\r\n", pt_state.sleep_active);
}

void init_word(const char *)
{
    pwrtmr_clear_all();
    kernel::printf("pwr timer init\r\n");
}

// The number is the length of the word.
constexpr shell_word SHELL_WORDS[] = {
    {"time", 4, time_word},
    {"debug", 5, debug_word},
    {"status", 6, status_word},
    {"init", 4, init_word},
};

bool run_shell_command(const char *line)
{
    return shell_run_word(SHELL_WORDS, line);
}

} // namespace

int pwrtmr_manager_init()
{
    // Done before the task exists, so its first message finds the slots cleared.
    pwrtmr_clear_all();
    if (os_create_task("pwr_timer", pwrtmr_manager_task, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_pwr_tmr_manager))
        return 0;
    kernel::printf("\r\nTimeManager task create fail");
    return INIT_FAILED;
}

// Leaves the settings alone: a time still enabled there is back in its slot at the next read.
void pwrtmr_clear_all()
{
    for (uint32_t slot = 0; slot < PWRTMR_SLOT_COUNT; slot++)
        clear_slot(slot);
}

int pwrtmr_get_on_time(uint8_t *hour, uint8_t *minute)
{
    return get_slot(PWRTMR_SLOT_ON, hour, minute);
}

int pwrtmr_get_off_time(uint8_t *hour, uint8_t *minute)
{
    return get_slot(PWRTMR_SLOT_OFF, hour, minute);
}

int pwrtmr_get_sleep_time(uint8_t *hour, uint8_t *minute)
{
    return get_slot(PWRTMR_SLOT_SLEEP, hour, minute);
}

void pwrtmr_debug_shell()
{
    power_shell_loop("pwrtmr_manager>", "exit/debug/init/status \r\n", run_shell_command);
}
