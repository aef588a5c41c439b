// The power manager: running, passive standby (outputs off while a recording goes on) and off.
//
// Requests less than a second apart are dropped; when they keep coming for more than 3 s, as from a
// held power key, the receiver powers off whatever it is doing. Everything is for task level.
#pragma once

#include <cstdint>

#include "mw/power/power_msg.h"

/// What the power manager asks of start-up, the timer, the decoders, the A/V switch, the recorder,
/// the channel control and the user interface. It calls them through this table, which a test may
/// point elsewhere.
/// The DVR message pop-up "Do you want to stop timeshift ?".
constexpr int PVR_POPUP_STANDBY_IN_TIME_SHIFT = 40;

struct power_manager_ops {
    uint8_t (*init_done)();
    int (*is_recording)();
    uint8_t (*play_mode)();
    uint32_t (*minutes_to_recording)();
    uint32_t (*ms_since_start)();
    void (*encoders_power)(uint8_t on);
    void (*set_mute_flag)(int on);
    void (*audio_mute)(int on);
    void (*show_channel)(int number);
    void (*popup_message)(int kind, int argument);
    void (*stop_av)();
    int (*stop_eit)(uint16_t demux);
    void (*video_plane_off)();
    void (*video_cursor_off)();
    int (*switch_init)(int bus);
    void (*switch_standby)();
};
extern power_manager_ops pm_ops;

/// Starts the task power, which waits for the end of start-up. 0, or 255 and a console line.
int pwr_manager_init();

/// A PWR_STATE_ value; 0 before the task has first run.
uint8_t pwr_get_state();
/// A PWR_SAVED_ value.
uint8_t pwr_get_saved_power_state();

/// Sets the front panel's alarm to the earlier of the on-timer and the next reserved recording, or
/// clears it when there is neither.
void pwr_set_wakeup_alarm();
/// The power-off sequence. Blocks for a second; main power goes a moment after it returns.
void pwr_enter_standby();
[[noreturn]] void pwr_restart();

/// The console shell "pwr command>"; returns on "exit".
void pwr_debug_shell();
