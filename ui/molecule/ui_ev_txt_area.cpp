// The text area widget: word wrapping, pages, the keys that turn them and the drawing.
#include "ui/molecule/ui_ev_txt_area.h"

#include <cstring>

#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"

namespace
{

const char *const SOURCE = "ui/molecule/ui_ev_txt_area.cpp";

int fault(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

} // namespace

ui_ev_txt_area_object *ui_ev_txt_area_create(const ui_ev_txt_area_params *p)
{
    if (!p || !p->font) {
        fault(0, 1);
        return nullptr;
    }
    auto *area =
        static_cast<ui_ev_txt_area_object *>(kernel::calloc(1, sizeof(ui_ev_txt_area_object)));
    if (!area) {
        fault(1, 2);
        return nullptr;
    }
    area->header = {p->id, p->x, p->y, p->w, p->h, 0};
    for (int i = 0; i < 4; ++i) {
        area->margins[i] = p->margins[i];
        area->bar_margins[i] = p->bar_margins[i];
    }
    area->font = p->font;
    area->colour = p->colour;
    area->alignment = p->alignment;
    area->background_style = p->background_style;
    area->background = p->background;
    area->inset1 = p->inset1;
    area->inset2 = p->inset2;
    area->outer = p->outer;
    area->middle = p->middle;
    area->line_height = p->line_height;
    area->bar_flag = p->bar_flag;
    area->bar_width = p->bar_width;
    area->bar = ui_ev_vsbar_create(0, 0, p->bar_width, p->h, 0, 1, 0, 1, p->bar_background,
                                   p->bar_colours[0], p->bar_colours[1], p->bar_colours[2], p->id);
    if (!area->bar) {
        kernel::free(area);
        fault(10, 3);
        return nullptr;
    }
    if (!ui_ev_vsbar_show(area->bar)) {
        ui_ev_vsbar_destroy(area->bar);
        kernel::free(area);
        fault(20, 4);
        return nullptr;
    }
    return area;
}

int ui_ev_txt_area_destroy(ui_ev_txt_area_object *area)
{
    if (!area)
        return fault(1, 5);
    ui_ev_vsbar_destroy(area->bar);
    kernel::free(area->text);
    kernel::free(area);
    return 1;
}

int ui_ev_txt_area_set_position(ui_ev_txt_area_object *area, int16_t x, int16_t y)
{
    if (!area)
        return fault(1, 6);
    area->header.x = x;
    area->header.y = y;
    return 1;
}

int ui_ev_txt_area_set_size(ui_ev_txt_area_object *area, int16_t w, int16_t h)
{
    if (!area)
        return fault(1, 7);
    if (w < 0)
        return fault(1, 8);
    if (h < 0)
        return fault(2, 9);
    area->header.w = w;
    area->header.h = h;
    return 1;
}

int ui_ev_txt_area_show(ui_ev_txt_area_object *area)
{
    if (!area)
        return fault(1, 10);
    area->header.shown = 1;
    return 1;
}

int ui_ev_txt_area_hide(ui_ev_txt_area_object *area)
{
    if (!area)
        return fault(1, 11);
    area->header.shown = 0;
    return 1;
}

int ui_ev_txt_area_get_text_box(ui_ev_txt_area_object *area, int16_t *x, int16_t *y, int16_t *w,
                                int16_t *h)
{
    if (!area || !x || !y || !w || !h)
        return fault(1, 12);
    *x = static_cast<int16_t>(area->header.x + area->margins[0]);
    *y = static_cast<int16_t>(area->header.y + area->margins[2]);
    int width = area->header.w - area->margins[0] - area->margins[1];
    if (area->bar_flag == 1)
        width -= area->bar_margins[1] + area->bar_width;
    *w = static_cast<int16_t>(width);
    *h = static_cast<int16_t>(area->header.h - area->margins[2] - area->margins[3]);
    return 1;
}

int ui_ev_txt_area_set_text(ui_ev_txt_area_object *area, const char *text, int16_t length)
{
    if (!area)
        return fault(1, 13);
    if (!text)
        return fault(500, 14);
    if (length < 1)
        return fault(501, 15);
    if (!area->font)
        return fault(1, 16);
    char *copy = static_cast<char *>(kernel::calloc(static_cast<size_t>(length) + 1, 1));
    if (!copy)
        return fault(2, 17);
    std::memcpy(copy, text, static_cast<size_t>(length));
    kernel::free(area->text);
    area->text = nullptr;
    area->length = 0;
    area->page = 0;
    area->pages = 0;
    int16_t x, y, w, h;
    int pages = 0;
    if (!ui_ev_txt_area_get_text_box(area, &x, &y, &w, &h)) {
        kernel::free(copy);
        return fault(10, 18);
    }
    if (!ui_ev_text_layout(copy, length, w, h, area->line_height, area->font, &pages, 1)) {
        kernel::free(copy);
        return fault(11, 19);
    }
    area->text = copy;
    area->length = length;
    area->pages = static_cast<int16_t>(pages);
    return 1;
}

int ui_ev_txt_area_set_page(ui_ev_txt_area_object *area, int16_t page)
{
    if (!area)
        return fault(1, 20);
    if (area->pages <= 0 || page < 0)
        area->page = 0;
    else if (page >= area->pages)
        area->page = static_cast<int16_t>(area->pages - 1);
    else
        area->page = page;
    return 1;
}

int ui_ev_txt_area_proc_key(ui_ev_txt_area_object *area, uint8_t key, int *result)
{
    if (!area || !result)
        return fault(1, 21);
    if (key == RC_UP) {
        if (area->page <= 0) {
            *result = 2;
        } else {
            --area->page;
            *result = 0;
        }
    } else if (key == RC_DOWN) {
        if (area->page >= area->pages - 1) {
            *result = 3;
        } else {
            ++area->page;
            *result = 0;
        }
    } else {
        *result = 4;
    }
    return 1;
}

int ui_ev_txt_area_draw(ui_ev_txt_area_object *area, Vela_Region *region)
{
    if (!area || !region)
        return fault(1, 22);
    if (!area->header.shown)
        return 1;
    const int x = area->header.x, y = area->header.y, w = area->header.w, h = area->header.h;
    if (w < 0 || h < 0)
        return fault(500, 23);
    ui_ev_draw_background(region, x, y, w, h, area->background_style,
                          static_cast<uint8_t>(area->background), area->inset1, area->inset2,
                          static_cast<uint8_t>(area->outer), static_cast<uint8_t>(area->middle));
    if (area->bar_flag == 1) {
        ui_ev_vsbar_set_position(
            area->bar, static_cast<int16_t>(x + w - area->bar_margins[1] - area->bar_width),
            static_cast<int16_t>(y + area->bar_margins[2]));
        ui_ev_vsbar_set_size(area->bar, area->bar_width,
                             static_cast<int16_t>(h - area->bar_margins[2] - area->bar_margins[3]));
        ui_ev_vsbar_set_total(area->bar, 0, area->pages);
        ui_ev_vsbar_set_view(area->bar, area->page, 1);
        if (!ui_ev_vsbar_draw(area->bar, region))
            return fault(6, 24);
    }
    int16_t tx, ty, tw, th;
    if (!ui_ev_txt_area_get_text_box(area, &tx, &ty, &tw, &th))
        return fault(7, 25);
    if (tw < 0 || th < 0)
        return fault(501, 26);
    if (!area->text)
        return 1;
    if (!ui_ev_draw_text_page(area->text, area->length, tx, ty, tw, th, area->line_height,
                              area->page, area->font, static_cast<uint8_t>(area->colour), region,
                              area->alignment, 1))
        return fault(8, 27);
    return 1;
}
