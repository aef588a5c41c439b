// The mini menu: a small framed list drawn over the screen by the recording screens, in a
// two-column form (titles and values, plain or with state icons) and a three-column form (channel,
// type and a time bar over the next 260 minutes with the minutes in conflict painted). One row
// record and one set of regions: one mini menu at a time. UI task only; nothing is locked.
#pragma once

#include <cstdint>

constexpr int MINI_MENU_ROWS = 12;
constexpr int MINI_MENU_VALUES = 100;
constexpr int MINI_MENU_TITLE_BYTES = 50;
constexpr int MINI_MENU_VALUE_BYTES = 30;

/// Bits of mini_menu_row_flag.
enum : uint8_t {
    MINI_MENU_ARROWS = 1 << 0,   ///< left and right arrows beside the focused value
    MINI_MENU_NO_FOCUS = 1 << 1, ///< the row never takes the focus
    MINI_MENU_DIGITS = 1 << 2,   ///< "(0..9)" beside the focused value
};

/// Row types of the three-column form.
enum : uint8_t { MINI_MENU_REQUEST = 1, MINI_MENU_RUNNING = 4, MINI_MENU_RESERVED = 5 };

/// Open and close styles.
constexpr int MINI_MENU_STYLE_CHECK = 110; ///< two-column rows with state icons

/// The rows of the mini menu, filled by the screen that opens it. The record keeps its contents
/// after closing; each user fills it again before opening.
struct mini_menu_record {
    uint8_t count; ///< rows, 1 to 12; the three-column form counts its closing row
    uint8_t focus; ///< the focused row
    char title[MINI_MENU_ROWS][MINI_MENU_TITLE_BYTES];
    uint8_t mini_menu_row_flag[MINI_MENU_ROWS]; ///< MINI_MENU_ARROWS | _NO_FOCUS | _DIGITS
    uint8_t value_count[MINI_MENU_ROWS];        ///< 0: no arrows, no hint
    uint8_t value_index[MINI_MENU_ROWS];
    uint16_t value_id[MINI_MENU_ROWS][MINI_MENU_VALUES]; ///< the users' own; not read here
    char value_text[MINI_MENU_ROWS][MINI_MENU_VALUES][MINI_MENU_VALUE_BYTES];
    uint8_t check[MINI_MENU_ROWS]; ///< state icon: 0 the first, else the second
    // The three-column form.
    uint8_t type[MINI_MENU_ROWS]; ///< MINI_MENU_REQUEST, _RUNNING, _RESERVED; else no type
    uint8_t repeat[MINI_MENU_ROWS];
    uint16_t transponder[MINI_MENU_ROWS];
    uint16_t channel[MINI_MENU_ROWS];
    uint32_t start[MINI_MENU_ROWS]; ///< MJD << 16 | minute of the day
    uint32_t end[MINI_MENU_ROWS];
};
extern mini_menu_record mini_menu_struct;

/// The paging record of mini_menu_page_key.
struct mini_menu_paging {
    uint8_t total;    ///< items
    uint8_t per_page; ///< rows a page
    int32_t index;    ///< absolute index of the focused item
    int32_t row;      ///< row on the page
    int32_t top;      ///< first item shown
};
extern mini_menu_paging mini_menu_page;

/// Centre flags: x is centred for centre_x 1, y for centre_y 2; other values keep the coordinate.
/// Regions are created in the main chain; `depth` is the frame's. The create operations draw the
/// frame and the title only and do not update the screen.
void mini_menu_create(int centre_x, int32_t x, int centre_y, int32_t y, int32_t title_width,
                      int32_t value_width, int rows, int32_t depth, uint16_t title_text);
void mini_menu_create_3col(int centre_x, int32_t x, int centre_y, int32_t y, int32_t title_width,
                           int32_t value_width, int rows, int32_t depth, uint16_t title_text);
/// Open from mini_menu_struct and update the screen. Style MINI_MENU_STYLE_CHECK draws state
/// icons; the three-column form has one spare row below the record's rows. A menu still open is
/// not deleted: its user closes it first.
void mini_menu_open(int style, int centre_x, int32_t x, int centre_y, int32_t y,
                    int32_t title_width, int32_t value_width, int32_t depth, uint16_t title_text);
void mini_menu_open_3col(int style, int centre_x, int32_t x, int centre_y, int32_t y,
                         int32_t title_width, int32_t value_width, int32_t depth,
                         uint16_t title_text);
/// Delete the regions of the form (those that exist), forget them and update the screen.
void mini_menu_close();
void mini_menu_close_3col();
/// 1 while the regions of a form exist.
int mini_menu_is_open();

/// Cells of row `row` (not updating the screen).
void mini_menu_draw_item(int row, int focused);
void mini_menu_draw_check_item(int row, int focused);
void mini_menu_draw_value(int row, int focused);
void mini_menu_draw_3col_item(int row, int focused);
void mini_menu_draw_time_item(int row, int focused);

/// Key 12 up, 13 down: the next row that takes the focus, wrapping; any other key keeps the row.
/// Redraws both rows, updates the screen; returns the new row. The three-column form also draws
/// the conflict pop-up's information line for the new row.
int mini_menu_move_focus(int row, int key);
int mini_menu_move_focus_check(int row, int key);
int mini_menu_move_focus_3col(int row, int key);
/// Key 10 left, 11 right: the focused row's previous or next value, wrapping. Returns the index.
int mini_menu_redraw_focus(int row, int key);

/// Paging on mini_menu_page: key 12 up, 13 down. 130 the focus moved on the page, 128 the window
/// moved (redraw every row), 255 another key (nothing changed).
int mini_menu_page_key(int key);

/// The conflict pop-up's information line for a row; the three-column focus calls it.
void rec_overlap_draw_item(int row);
