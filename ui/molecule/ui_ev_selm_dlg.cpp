// The selection dialog widget: its grid of check boxes, the focus, the keys and the drawing.
#include "ui/molecule/ui_ev_selm_dlg.h"

#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"
#include "ui/vela/vela_screen.h"

namespace
{

const char *const SOURCE = "ui/molecule/ui_ev_selm_dlg.cpp";

int fault(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

void free_grid(ui_ev_selm_dlg_object *d)
{
    kernel::free(d->cells);
    kernel::free(d->row_flags);
    kernel::free(d->column_flags);
    d->cells = nullptr;
    d->row_flags = d->column_flags = nullptr;
    d->rows = d->columns = 0;
}

bool in_grid(const ui_ev_selm_dlg_object *d, int16_t row, int16_t column)
{
    return row >= 0 && row < d->rows && column >= 0 && column < d->columns;
}

} // namespace

ui_ev_selm_dlg_object *ui_ev_selm_dlg_create(
    int16_t x, int16_t y, int16_t w, int16_t h, int16_t grid_left, int16_t grid_right,
    int16_t grid_top, int16_t grid_bottom, int16_t column_step, int16_t row_height,
    uint16_t background, uint16_t focus_colour, const Vela_Bitmap *unchecked,
    const Vela_Bitmap *checked, const Vela_Bitmap *focus, Vela_Region_Chain *chain, uint16_t id)
{
    const int code = !chain ? 1 : w < 200 ? 2 : h < 100 ? 3 : 0;
    if (code) {
        fault(code, 1);
        return nullptr;
    }
    auto *d =
        static_cast<ui_ev_selm_dlg_object *>(kernel::calloc(1, sizeof(ui_ev_selm_dlg_object)));
    if (!d) {
        fault(5, 2);
        return nullptr;
    }
    d->header = {id, x, y, w, h, 0};
    d->grid_left = grid_left;
    d->grid_right = grid_right;
    d->grid_top = grid_top;
    d->grid_bottom = grid_bottom;
    d->column_step = column_step;
    d->row_height = row_height;
    d->background = background;
    d->focus_colour = focus_colour;
    d->unchecked = unchecked;
    d->checked = checked;
    d->focus = focus;
    for (int16_t &m : d->margins)
        m = 6;
    d->chain = chain;
    if (!ui_ev_selm_dlg_set_grid(d, 2, 2)) {
        kernel::free(d);
        fault(5, 3);
        return nullptr;
    }
    d->first_row = 0;
    d->end_row = 2;
    return d;
}

int ui_ev_selm_dlg_destroy(ui_ev_selm_dlg_object *d)
{
    if (!d)
        return fault(1, 4);
    ui_ev_selm_dlg_hide(d);
    free_grid(d);
    kernel::free(d);
    return 1;
}

int ui_ev_selm_dlg_set_position(ui_ev_selm_dlg_object *d, int16_t x, int16_t y)
{
    if (!d)
        return fault(1, 5);
    const bool shown = d->header.shown;
    ui_ev_selm_dlg_hide(d);
    d->header.x = x;
    d->header.y = y;
    if (shown) {
        ui_ev_selm_dlg_show(d);
        ui_ev_selm_dlg_draw(d);
    }
    return 1;
}

int ui_ev_selm_dlg_set_size(ui_ev_selm_dlg_object *d, int16_t w, int16_t h)
{
    if (!d)
        return fault(1, 6);
    if (w < 200)
        return fault(1, 7);
    if (h < 100)
        return fault(2, 8);
    const bool shown = d->header.shown;
    ui_ev_selm_dlg_hide(d);
    d->header.w = w;
    d->header.h = h;
    if (shown) {
        ui_ev_selm_dlg_show(d);
        ui_ev_selm_dlg_draw(d);
    }
    return 1;
}

int ui_ev_selm_dlg_show(ui_ev_selm_dlg_object *d)
{
    if (!d)
        return fault(1, 9);
    if (!d->region) {
        d->region = Vela_GR_Create_Region(d->header.x, d->header.y, d->header.w, d->header.h, 110,
                                          0, d->chain);
        if (!d->region)
            return fault(2, 10);
        d->region->visible = 1;
        d->region->blend = VELA_BLEND_TRANSPARENT;
    }
    d->header.shown = 1;
    return 1;
}

int ui_ev_selm_dlg_hide(ui_ev_selm_dlg_object *d)
{
    if (!d)
        return fault(1, 11);
    d->header.shown = 0;
    if (d->region) {
        Vela_GR_Delete_Region(d->region, d->chain);
        d->region = nullptr;
    }
    Vela_OSD_Update_Screen(d->chain);
    return 1;
}

int ui_ev_selm_dlg_draw(ui_ev_selm_dlg_object *d)
{
    if (!d)
        return fault(1, 12);
    if (!d->header.shown || !d->region)
        return 1;
    Vela_Region *region = d->region;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, static_cast<uint8_t>(d->background));
    int y = d->grid_top;
    for (int16_t r = d->first_row; r < d->end_row; ++r) {
        if (r == d->focus_row)
            Vela_GR_Draw_Rectangle(region, d->grid_left, y, d->header.w, d->row_height,
                                   static_cast<uint8_t>(d->focus_colour));
        if (r >= 0 && r < d->rows && d->row_flags[r] >= 0) {
            int x = d->grid_left;
            for (int16_t c = 0; c < d->columns; ++c) {
                if (d->column_flags[c] < 0)
                    continue;
                const Vela_Bitmap *box = d->cells[r * d->columns + c] ? d->checked : d->unchecked;
                if (box)
                    Vela_GR_Put_Bitmap(x + d->margins[1] + 3, y + d->margins[2] + 3, region, box);
                if (r == d->focus_row && c == d->focus_column && d->focus)
                    Vela_GR_Put_Bitmap(x + d->margins[1], y + d->margins[2], region, d->focus);
                x += d->column_step;
            }
        }
        y += d->row_height;
    }
    Vela_OSD_Update_Screen(d->chain);
    return 1;
}

