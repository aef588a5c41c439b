// The menu list framework: the one list structure that every list screen's initialiser fills, and
// the list screen made from it (title, help line, a Vela list of row objects) by its where_menu id.
// UI task only.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"
#include "ui/vela/vela_list.h"

constexpr int INIT_LIST_ITEMS = 12;
constexpr int INIT_LIST_VALUES = 100;
constexpr int INIT_LIST_TITLE_BYTES = 50;
constexpr int INIT_LIST_VALUE_BYTES = 30;

/// Events of the initialisers.
constexpr uint8_t INIT_LIST_EVENT_REFRESH = 128;
constexpr uint8_t INIT_LIST_EVENT_INIT = 132;
constexpr uint8_t INIT_LIST_EVENT_REFRESH2 = 135;
/// Modes of update_init_list() beside a row number 0..14.
constexpr int INIT_LIST_UPDATE_ALL = 128;
constexpr int INIT_LIST_UPDATE_FROM_FOCUS = 131;

/// Value kinds of the generic value cell.
constexpr uint8_t INIT_LIST_ARROWS = 0;
constexpr uint8_t INIT_LIST_PLAIN = 1;
constexpr uint8_t INIT_LIST_DIGITS = 2;
constexpr uint8_t INIT_LIST_ARROWS_DIGITS = 3;

/// The screens' ids.
using where_menu = uint8_t;
enum : where_menu {
    WM_STB_VERSION = 0,
    WM_CI_MENU = 6,
    WM_CHANNEL_LIST = 7,
    WM_NO_CI_MODULE = 9,
    WM_CONDITIONAL_ACCESS = 12,
    WM_DELETE_ALL_CHANNELS = 17,
    WM_EDIT = 21,
    WM_GUIDE = 28,
    WM_FACTORY_RESET = 35,
    WM_HDD_FORMAT = 40,
    WM_HDD_INFO = 41,
    WM_PVR_LIST = 43,
    WM_INSTALLATION = 46,
    WM_LANGUAGE = 51,
    WM_LOCAL_TIME = 55,
    WM_MOVE_CHANNEL = 60,
    WM_MP3_LIST = 61,
    WM_PARENTAL_LOCK = 63,
    WM_DVR_SETUP = 67,
    WM_TIMER_SETUP = 68,
    WM_AUTO_SEARCH = 70,
    WM_NETWORK_SEARCH = 72,
    WM_MANUAL_SEARCH = 73,
    WM_DVR_PROFILE = 74,
    WM_EMPTY = 75,
    WM_REC_TIMERS = 77,
    WM_SERVICE_DOWNLOAD = 82,
    WM_CI_NOT_PRESENT = 84,
    WM_SOFTWARE_UPGRADE = 86,
    WM_SYSTEM_INFO = 88,
    WM_LIVE = 91,
    WM_TV_OUTPUT = 92,
    WM_USER_PROFILE = 95,
    WM_USER_SETTING = 96,
    WM_END = 112,
};

/// The list structure.
struct ui_init_list {
    uint16_t group_title;
    uint16_t title;
    uint16_t help1; ///< a UI text id, a legend code from 0x8000, or 0xFFFF
    uint16_t help2;
    uint8_t item_count;
    uint8_t initial_focus;
    char item_title[INIT_LIST_ITEMS][INIT_LIST_TITLE_BYTES];
    uint8_t skip[INIT_LIST_ITEMS];
    uint8_t value_kind[INIT_LIST_ITEMS];
    uint8_t word_a[INIT_LIST_ITEMS];
    uint16_t word_b[INIT_LIST_ITEMS];
    uint8_t value_count[INIT_LIST_ITEMS];
    uint8_t current[INIT_LIST_ITEMS];
    char value[INIT_LIST_ITEMS][INIT_LIST_VALUES][INIT_LIST_VALUE_BYTES];
};

/// A screen's initialiser: fills the structure for an event.
using ui_init_list_fn = void (*)(ui_init_list *list, uint8_t event);

extern ui_init_list init_list;
extern Vela_List_Object *init_list_rows[INIT_LIST_ITEMS];
extern int32_t init_list_row_count;
extern Vela_List *init_list_object;
extern int32_t init_list_height;
extern Vela_Region *init_list_title_region;
extern Vela_Region *init_list_help_region;
extern Vela_Region *init_list_help_region2;
extern Vela_Region *help_line_region;

/// Clears the structure and runs the id's initialiser; an unknown id prints a line and leaves it
/// cleared.
void set_init_list(where_menu id, ui_init_list *list, uint8_t event);
/// Opens the list screen of the id and updates the chain.
void open_init_list(Vela_Region_Chain *chain, where_menu id, uint8_t event);
/// Rebuilds the rows only (no title, help or screen hooks).
void open_init_list_items(Vela_Region_Chain *chain, where_menu id, uint8_t event);
/// Copies the structure into the row objects: 128 all, 131 the focused row and after, 0..14 one.
void update_init_list(int mode);
void close_init_list(Vela_Region_Chain *chain);
void close_init_list_items(Vela_Region_Chain *chain);
void create_init_list_object(where_menu id, int32_t count, int32_t depth, uint8_t value_mode,
                             Vela_List_Object **rows, Vela_Region_Chain *chain);
void get_init_list_geometry(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *row_height,
                            int32_t *first_row, int32_t *item_x, int32_t *value_x, int32_t *item_w,
                            int32_t *value_w, int32_t count, where_menu id);
void draw_init_list_title_bar();
/// `header` is laid out like the first four fields of the list structure.
void draw_init_list_title_frame(const ui_init_list *header);

// The generic cells and frames.
void draw_init_list_item(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                         uint32_t, Vela_List_Object *, Vela_List_Object **);
void draw_init_list_value(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                          uint32_t, Vela_List_Object *, Vela_List_Object **);
void draw_list_frame(Vela_List *list, int32_t rows, int32_t h, int32_t item_x, int32_t value_x,
                     int32_t item_w, int32_t value_w);
void draw_list_frame_open(Vela_List *list, int32_t rows, int32_t h, int32_t item_x, int32_t value_x,
                          int32_t item_w, int32_t value_w);
void draw_info_list_item(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                         uint32_t, Vela_List_Object *, Vela_List_Object **);
void draw_info_list_value(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                          uint32_t, Vela_List_Object *, Vela_List_Object **);
void draw_info_list_frame(Vela_List *list, int32_t rows, int32_t h, int32_t item_x, int32_t value_x,
                          int32_t item_w, int32_t value_w);

// Frame pieces, each over the whole region.
void draw_list_frame_top(Vela_Region *region);
void draw_list_frame_bottom(Vela_Region *region);
void draw_list_frame_left(Vela_Region *region);
void draw_list_frame_right(Vela_Region *region);

// The setup screens' help line at (101, 470).
void create_help_line_region();
void delete_help_line_region();
void clear_help_line_region();
void draw_help_line_menu_exit();

void open_init_list_stub(where_menu id, Vela_Region_Chain *chain);
void close_init_list_stub(Vela_Region_Chain *chain);
