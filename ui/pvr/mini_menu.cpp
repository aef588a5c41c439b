// The mini menu of the recording screens: geometry, cells, focus and value steps, the time bars of
// the conflict form and the paging arithmetic of scrolled lists.
#include "ui/pvr/mini_menu.h"

#include "mw/rec_timer/rec_overlap.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/pvr/rec_pictures.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

mini_menu_record mini_menu_struct;
mini_menu_paging mini_menu_page;

namespace
{

constexpr int32_t SCREEN_W = 720;
constexpr int32_t SCREEN_H = 576;
constexpr int32_t ROW_H = 30;
// The three-column form: "CH%d", then the type. The type column is 120 wide so that the longest
// type word of the four languages (115 pixels) fits whole; the channel column keeps 70.
constexpr int32_t FIRST_COLUMN_W = 70;
constexpr int32_t TYPE_COLUMN_W = 120;

constexpr uint8_t BACKGROUND = 254;
constexpr uint8_t FOCUS_BAR = 248;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t TITLE_BAR = 17;
// The title in the menu palette's gold (61): its olive 100 reads at about 3.3 : 1 on the title
// bar's dark blue, the gold at more than 10 : 1.
constexpr uint8_t TITLE_TEXT = 61;
constexpr uint8_t BAR = 253;

constexpr uint16_t TEXT_CURRENT = 166;
constexpr uint16_t TEXT_RECORDING = 671;
constexpr uint16_t TEXT_RESERVED = 689;

struct menu_state {
    int count;       ///< rows drawn (the record's count when opened)
    int focus;       ///< focused row
    int value;       ///< value index of the focused row
    bool three;      ///< the three-column form is open
    bool check;      ///< two-column rows with state icons
    int32_t value_w; ///< width of the value (or time-bar) column
    Vela_Region *frame, *title, *titles, *values, *types;
};
menu_state menu;

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_TRANSPARENT;
    }
    return r;
}

void drop(Vela_Region *&region)
{
    if (region)
        Vela_GR_Delete_Region(region, br_region_chain_ptr);
    region = nullptr;
}

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// Frame and title; the top-left of the column regions in x0, y0.
void create_frame(int centre_x, int32_t x, int centre_y, int32_t y, int32_t width, int rows,
                  int32_t depth, uint16_t title_text, int32_t *x0, int32_t *y0)
{
    const int32_t X = centre_x == 1 ? (SCREEN_W - width) / 2 : x;
    const int32_t Y = centre_y == 2 ? (SCREEN_H - ((rows + 1) * ROW_H + 10)) / 2 : y;
    menu.frame = make(X, Y, width + 16, (rows + 1) * ROW_H + 26, depth);
    if (menu.frame)
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, width + 16, (rows + 1) * ROW_H + 26, menu.frame,
                                      &popup_frame_top_left, &popup_frame_top_right,
                                      &popup_frame_bottom_left, &popup_frame_bottom_right);
    menu.title = make(X + 8, Y + 13, width, ROW_H, depth + 1);
    if (menu.title) {
        Vela_GR_Draw_Rectangle(menu.title, 0, 0, width, ROW_H, TITLE_BAR);
        Vela_GR_Put_Str_Width(0, 5, ui_text_table(title_text), TITLE_TEXT, menu.title,
                              VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, width);
    }
    *x0 = X + 8;
    *y0 = Y + 43;
}

uint8_t text_colour(bool focused)
{
    return focused ? FOCUS_TEXT : NORMAL_TEXT;
}

void fill_row(Vela_Region *column, int row, bool focused)
{
    if (column)
        Vela_GR_Draw_Rectangle(column, 0, ROW_H * row, column->w, ROW_H,
                               focused ? FOCUS_BAR : BACKGROUND);
}

bool valid_row(int row)
{
    return row >= 0 && row < MINI_MENU_ROWS;
}

void draw_two_column_row(int row, bool focused)
{
    if (menu.check)
        mini_menu_draw_check_item(row, focused);
    else
        mini_menu_draw_item(row, focused);
    mini_menu_draw_value(row, focused);
}

