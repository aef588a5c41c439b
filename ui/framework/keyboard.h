// The on-screen keyboard: a pop-up in which the digit keys type letters as on a telephone keypad.
// While open it is the current screen; it answers its opener with MSG_UI_TEXT_ENTRY_ANSWER
// (p1 0 stored, 1 cancelled). UI task only.
#pragma once

#include <cstdint>

constexpr int OSD_KEYBOARD_TEXT_BYTES = 38;

/// Opens the pop-up over the frozen screen and makes its handler current, remembering the opener.
/// `maximum` 38 gives 38, anything else at most 27; the text keeps maximum - 1 characters.
void osd_keyboard_open(int32_t y, int32_t depth, const char *text, uint8_t maximum,
                       const char *title);
void osd_keyboard_handler();
/// Writes 0x06, a blank, the text and a NUL into `out`, never more than `size` bytes (the text is
/// cut to fit). Returns the bytes written, NUL included; 0 when `size` is below 3.
int osd_keyboard_get_text(char *out, int size);
