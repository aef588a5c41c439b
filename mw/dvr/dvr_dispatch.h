// What the DVR manager and playback ask of the screens and the front panel; the calls upward, in
// one place. The bodies are in the wiring (system/dvr_dispatch.cpp).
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
/// The screen class of the current screen.
uint8_t dvr_ui_screen_class();
/// Non-zero while the user has muted the sound.
int dvr_ui_muted();
/// Mutes (1) or unmutes (0) the audio outputs.
void dvr_ui_audio_mute(int on);
/// Appends `suffix` to `name` (38 bytes) as live TV's recording names do; mode 1 makes the result a
/// unique recording name.
void dvr_ui_compose_name_with_suffix(char *name, const char *suffix, uint8_t mode);
/// Plays still 0 or 1 (0 background of the menus, 1 of radio services); the clip player's result.
int dvr_ui_show_still_picture(int picture);
