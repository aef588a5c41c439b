// The power manager: the task power, the standby and wake sequences and the wake-up alarm.
#include "mw/power/power_manager.h"

#include <algorithm>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/xp/xp_defs.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_shell.h"
#include "mw/power/power_timer.h"
#include "mw/time/time_manager.h"

namespace
{

constexpr int TASK_PRIORITY = 20;
constexpr int INIT_FAILED = 255;
constexpr int AV_SWITCH_BUS = 1;

constexpr int SECOND_MS = 1000;
constexpr int RECEIVE_TIMEOUT_MS = 1000;
constexpr int INIT_POLL_MS = 300;
constexpr int POWER_TYPE_POLL_MS = 100;
constexpr int POWER_OFF_WAIT_MS = 1000;
/// Going back to standby after a loss of mains needs the time, for the alarm. So many seconds are
/// waited for it, and it has to come within the shorter span.
constexpr int CLOCK_WAIT_SECONDS = 22;
constexpr int CLOCK_IN_TIME_SECONDS = 19;

/// Receive time-outs that must pass before the next request is accepted.
constexpr uint8_t REQUEST_GUARD = 1;
constexpr uint8_t RECORDING_WAKEUP_GUARD = 3;
/// Refused requests that go on for longer force the receiver off.
constexpr uint32_t HOLD_SECONDS = 3;
/// How long a wake-up for a recording waits for it to begin.
constexpr uint32_t RECORDING_WAIT_SECONDS = 600;
/// Passive standby ends when it has had no reason to stay up for longer.
constexpr uint32_t LINGER_SECONDS = 10;

/// The manager's state. `power_state` is read by any task; the rest belongs to the task. Its times
/// are seconds since the timer's start.
struct power_manager_state {
    uint8_t power_state;
    uint8_t guard;
    uint32_t now;
    uint32_t last_request;
    uint32_t deadline; ///< passive standby lasts at least until then
    uint32_t mark;     ///< when there was last a reason to stay up
};

power_manager_state pm_state;

void update_now()
{
    // gpt_get_ms() wraps after 49.7 days. Summing its differences gives a count that does not.
    static uint64_t total_ms;
    total_ms += pm_ops.ms_since_start() - static_cast<uint32_t>(total_ms);
    pm_state.now = static_cast<uint32_t>(total_ms / SECOND_MS);
}

bool is_recording()
{
    return pm_ops.is_recording() == 1;
}

/// 1-1440; 0 when the on-timer is not set or the time is not known.
uint32_t minutes_to_on_time()
{
    uint8_t on_hour, on_minute, hour, minute;
    if (pwrtmr_get_on_time(&on_hour, &on_minute) != 0 ||
        time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) != 0)
        return 0;
    const int ahead = (on_hour - hour) * MINUTES_PER_HOUR + on_minute - minute;
    return std::max(ahead > 0 ? ahead : ahead + MINUTES_PER_DAY, 1);
}

/// `branch` numbers the console line.
void set_alarm(int branch, uint32_t minutes, int kind)
{
    kernel::printf("%d. alarm time set: %s mode: left_time = %ld\n", branch,
                   kind == FRONT_ALARM_POWER_ON ? "turn on" : "timer dvr",
                   static_cast<long>(minutes));
    drv_front_send_set_alarm_time(minutes, kind);
}

// ---- Passive standby

void switch_outputs_off()
{
    os_power_off_hook();
    pm_ops.encoders_power(0);
    pm_ops.set_mute_flag(0);
    pm_ops.audio_mute(1);
    set_power_state(PWR_SAVED_STANDBY);
    pwr_set_wakeup_alarm();
    pm_ops.switch_standby();
}

void press_ui_key(remote_key_code key)
{
    zel_send_msg_to_ui_manager(MSG_UI_KEY, key, 1, 0, 0, OS_WAIT_FOREVER);
}

void enter_passive_standby()
{
    pm_state.power_state = PWR_STATE_PASSIVE_STANDBY;
    drv_front_send_cmd_b4();
    switch_outputs_off();
    press_ui_key(RC_CLOSE_ALL);
    press_ui_key(RC_EXIT);
    press_ui_key(RC_CLOSE_ALL);
    if (pm_ops.play_mode() == DVR_PLAY_FILE)
        press_ui_key(RC_STOP);
}

