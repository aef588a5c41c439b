// The recorded-file list inside: its file table and page, its state, and the operations that its
// drawing and its handler share. The accessors for other screens are in ui/pvr/pvr.h. UI task
// only: the recording names (mw/dvr/rec_name.h) compare with a snapshot of their own.
#pragma once

#include <cstdint>

struct ui_init_list;
struct Vela_List;
struct Vela_Region_Chain;
struct dvr_play_ctrl;

constexpr int PVR_LIST_FILES = 2000;
constexpr int PVR_LIST_PAGE_ROWS = 8;
constexpr uint8_t PVR_LIST_NO_FOCUS = 255;
constexpr int PVR_NAME_BYTES = 38;

/// One recording as the list shows it.
struct pvr_file_entry {
    uint16_t file_index; ///< the recording volume's table index, 0..1999
    char name[PVR_NAME_BYTES];
    uint32_t start_date;  ///< MJD in the low 16 bits
    uint32_t start_time;  ///< hour << 16 | minute
    uint32_t duration;    ///< seconds
    uint8_t second_flag;  ///< the volume's second flag byte, copied only
    uint8_t lock;         ///< 1 locked
    uint8_t lock_changed; ///< 1 toggled in lock mode, not saved yet
    uint8_t delete_mark;  ///< 1 marked in delete mode
};

/// The rows of a colour key's option list and the one chosen.
struct pvr_list_option {
    uint8_t count;
    uint8_t rows[82];
    uint8_t selected;
};
enum pvr_option_record : uint8_t {
    PVR_OPTION_MODE = 0,
    PVR_OPTION_DELETE = 1,
    PVR_OPTION_SORT = 2,
    PVR_OPTION_EDIT = 3
};
/// Sort orders, option record 2's rows.
enum pvr_sort_order : uint8_t { PVR_SORT_NONE, PVR_SORT_NAME, PVR_SORT_DATE, PVR_SORT_SIZE };
/// The edit operations, option record 3's rows.
enum pvr_edit_row : uint8_t { PVR_EDIT_DELETE, PVR_EDIT_RENAME, PVR_EDIT_LOCK };

struct pvr_list_state {
    uint32_t file_count;
    uint32_t page_start; ///< a multiple of 8
    uint8_t rows_on_page;
    uint8_t focus_row; ///< 0..7, PVR_LIST_NO_FOCUS on an empty list
    uint8_t lock_mode, delete_mode, rename_mode;
    uint8_t current_tab;
    uint8_t popup_context;
    uint8_t single_delete;
    uint8_t last_key, last_dispatched_key;
    uint8_t idle_counter;
    uint32_t play_refresh_counter;
    dvr_play_ctrl *play_control;
    char play_name[PVR_NAME_BYTES];
    uint16_t play_file_index;
    uint8_t tv_flag;
    uint8_t replay_flag;
    uint32_t focused_duration, last_play_minutes;
    /// The recording that plays behind the list was marked: it is deleted once its playback has
    /// ended; DVR_NO_FILE when none waits.
    uint16_t delete_after_play;
};

/// Copies `name` into a name field, cut to 37 characters and always ended.
void pvr_copy_name(char (&out)[PVR_NAME_BYTES], const char *name);

extern pvr_file_entry pvr_file_table[PVR_LIST_FILES];
extern pvr_file_entry pvr_page_table[PVR_LIST_PAGE_ROWS];
extern pvr_list_option pvr_list_options[4];
extern pvr_list_state pvr_list;

// ---- The table (pvr_list_table.cpp)

/// Reads the first file-count entries of the table again and sorts them by `order`.
void pvr_list_load_and_sort(uint8_t order);
/// Sorts, copies the page, fills the rows of `list`, with `create` 1 makes the screen's regions,
/// and rebuilds the scroll bar.
void pvr_list_reload(ui_init_list *list, uint8_t order, int create);
/// Copies the current page into the page table and sets the rows on the page.
void pvr_list_page_copy();
/// The row texts of `list` for the page.
void pvr_list_fill_rows(ui_init_list *list, uint8_t rows_on_page);
/// Turns the page by key 12, 13, 40 or 41 and places the focus.
void pvr_list_page_turn(ui_init_list *list, uint8_t key);
/// Moves the focus by one row: 1 when it wrapped (the handler turns the page), 0 when it moved,
/// 255 without a focus.
int pvr_list_focus_up(Vela_List *list);
int pvr_list_focus_down(Vela_List *list);
/// Follows a changed number of recordings, in the current sort order.
void pvr_list_refresh_count(ui_init_list *list);
/// Sorts again by `order`, keeping the focused recording (the first of equals) focused.
void pvr_list_resort_keep_focus(ui_init_list *list, uint8_t order);
/// The sort order in use.
uint8_t pvr_list_sort_order();
/// The focused entry of the page, null without a focus.
pvr_file_entry *pvr_list_focused();
/// The focused entry's index in the file table.
uint32_t pvr_list_focused_index();
/// 1 when the focused recording's last-play minutes differ from its duration minutes.
int pvr_list_resume_possible();
/// The scroll bar for the table at the page.
void pvr_list_rebuild_scroll_bar();
/// Pop-up 11 and 1 while a USB transfer uses the disk, else 0.
int pvr_usb_busy_check();

// ---- The drawing (pvr_list_draw.cpp)

/// Creates the tabs, the status line, the information panel and the scroll bar's background.
void pvr_list_create_regions(Vela_Region_Chain *chain);
/// Tabs 0..3, or 5 for all four; highlight 1 draws the tab's background lit.
void pvr_list_draw_tabs(int highlight, int tab);
void pvr_list_draw_status();
void pvr_list_draw_info();
/// Legend set 0 (navigate, play, quit), 1 (navigate, select, quit) or 2 (change, select, quit).
void pvr_list_draw_legend(int set, int flush);
/// Draws a progress bar into `region`: -1 when it does not fit.
struct Vela_Region;
int pvr_list_progress_bar_draw(int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill,
                               Vela_Region *region);
/// The size text of a recording of `sectors` 512-byte sectors: "%s  : %d MB" or "... GB".
void pvr_list_file_size_text(uint32_t sectors, char *out, int size);
/// The "DVR Remain" text of `free_mb`.
void pvr_list_remain_text(uint32_t free_mb, char *out, int size);
/// The date line of an entry.
void pvr_list_date_text(const pvr_file_entry &entry, char *out, int size);
/// Deletes everything the screen made, the list framework's regions and the Vela list too.
void pvr_list_close(Vela_Region_Chain *chain);
/// 1 when `entry` is the recording being played.
int pvr_list_is_played(const pvr_file_entry &entry);
/// The percentage of a running recording, and its recorded seconds; 0 when none records it.
int pvr_list_rec_progress(uint16_t file_index, uint32_t *seconds, uint32_t *planned_minutes);