void draw_three_column_row(int row, bool focused)
{
    mini_menu_draw_3col_item(row, focused);
    mini_menu_draw_time_item(row, focused);
}

void open_rows(bool three, int style)
{
    menu.check = !three && style == MINI_MENU_STYLE_CHECK;
    menu.count = mini_menu_struct.count;
    menu.focus = mini_menu_struct.focus;
    menu.value = valid_row(menu.focus) ? mini_menu_struct.value_index[menu.focus] : 0;
    for (int row = 0; row < menu.count && row < MINI_MENU_ROWS; ++row) {
        if (three)
            draw_three_column_row(row, row == menu.focus);
        else
            draw_two_column_row(row, row == menu.focus);
    }
    update();
}

/// The next row from `row` that takes the focus; the row itself when none does.
int step_focus(int row, int key)
{
    const int n = menu.count;
    if (n <= 0 || (key != 12 && key != 13))
        return row;
    int next = row;
    for (int tries = 0; tries < n; ++tries) {
        next = key == 12 ? (next - 1 + n) % n : (next + 1) % n;
        if (!(mini_menu_struct.mini_menu_row_flag[next] & MINI_MENU_NO_FOCUS))
            return next;
    }
    return row;
}

int move_focus(int row, int key, void (*draw)(int, bool), bool three)
{
    if (!valid_row(row))
        return row;
    draw(row, false);
    const int next = step_focus(row, key);
    draw(next, true);
    if (three)
        rec_overlap_draw_item(next);
    update();
    mini_menu_struct.focus = static_cast<uint8_t>(next);
    menu.focus = next;
    menu.value = mini_menu_struct.value_index[next];
    return next;
}

} // namespace

void mini_menu_create(int centre_x, int32_t x, int centre_y, int32_t y, int32_t title_width,
                      int32_t value_width, int rows, int32_t depth, uint16_t title_text)
{
    int32_t x0 = 0, y0 = 0;
    create_frame(centre_x, x, centre_y, y, title_width + value_width, rows, depth, title_text, &x0,
                 &y0);
    menu.titles = make(x0, y0, title_width, rows * ROW_H, depth + 2);
    menu.values = make(x0 + title_width, y0, value_width, rows * ROW_H, depth + 2);
    menu.value_w = value_width;
    menu.three = false;
}

void mini_menu_create_3col(int centre_x, int32_t x, int centre_y, int32_t y, int32_t title_width,
                           int32_t value_width, int rows, int32_t depth, uint16_t title_text)
{
    int32_t x0 = 0, y0 = 0;
    create_frame(centre_x, x, centre_y, y, title_width + value_width, rows, depth, title_text, &x0,
                 &y0);
    menu.titles = make(x0, y0, FIRST_COLUMN_W, rows * ROW_H, depth + 2);
    menu.types = make(x0 + FIRST_COLUMN_W, y0, TYPE_COLUMN_W, rows * ROW_H, depth + 2);
    menu.values = make(x0 + title_width, y0, value_width, rows * ROW_H, depth + 2);
    menu.value_w = value_width;
    menu.three = true;
}

void mini_menu_open(int style, int centre_x, int32_t x, int centre_y, int32_t y,
                    int32_t title_width, int32_t value_width, int32_t depth, uint16_t title_text)
{
    mini_menu_create(centre_x, x, centre_y, y, title_width, value_width, mini_menu_struct.count,
                     depth, title_text);
    open_rows(false, style);
}

void mini_menu_open_3col(int, int centre_x, int32_t x, int centre_y, int32_t y, int32_t title_width,
                         int32_t value_width, int32_t depth, uint16_t title_text)
{
    mini_menu_create_3col(centre_x, x, centre_y, y, title_width, value_width,
                          mini_menu_struct.count + 1, depth, title_text);
    open_rows(true, 0);
}

void mini_menu_close()
{
    drop(menu.values);
    drop(menu.titles);
    drop(menu.title);
    drop(menu.frame);
    update();
}

void mini_menu_close_3col()
{
    drop(menu.types);
    mini_menu_close();
}

