// The text list widget: up to 500 one-line rows (text fields) with a focused row in its own style
// and a scroll bar at one side; it scrolls by rows or pages. It draws into the caller's region.
#pragma once

#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_vsbar.h"

constexpr int UI_EV_TXT_LIST_ROWS = 500;

/// The style of a row: margins, text colour, background, bitmaps and frame values.
struct ui_ev_txt_list_style {
    int16_t margins[4];
    uint16_t colour;
    uint16_t background_style, background;
    const Vela_Bitmap *bitmaps[3];
    uint16_t frame[4];
};

struct ui_ev_txt_list_object {
    ui_ev_header header;
    int16_t margins[4];
    uint16_t background_style, background;
    uint16_t frame[4];
    int16_t row_height;
    int16_t scroll_mode; ///< 0 rows, stopping; 1 rows, wrapping; 2 pages, wrapping
    int16_t bar_side;    ///< 1 left, 2 right
    int16_t bar_margins[4];
    int16_t bar_width;
    ui_ev_vsbar_object *bar;
    int16_t at, ac, vt, vc;
    ui_ev_txt_fld_object *rows[UI_EV_TXT_LIST_ROWS];
    int16_t first_index;
    int16_t row_count;
    int16_t focus;
    const Vela_Font *font;
    ui_ev_txt_list_style row_style, focus_style;
};

/// Results of the focus operations.
constexpr int UI_EV_LIST_MOVED = 0;
constexpr int UI_EV_LIST_TOP = 2;
constexpr int UI_EV_LIST_BOTTOM = 3;
constexpr int UI_EV_LIST_OTHER_KEY = 4;

/// The geometry and styles as one record (the create call's long argument list, in order).
struct ui_ev_txt_list_params {
    int16_t x, y, w, h;
    int16_t margins[4];
    uint16_t background_style, background;
    uint16_t frame[4];
    int16_t row_height, scroll_mode, bar_side;
    int16_t bar_margins[4];
    int16_t bar_width;
    uint16_t bar_background, bar_colours[3];
    int16_t at, ac, vt, vc, first_index;
    const Vela_Font *font;
    ui_ev_txt_list_style row_style, focus_style;
    uint16_t id;
};

ui_ev_txt_list_object *ui_ev_txt_list_create(const ui_ev_txt_list_params *params);
int ui_ev_txt_list_destroy(ui_ev_txt_list_object *list);
int ui_ev_txt_list_set_position(ui_ev_txt_list_object *list, int16_t x, int16_t y);
int ui_ev_txt_list_set_size(ui_ev_txt_list_object *list, int16_t w, int16_t h);
int ui_ev_txt_list_show(ui_ev_txt_list_object *list);
int ui_ev_txt_list_hide(ui_ev_txt_list_object *list);
int ui_ev_txt_list_set_total(ui_ev_txt_list_object *list, int16_t at, int16_t ac);
int ui_ev_txt_list_set_view(ui_ev_txt_list_object *list, int16_t vt, int16_t vc);
int ui_ev_txt_list_set_first_index(ui_ev_txt_list_object *list, int16_t index);
int ui_ev_txt_list_add_row(ui_ev_txt_list_object *list, const char *text, int16_t length);
int ui_ev_txt_list_add_row_align(ui_ev_txt_list_object *list, const char *text, int16_t length,
                                 uint16_t alignment);
int ui_ev_txt_list_clear(ui_ev_txt_list_object *list);
int ui_ev_txt_list_set_focus(ui_ev_txt_list_object *list, int16_t index);
ui_ev_txt_fld_object *ui_ev_txt_list_get_row(ui_ev_txt_list_object *list, int k);
ui_ev_txt_fld_object *ui_ev_txt_list_get_focus_row(ui_ev_txt_list_object *list);
int ui_ev_txt_list_focus_up(ui_ev_txt_list_object *list, int *result);
int ui_ev_txt_list_focus_down(ui_ev_txt_list_object *list, int *result);
int ui_ev_txt_list_proc_key(ui_ev_txt_list_object *list, uint8_t key, int *result);
int ui_ev_txt_list_row_box(ui_ev_txt_list_object *list, int16_t *x, int16_t *y, int16_t *w,
                           int16_t *h, int16_t index);
int ui_ev_txt_list_draw(ui_ev_txt_list_object *list, Vela_Region *region);
