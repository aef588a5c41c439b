// The text field widget: its text, icons, numeric entry and drawing.
#include "ui/molecule/ui_ev_txt_fld.h"

#include <cstring>

#include "platform/kernel/kernel.h"

namespace
{

const char *const SOURCE = "ui/molecule/ui_ev_txt_fld.cpp";

int fault(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

// New text and display buffers of `length` + 1 bytes; the old ones are freed. 0 on no memory.
int replace_buffers(ui_ev_txt_fld_object *field, const char *text, int16_t length, char fill)
{
    char *t = static_cast<char *>(kernel::calloc(static_cast<size_t>(length) + 1, 1));
    if (!t)
        return fault(5, 1);
    char *d = static_cast<char *>(kernel::calloc(static_cast<size_t>(length) + 1, 1));
    if (!d) {
        kernel::free(t);
        return fault(10, 2);
    }
    if (text)
        std::memcpy(t, text, static_cast<size_t>(length));
    else
        std::memset(t, fill, static_cast<size_t>(length));
    kernel::free(field->text);
    kernel::free(field->display);
    field->text = t;
    field->display = d;
    field->maximum = length;
    field->count = 0;
    field->restart = 0;
    return 1;
}

int icon_room(const ui_ev_txt_fld_icon &icon)
{
    if (!icon.shown || !icon.bitmap)
        return 0;
    return icon.gap_before + icon.gap_after + static_cast<int>(icon.bitmap->width);
}

void set_icon(ui_ev_txt_fld_icon &icon, int16_t gap_before, int16_t gap_after, int16_t y_offset,
              int16_t spare, const Vela_Bitmap *bitmap)
{
    icon.gap_before = gap_before;
    icon.gap_after = gap_after;
    icon.y_offset = y_offset;
    icon.spare = spare;
    icon.bitmap = bitmap;
}

} // namespace

ui_ev_txt_fld_object *ui_ev_txt_fld_create(int16_t x, int16_t y, int16_t w, int16_t h, int16_t left,
                                           int16_t right, int16_t top, int16_t bottom,
                                           const Vela_Font *font, uint16_t colour,
                                           uint16_t alignment, uint16_t style, uint16_t background,
                                           const Vela_Bitmap *start, const Vela_Bitmap *middle,
                                           const Vela_Bitmap *end, uint16_t inset1, uint16_t inset2,
                                           uint16_t outer, uint16_t middle_colour, uint16_t id)
{
    if (!font) {
        fault(0, 3);
        return nullptr;
    }
    auto *field =
        static_cast<ui_ev_txt_fld_object *>(kernel::calloc(1, sizeof(ui_ev_txt_fld_object)));
    if (!field) {
        fault(5, 4);
        return nullptr;
    }
    field->header = {id, x, y, w, h, 0};
    field->margin_left = left;
    field->margin_right = right;
    field->margin_top = top;
    field->margin_bottom = bottom;
    field->font = font;
    field->colour = colour;
    field->alignment = alignment;
    ui_ev_txt_fld_set_background(field, style, background, start, middle, end, inset1, inset2,
                                 outer, middle_colour);
    return field;
}

int ui_ev_txt_fld_destroy(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 5);
    kernel::free(field->text);
    kernel::free(field->display);
    kernel::free(field);
    return 1;
}

int ui_ev_txt_fld_set_position(ui_ev_txt_fld_object *field, int16_t x, int16_t y)
{
    if (!field)
        return fault(1, 6);
    field->header.x = x;
    field->header.y = y;
    return 1;
}

int ui_ev_txt_fld_set_size(ui_ev_txt_fld_object *field, int16_t w, int16_t h)
{
    if (!field)
        return fault(1, 7);
    if (w < 0)
        return fault(5, 8);
    if (h < 0)
        return fault(10, 9);
    field->header.w = w;
    field->header.h = h;
    return 1;
}

int ui_ev_txt_fld_show(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 10);
    field->header.shown = 1;
    return 1;
}

int ui_ev_txt_fld_hide(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 11);
    field->header.shown = 0;
    return 1;
}

int ui_ev_txt_fld_set_margins(ui_ev_txt_fld_object *field, int16_t left, int16_t right, int16_t top,
                              int16_t bottom)
{
    if (!field)
        return fault(1, 12);
    field->margin_left = left;
    field->margin_right = right;
    field->margin_top = top;
    field->margin_bottom = bottom;
    return 1;
}

