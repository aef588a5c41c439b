// The MP3 browser and its playing overlay inside: the browser's state, the drawing and the
// operations the two screens share. The entry points for other screens are in ui/media/media.h.
// UI task only.
#pragma once

#include <cstdint>

struct Vela_Region;
struct Vela_Region_Chain;

/// The browser's Mode list.
enum : uint8_t { MP3_MODE_DVR = 0, MP3_MODE_MUSIC = 1, MP3_MODE_PHOTOS = 2 };
/// The edit modes.
enum : uint8_t { MP3_EDIT_NONE = 0, MP3_EDIT_RENAME = 1, MP3_EDIT_DELETE = 2, MP3_EDIT_MOVE = 3 };
/// The selection lists, which are also the colour-key boxes 0-3; 5 draws all four boxes.
enum : uint8_t {
    MP3_LIST_MODE = 0,
    MP3_LIST_FAV = 1,
    MP3_LIST_SORT = 2,
    MP3_LIST_EDIT = 3,
    MP3_ALL_BOXES = 5,
};

struct mp3_display_mode_t {
    uint8_t Edit;
};
extern mp3_display_mode_t mp3_display_mode;
/// The selection list that is or was last open.
extern uint8_t color_key_mp3;

struct mp3_browser_state {
    uint8_t mode;
    uint8_t sort_selection;
    uint16_t focused_index; ///< the record under the focused row, 0xFFFF none
    uint8_t last_key;
    uint8_t stopped_by_user;
    uint8_t wait_popup;
    uint8_t change_pending;
    uint8_t confirm_pending;
    uint8_t move_target; ///< 1-8
    uint8_t move_start;
    uint8_t first_visit;
};
extern mp3_browser_state mp3_browser;

/// The browser's pop-ups.
enum : int {
    MP3_POPUP_WAIT = 1,
    MP3_POPUP_SAVE = 2,
    MP3_POPUP_SAVING = 4,
    MP3_POPUP_STOPPED = 6,
    MP3_POPUP_REFUSED_MOVE = 8,
    MP3_POPUP_USB = 9,
    MP3_POPUP_NO_ACCESS = 10,
};
void mp3_popup_message(int n);

/// 1 while the player is stopped (or absent).
bool mp3_player_stopped();

// ---- The browser's drawing (mp3_browser_draw.cpp)

/// Creates the boxes and the panel where missing.
void mp3_create_regions(Vela_Region_Chain *chain);
/// Form 0 normal, 1 list open; box 0-3 or 5 for all four.
void mp3_draw_color_key_region(int form, int box);
/// The information panel for a page row (0xFF none).
void draw_file_info_mp3_play_list(uint8_t row);
/// The marks of the delete and move modes on a file row.
void mp3_draw_edit_marks(Vela_Region *region, uint8_t row, uint8_t edit, int focused);
void mp3_list_close(Vela_Region_Chain *chain);
/// The "Title : ..." and "Size : ..." lines of the panel for a record.
void mp3_info_line(uint32_t record, char *out, int size);
void mp3_size_line(uint32_t bytes, char *out, int size);
/// The text of a group row.
void mp3_group_row_text(uint8_t group, char *out, int size);
/// The UI text id of a genre byte.
uint16_t mp3_genre_text(uint8_t genre);

// ---- The overlay (mp3_play_banner.cpp)

void mp3_play_banner_open();
void mp3_play_banner_close();
/// Form 0 and 3 the player's state, 1 the given icon, 2 keeps the icon; progress: form 0 the play
/// time, 1 and 3 the time shown last, 2 the given time.
void mp3_play_banner_update(int form, int flush, uint32_t time, int icon);
uint8_t mp3_play_map_key(uint8_t key);
/// The banner's percent of a time, as the bar shows it.
uint32_t mp3_play_percent(uint32_t shown, int32_t total);
/// The step of the seek preview after `repeats` repeats.
uint32_t mp3_play_preview_step(uint32_t repeats);
/// The A and B markers (0xFFFF none), for tests.
uint16_t mp3_play_marker(int b);