int mini_menu_is_open()
{
    return menu.frame || menu.titles || menu.values ? 1 : 0;
}

void mini_menu_draw_item(int row, int focused)
{
    if (!valid_row(row) || !menu.titles)
        return;
    fill_row(menu.titles, row, focused);
    Vela_GR_Put_Str_Width(5, ROW_H * row + 5, mini_menu_struct.title[row], text_colour(focused),
                          menu.titles, VELA_DEFAULT_FONT, 0, menu.titles->w - 10);
}

void mini_menu_draw_check_item(int row, int focused)
{
    if (!valid_row(row) || !menu.titles)
        return;
    fill_row(menu.titles, row, focused);
    Vela_GR_Put_Bitmap(5, ROW_H * row + 7, menu.titles,
                       mini_menu_struct.check[row] ? &mini_menu_icon_paused
                                                   : &mini_menu_icon_recording);
    Vela_GR_Put_Str_Width(27, ROW_H * row + 5, mini_menu_struct.title[row], text_colour(focused),
                          menu.titles, VELA_DEFAULT_FONT, 0, menu.titles->w - 32);
}

void mini_menu_draw_value(int row, int focused)
{
    if (!valid_row(row) || !menu.values)
        return;
    fill_row(menu.values, row, focused);
    const uint8_t index = mini_menu_struct.value_index[row] % MINI_MENU_VALUES;
    const char *text = mini_menu_struct.value_text[row][index];
    const int32_t w = menu.values->w;
    Vela_GR_Put_Str_Width(0, ROW_H * row + 5, text, text_colour(focused), menu.values,
                          VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, w);
    const uint8_t flags = mini_menu_struct.mini_menu_row_flag[row];
    if (!focused || mini_menu_struct.value_count[row] == 0 ||
        !(flags & (MINI_MENU_ARROWS | MINI_MENU_DIGITS)))
        return;
    const int32_t text_w = dvb_text_get_width(text);
    const int32_t left = (w - text_w) / 2;
    int32_t after = 0;
    if (flags & MINI_MENU_ARROWS) {
        Vela_GR_Put_Bitmap(left - 15, ROW_H * row + 10, menu.values, &list_arrow_left);
        Vela_GR_Put_Bitmap(left + text_w + 5, ROW_H * row + 10, menu.values, &list_arrow_right);
        after = 20;
    }
    if (flags & MINI_MENU_DIGITS)
        Vela_GR_Put_Str(left + text_w + 5 + after, ROW_H * row + 5, "(0..9)", FOCUS_TEXT,
                        menu.values, VELA_DEFAULT_FONT);
}

void mini_menu_draw_3col_item(int row, int focused)
{
    if (!valid_row(row))
        return;
    if (menu.titles) {
        fill_row(menu.titles, row, focused);
        Vela_GR_Put_Str_Width(5, ROW_H * row + 5, mini_menu_struct.title[row], text_colour(focused),
                              menu.titles, VELA_DEFAULT_FONT, 0, menu.titles->w - 5);
    }
    if (!menu.types)
        return;
    fill_row(menu.types, row, focused);
    uint16_t text = 0;
    uint8_t colour = 0;
    switch (mini_menu_struct.type[row]) {
    case MINI_MENU_REQUEST:
        text = TEXT_CURRENT;
        colour = 192;
        break;
    case MINI_MENU_RUNNING:
        text = TEXT_RECORDING;
        colour = 143;
        break;
    case MINI_MENU_RESERVED:
        text = TEXT_RESERVED;
        colour = 107;
        break;
    default:
        return;
    }
    Vela_GR_Put_Str_Width(0, ROW_H * row + 5, ui_text_table(text), focused ? FOCUS_TEXT : colour,
                          menu.types, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, menu.types->w);
}