int ui_ev_txt_fld_set_text_color(ui_ev_txt_fld_object *field, uint16_t colour)
{
    if (!field)
        return fault(1, 13);
    field->colour = colour;
    return 1;
}

int ui_ev_txt_fld_set_align(ui_ev_txt_fld_object *field, uint16_t alignment)
{
    if (!field)
        return fault(1, 14);
    field->alignment = alignment;
    return 1;
}

int ui_ev_txt_fld_set_editable(ui_ev_txt_fld_object *field, uint32_t on)
{
    if (!field)
        return fault(1, 15);
    field->editable = on;
    return 1;
}

int ui_ev_txt_fld_set_background(ui_ev_txt_fld_object *field, uint16_t style, uint16_t colour,
                                 const Vela_Bitmap *start, const Vela_Bitmap *middle,
                                 const Vela_Bitmap *end, uint16_t inset1, uint16_t inset2,
                                 uint16_t outer, uint16_t middle_colour)
{
    if (!field)
        return fault(1, 16);
    field->style = style;
    field->background = colour;
    field->start = start;
    field->middle = middle;
    field->end = end;
    field->inset1 = inset1;
    field->inset2 = inset2;
    field->outer = outer;
    field->middle_colour = middle_colour;
    return 1;
}

int ui_ev_txt_fld_set_text(ui_ev_txt_fld_object *field, const char *text, int16_t length)
{
    if (!field)
        return fault(1, 17);
    if (!text)
        return fault(500, 18);
    if (length < 1)
        return fault(505, 19);
    return replace_buffers(field, text, length, 0);
}

int ui_ev_txt_fld_set_text_limited(ui_ev_txt_fld_object *field, const char *text, int16_t length,
                                   int16_t count)
{
    if (!field || count > length)
        return 0;
    if (!ui_ev_txt_fld_set_text(field, text, length))
        return 0;
    if (text && length >= 1) {
        field->count = count;
        field->restart = count == length ? 1 : 0;
    }
    return 1;
}

int ui_ev_txt_fld_set_input_mode(ui_ev_txt_fld_object *field, uint32_t mode, int16_t length)
{
    if (!field)
        return fault(1, 20);
    if (mode == 0) {
        field->entry_mode = 0;
        return 1;
    }
    if (mode != 1 && mode != 2)
        return fault(25, 21);
    if (length < 1)
        return fault(5, 22);
    if (!replace_buffers(field, nullptr, length, '0'))
        return 0;
    field->entry_mode = mode;
    return 1;
}

int ui_ev_txt_fld_set_left_icon(ui_ev_txt_fld_object *field, int16_t gap_before, int16_t gap_after,
                                int16_t y_offset, int16_t spare, const Vela_Bitmap *bitmap)
{
    if (!field)
        return fault(1, 23);
    set_icon(field->left, gap_before, gap_after, y_offset, spare, bitmap);
    return 1;
}

int ui_ev_txt_fld_show_left_icon(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 24);
    field->left.shown = 1;
    return 1;
}

int ui_ev_txt_fld_hide_left_icon(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 25);
    field->left.shown = 0;
    return 1;
}

int ui_ev_txt_fld_set_right_icon(ui_ev_txt_fld_object *field, int16_t gap_before, int16_t gap_after,
                                 int16_t y_offset, int16_t spare, const Vela_Bitmap *bitmap)
{
    if (!field)
        return fault(1, 26);
    set_icon(field->right, gap_before, gap_after, y_offset, spare, bitmap);
    return 1;
}

int ui_ev_txt_fld_show_right_icon(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 27);
    field->right.shown = 1;
    return 1;
}

int ui_ev_txt_fld_hide_right_icon(ui_ev_txt_fld_object *field)
{
    if (!field)
        return fault(1, 28);
    field->right.shown = 0;
    return 1;
}

int ui_ev_txt_fld_set_item_id(ui_ev_txt_fld_object *field, uint32_t number)
{
    if (!field)
        return fault(1, 29);
    field->item_id = number;
    return 1;
}

int ui_ev_txt_fld_set_item_flag(ui_ev_txt_fld_object *field, uint32_t flag)
{
    if (!field)
        return fault(1, 30);
    field->item_flag = flag;
    return 1;
}

