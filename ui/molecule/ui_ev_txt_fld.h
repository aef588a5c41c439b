// The text field widget: one line of text with a background, optional end icons and a numeric
// entry mode (digits shown or masked, free places "?"). It draws into the caller's region.
#pragma once

#include "ui/molecule/ui_ev_util.h"

struct ui_ev_txt_fld_icon {
    int16_t gap_before, gap_after, y_offset, spare;
    uint32_t shown;
    const Vela_Bitmap *bitmap;
};

struct ui_ev_txt_fld_object {
    ui_ev_header header;
    int16_t margin_left, margin_right, margin_top, margin_bottom;
    const Vela_Font *font;
    uint16_t colour, alignment;
    uint16_t style, background;
    const Vela_Bitmap *start, *middle, *end;
    uint16_t inset1, inset2, outer, middle_colour;
    char *text;
    int16_t maximum;
    char *display;
    int16_t count;
    uint32_t editable;
    uint32_t entry_mode; ///< 0 off, 1 digits, 2 masked
    uint32_t restart;
    ui_ev_txt_fld_icon left, right;
    uint32_t item_id, item_flag;
};

ui_ev_txt_fld_object *ui_ev_txt_fld_create(int16_t x, int16_t y, int16_t w, int16_t h, int16_t left,
                                           int16_t right, int16_t top, int16_t bottom,
                                           const Vela_Font *font, uint16_t colour,
                                           uint16_t alignment, uint16_t style, uint16_t background,
                                           const Vela_Bitmap *start, const Vela_Bitmap *middle,
                                           const Vela_Bitmap *end, uint16_t inset1, uint16_t inset2,
                                           uint16_t outer, uint16_t middle_colour, uint16_t id);
int ui_ev_txt_fld_destroy(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_set_position(ui_ev_txt_fld_object *field, int16_t x, int16_t y);
int ui_ev_txt_fld_set_size(ui_ev_txt_fld_object *field, int16_t w, int16_t h);
int ui_ev_txt_fld_show(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_hide(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_set_margins(ui_ev_txt_fld_object *field, int16_t left, int16_t right, int16_t top,
                              int16_t bottom);
int ui_ev_txt_fld_set_text_color(ui_ev_txt_fld_object *field, uint16_t colour);
int ui_ev_txt_fld_set_align(ui_ev_txt_fld_object *field, uint16_t alignment);
int ui_ev_txt_fld_set_editable(ui_ev_txt_fld_object *field, uint32_t on);
int ui_ev_txt_fld_set_background(ui_ev_txt_fld_object *field, uint16_t style, uint16_t colour,
                                 const Vela_Bitmap *start, const Vela_Bitmap *middle,
                                 const Vela_Bitmap *end, uint16_t inset1, uint16_t inset2,
                                 uint16_t outer, uint16_t middle_colour);
int ui_ev_txt_fld_set_text(ui_ev_txt_fld_object *field, const char *text, int16_t length);
int ui_ev_txt_fld_set_text_limited(ui_ev_txt_fld_object *field, const char *text, int16_t length,
                                   int16_t count);
int ui_ev_txt_fld_set_input_mode(ui_ev_txt_fld_object *field, uint32_t mode, int16_t length);
int ui_ev_txt_fld_set_left_icon(ui_ev_txt_fld_object *field, int16_t gap_before, int16_t gap_after,
                                int16_t y_offset, int16_t spare, const Vela_Bitmap *bitmap);
int ui_ev_txt_fld_show_left_icon(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_hide_left_icon(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_set_right_icon(ui_ev_txt_fld_object *field, int16_t gap_before, int16_t gap_after,
                                 int16_t y_offset, int16_t spare, const Vela_Bitmap *bitmap);
int ui_ev_txt_fld_show_right_icon(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_hide_right_icon(ui_ev_txt_fld_object *field);
int ui_ev_txt_fld_set_item_id(ui_ev_txt_fld_object *field, uint32_t number);
int ui_ev_txt_fld_set_item_flag(ui_ev_txt_fld_object *field, uint32_t flag);
/// Result 0 when the key was used, 2 when not.
int ui_ev_txt_fld_proc_key(ui_ev_txt_fld_object *field, uint8_t key, int *result);
int ui_ev_txt_fld_draw(ui_ev_txt_fld_object *field, Vela_Region *region);
/// What the field shows now (after a draw).
const char *ui_ev_txt_fld_display(const ui_ev_txt_fld_object *field);
