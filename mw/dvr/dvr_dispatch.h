// What the DVR manager asks of the screens and the front panel; the calls upward, in one place.
#pragma once

#include <cstdint>

/// Shows "REC%d" with slot + 1 on the front panel.
void dvr_ui_show_record_number(uint8_t slot);
/// Shows the current channel's number on the front panel.
void dvr_ui_show_current_channel();
/// Hides every live-TV overlay.
void dvr_ui_clear_overlays();
/// Moves live TV to `channel`: current channel, TV screen, banner, channel change, front panel.
void dvr_ui_move_live(uint16_t channel);
/// The default name of a recording of the current channel, into 38 bytes.
void dvr_ui_instant_rec_name(char *name);
/// The screen class of the current screen.
uint8_t dvr_ui_screen_class();