int ui_ev_txt_fld_proc_key(ui_ev_txt_fld_object *field, uint8_t key, int *result)
{
    if (!field || !result)
        return fault(1, 31);
    *result = 2;
    if (!field->editable || (field->entry_mode != 1 && field->entry_mode != 2) || key > 9 ||
        !field->text || field->maximum < 1)
        return 1;
    const char digit = static_cast<char>('0' + key);
    if (field->restart) {
        field->text[0] = digit;
        field->count = 1;
        field->restart = 0;
    } else {
        field->text[field->count] = digit;
        ++field->count;
    }
    if (field->count >= field->maximum)
        field->restart = 1;
    *result = 0;
    return 1;
}

int ui_ev_txt_fld_draw(ui_ev_txt_fld_object *field, Vela_Region *region)
{
    if (!field || !region)
        return fault(1, 32);
    if (!field->header.shown)
        return 1;
    const int x = field->header.x, y = field->header.y, w = field->header.w, h = field->header.h;
    if (w < 0 || h < 0)
        return fault(500, 33);
    const uint8_t back = static_cast<uint8_t>(field->background);
    switch (field->style) {
    case 1:
    case 2:
        ui_ev_draw_background(region, x, y, w, h, field->style, back, field->inset1, field->inset2,
                              static_cast<uint8_t>(field->outer),
                              static_cast<uint8_t>(field->middle_colour));
        break;
    case 3:
        if (field->start && field->middle && field->end) {
            const int sw = static_cast<int>(field->start->width);
            const int mw = static_cast<int>(field->middle->width);
            const int ew = static_cast<int>(field->end->width);
            Vela_GR_Put_Bitmap(x, y, region, field->start);
            for (int k = 0; mw > 0 && k < w - sw - ew; k += mw)
                Vela_GR_Put_Bitmap(x + sw + k, y, region, field->middle);
            Vela_GR_Put_Bitmap(x + w - ew, y, region, field->end);
        }
        break;
    case 4:
        if (field->start) {
            const int sw = static_cast<int>(field->start->width);
            Vela_GR_Put_Bitmap(x, y, region, field->start);
            Vela_GR_Draw_Rectangle(region, x + sw, y, w - sw,
                                   static_cast<int>(field->start->height), back);
        }
        break;
    case 5:
        if (field->end) {
            const int ew = static_cast<int>(field->end->width);
            Vela_GR_Draw_Rectangle(region, x, y, w - ew, static_cast<int>(field->end->height),
                                   back);
            Vela_GR_Put_Bitmap(x + w - ew, y, region, field->end);
        }
        break;
    default:
        break;
    }
    if (field->left.shown && field->left.bitmap)
        Vela_GR_Put_Bitmap(x + field->left.gap_before, y + field->left.y_offset, region,
                           field->left.bitmap);
    if (field->right.shown && field->right.bitmap)
        Vela_GR_Put_Bitmap(x + w - field->right.gap_after -
                               static_cast<int>(field->right.bitmap->width),
                           y + field->right.y_offset, region, field->right.bitmap);
    if (!field->text || !field->display)
        return 1;
    if (field->count > field->maximum)
        return fault(10, 34);
    for (int i = 0; i < field->maximum; ++i) {
        if (field->entry_mode == 1)
            field->display[i] = i < field->count ? field->text[i] : '?';
        else if (field->entry_mode == 2)
            field->display[i] = i < field->count ? '*' : '?';
        else
            field->display[i] = field->text[i];
    }
    field->display[field->maximum] = 0;
    const int left_room = icon_room(field->left);
    const int tx = x + field->margin_left + left_room;
    const int tw =
        w - field->margin_left - field->margin_right - left_room - icon_room(field->right);
    const int length = static_cast<int>(std::strlen(field->display));
    if (length > 0 && !ui_ev_draw_text_in_field(
                          field->display, length, tx, y + field->margin_top, tw, field->font,
                          static_cast<uint8_t>(field->colour), region, field->alignment, 0))
        return fault(15, 35);
    return 1;
}

const char *ui_ev_txt_fld_display(const ui_ev_txt_fld_object *field)
{
    return field && field->display ? field->display : "";
}
