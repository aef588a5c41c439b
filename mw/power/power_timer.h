// The power timer: the daily on and off times and the sleep timer, checked once a minute.
//
// Everything is for task level; nothing takes a lock.
#pragma once

#include <cstdint>

#include "mw/power/power_msg.h"

enum : uint32_t { PWRTMR_SLOT_ON, PWRTMR_SLOT_OFF, PWRTMR_SLOT_SLEEP, PWRTMR_SLOT_COUNT };

constexpr uint32_t PWRTMR_MAX_SLEEP_MINUTES = 180;

/// What the power timer asks of the recorder and the user interface. It calls them through this
/// table, which a test may point elsewhere.
/// The DVR message pop-up "Sleep timer, stop timeshift?".
constexpr int PVR_POPUP_SLEEP_IN_TIME_SHIFT = 39;

struct power_timer_ops {
    uint8_t (*play_mode)();
    void (*popup_message)(int kind, int argument);
    void (*banner_display)(int mode);
};
extern power_timer_ops pt_ops;

/// Clears the slots and starts the task pwr_timer. 0, or 255 and a console line.
int pwrtmr_manager_init();
void pwrtmr_clear_all();

// Each returns 0, or 255 when its slot is not set. A timer that is enabled in the settings
// overwrites its slot first.

int pwrtmr_get_on_time(uint8_t *hour, uint8_t *minute);
int pwrtmr_get_off_time(uint8_t *hour, uint8_t *minute);
/// `*minute` gets all the minutes that remain; `*hour` is always 0xFF.
int pwrtmr_get_sleep_time(uint8_t *hour, uint8_t *minute);

/// The console shell "pwrtmr_manager>"; returns on "exit".
void pwrtmr_debug_shell();
