// The live-TV screens.
#pragma once

#include <cstdint>

/// Stores the mute state.
void set_mute_flag(int on);
/// Mutes (1) or unmutes (0) the audio outputs.
void ui_audio_mute(int on);
/// Shows a channel number on the front display.
void fp_show_channel(int number);
/// Draws the information banner.
void osd_banner_display(int mode);

// ---- What the UI framework uses of the live-TV screens

/// The live-TV screen; the first current screen after ui_init().
void livetv_handler();
/// The channel-list screen.
void channel_color_key_real_action();
/// The programme guide's screen.
void epg_handler();
/// The mute-key step of the volume overlay: toggles mute and shows the volume bar.
void osd_volume_mute_toggle();
/// The volume and mute overlay; mode 0 also draws the volume cells.
void osd_volume_bar_process(int mode, uint8_t key);
/// Closes the "Moving" pop-up once the current transponder is locked.
void osd_moving_popup_check();
void osd_set_moving_popup_shown(int shown);
/// 1 while the "Moving" pop-up is shown.
int osd_get_moving_popup_shown();
/// Clears the "Moving" pop-up's state and its flag.
void osd_moving_popup_reset();
/// Sets (1) or clears (0) the flag of an open timed pop-up.
void osd_set_popup_shown(int shown);
/// Non-zero while the user has muted the sound.
int get_mute_flag();
/// Clears the main chain and restores the live-TV palette when no live overlay is shown.
void osd_tv_screen_restore();
/// Ends the channel-number digit entry.
void livetv_digit_entry_reset();
/// 1 while the information banner is shown.
int osd_get_banner_shown();
/// Redraws the banner's clock.
void osd_banner_update_time();
