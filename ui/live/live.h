// The live-TV screens.
#pragma once

#include <cstdint>

/// Stores the mute state.
void set_mute_flag(int on);
/// Mutes (1) or unmutes (0) the audio outputs.
void ui_audio_mute(int on);
/// Shows a channel number on the front display.
void fp_show_channel(int number);
/// Shows "REC%d" with `number` on the front display.
void fp_show_record_number(int number);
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

// ---- The live-TV subsystem's list screens in the menu list framework

struct ui_init_list;
struct Vela_List;
struct Vela_List_Object;
struct Vela_Region_Chain;
void chlist_list_init(ui_init_list *list, uint8_t event);
void delete_all_channels_list_init(ui_init_list *list, uint8_t event);
void epg_list_init(ui_init_list *list, uint8_t event);
/// Empty by design: live TV opens an empty list.
void livetv_list_init_stub(ui_init_list *list, uint8_t event);
void chlist_draw_item(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                      Vela_List_Object *, Vela_List_Object **);
void chlist_draw_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                       Vela_List_Object *, Vela_List_Object **);
void chlist_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void epg_draw_channel_line(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                           Vela_List_Object *, Vela_List_Object **);
void epg_draw_channel_name(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                           Vela_List_Object *, Vela_List_Object **);
void epg_draw_clear(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void chlist_tenkey_process(int mode, int key);
void epg_redraw_lines();
/// The signal-strength box below a search list.
void osd_signal_box_open(Vela_Region_Chain *chain, int32_t depth, int a, int b, int32_t x,
                         int32_t y, int32_t w);
/// The y at which the last signal box was opened; -1 before any. For the search screens.
int32_t osd_signal_box_last_y();
/// Redraws the level (which 0), the quality (1) or both (2), composes and beeps at the
/// quality's pitch; nothing without a box. Values above 99 show as 99.
void osd_signal_box_draw(Vela_Region_Chain *chain, int level, int quality, int which);
void osd_signal_box_delete(Vela_Region_Chain *chain);

// ---- What the main menu uses of the live-TV subsystem

void osd_moving_popup_close();
void video_show_still_picture(int picture);
void livetv_change_channel_ex(uint16_t channel, int mode);
void osd_set_tv_refresh();
void osd_clear_tv_overlays(int mode);
void chlist_display_mode_reset();
void chlist_set_open_mode(int mode);
void chlist_set_edit_function(uint8_t function);
void chlist_set_mode_byte(uint8_t value);
void chlist_reset_key_counter(int value);
/// Sets the kind of channel the channel list shows (1 TV, 0 radio).
void chlist_set_tv_kind(int tv);
void delete_all_channels_handler();
// The menu key in live TV.
int livetv_dvr_key(uint8_t key);
void osd_aspect_marker_show(int on);
/// Live TV's pop-ups by number (3: the install-lock PIN before the menu).
void livetv_popup_open(int number);
/// What the screen's pop-up answers belong to (3: the install lock before the menu).
extern uint8_t ui_popup_context;

// ---- What the aspect and help pop-ups use of the live-TV screens

/// Bits of the live-TV overlays that are shown.
extern uint32_t osd_display_flags;
constexpr uint32_t OSD_FLAG_HELP_POPUP = 1u << 6;
constexpr uint32_t OSD_FLAG_ASPECT_POPUP = 1u << 20;
constexpr uint32_t OSD_FLAG_NO_SIGNAL = 1u << 3;
constexpr uint32_t OSD_FLAG_SCRAMBLED = 1u << 4;
constexpr uint32_t OSD_FLAG_TV_REFRESH = 1u << 27;
/// Shows the no-signal and the scrambled-service regions again.
void osd_no_signal_region_show();
void osd_scrambled_region_show();
/// The aspect marker follows the aspect setting.
void osd_aspect_marker_update();
/// 1 when the aspect pop-up was opened from the option menu.
int osd_option_menu_origin();
void osd_option_menu_origin_clear();
void osd_option_popup_handler();