void mini_menu_draw_time_item(int row, int focused)
{
    const int n = mini_menu_struct.count;
    if (!valid_row(row) || !menu.values || row >= n - 1)
        return; // the closing row has no bar
    // The conflict list as the record holds it now, the user's edits included.
    rec_overlap_entry entries[RR_OVERLAP_LIST_ENTRIES] = {};
    rec_overlap_bar bars[RR_OVERLAP_LIST_ENTRIES];
    const int entry_count = n - 1 < RR_OVERLAP_LIST_ENTRIES ? n - 1 : RR_OVERLAP_LIST_ENTRIES;
    for (int i = 0; i < entry_count; ++i) {
        entries[i].type = mini_menu_struct.type[i];
        entries[i].tp_index = mini_menu_struct.transponder[i];
        entries[i].channel = mini_menu_struct.channel[i];
        entries[i].start = mini_menu_struct.start[i];
        entries[i].end = mini_menu_struct.end[i];
    }
    for (int i = 0; i < entry_count; ++i)
        bars[i] = rec_overlap_place(entries, i);
    fill_row(menu.values, row, focused);
    if (row >= entry_count)
        return;
    const rec_overlap_bar &own = bars[row];
    if (own.length < 0)
        return;
    if (entries[row].type == MINI_MENU_RUNNING &&
        (entries[row].start >> 16) > (entries[0].start >> 16)) {
        kernel::printf("rec overlap: row %d starts after the request (0x%x)\n", row,
                       entries[row].start);
        return;
    }
    Vela_GR_Draw_Rectangle(menu.values, own.offset, ROW_H * row + 10, own.length, 14, BAR);
    const uint8_t paint = entries[row].type == MINI_MENU_REQUEST   ? 243
                          : entries[row].type == MINI_MENU_RUNNING ? 239
                                                                   : 229;
    for (int c = 0; c < REC_OVERLAP_COLUMNS; ++c) {
        if (c < own.offset || c > own.offset + own.length)
            continue;
        if (rec_overlap_minute_conflict(entry_count, entries, bars, c))
            Vela_GR_Draw_Rectangle(menu.values, c, ROW_H * row + 10, 1, 14, paint);
    }
}

int mini_menu_move_focus(int row, int key)
{
    return move_focus(
        row, key,
        [](int r, bool focused) {
            mini_menu_draw_item(r, focused);
            mini_menu_draw_value(r, focused);
        },
        false);
}

int mini_menu_move_focus_check(int row, int key)
{
    return move_focus(
        row, key,
        [](int r, bool focused) {
            mini_menu_draw_check_item(r, focused);
            mini_menu_draw_value(r, focused);
        },
        false);
}

int mini_menu_move_focus_3col(int row, int key)
{
    return move_focus(row, key, draw_three_column_row, true);
}

int mini_menu_redraw_focus(int row, int key)
{
    if (!valid_row(row))
        return 0;
    const int count = mini_menu_struct.value_count[row];
    int index = mini_menu_struct.value_index[row];
    if (count > 0 && key == 10)
        index = index - 1 < 0 ? count - 1 : index - 1;
    else if (count > 0 && key == 11)
        index = index + 1 >= count ? 0 : index + 1;
    mini_menu_struct.value_index[row] = static_cast<uint8_t>(index);
    menu.value = index;
    mini_menu_draw_item(row, true);
    mini_menu_draw_value(row, true);
    update();
    return index;
}

int mini_menu_page_key(int key)
{
    mini_menu_paging &p = mini_menu_page;
    const int total = p.total;
    // With fewer items than rows the page is as long as the list.
    const int rows = total < p.per_page ? total : p.per_page;
    if (rows <= 0 || (key != 12 && key != 13))
        return 255;
    int result = 128;
    if (key == 12) {
        if (p.row - 1 >= 0) {
            --p.row;
            result = 130;
        } else if (p.top > 0) {
            --p.top;
            p.row = 0;
        } else {
            p.row = rows - 1;
            p.top = total - rows;
        }
    } else {
        if (p.row + 1 < rows) {
            ++p.row;
            result = 130;
        } else if (p.row + 1 + p.top < total) {
            // The row after its step reaches the page's end: the window moves by one item.
            p.row = rows - 1;
            ++p.top;
        } else {
            p.row = 0;
            p.top = 0;
        }
    }
    p.index = p.top + p.row;
    return result;
}
