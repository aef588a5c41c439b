// The live-TV screens.
#pragma once

#include <cstdint>

#include "mw/db/display_mode.h"
#include "ui/live/osd_flags.h"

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

/// The mute-key step of the volume overlay: toggles mute and shows the volume bar.
void osd_volume_mute_toggle();
/// The volume and mute overlay; mode 0 also draws the volume cells.
void osd_volume_bar_process(int mode, uint8_t key);
/// Closes the "Moving" pop-up once the current transponder is locked.
void osd_moving_popup_check();
/// Clears the "Moving" pop-up's state and its flag.
void osd_moving_popup_reset();
/// Non-zero while the user has muted the sound.
int get_mute_flag();
/// Clears the main chain and restores the live-TV palette when no live overlay is shown.
void osd_tv_screen_restore();
/// Ends the channel-number digit entry.
void livetv_digit_entry_reset();
/// Redraws the banner's clock.
void osd_banner_update_time();

// ---- The live-TV subsystem's list screens in the menu list framework

struct ui_init_list;
struct Vela_List;
struct Vela_List_Object;
struct Vela_Region_Chain;
void chlist_list_init(ui_init_list *list, uint8_t event);
void delete_all_channels_list_init(ui_init_list *list, uint8_t event);
/// Empty by design: live TV opens an empty list.
void livetv_list_init_stub(ui_init_list *list, uint8_t event);
void chlist_draw_item(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                      Vela_List_Object *, Vela_List_Object **);
void chlist_draw_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                       Vela_List_Object *, Vela_List_Object **);
void chlist_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void chlist_tenkey_process(int mode, int key);
/// The signal-strength box below a search list.
void osd_signal_box_open(Vela_Region_Chain *chain, int32_t depth, int a, int b, int32_t x,
                         int32_t y, int32_t w);
/// The y at which the last signal box was opened; -1 before any. For the search screens.
int32_t osd_signal_box_last_y();
/// Redraws the level (which 0), the quality (1) or both (2), composes and beeps at the
/// quality's pitch; nothing without a box. Values above 99 show as 99.
void osd_signal_box_draw(Vela_Region_Chain *chain, int level, int quality, int which);
void osd_signal_box_delete(Vela_Region_Chain *chain);
void signal_box_draw_stub();
/// Fills one row of the Delete All Channels list; event 132 also resets the choice.
void delete_all_row_fill(ui_init_list *list, int row, uint8_t event);

// ---- What the main menu uses of the live-TV subsystem

void osd_moving_popup_close();
/// Plays still 0 or 1 (0 background of the menus, 1 of radio services); any other kind does
/// nothing. The clip player's result.
int video_show_still_picture(int picture);
void osd_clear_tv_overlays(int mode);
void chlist_display_mode_reset();
void chlist_set_open_mode(int mode);
void chlist_set_edit_function(uint8_t function);
void chlist_set_mode_byte(uint8_t value);
void chlist_reset_key_counter(int value);
/// Sets the kind of channel the channel list shows (1 TV, 0 radio).
void chlist_set_tv_kind(int tv);
void delete_all_channels_handler();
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
constexpr uint32_t OSD_FLAG_NO_SIGNAL = 1u << 29;
constexpr uint32_t OSD_FLAG_SCRAMBLED = 1u << 28;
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

// Live TV's channel changes, which the channel manager's task also calls.
#include "ui/live/livetv_channel.h"
// Live TV's record keys (the menu key's check too) and the record helpers of the other screens.
#include "ui/live/livetv_dvr.h"

// ---- Live TV's screen, for the screens that open from it

/// One tick of the subtitle restart: every 101st call asks the channel manager to resume the
/// subtitle, unless `skip`.
void livetv_tick_av_check(int skip);
/// Starts the subtitle restart's count again (the playback screen shares it).
void livetv_reset_av_check();
void osd_scrambled_hide_if_running();
void livetv_radio_saver_tick();
/// 0 for the keys that work with an empty list view (15, 16, 32, 45, 46, 47, 56), else 1.
int livetv_key_needs_list(uint8_t key);
int livetv_key_filter_stub(uint8_t *key);
void menu_list_empty_hook();
/// The built-in still pictures: 0 still 0, 1 still 1, 2 the boot picture.
const uint8_t *video_still_data(int picture, uint32_t *length);

// ---- The channel list and the guide, which live TV opens

/// Opens the channel list from live TV for `key` (OK, a colour key or ALL); 1 when it opened.
int livetv_channel_list_open(uint8_t key);
/// Opens the programme guide from live TV; 1 when it opened.
int livetv_epg_open();

// ---- The channel list's page and paging, which the programme guide shares
#include "ui/chlist/chlist.h"
