// The text list widget: its rows, their styles, scrolling by rows and pages, and its drawing.
#include "ui/molecule/ui_ev_txt_list.h"

#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"

namespace
{

const char *const SOURCE = "ui/molecule/ui_ev_txt_list.cpp";

int fault(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

int16_t last_index(const ui_ev_txt_list_object *list)
{
    return static_cast<int16_t>(list->first_index + list->row_count - 1);
}

void store_view(ui_ev_txt_list_object *list, int vt)
{
    list->vt = static_cast<int16_t>(vt);
    ui_ev_vsbar_set_view(list->bar, list->vt, list->vc);
}

void apply_style(ui_ev_txt_fld_object *field, const ui_ev_txt_list_style &s)
{
    ui_ev_txt_fld_set_margins(field, s.margins[0], s.margins[1], s.margins[2], s.margins[3]);
    ui_ev_txt_fld_set_text_color(field, s.colour);
    ui_ev_txt_fld_set_background(field, s.background_style, s.background, s.bitmaps[0],
                                 s.bitmaps[1], s.bitmaps[2], s.frame[0], s.frame[1], s.frame[2],
                                 s.frame[3]);
}

} // namespace

ui_ev_txt_list_object *ui_ev_txt_list_create(const ui_ev_txt_list_params *p)
{
    if (!p || !p->font) {
        fault(0, 1);
        return nullptr;
    }
    auto *list =
        static_cast<ui_ev_txt_list_object *>(kernel::calloc(1, sizeof(ui_ev_txt_list_object)));
    if (!list) {
        fault(1, 2);
        return nullptr;
    }
    list->header = {p->id, p->x, p->y, p->w, p->h, 0};
    for (int i = 0; i < 4; ++i) {
        list->margins[i] = p->margins[i];
        list->frame[i] = p->frame[i];
        list->bar_margins[i] = p->bar_margins[i];
    }
    list->background_style = p->background_style;
    list->background = p->background;
    list->row_height = p->row_height;
    list->scroll_mode = p->scroll_mode;
    list->bar_side = p->bar_side;
    list->bar_width = p->bar_width;
    list->at = p->at;
    list->ac = p->ac;
    list->vt = p->vt;
    list->vc = p->vc;
    list->first_index = p->first_index;
    list->font = p->font;
    list->row_style = p->row_style;
    list->focus_style = p->focus_style;
    list->focus = p->first_index;
    list->bar =
        ui_ev_vsbar_create(0, 0, p->bar_width, p->h, p->at, p->ac, p->vt, p->vc, p->bar_background,
                           p->bar_colours[0], p->bar_colours[1], p->bar_colours[2], p->id);
    if (!list->bar) {
        kernel::free(list);
        fault(10, 3);
        return nullptr;
    }
    ui_ev_vsbar_set_mode(list->bar, p->scroll_mode == 2 ? 1 : 0);
    ui_ev_vsbar_show(list->bar);
    return list;
}

int ui_ev_txt_list_destroy(ui_ev_txt_list_object *list)
{
    if (!list)
        return fault(1, 4);
    ui_ev_txt_list_clear(list);
    ui_ev_vsbar_destroy(list->bar);
    kernel::free(list);
    return 1;
}

int ui_ev_txt_list_set_position(ui_ev_txt_list_object *list, int16_t x, int16_t y)
{
    if (!list)
        return fault(1, 5);
    list->header.x = x;
    list->header.y = y;
    return 1;
}

int ui_ev_txt_list_set_size(ui_ev_txt_list_object *list, int16_t w, int16_t h)
{
    if (!list)
        return fault(1, 6);
    if (w < 0 || h < 0)
        return fault(w < 0 ? 5 : 10, 7);
    list->header.w = w;
    list->header.h = h;
    return 1;
}

int ui_ev_txt_list_show(ui_ev_txt_list_object *list)
{
    if (!list)
        return fault(1, 8);
    list->header.shown = 1;
    return 1;
}

int ui_ev_txt_list_hide(ui_ev_txt_list_object *list)
{
    if (!list)
        return fault(1, 9);
    list->header.shown = 0;
    return 1;
}

int ui_ev_txt_list_set_total(ui_ev_txt_list_object *list, int16_t at, int16_t ac)
{
    if (!list)
        return fault(1, 10);
    list->at = at;
    list->ac = ac;
    return ui_ev_vsbar_set_total(list->bar, at, ac);
}

int ui_ev_txt_list_set_view(ui_ev_txt_list_object *list, int16_t vt, int16_t vc)
{
    if (!list)
        return fault(1, 11);
    list->vt = vt;
    list->vc = vc;
    return ui_ev_vsbar_set_view(list->bar, vt, vc);
}

int ui_ev_txt_list_set_first_index(ui_ev_txt_list_object *list, int16_t index)
{
    if (!list)
        return fault(1, 12);
    list->first_index = index;
    return 1;
}

int ui_ev_txt_list_row_box(ui_ev_txt_list_object *list, int16_t *x, int16_t *y, int16_t *w,
                           int16_t *h, int16_t index)
{
    if (!list || !x || !y || !w || !h)
        return fault(1, 13);
    int left = list->margins[0], right = list->margins[1];
    if (list->bar_side == 1)
        left += list->bar_margins[0] + list->bar_width;
    else if (list->bar_side == 2)
        right += list->bar_margins[1] + list->bar_width;
    *x = static_cast<int16_t>(list->header.x + left);
    *y = static_cast<int16_t>(list->header.y + list->margins[2] +
                              (index - list->vt) * list->row_height);
    *w = static_cast<int16_t>(list->header.w - left - right);
    *h = list->row_height;
    return 1;
}

int ui_ev_txt_list_add_row_align(ui_ev_txt_list_object *list, const char *text, int16_t length,
                                 uint16_t alignment)
{
    if (!list)
        return fault(1, 14);
    if (!list->font)
        return fault(1, 15);
    if (list->row_count >= UI_EV_TXT_LIST_ROWS)
        return fault(2, 16);
    int16_t x, y, w, h;
    if (!ui_ev_txt_list_row_box(list, &x, &y, &w, &h,
                                static_cast<int16_t>(list->first_index + list->row_count)))
        return fault(3, 17);
    const ui_ev_txt_list_style &s = list->row_style;
    ui_ev_txt_fld_object *field = ui_ev_txt_fld_create(
        x, y, w, h, s.margins[0], s.margins[1], s.margins[2], s.margins[3], list->font, s.colour,
        alignment, s.background_style, s.background, s.bitmaps[0], s.bitmaps[1], s.bitmaps[2],
        s.frame[0], s.frame[1], s.frame[2], s.frame[3], list->header.id);
    if (!field)
        return fault(4, 18);
    ui_ev_txt_fld_show(field);
    if (!ui_ev_txt_fld_set_text(field, text, length)) {
        ui_ev_txt_fld_destroy(field);
        return fault(10, 19);
    }
    list->rows[list->row_count++] = field;
    return 1;
}

int ui_ev_txt_list_add_row(ui_ev_txt_list_object *list, const char *text, int16_t length)
{
    return ui_ev_txt_list_add_row_align(list, text, length, 0);
}

int ui_ev_txt_list_clear(ui_ev_txt_list_object *list)
{
    if (!list)
        return fault(1, 20);
    for (int k = 0; k < list->row_count; ++k) {
        ui_ev_txt_fld_destroy(list->rows[k]);
        list->rows[k] = nullptr;
    }
    list->row_count = 0;
    return 1;
}

int ui_ev_txt_list_set_focus(ui_ev_txt_list_object *list, int16_t index)
{
    if (!list)
        return fault(1, 21);
    const int16_t last = last_index(list);
    if (index < list->first_index || index > last)
        return fault(500, 22);
    list->focus = index;
    if (index >= list->vt && index < list->vt + list->vc)
        return 1;
    if (list->scroll_mode == 2) {
        int start = list->first_index;
        while (list->vc > 0 && index >= start + list->vc)
            start += list->vc;
        store_view(list, start);
    } else if (index + list->vc - 1 > last) {
        const int start = last - list->vc + 1;
        store_view(list, start < list->first_index ? list->first_index : start);
    } else {
        store_view(list, index);
    }
    return 1;
}

ui_ev_txt_fld_object *ui_ev_txt_list_get_row(ui_ev_txt_list_object *list, int k)
{
    if (!list || k < 0 || k >= UI_EV_TXT_LIST_ROWS)
        return nullptr;
    return list->rows[k];
}

ui_ev_txt_fld_object *ui_ev_txt_list_get_focus_row(ui_ev_txt_list_object *list)
{
    if (!list || list->focus < 0 || list->focus >= UI_EV_TXT_LIST_ROWS)
        return nullptr;
    return list->rows[list->focus];
}

int ui_ev_txt_list_focus_up(ui_ev_txt_list_object *list, int *result)
{
    if (!list || !result)
        return fault(1, 23);
    const int f = list->focus, last = last_index(list);
    const int bottom = last < list->vt + list->vc - 1 ? last : list->vt + list->vc - 1;
    if (list->vt < list->first_index || bottom > last || list->row_count == 0) {
        *result = UI_EV_LIST_TOP;
        return fault(500, 24);
    }
    int focus = f - 1, view = list->vt;
    if (f == list->vt) {
        const bool first = f == list->first_index;
        switch (list->scroll_mode) {
        case 0:
            if (first) {
                *result = UI_EV_LIST_TOP;
                return 1;
            }
            view = f - 1;
            break;
        case 1:
            if (first) {
                focus = last;
                view = last - list->vc + 1;
            } else {
                view = f - 1;
            }
            break;
        case 2:
            if (first) {
                focus = last;
                view = list->vc > 0 ? list->row_count / list->vc * list->vc : 0;
                if (list->vc > 0 && list->row_count % list->vc == 0)
                    view -= list->vc;
                view += list->first_index;
            } else {
                view = f - list->vc < list->first_index ? list->first_index : f - list->vc;
            }
            break;
        default:
            *result = UI_EV_LIST_TOP;
            return 1;
        }
    }
    store_view(list, view);
    ui_ev_txt_list_set_focus(list, static_cast<int16_t>(focus));
    *result = UI_EV_LIST_MOVED;
    return 1;
}

int ui_ev_txt_list_focus_down(ui_ev_txt_list_object *list, int *result)
{
    if (!list || !result)
        return fault(1, 25);
    const int f = list->focus, last = last_index(list);
    const int bottom = last < list->vt + list->vc - 1 ? last : list->vt + list->vc - 1;
    if (list->vt < list->first_index || bottom > last || list->row_count == 0) {
        *result = UI_EV_LIST_BOTTOM;
        return fault(500, 26);
    }
    int focus = f + 1, view = list->vt;
    if (f == bottom) {
        const bool at_last = f == last;
        switch (list->scroll_mode) {
        case 0:
            if (at_last) {
                *result = UI_EV_LIST_BOTTOM;
                return 1;
            }
            view = list->vt + 1;
            break;
        case 1:
        case 2:
            if (at_last) {
                focus = view = list->first_index;
            } else {
                view = list->scroll_mode == 1 ? list->vt + 1 : list->vt + list->vc;
            }
            break;
        default:
            *result = UI_EV_LIST_BOTTOM;
            return 1;
        }
    }
    store_view(list, view);
    ui_ev_txt_list_set_focus(list, static_cast<int16_t>(focus));
    *result = UI_EV_LIST_MOVED;
    return 1;
}

int ui_ev_txt_list_proc_key(ui_ev_txt_list_object *list, uint8_t key, int *result)
{
    if (!list || !result)
        return fault(1, 27);
    if (key == RC_UP)
        return ui_ev_txt_list_focus_up(list, result);
    if (key == RC_DOWN)
        return ui_ev_txt_list_focus_down(list, result);
    *result = UI_EV_LIST_OTHER_KEY;
    return 1;
}

int ui_ev_txt_list_draw(ui_ev_txt_list_object *list, Vela_Region *region)
{
    if (!list || !region)
        return fault(1, 28);
    if (!list->header.shown)
        return 1;
    const int x = list->header.x, y = list->header.y, w = list->header.w, h = list->header.h;
    if (w < 0 || h < 0)
        return fault(500, 29);
    ui_ev_draw_background(region, x, y, w, h, list->background_style,
                          static_cast<uint8_t>(list->background), list->frame[0], list->frame[1],
                          static_cast<uint8_t>(list->frame[2]),
                          static_cast<uint8_t>(list->frame[3]));
    if (list->bar_side == 1 || list->bar_side == 2) {
        const int bx = list->bar_side == 1 ? x + list->bar_margins[0]
                                           : x + w - list->bar_margins[1] - list->bar_width;
        ui_ev_vsbar_set_position(list->bar, static_cast<int16_t>(bx),
                                 static_cast<int16_t>(y + list->bar_margins[2]));
        ui_ev_vsbar_set_size(list->bar, list->bar_width,
                             static_cast<int16_t>(h - list->bar_margins[2] - list->bar_margins[3]));
        ui_ev_vsbar_set_total(list->bar, list->at, list->ac);
        ui_ev_vsbar_set_view(list->bar, list->vt, list->vc);
        if (!ui_ev_vsbar_draw(list->bar, region))
            return fault(list->bar_side == 2 ? 6 : 11, 30);
    }
    if (list->row_count == 0)
        return 1;
    const int first = list->first_index > list->vt ? list->first_index : list->vt;
    const int last =
        last_index(list) < list->vt + list->vc - 1 ? last_index(list) : list->vt + list->vc - 1;
    if (first < list->first_index || last > last_index(list))
        return fault(12, 31);
    if (first < list->at || last > list->at + list->ac - 1)
        return fault(13, 32);
    for (int r = first; r <= last; ++r) {
        ui_ev_txt_fld_object *field = list->rows[r - list->first_index];
        if (!field)
            break;
        int16_t bx, by, bw, bh;
        ui_ev_txt_list_row_box(list, &bx, &by, &bw, &bh, static_cast<int16_t>(r));
        ui_ev_txt_fld_set_position(field, bx, by);
        ui_ev_txt_fld_set_size(field, bw, bh);
        apply_style(field, r == list->focus ? list->focus_style : list->row_style);
        if (!ui_ev_txt_fld_draw(field, region))
            return fault(15, 33);
    }
    return 1;
}
