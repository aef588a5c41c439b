// The live-TV screens.
#pragma once

/// Stores the mute state.
void set_mute_flag(int on);
/// Mutes (1) or unmutes (0) the audio outputs.
void ui_audio_mute(int on);
/// Shows a channel number on the front display.
void fp_show_channel(int number);
/// Draws the information banner.
void osd_banner_display(int mode);
