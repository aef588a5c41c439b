// The front-panel driver's calls into the layers above it: the time, record-timer and power
// managers, the settings, the user interface and the console's front-panel menus.
#include "drv/minta/front/front_dispatch.h"

#include "console/front_debug.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/power/power_manager.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/time/time_manager.h"
#include "ui/framework/ui.h"

// front_keys_enabled asks for the power state through this table, so replacing an entry changes
// what it sees. The entries are positional and must keep the order of front_ops.
front_ops front_calls = {pwr_get_state, front_debug_menu, dbg_key_send};

void front_tell_minute_tick()
{
    zel_send_msg_to_time_manager(MSG_TM_MINUTE_TICK, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

void front_tell_full_clock()
{
    zel_send_msg_to_time_manager(MSG_TM_FULL_CLOCK, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

// `kind` and `id` travel as the first two message arguments, in that order.
void front_tell_alarm(int kind, uint8_t id)
{
    zel_send_msg_to_rec_timer_manager(MSG_TIMER_TIMEOUT_NOTIFY_FROM_FRONT, kind, id, 0, 0);
}

void front_tell_power_key()
{
    zel_send_msg_to_power_manager(MSG_PWR_KEY, 0, 0, 0, 0);
}

int front_ac_prepower_setting()
{
    return get_power_state();
}

uint8_t front_month_carry_setting()
{
    return get_front_month_carry();
}

void front_set_month_carry_setting(uint8_t carry)
{
    set_front_month_carry(carry);
}

// PWR_STATE_RUNNING is the one state that enables the keys; any other value gives false.
bool front_keys_enabled()
{
    return front_calls.power_state() == PWR_STATE_RUNNING;
}

// Does not ask front_keys_enabled itself, so that check is up to the caller. Keys are posted with
// OS_NO_WAIT, the clock messages above with OS_WAIT_FOREVER.
void front_send_key_to_ui(remote_key_code key)
{
    zel_send_msg_to_ui_manager(MSG_UI_KEY, key, 0, 0, 0, OS_NO_WAIT);
}
