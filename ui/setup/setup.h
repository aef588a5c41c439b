// The set-up and installation screens.
#pragma once

#include <cstdint>

struct dvr_play_av_info;

/// The channel search progress screen.
void search_progress_handler();

// ---- The set-up screens in the menu list framework and the main menu
//
// Each screen is an initialiser that the list framework calls for its where_menu (event 132 to
// open) and a handler that UI_mgr calls after every message; all of it runs in UI_mgr. Item
// fillers take the list, an item number and the event.

struct ui_init_list;
void about_list_init(ui_init_list *list, uint8_t event);
void factory_reset_list_init(ui_init_list *list, uint8_t event);
void language_setup_list_init(ui_init_list *list, uint8_t event);
void time_setup_list_init(ui_init_list *list, uint8_t event);
void parental_lock_list_init(ui_init_list *list, uint8_t event);
void timer_setup_list_init(ui_init_list *list, uint8_t event);
void auto_search_list_init(ui_init_list *list, uint8_t event);
void network_search_list_init(ui_init_list *list, uint8_t event);
void manual_search_list_init(ui_init_list *list, uint8_t event);
void tv_output_list_init(ui_init_list *list, uint8_t event);
void user_profile_list_init(ui_init_list *list, uint8_t event);
void language_setup_handler();
void parental_lock_handler();
void user_profile_handler();
void tv_output_handler();
void time_setup_handler();
void timer_setup_handler();
void auto_search_handler();
void manual_search_handler();
void factory_reset_handler();
/// The STB Version screen.
void about_handler();

// ---- Language Settings (where_menu 51)

void set_language_setup_item_and_value(ui_init_list *list, int item, uint8_t event);
/// Stores value `position` of item 0-5. 128 after a change of the menu language (the list, its
/// title bar and the main menu are then in the new language and every row must be redrawn), else
/// 255.
int language_setup_apply_item(int item, uint32_t position);
/// Main audio, main subtitle and teletext in the menu language 0-3, second audio and second
/// subtitle in its second language; prints " m, main row, second row". Another value does
/// nothing.
void language_defaults_from_menu_language(uint8_t menu_language);
/// The screen drops every message already in the ring before it takes any; for a caller that
/// opens it over another screen's pending input.
void language_setup_set_flush();

// ---- TV Output (where_menu 92)

void set_tv_output_item_and_value(ui_init_list *list, int row, uint8_t event);

// ---- Local Time Setup (where_menu 55)

void set_time_setup_item_and_value(ui_init_list *list, int item, uint8_t event);
/// A value of the focused item changed with left or right: 0x83 after a zone change, else 255.
int time_setup_apply_value(uint8_t key, int item, uint32_t position);
void time_setup_open_popup_list();

// ---- Factory Reset (where_menu 35)

void set_RESET_item_and_value(ui_init_list *list, int item, uint8_t event);
/// The reset: default database and settings (video output, PIN and the two power-on bytes kept,
/// power state 1), the menu in the default language, no reserved recordings, the disk's standby
/// time. Shows "Wait for a moment" while it runs and blocks the UI until everything is written;
/// a step that cannot be stored is named on the console and "Error" shows for 2 s at the end.
void factory_reset_do();
/// 0 shows "Wait for a moment", 1 closes it.
void reset_popup_message(int kind);

// ---- Parental Lock (where_menu 63)

/// 270 the PIN is asked, 0 the list is usable, 1 a new PIN is entered, 2 it is verified.
extern uint32_t parental_pin_state;
void set_parental_lock_item_and_value(ui_init_list *list, int item, uint8_t event);

// ---- Timer Setup (where_menu 68)

void set_timer_setup_item_and_value(ui_init_list *list, int row, uint8_t event);
/// Rows 0, 2 (enables) and 4 (sleep): 0x83; the time rows: 255.
int timer_setup_apply_value(int row, uint32_t value);
/// A digit of a time row's entry; nothing on the other rows. 255.
int timer_setup_digit_key(uint8_t digit, int row, uint32_t value);
/// Hands the three timers to the power timer and stores the on and off settings.
void timer_setup_save();

// ---- User Profile (where_menu 95) and STB Version (where_menu 0)

void set_user_profile_item_and_value(ui_init_list *list, int item, uint8_t event);
void set_ABOUT_COMPANY_item_and_value(ui_init_list *list, int item, uint8_t event);

// ---- Subtitle lists over live TV and playback

/// 1 while DVB subtitle decoding runs.
int osd_dvb_subtitle_is_running();
/// Enables the DVB subtitle display when decoding runs and it is not shown yet.
void osd_dvb_subtitle_show();
/// Takes the current service (mode 0) or the recording (mode 1) for the DVB subtitle list; 1 when
/// its program is parsed and has DVB subtitles.
int dvb_subtitle_info_load(int mode);
/// Takes the current service (mode 0) or the recording (mode 1) for the teletext subtitle list; 1
/// when the list can open (live: once the program is parsed, even without teletext subtitles).
int subtitle_info_load(int mode);
/// Opens the DVB subtitle list over live TV, on the channel's stored track (at most seven tracks;
/// the record keeps no more). The caller makes dvb_subtitle_language_handler current.
void dvb_subtitle_list_open();
/// Opens the DVB subtitle list over a playing recording, from its stream information, on its
/// selected track: 1 once open (its handler is then to be made current).
int dvb_subtitle_list_open_play(dvr_play_av_info *av);
void dvb_subtitle_language_handler();
/// The DVB subtitle list's selected row (0 None), for tests.
int dvb_subtitle_list_row();
/// Opens the teletext subtitle list of the service that subtitle_info_load() took. `origin` is 0
/// from live TV's subtitle key, 1 from the option pop-up; the list closes both alike.
void osd_subtitle_language_initialize(int origin);
/// Opens the teletext subtitle list over a playing recording, from its stream information, on its
/// selected entry: 1 once open (its handler is then to be made current).
int osd_subtitle_list_open_play(dvr_play_av_info *av);
void osd_subtitle_language_handler();
/// Whether the channel search keeps a service of this free-CA mode and CA system mask: 1 keep.
int search_filter_service_kind(uint8_t free_ca_mode, uint16_t ca_mask);