int ui_ev_selm_dlg_proc_key(ui_ev_selm_dlg_object *d, uint8_t key, int *result)
{
    if (!d || !result)
        return fault(1, 13);
    *result = key == RC_OK ? 0 : 2;
    return 1;
}

int ui_ev_selm_dlg_set_grid(ui_ev_selm_dlg_object *d, int16_t rows, int16_t columns)
{
    if (!d)
        return fault(1, 14);
    free_grid(d);
    const size_t r = rows > 0 ? static_cast<size_t>(rows) : 0;
    const size_t c = columns > 0 ? static_cast<size_t>(columns) : 0;
    d->cells = static_cast<uint16_t *>(kernel::calloc(r * c + 1, sizeof(uint16_t)));
    d->row_flags = static_cast<int16_t *>(kernel::calloc(r + 1, sizeof(int16_t)));
    d->column_flags = static_cast<int16_t *>(kernel::calloc(c + 1, sizeof(int16_t)));
    if (!d->cells || !d->row_flags || !d->column_flags) {
        free_grid(d);
        return fault(20, 15);
    }
    d->rows = static_cast<int16_t>(r);
    d->columns = static_cast<int16_t>(c);
    return 1;
}

int ui_ev_selm_dlg_set_rows_shown(ui_ev_selm_dlg_object *d, int16_t first, int16_t end)
{
    if (!d)
        return fault(1, 16);
    d->first_row = first;
    d->end_row = end;
    return 1;
}

int ui_ev_selm_dlg_set_cell(ui_ev_selm_dlg_object *d, int16_t row, int16_t column, uint16_t value)
{
    if (!d)
        return fault(1, 17);
    if (!d->cells)
        return fault(3, 18);
    if (!in_grid(d, row, column))
        return fault(500, 19);
    d->cells[row * d->columns + column] = value;
    return 1;
}

int ui_ev_selm_dlg_get_cell(ui_ev_selm_dlg_object *d, int16_t row, int16_t column, uint16_t *value)
{
    if (!d)
        return fault(1, 20);
    if (!value)
        return fault(3, 21);
    if (!d->cells)
        return fault(6, 22);
    if (!in_grid(d, row, column))
        return fault(500, 23);
    *value = d->cells[row * d->columns + column];
    return 1;
}

int ui_ev_selm_dlg_set_row_flag(ui_ev_selm_dlg_object *d, int16_t row, int16_t flag)
{
    if (!d)
        return fault(1, 24);
    if (!d->row_flags)
        return fault(3, 25);
    if (row < 0 || row >= d->rows)
        return fault(500, 26);
    d->row_flags[row] = flag;
    return 1;
}

int ui_ev_selm_dlg_get_row_flag(ui_ev_selm_dlg_object *d, int16_t row, int16_t *flag)
{
    if (!d)
        return fault(1, 27);
    if (!flag)
        return fault(3, 28);
    if (!d->row_flags)
        return fault(6, 29);
    if (row < 0 || row >= d->rows)
        return fault(500, 30);
    *flag = d->row_flags[row];
    return 1;
}

int ui_ev_selm_dlg_set_col_flag(ui_ev_selm_dlg_object *d, int16_t column, int16_t flag)
{
    if (!d)
        return fault(1, 31);
    if (!d->column_flags)
        return fault(3, 32);
    if (column < 0 || column >= d->columns)
        return fault(500, 33);
    d->column_flags[column] = flag;
    return 1;
}

int ui_ev_selm_dlg_get_col_flag(ui_ev_selm_dlg_object *d, int16_t column, int16_t *flag)
{
    if (!d)
        return fault(1, 34);
    if (!flag)
        return fault(3, 35);
    if (!d->column_flags)
        return fault(6, 36);
    if (column < 0 || column >= d->columns)
        return fault(500, 37);
    *flag = d->column_flags[column];
    return 1;
}

int ui_ev_selm_dlg_set_focus_row(ui_ev_selm_dlg_object *d, int16_t row)
{
    if (!d)
        return fault(1, 38);
    if (row < 0 || row >= d->rows)
        return fault(500, 39);
    d->focus_row = row;
    return 1;
}

int ui_ev_selm_dlg_set_focus_col(ui_ev_selm_dlg_object *d, int16_t column)
{
    if (!d)
        return fault(1, 40);
    if (column < 0 || column >= d->columns)
        return fault(500, 41);
    d->focus_column = column;
    return 1;
}
