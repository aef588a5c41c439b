// The playback screen: its state, the play banner and icon, trick play, jumps and seek preview.
// Everything runs in UI_mgr; the state of playback itself is the play manager's control block.
#pragma once

#include <cstdint>

struct dvr_play_ctrl;
struct Vela_Region;

/// The screen's own drawing state.
struct pvr_play_state {
    Vela_Region *banner;
    Vela_Region *icon;
    int32_t icon_counter;
    uint8_t seek_preview;
    uint8_t jump_pending;
    int32_t jump_wait;
    int32_t banner_counter;
    uint8_t kind;
    uint8_t shown_status;
    uint8_t previous_status;
    uint8_t status_at_draw;
    uint8_t first_draw;
    uint8_t force_redraw;
    int32_t indicator_offset;
    int32_t file_position;
    uint16_t last_fill, a_marker, b_marker;
    int32_t time_shift_position;
    uint8_t last_key;
    uint8_t refresh_counter;
    dvr_play_ctrl *control;
    uint32_t a_seconds, b_seconds;
};
extern pvr_play_state pvr_play;

/// The screen's copy of the played recording's entry.
struct pvr_play_file_info_t {
    uint16_t file_index;
    char name[38];
    uint32_t start_time, start_mjd;
    uint32_t seconds;
    uint8_t lock, scrambled;
};
extern pvr_play_file_info_t pvr_play_file_info;

/// The opening (osd_popup_opening) of the time-shift question just asked.
void pvr_play_question_opened(uint32_t opening);

/// The A-B key (white maps to it).
constexpr uint8_t PVR_KEY_AB = 68;
/// No A-B marker.
constexpr uint16_t PVR_NO_MARKER = 0xFFFF;

// ---- Trick play, jumps and seek preview

/// 45 -> 69, 46 -> 70, 47 -> 75, 32 -> 74, 48 -> 68; any other key unchanged.
uint8_t pvr_play_map_colour_key(uint8_t key);
/// The trick table's row of a play status, or -1.
int pvr_trick_row_of_status(uint8_t status);
/// The next play status for a trick key in file and time-shift play; 0 for no change.
uint8_t pvr_trick_next_status(uint8_t key);
/// The pending single jump: called with 255 every pass and with the key of every key message.
void pvr_jump_key_tick(uint8_t key, uint8_t previous, dvr_play_ctrl *control);
/// Seek preview commands.
enum : uint8_t {
    PVR_SEEK_BACK = 10,
    PVR_SEEK_FORWARD = 11,
    PVR_SEEK_END = 254,
    PVR_SEEK_POSITION = 255,
};
int32_t pvr_seek_preview(uint8_t command, int32_t base, dvr_play_ctrl *control);
/// A trick, jump or seek key with its repeat marker (0 fresh, 1 held, 2 released).
void pvr_play_trick_key(uint8_t key, uint8_t repeat);
void pvr_play_jump_key(uint8_t key, uint8_t repeat);

// ---- Banner and icon

/// Resets the banner counter and draws the whole banner with the icon argument 1.
void pvr_play_draw_banner();
void pvr_play_banner_tick(dvr_play_ctrl *control);
void pvr_play_icon_tick();
void pvr_play_icon_update(uint8_t show);
void pvr_play_banner_destroy(dvr_play_ctrl *control);
void pvr_play_hide_overlays(uint8_t update, dvr_play_ctrl *control);
void pvr_play_banner_draw_progress(dvr_play_ctrl *control);
uint8_t pvr_play_get_kind();
uint8_t pvr_no_overlay_shown();
/// 1 while the banner is shown.
uint8_t pvr_play_banner_shown();
/// Deletes both overlay regions and clears their bits.
void pvr_play_delete_regions();
/// Reads the played recording's entry into pvr_play_file_info.
void pvr_play_load_file_info();
/// The played recording's table index.
uint16_t pvr_play_file_index();
/// t - start across midnight.
int32_t pvr_seconds_since(int32_t t, int32_t start);
/// The time-shift window's end for a buffer that began `start` and runs to `now` (seconds of the
/// day, `now` already past `start`).
int32_t pvr_time_shift_window_end(int32_t start, int32_t now);
/// The bookmark table of the open recording: its count and positions in milliseconds.
constexpr int PVR_BOOKMARKS = 10;

// ---- The bookmark pop-up

/// The bookmarks stored in a recording header's table (its non-zero positions).
int pvr_bookmark_count(const uint8_t *file_header);
/// Opens the pop-up over the bookmarks of the played recording: corrects a count that does not
/// match the table (and writes the header), sets up mini_menu_page and draws. 1 when it opened; 0
/// without a recording or when its rows could not be made (nothing is left drawn then).
int osd_index_delete_action(dvr_play_ctrl *control);
void osd_index_popup_draw();
void osd_index_draw_row(int row, uint8_t focused);
void osd_index_popup_close();
/// 1 while the pop-up's rows exist.
int osd_index_popup_is_open();
/// The screen handler of the pop-up; it returns to pvr_play_handler.
void osd_index_popup_handler();
/// Deletes the bookmarks whose flag is 1, moves the later ones up into the free slots and writes
/// the header; nothing is written when nothing was deleted.
void osd_index_delete_marked(uint8_t marks[PVR_BOOKMARKS], dvr_play_ctrl *control);
