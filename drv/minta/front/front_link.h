// What the front-panel driver's own files share: the packet format, the queues and the trace.
#pragma once

#include <cstdint>
#include <span>

#include "drv/minta/front/front.h"

// A packet is a header (0xA0 | (length - 1) << 1), a command and the command's payload.
constexpr int FRONT_PKT_HEADER = 0;
constexpr int FRONT_PKT_COMMAND = 1;
constexpr int FRONT_PKT_PAYLOAD = 2;

/// Commands to the microcontroller. An answer repeats its request's command.
enum : uint8_t {
    FRONT_CMD_DATE = 0x50,
    FRONT_CMD_ACK = 0x55,
    FRONT_CMD_KEY_AVAILABLE = 0x56,
    FRONT_CMD_AC_PRE_TIMER_CLEAR = 0x56,
    FRONT_CMD_AC_POWER_RESTART = 0x5F,
    FRONT_CMD_VERSION = 0x71,
    FRONT_CMD_POWER_TYPE = 0x73,
    FRONT_CMD_POWER_OFF = 0xB1,
    FRONT_CMD_AC_PREPOWER_STATE = 0xB2,
    FRONT_CMD_POWER_OFF_WAIT = 0xB3,
    FRONT_CMD_STAY_ON = 0xB4,
    FRONT_CMD_MINUTE = 0xC1,
    FRONT_CMD_FULL_TIME = 0xC2,
    FRONT_CMD_SET_TIME = 0xC3,
    FRONT_CMD_CLEAR_ALARM = 0xD1,
    FRONT_CMD_SET_ALARM = 0xD2,
    FRONT_CMD_DISPLAY = 0xF1,
    FRONT_CMD_ROTATE = 0xF2,
};

/// What the microcontroller sends unasked, besides FRONT_CMD_MINUTE.
enum : uint8_t {
    FRONT_EVENT_POWER_KEY = 0xB1,
    FRONT_EVENT_AC_PREPOWER_QUERY = 0xB2,
    FRONT_EVENT_ALARM = 0xD1,
    FRONT_EVENT_REMOTE_KEY = 0xE2,
};

/// The high nibble of a command.
enum : uint8_t {
    FRONT_GROUP_MASK = 0xF0,
    FRONT_GROUP_ACK = 0x50,
    FRONT_GROUP_INFO = 0x70,
    FRONT_GROUP_POWER = 0xB0,
    FRONT_GROUP_TIME = 0xC0,
    FRONT_GROUP_ALARM = 0xD0,
    FRONT_GROUP_REMOTE_KEY = 0xE0,
    FRONT_GROUP_FRONT_KEY = 0xF0,
};

struct front_alarm_code {
    int kind;
    uint8_t wire;
};
constexpr front_alarm_code FRONT_ALARM_CODES[] = {
    {FRONT_ALARM_POWER_OFF, 1},
    {FRONT_ALARM_POWER_ON, 2},
    {4, 3},
    {FRONT_ALARM_RECORDING, 4},
    {3, 5},
};

// The microcontroller is never set to December: it is given November, and the month-carry bit in
// the settings says that its month is one behind.
constexpr uint8_t FRONT_NOVEMBER = 11;
constexpr uint8_t FRONT_DECEMBER = 12;

/// Writes the month-carry bit when it changes.
void front_store_month_carry(bool carry);

/// Queues a command and its payload for the task front_tx, waiting up to `ticks` for room. 0 or -1.
int front_post_packet(std::span<const uint8_t> body, int ticks);

// ---- In the task front_rx

/// The packet being handled, padded with zeros.
extern uint8_t front_current_packet[MICOM_PKT_MAX_LENG];

void front_dispatch(int length);
void front_handle_key(int length);

/// Creates the timer that ends a key press; 0 on success.
int front_key_timer_create();

// ---- Trace

enum : uint32_t { FRONT_DEBUG_OFF, FRONT_DEBUG_TRACE, FRONT_DEBUG_RAW, FRONT_DEBUG_LEVELS };
extern uint32_t front_debug_level;

/// Prints unless the trace is off. Task level.
[[gnu::format(printf, 1, 2)]] void front_trace(const char *format, ...);
