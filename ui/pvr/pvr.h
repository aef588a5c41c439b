// The recording screens.
#pragma once

#include <cstdint>

// The DVR message pop-ups that the power manager and the power timer ask for are in their headers
// (mw/power/power_manager.h, mw/power/power_timer.h).

/// Kinds of DVR message pop-up.
enum : int {
    PVR_POPUP_PLAYBACK_STOPPED = 0,
    PVR_POPUP_STOP_TIME_SHIFT = 1,
    PVR_POPUP_CUT_AB = 2,
    PVR_POPUP_DVR_BUSY = 8,
    PVR_POPUP_SLEEP_TIME_SHIFT = 39,
    PVR_POPUP_STANDBY_TIME_SHIFT = 40,
};
/// Opens a DVR message pop-up; a kind without a message opens nothing. From another task than
/// UI_mgr it asks UI_mgr to open it (MSG_UI_PVR_POPUP).
void pvr_popup_message(int kind, int argument);

/// The recorded-file list's screen.
void pvr_list_handler();
/// The record-timer list's screen.
void rec_timer_list_handler();
/// The list's opened-from-live-TV marker: 2 while a visit opened from live TV is on screen, else 0.
void rec_timer_list_set_live_marker(uint8_t marker);
uint8_t rec_timer_list_get_live_marker();
/// The record-conflict pop-up's screen.
void rec_overlap_handler();
/// Opens the recording-conflict list of `count` entries; it later sends 0x51407 (p1 minutes) or
/// 0x51502 to the screen it returns to.
struct rec_overlap_entry;
void rec_overlap_list_open(int mode, int count, const rec_overlap_entry *list);

// ---- The recording screens in the menu list framework and the main menu

struct ui_init_list;
struct Vela_List;
struct Vela_List_Object;
void hdd_format_list_init(ui_init_list *list, uint8_t event);
void hdd_info_list_init(ui_init_list *list, uint8_t event);
void pvr_list_init(ui_init_list *list, uint8_t event);
void pvr_profile_list_init(ui_init_list *list, uint8_t event);
void rec_timer_list_init(ui_init_list *list, uint8_t event);
void pvr_list_draw_item_title(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **);
void pvr_list_draw_item_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **);
void pvr_list_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void rec_timer_list_draw_item_title(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                                    Vela_List_Object *, Vela_List_Object **);
void rec_timer_list_draw_item_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                                    Vela_List_Object *, Vela_List_Object **);
void rec_timer_list_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void pvr_profile_handler();
void hdd_info_handler();
void hdd_format_handler();

// ---- What the live-TV screens ask of the recording screens

/// The REC icon at (600, 70), 68 x 64, while a recording runs: show, hide (`update` 1 updates the
/// screen), and a tick once a pass that removes it after 50 passes.
void rec_icon_tick();
void rec_icon_hide(int update);
void rec_icon_show(int update);
/// The play banner of the playback screen.
struct dvr_play_ctrl;
void pvr_play_banner_update(int show, int icons, dvr_play_ctrl *control);
void pvr_play_handler();
/// For UI_mgr while a screen other than the playback screen is current: the answer of a time-shift
/// question asked over it (stop, standby, sleep timer) acts as on the playback screen, and the end
/// of a time shift that the standby question stopped sends the standby request again. 1 when the
/// message was such an answer (it is then taken), else 0.
struct ui_msg;
int pvr_time_shift_message(const ui_msg *message);
/// Formats the disk; posts 0x50a05 done or 0x50a06 failed.
void hdd_format_execute();

/// Prints `value` into `buffer` (cleared over `size` bytes) with comma thousands groups: "999",
/// "1,234", "1,234,567".
void format_thousands(uint32_t value, char *buffer, int size);
/// Where the recorded-file list stands when it opens next: its focus row (0-7, 255 none) and its
/// page start (the low 8 bits of `start`).
void pvr_list_set_focus_row(int row);
void pvr_list_set_page_start(int start);
/// The media type of the list's Mode record: 0 recordings, 1 MP3, 2 photos.
void media_list_set_type(int type);
/// The number of recordings the list read last.
uint32_t pvr_list_get_file_count();
/// The recording chosen for playing: its name (at most 37 characters kept) and file index.
void pvr_play_set_file_name(const char *name);
const char *pvr_play_get_file_name();
void pvr_play_set_file_index(uint16_t index);
uint16_t pvr_play_get_file_index();
/// 0 for a radio recording (video PID 0x1FFF), else 1.
void pvr_play_set_tv_flag(uint16_t video_pid);
uint8_t pvr_play_get_tv_flag();
/// Set when the list stopped a playback to play another recording.
void pvr_list_set_replay_flag(uint8_t flag);
uint8_t pvr_list_get_replay_flag();
/// The number the play banner shows: the list position in a sort order, else the file index.
uint16_t pvr_play_get_display_number();
/// The mode byte of the instant-record banner (live TV's record-state refresh sets 1); the banner
/// draws the same in every mode.
void instant_rec_set_banner_mode(int mode);
/// The mini record banner "REC Information": 0 opens it (its handler becomes current), 2 removes
/// its drawing when it is shown without changing the screen, 1 does nothing; another mode prints
/// "draw record banner error".
void mini_rec_banner_create(int mode);
/// The media list last shown: 0 recordings, 1 MP3, 2 photo album.
int media_list_get_type();
/// "PLAY" on the front panel and the playback kind (1 a file, 2 time-shift).
void pvr_play_set_kind(int kind);
/// Starts the playback screen: banner and icon regions, front-panel keys, the first banner. 1 when
/// the screen is ready, after which its handler is pvr_play_handler.
int pvr_file_play_start(int mode, int first, dvr_play_ctrl *control);