void switch_outputs_on()
{
    set_power_state(PWR_SAVED_ON);
    os_power_on_hook(1, get_power_on_cfg_b(), get_power_on_cfg_a(), 0);
    pm_ops.encoders_power(1);
    pm_ops.audio_mute(0);
    pm_ops.switch_init(AV_SWITCH_BUS);
    pm_ops.show_channel(db_get_channel_number(get_cur_ch_index()));
}

// ---- The task

void toggle_power()
{
    if (pm_ops.play_mode() == DVR_PLAY_TIME_SHIFT) {
        drv_front_send_cmd_b4();
        pm_ops.popup_message(PVR_POPUP_STANDBY_IN_TIME_SHIFT, 0);
    } else if (pm_state.power_state == PWR_STATE_PASSIVE_STANDBY) {
        pm_state.deadline = pm_state.now;
        pm_state.power_state = PWR_STATE_RUNNING;
        drv_front_send_cmd_b4();
        switch_outputs_on();
    } else if (is_recording()) {
        enter_passive_standby();
    } else {
        pwr_enter_standby();
    }
}

void handle_request(uint32_t code)
{
    // The request may have come at the end of the receive; an older second would shorten the hold.
    update_now();
    if (pm_state.guard != 0) {
        if (pm_state.now - pm_state.last_request > HOLD_SECONDS)
            pwr_enter_standby();
        else
            drv_front_send_cmd_b4();
        return;
    }

    pm_state.last_request = pm_state.now;
    pm_state.guard = REQUEST_GUARD;
    switch (code) {
    case MSG_PWR_KEY:
    case MSG_PWR_STANDBY:
        toggle_power();
        break;
    case MSG_PWR_ON:
    case MSG_PWR_TIMER_ON:
        if (pm_state.power_state == PWR_STATE_RUNNING)
            pwr_restart();
        pm_state.power_state = PWR_STATE_RUNNING;
        switch_outputs_on();
        break;
    default:
        os_report("pwr_manager_task ERR: Unknown Message : msg = 0x%08x\n", code);
        break;
    }
}

void periodic_check()
{
    if (pm_state.guard != 0)
        pm_state.guard--;
    if (pm_state.power_state == PWR_STATE_PASSIVE_STANDBY) {
        if (is_recording()) {
            pm_state.deadline = std::min(pm_state.deadline, pm_state.now);
        } else if (pm_state.now >= pm_state.deadline) {
            kernel::printf("power off wait: %d(%d-%d)\n",
                           static_cast<int>(pm_state.now - pm_state.mark),
                           static_cast<int>(pm_state.now), static_cast<int>(pm_state.mark));
            if (pm_state.now - pm_state.mark > LINGER_SECONDS) {
                pwr_set_wakeup_alarm();
                pwr_enter_standby();
            }
            return;
        }
    }
    pm_state.mark = pm_state.now;
}

uint8_t wait_for_power_type()
{
    while (drv_front_get_power_type() == FRONT_POWER_TYPE_UNKNOWN) {
        kernel::printf("Check: power type request\n");
        drv_front_send_power_type_req();
        os_delay(POWER_TYPE_POLL_MS);
    }
    return drv_front_get_power_type();
}

bool clock_comes_in_time()
{
    int waits = 0;
    for (; waits < CLOCK_WAIT_SECONDS && !time_is_valid(); waits++)
        os_delay(SECOND_MS);
    return waits <= CLOCK_IN_TIME_SECONDS;
}

