// The user-interface manager.
#pragma once

#include <cstdint>

#include <cstdint>

enum : uint32_t {
    MSG_UI_KEY = 0x50201, ///< p1: a remote_key_code
    MSG_UI_TIME_UPDATE = 0x51201,
    MSG_UI_STOPWATCH_MINUTE = 0x51202,
};

/// 0 on success, -1 on failure.
int ui_init();
/// 1 while the user interface shows live TV.
int ui_is_live_state();
/// The text with this id in the menu language; null when there is none.
const char *ui_text_table(uint16_t id);
