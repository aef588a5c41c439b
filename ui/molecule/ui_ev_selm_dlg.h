// The selection dialog widget: a grid of check boxes in a region of its own (depth 110), one
// cell focused, rows and columns that can be hidden and a window of rows shown.
#pragma once

#include "ui/molecule/ui_ev_util.h"

struct ui_ev_selm_dlg_object {
    ui_ev_header header;
    int16_t grid_left, grid_right, grid_top, grid_bottom;
    int16_t first_row, end_row;
    int16_t column_step, row_height;
    uint16_t background, focus_colour;
    const Vela_Bitmap *unchecked, *checked, *focus;
    int16_t margins[4];
    int16_t rows, columns;
    uint16_t *cells;
    int16_t *row_flags;
    int16_t *column_flags;
    int16_t focus_row, focus_column;
    Vela_Region *region;
    Vela_Region_Chain *chain;
};

ui_ev_selm_dlg_object *ui_ev_selm_dlg_create(
    int16_t x, int16_t y, int16_t w, int16_t h, int16_t grid_left, int16_t grid_right,
    int16_t grid_top, int16_t grid_bottom, int16_t column_step, int16_t row_height,
    uint16_t background, uint16_t focus_colour, const Vela_Bitmap *unchecked,
    const Vela_Bitmap *checked, const Vela_Bitmap *focus, Vela_Region_Chain *chain, uint16_t id);
int ui_ev_selm_dlg_destroy(ui_ev_selm_dlg_object *dialog);
int ui_ev_selm_dlg_set_position(ui_ev_selm_dlg_object *dialog, int16_t x, int16_t y);
int ui_ev_selm_dlg_set_size(ui_ev_selm_dlg_object *dialog, int16_t w, int16_t h);
int ui_ev_selm_dlg_show(ui_ev_selm_dlg_object *dialog);
int ui_ev_selm_dlg_hide(ui_ev_selm_dlg_object *dialog);
int ui_ev_selm_dlg_draw(ui_ev_selm_dlg_object *dialog);
/// Result 0 for OK, 2 for any other key.
int ui_ev_selm_dlg_proc_key(ui_ev_selm_dlg_object *dialog, uint8_t key, int *result);
int ui_ev_selm_dlg_set_grid(ui_ev_selm_dlg_object *dialog, int16_t rows, int16_t columns);
int ui_ev_selm_dlg_set_rows_shown(ui_ev_selm_dlg_object *dialog, int16_t first, int16_t end);
int ui_ev_selm_dlg_set_cell(ui_ev_selm_dlg_object *dialog, int16_t row, int16_t column,
                            uint16_t value);
int ui_ev_selm_dlg_get_cell(ui_ev_selm_dlg_object *dialog, int16_t row, int16_t column,
                            uint16_t *value);
int ui_ev_selm_dlg_set_row_flag(ui_ev_selm_dlg_object *dialog, int16_t row, int16_t flag);
int ui_ev_selm_dlg_get_row_flag(ui_ev_selm_dlg_object *dialog, int16_t row, int16_t *flag);
int ui_ev_selm_dlg_set_col_flag(ui_ev_selm_dlg_object *dialog, int16_t column, int16_t flag);
int ui_ev_selm_dlg_get_col_flag(ui_ev_selm_dlg_object *dialog, int16_t column, int16_t *flag);
int ui_ev_selm_dlg_set_focus_row(ui_ev_selm_dlg_object *dialog, int16_t row);
int ui_ev_selm_dlg_set_focus_col(ui_ev_selm_dlg_object *dialog, int16_t column);
