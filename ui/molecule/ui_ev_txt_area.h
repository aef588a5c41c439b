// The text area widget: a long text word-wrapped and shown a page at a time, with an optional
// scroll bar on its right that shows the page. It draws into the caller's region.
#pragma once

#include "ui/molecule/ui_ev_vsbar.h"

struct ui_ev_txt_area_object {
    ui_ev_header header;
    int16_t margins[4];
    const Vela_Font *font;
    uint16_t colour, alignment;
    uint16_t background_style, background, inset1, inset2, outer, middle;
    int16_t line_height;
    int16_t bar_flag;
    int16_t bar_margins[4];
    int16_t bar_width;
    ui_ev_vsbar_object *bar;
    char *text;
    int16_t length;
    int16_t page;
    int16_t pages;
};

/// The geometry and styles as one record (the create call's arguments, in order).
struct ui_ev_txt_area_params {
    int16_t x, y, w, h;
    int16_t margins[4];
    const Vela_Font *font;
    uint16_t colour, alignment;
    uint16_t background_style, background, inset1, inset2, outer, middle;
    int16_t line_height, bar_flag;
    int16_t bar_margins[4];
    int16_t bar_width;
    uint16_t bar_background, bar_colours[3];
    uint16_t id;
};

ui_ev_txt_area_object *ui_ev_txt_area_create(const ui_ev_txt_area_params *params);
int ui_ev_txt_area_destroy(ui_ev_txt_area_object *area);
int ui_ev_txt_area_set_position(ui_ev_txt_area_object *area, int16_t x, int16_t y);
int ui_ev_txt_area_set_size(ui_ev_txt_area_object *area, int16_t w, int16_t h);
int ui_ev_txt_area_show(ui_ev_txt_area_object *area);
int ui_ev_txt_area_hide(ui_ev_txt_area_object *area);
int ui_ev_txt_area_get_text_box(ui_ev_txt_area_object *area, int16_t *x, int16_t *y, int16_t *w,
                                int16_t *h);
int ui_ev_txt_area_set_text(ui_ev_txt_area_object *area, const char *text, int16_t length);
int ui_ev_txt_area_set_page(ui_ev_txt_area_object *area, int16_t page);
/// Results: 0 turned, 2 on the first page, 3 on the last, 4 another key.
int ui_ev_txt_area_proc_key(ui_ev_txt_area_object *area, uint8_t key, int *result);
int ui_ev_txt_area_draw(ui_ev_txt_area_object *area, Vela_Region *region);
