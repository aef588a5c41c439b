// Keys of the remote control and the front panel: their codes, hold and repeat.
//
// A press reaches the user interface as MSG_UI_KEY at once. After the hold delay a repeatable key
// gives RC_REPEAT at most every 100 ms, and letting go of any key held that long gives RC_RELEASE.
#pragma once

#include <cstdint>

/// To the UI: a key; p1 a remote_key_code in the low byte.
constexpr uint32_t MSG_UI_KEY = 0x50201;

/// The key in p1 of MSG_UI_KEY. The digits are 0-9.
using remote_key_code = uint8_t;

enum : remote_key_code {
    RC_LEFT = 10,
    RC_RIGHT = 11,
    RC_UP = 12,
    RC_DOWN = 13,
    RC_MUTE = 14,
    RC_OK = 15,
    RC_MENU = 16,
    RC_VOLUME_UP = 17,
    RC_VOLUME_DOWN = 18,
    RC_SPARE = 19,
    RC_RADIO = 20,
    RC_FAVOURITE = 22,
    RC_AUDIO_MODE = 23,
    RC_GUIDE = 24,
    RC_INFO = 25,
    RC_CHANNEL_UP = 26,
    RC_CHANNEL_DOWN = 27,
    RC_EXIT = 28,
    RC_FRONT_COMBINATION_1 = 29,
    RC_FRONT_COMBINATION_2 = 30,
    RC_FRONT_COMBINATION_3 = 31,
    RC_BLUE = 32,
    RC_SATELLITE = 33,
    RC_SUBTITLE = 38,
    RC_VIEW = 39,
    RC_PAGE_DOWN = 40,
    RC_PAGE_UP = 41,
    RC_PROGRAMME_DOWN = 42,
    RC_PROGRAMME_UP = 43,
    RC_RECALL = 44,
    RC_RED = 45,
    RC_GREEN = 46,
    RC_YELLOW = 47,
    RC_WHITE = 48,
    RC_OPTION = 51,
    RC_SLEEP = 52,
    RC_TELETEXT = 53,
    RC_VIDEO_MODE = 54,
    RC_ASPECT = 55,
    RC_ALL = 56,
    RC_MOSAIC = 57,
    RC_ZOOM = 58,
    RC_STOP = 64,
    RC_PLAY = 65,
    RC_PAUSE = 66,
    RC_REPEAT_ALL = 67,
    RC_REWIND = 69,
    RC_FAST_FORWARD = 70,
    RC_JUMP_BACK = 71,
    RC_JUMP_FORWARD = 72,
    RC_RECORD = 73,
    RC_SLOW_FORWARD = 74,
    RC_SLOW_BACK = 75,
    RC_DVR = 79,
    RC_TIME_SHIFT = 104,
    RC_RESERVED_LIST = 105,
    RC_RELEASE = 221,   ///< a key that was repeating has been let go
    RC_REPEAT = 238,    ///< the last key again
    RC_CLOSE_ALL = 239, ///< from the power manager, on its way to standby
    RC_NONE = 255,
};

/// Makes exactly these keys repeatable; each screen calls it when it takes over.
void drv_front_register_repeat_keys(const remote_key_code *keys, int count);
void front_clear_repeat_keys();
int front_key_is_repeatable(remote_key_code key);
/// The hold delay in ms; 0 restores the default of 700.
void drv_front_set_repeat_delay(uint16_t ms);

/// Posts the key to the user interface without waiting, so a full queue loses it. Task level.
void send_key_message(remote_key_code key);
void drv_front_post_key(remote_key_code key);
/// While keys are blocked, none is posted.
void drv_front_block_keys();
void drv_front_unblock_keys();

/// The key of a front-panel scan code; RC_NONE when there is none.
remote_key_code front_key_lookup(uint8_t scan_code);

/// Posts the key to the user interface, without waiting; in system/front_dispatch.cpp.
void front_send_key_to_ui(remote_key_code key);