/// Acts on the reason for this start; false when the receiver has been sent back to standby.
bool start_up()
{
    pm_state.power_state = PWR_STATE_RUNNING;
    while (!pm_ops.init_done())
        os_delay(INIT_POLL_MS);
    const uint8_t type = wait_for_power_type();

    if (type == FRONT_POWER_TYPE_RECORDING) {
        pm_state.power_state = PWR_STATE_PASSIVE_STANDBY;
        update_now();
        pm_state.last_request = pm_state.now;
        switch_outputs_off();
        pm_state.guard = RECORDING_WAKEUP_GUARD;
        pm_state.deadline = pm_state.now + RECORDING_WAIT_SECONDS;
        return true;
    }

    if (type != FRONT_POWER_TYPE_MAINS) {
        set_power_state(PWR_SAVED_ON);
    } else if (get_power_state() == PWR_SAVED_STANDBY) {
        if (clock_comes_in_time()) {
            os_delay(SECOND_MS);
            pwr_enter_standby();
            return false;
        }
        set_power_state(PWR_SAVED_ON);
    }
    update_now();
    pm_state.deadline = pm_state.now;
    return true;
}

void pwr_manager_task(uint32_t)
{
    if (!start_up())
        return;
    for (;;) {
        update_now();
        manager_msg message;
        const int result =
            os_receive_msg(qid_pwr_manager, &message, sizeof message, RECEIVE_TIMEOUT_MS);
        if (result == OS_RECEIVE_TIMEOUT)
            periodic_check();
        else if (result < 0)
            kernel::printf("ERROR: os_receive_msg(qid_pwr_manager) : [%d]", result);
        else
            handle_request(message.code);
    }
}

void debug_word(const char *rest)
{
    if (!starts_with(rest, " pwr"))
        kernel::printf("use pwr\n");
}

void status_word(const char *)
{
    kernel::printf("\r\nPower %s Status", get_power_state() == PWR_SAVED_STANDBY ? "Off" : "On");
}

void on_word(const char *)
{
    kernel::printf("\r\npower on");
    zel_send_msg_to_power_manager(MSG_PWR_TIMER_ON, 0, 0, 0, 0);
}

void off_word(const char *)
{
    kernel::printf("\r\npower off");
    zel_send_msg_to_power_manager(MSG_PWR_STANDBY, 0, 0, 0, 0);
}

constexpr shell_word SHELL_WORDS[] = {
    {"debug", 5, debug_word},
    {"status", 6, status_word},
    {"on", 2, on_word},
    {"off", 3, off_word},
};

bool run_shell_command(const char *line)
{
    return shell_run_word(SHELL_WORDS, line);
}

} // namespace

int pwr_manager_init()
{
    if (os_create_task("power", pwr_manager_task, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_pwr_manager))
        return 0;
    kernel::printf("\r\nTimeManager task create fail");
    return INIT_FAILED;
}

uint8_t pwr_get_state()
{
    return pm_state.power_state;
}

uint8_t pwr_get_saved_power_state()
{
    return get_power_state();
}

void pwr_set_wakeup_alarm()
{
    const uint32_t on = minutes_to_on_time();
    const uint32_t recording = pm_ops.minutes_to_recording();
    if (on == 0 && recording == 0) {
        kernel::printf("1. alarm time clear\n");
        drv_front_send_clear_alarm_time();
    } else if (on == 0) {
        set_alarm(2, recording, FRONT_ALARM_RECORDING);
    } else if (on < recording) {
        set_alarm(3, on, FRONT_ALARM_POWER_ON);
    } else if (recording == 0) {
        set_alarm(4, on, FRONT_ALARM_POWER_ON);
    } else {
        set_alarm(5, recording, FRONT_ALARM_RECORDING);
    }
}

void pwr_enter_standby()
{
    time_send_front_date();
    os_power_off_hook();
    pm_ops.encoders_power(0);
    pm_ops.audio_mute(1);
    gpio_set_standby_led(0);
    set_power_state(PWR_SAVED_STANDBY);
    pwr_set_wakeup_alarm();
    os_delay(POWER_OFF_WAIT_MS);

    pm_ops.stop_av();
    pm_ops.stop_eit(XP_LIVE_CORE);
    pm_ops.video_plane_off();
    pm_ops.video_cursor_off();
    drv_front_send_power_off();
    pm_ops.switch_standby();
}

void pwr_restart()
{
    pm_ops.video_plane_off();
    set_power_state(PWR_SAVED_ON);
    sys_reboot();
}

void pwr_debug_shell()
{
    power_shell_loop("pwr command>", "exit/debug/on/off/status \r\n", run_shell_command);
}
