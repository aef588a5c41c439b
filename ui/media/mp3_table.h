// The MP3 browser's data: the file table of one favourite group (folder) of the application
// store, the eight groups with their counts and names, the ordered view and its page of eight
// rows, and the current file. Runs in UI_mgr only.
#pragma once

#include <cstdint>

constexpr uint32_t MP3_GROUPS = 8;
constexpr uint32_t MP3_PAGE_ROWS = 8;
constexpr uint32_t MP3_FOLDER_FILES = 500;
/// Eight group rows and the 500 files of the open group.
constexpr uint32_t MP3_VIEW_ROWS = MP3_GROUPS + MP3_FOLDER_FILES;
constexpr uint32_t MP3_NAME_BYTES = 30;
constexpr uint32_t MP3_GROUP_NAME_BYTES = 20;
constexpr uint8_t FAV_ALL = 0;
constexpr uint8_t MP3_NO_FOCUS = 0xFF;
/// Entries of the genre text table: "unknown" and the 145 ID3v1 genres.
constexpr uint32_t MP3_GENRES = 146;

constexpr uint8_t MP3_ROW_NONE = 0;
constexpr uint8_t MP3_ROW_FILE = 0x10;
constexpr uint8_t MP3_ROW_GROUP = 0x11;
constexpr uint16_t MP3_NO_INDEX = 0xFFFF;

enum : uint8_t {
    MP3_SORT_NONE = 0,
    MP3_SORT_NAME = 1,
    MP3_SORT_TITLE = 2,
    MP3_SORT_ARTIST = 3,
    MP3_SORT_ALBUM = 4,
    MP3_SORT_YEAR = 5,
    MP3_SORT_GENRE = 6,
};

struct mp3_file_info {
    char title[MP3_NAME_BYTES]; ///< at most 29 characters, terminated
    char artist[MP3_NAME_BYTES];
    char album[MP3_NAME_BYTES];
    char year[5]; ///< four characters, terminated
    uint8_t genre;
    uint32_t size;
    uint8_t delete_mark;
    uint32_t play_time;
    char name[MP3_NAME_BYTES + 1]; ///< the file's identity, terminated
    uint8_t folder;
};

struct mp3_group_entry {
    uint8_t open;
    uint16_t count;
};

struct mp3_view_row {
    uint8_t kind;
    uint8_t open;
    uint16_t index;
};

extern mp3_file_info *mp3_file_table;
extern uint32_t mp3_record_file_num;
extern mp3_group_entry mp3_groups[MP3_GROUPS];
extern mp3_view_row mp3_view_table[MP3_VIEW_ROWS];
extern uint16_t mp3_current_view_item_num;
extern uint8_t initial_focus_position;
extern mp3_view_row mp3_file_display_buf[MP3_PAGE_ROWS];
extern uint32_t mp3_page_index;
/// 0 FAV_ALL, 1-8 one group alone.
extern uint8_t mp3_fav_view;
extern uint8_t mp3_sort_mode;
extern uint8_t opened_folder;
/// The browser's focused page row (0xFF none); the view building reads and sets it.
extern uint8_t mp3_focus_row;

void read_mp3_file_info();
void mp3_count_group_files(int mode);
/// 1 when the eight counts match the store, else 0.
int check_mp3_folder_file_num();
void mp3_make_view_table();
void mp3_sort_view_buffer(uint8_t mode);
void mp3_get_display_buffer(uint32_t first_row);
/// The page row (0-7) of the file, with mp3_page_index set to its page; 0xFF for an empty view.
uint8_t mp3_get_cur_file_postion(const char *name);
/// The file row after (before) the current file, wrapping; -1 when the view holds no file row.
int mp3_get_next_file(char *name, int make_current);
int mp3_get_prev_file(char *name, int make_current);
void set_cur_mp3_file_name(const char *name);
const char *get_cur_mp3_file_name();
void mp3_set_switching(uint8_t flag);
uint8_t mp3_get_switching();
uint8_t mp3_toggle_group(uint8_t group);
void mp3_fav_name_get(uint32_t group, char *name);
int mp3_fav_name_set(uint32_t group, const char *name);
void mp3_apply_moves();
void mp3_cancel_moves(uint8_t group);
int mp3_file_count_changed();
/// The entry of the genre text table for a header's genre byte: 0 ("unknown") above 145.
uint32_t mp3_genre_entry(uint8_t genre);
