// The message codes and states of the power manager and the power timer, for the tasks that post
// to them.
#pragma once

#include <cstdint>

/// To the power manager.
enum : uint32_t {
    MSG_PWR_KEY = 0x90001,      ///< the power key: toggles between running and standby
    MSG_PWR_ON = 0x90002,       ///< wakes from passive standby, restarts while running
    MSG_PWR_TIMER_ON = 0x90101, ///< as MSG_PWR_ON
    MSG_PWR_STANDBY = 0x90202,  ///< as MSG_PWR_KEY
};

enum : uint8_t {
    PWR_STATE_RUNNING = 1,
    PWR_STATE_PASSIVE_STANDBY = 2,
};

/// The state that is kept in the settings over a loss of mains.
enum : uint8_t {
    PWR_SAVED_STANDBY = 0,
    PWR_SAVED_ON = 1,
};

/// To the power timer.
enum : uint32_t {
    /// p1: the slot. On and off: p2 hour, p3 minute. Sleep: p3 minutes (0 switches it off, and with
    /// p4 1 also redraws the banner). A value out of range is ignored.
    MSG_PWRTMR_SET = 0xA0001,
    MSG_PWRTMR_CLEAR = 0xA0002, ///< p1: the slot
    MSG_PWRTMR_CLEAR_ALL = 0xA0003,
    MSG_PWRTMR_MINUTE_CHECK = 0xA0101,
};
