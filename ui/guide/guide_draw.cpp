// The programme guide's drawing: frame, grid, event lines, time axis, clock, current-time bar,
// title line, the channel column's cells, the focused event's details, and the character table of
// the event texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "mw/db/fields.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/epg/epg.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/guide/guide_internal.h"
#include "ui/guide/guide_pictures.h"
#include "ui/menu/init_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Colours of the menu palette.
constexpr uint8_t LINE_BACKGROUND = 250;
constexpr uint8_t CLEARED = 254;
constexpr uint8_t AXIS_BAND = 137;
constexpr uint8_t AXIS_LABEL = 214;
constexpr uint8_t CLOCK_TEXT = 100;
constexpr uint8_t TITLE_TEXT = 58;
constexpr uint8_t DETAIL_TEXT = 86;
constexpr uint8_t COLUMN_TEXT = 70;
constexpr uint8_t COLUMN_FOCUSED_TEXT = 252;
constexpr uint8_t COLUMN_FOCUS = 139;
constexpr uint8_t DIVIDER = 137;
constexpr uint8_t TIME_BAR = 192;

/// The event boxes' colours, read at draw time.
struct event_colours {
    uint8_t focused_box = 107;
    uint8_t focused_line_box = 150;
    uint8_t other_box = 150;
    uint8_t focused_text = 214;
    uint8_t text = 230;
    uint8_t reserved_box = 192;
};
const event_colours colours;

constexpr int32_t GRID_X = 260, GRID_Y = 90, GRID_W = 380, GRID_H = 320;
constexpr int32_t LINE_X = 270, LINE_Y = 132, LINE_PITCH = 30, LINE_W = 360, LINE_H = 26;
constexpr int32_t BOX_H = 28;
constexpr int32_t TEXT_X = 80, TEXT_Y = 370, TEXT_W = 560, TEXT_H = 94;
constexpr int32_t TITLE_X = 220, TITLE_Y = 5, TITLE_W = 330;
constexpr int32_t CLOCK_W = 182;
constexpr uint8_t STATE_MARKED = 0x80;

/// The regions that outlive a grid: the frame bars, the scroll track and the dividers.
struct guide_frame {
    Vela_Region *top, *bottom, *left, *right;
    Vela_Region *track;
    Vela_Region *dividers[2];
};
guide_frame frame;

Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
    }
    return region;
}

void delete_region(Vela_Region *&region)
{
    if (region)
        Vela_GR_Delete_Region(region, br_region_chain_ptr);
    region = nullptr;
}

void fill(Vela_Region *region, uint8_t colour)
{
    if (region)
        Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, colour);
}

void frame_create()
{
    if (!frame.top && (frame.top = make_region(76, 58, 568, 4, 100)))
        Vela_GR_Put_Horizontal_Bar(0, 0, 568, 4, frame.top, &epg_frame_top_left,
                                   &epg_frame_top_right);
    if (!frame.bottom && (frame.bottom = make_region(76, 464, 568, 4, 100)))
        Vela_GR_Put_Horizontal_Bar(0, 0, 568, 4, frame.bottom, &epg_frame_bottom_left,
                                   &epg_frame_bottom_right);
    if (!frame.left && (frame.left = make_region(76, 58, 4, 410, 100)))
        Vela_GR_Put_Vertical_Bar(0, 0, 4, 410, frame.left, &epg_frame_top_left,
                                 &epg_frame_bottom_left);
    if (!frame.right && (frame.right = make_region(640, 58, 4, 410, 100)))
        Vela_GR_Put_Vertical_Bar(0, 0, 4, 410, frame.right, &epg_frame_top_right,
                                 &epg_frame_bottom_right);
    if (!frame.track && (frame.track = make_region(248, 122, 4, 248, 0)))
        fill(frame.track, CLEARED);
}

void epg_grid_draw_background(epg_screen_ctx *ctx)
{
    fill(ctx->grid, CLEARED);
    if (ctx->grid)
        Vela_GR_Draw_Bitmap_Rectangle(5, 15, 370, 300, ctx->grid, &epg_box_top_left,
                                      &epg_box_top_right, &epg_box_bottom_left,
                                      &epg_box_bottom_right);
}

void epg_dividers_create()
{
    // Between the grid (depth 10) and the event lines (15): an event that runs across a divider
    // covers it, so the line shows between the event lines, never through an event's title.
    const int32_t xs[2] = {390, 510};
    for (int i = 0; i < 2; ++i)
        if (!frame.dividers[i] && (frame.dividers[i] = make_region(xs[i], 125, 2, 250, 12)))
            fill(frame.dividers[i], DIVIDER);
}

void free_line(epg_line_rec &line)
{
    kernel::free(line.events);
    kernel::free(line.marks);
    kernel::free(line.starts);
    kernel::free(line.ends);
    line = epg_line_rec{};
}

bool allocate_line(epg_line_rec &line)
{
    line = epg_line_rec{};
    line.focus = -1;
    line.store = 1;
    line.events = static_cast<uint16_t *>(kernel::calloc(EPG_LINE_EVENTS, sizeof(uint16_t)));
    if (!line.events) {
        kernel::printf(" &epg> malloc err 1\n");
        return false;
    }
    line.marks = static_cast<uint8_t *>(kernel::calloc(EPG_LINE_EVENTS, sizeof(uint8_t)));
    if (!line.marks) {
        kernel::printf(" &epg> malloc err 2\n");
        return false;
    }
    line.starts = static_cast<uint32_t *>(kernel::calloc(EPG_LINE_EVENTS, sizeof(uint32_t)));
    if (!line.starts) {
        kernel::printf(" &epg> malloc err 3\n");
        return false;
    }
    line.ends = static_cast<uint32_t *>(kernel::calloc(EPG_LINE_EVENTS, sizeof(uint32_t)));
    if (!line.ends) {
        kernel::printf(" &epg> malloc err 4\n");
        return false;
    }
    return true;
}

/// The grid, the text region, the eight line regions and the line arrays.
bool epg_grid_create(epg_screen_ctx *ctx)
{
    ctx->grid = make_region(GRID_X, GRID_Y, GRID_W, GRID_H, 10);
    ctx->text = make_region(TEXT_X, TEXT_Y, TEXT_W, TEXT_H, 9);
    ctx->line_regions =
        static_cast<Vela_Region **>(kernel::calloc(EPG_LINES, sizeof(Vela_Region *)));
    if (!ctx->grid || !ctx->text || !ctx->line_regions)
        return false;
    for (int i = 0; i < EPG_LINES; ++i) {
        ctx->line_regions[i] = make_region(LINE_X, LINE_Y + LINE_PITCH * i, LINE_W, LINE_H, 15);
        if (!ctx->line_regions[i])
            return false;
    }
    for (epg_line_rec &line : ctx->lines)
        if (!allocate_line(line))
            return false;
    return true;
}

void put_time(char *out, size_t size, uint32_t time)
{
    std::snprintf(out, size, "%02u:%02u", (time & 0xFFFF) / 60, (time & 0xFFFF) % 60);
}

/// "day.month.year hh:mm" of a packed time.
void put_date_time(char *out, size_t size, uint32_t time)
{
    date_ymd date{};
    mjd_to_ymd(&date, static_cast<uint16_t>(time >> 16));
    std::snprintf(out, size, "%d.%d.%d %02u:%02u", date.day, date.month, 2000 + date.year,
                  (time & 0xFFFF) / 60, (time & 0xFFFF) % 60);
}

bool inside_window(const epg_screen_ctx *ctx, uint32_t now)
{
    return now != 0 && ctx->window_start != 0 && now >= ctx->window_start && now < ctx->window_end;
}

Vela_Region *item_region(Vela_List *list, int32_t row)
{
    return list && list->items && row >= 0 && row < list->row_count ? list->items[row] : nullptr;
}

Vela_Region *value_region(Vela_List *list, int32_t row)
{
    return list && list->values && row >= 0 && row < list->row_count ? list->values[row] : nullptr;
}

const chlist_row *row_of(int32_t row)
{
    return row >= 0 && row < EPG_LINES ? &chlist_page.rows[row] : nullptr;
}

bool is_polish(const char *language)
{
    const char polish[] = "POL";
    for (int i = 0; i < 3; ++i)
        if (!language[i] || (language[i] & ~0x20) != polish[i])
            return false;
    return true;
}

} // namespace

// ---- The screen's regions

bool epg_screen_create()
{
    epg_grid_destroy();
    auto *ctx = static_cast<epg_screen_ctx *>(kernel::calloc(1, sizeof(epg_screen_ctx)));
    if (!ctx) {
        kernel::printf(" &epg> malloc err 1\n");
        return false;
    }
    ctx->x = GRID_X;
    ctx->y = GRID_Y;
    ctx->height = GRID_H;
    ctx->width = GRID_W;
    ctx->line_count = EPG_LINES;
    ctx->line_x = 10;
    ctx->line_width = LINE_W;
    ctx->line_height = BOX_H;
    ctx->current_line = EPG_NO_LINE;
    epg_ctx = ctx;
    if (!epg_grid_create(ctx)) {
        epg_grid_destroy();
        return false;
    }
    frame_create();
    epg_state.follow_now = 1;
    epg_state.network_time = time_is_network_time() ? 1 : 0;
    epg_grid_draw_background(ctx);
    epg_dividers_create();
    return true;
}

void epg_grid_free(epg_screen_ctx *ctx, Vela_Region_Chain *)
{
    if (!ctx)
        return;
    if (ctx->line_regions) {
        for (int i = 0; i < EPG_LINES; ++i)
            delete_region(ctx->line_regions[i]);
        kernel::free(ctx->line_regions);
    }
    delete_region(ctx->grid);
    delete_region(ctx->text);
    delete_region(ctx->time_bar);
    for (epg_line_rec &line : ctx->lines)
        free_line(line);
    kernel::free(ctx);
    if (epg_ctx == ctx)
        epg_ctx = nullptr;
}

void epg_grid_destroy()
{
    epg_grid_free(epg_ctx, br_region_chain_ptr);
}

void epg_frame_delete(Vela_Region_Chain *)
{
    delete_region(frame.top);
    delete_region(frame.bottom);
    delete_region(frame.left);
    delete_region(frame.right);
    delete_region(frame.track);
    delete_region(frame.dividers[0]);
    delete_region(frame.dividers[1]);
}

// ---- Lines

void epg_redraw_lines()
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx || !ctx->line_regions)
        return;
    for (uint32_t i = 0; i < EPG_LINES; ++i) {
        if (i >= chlist_page.list_fill_count)
            fill(ctx->line_regions[i], LINE_BACKGROUND);
        else
            epg_box_draw(ctx, i);
    }
    epg_draw_time_axis(ctx);
}

void epg_clear_event_lines(epg_screen_ctx *ctx)
{
    if (!ctx || !ctx->line_regions)
        return;
    for (int i = 0; i < EPG_LINES; ++i)
        if (ctx->lines[i].count > 0 && ctx->line_regions[i])
            Vela_GR_Draw_Rectangle(ctx->line_regions[i], 0, 0, LINE_W, BOX_H, VELA_TRANSPARENT);
}

void epg_line_clear(epg_screen_ctx *ctx, uint32_t line)
{
    if (ctx && ctx->line_regions && line < EPG_LINES)
        fill(ctx->line_regions[line], LINE_BACKGROUND);
}

void epg_box_draw(epg_screen_ctx *ctx, uint32_t line)
{
    if (!ctx || !ctx->line_regions || line >= EPG_LINES || !ctx->line_regions[line])
        return;
    epg_state.now = time_get_local_packed();
    Vela_Region *region = ctx->line_regions[line];
    const epg_line_rec &l = ctx->lines[line];
    const bool line_focused = line == ctx->current_line;
    fill(region, LINE_BACKGROUND);
    if (l.count == 0) {
        if (line_focused)
            epg_draw_no_event_details(ctx);
        return;
    }
    char language[4] = {};
    if (epg_copy_event_language(l.store, l.events[0], language) >= 0)
        std::memcpy(epg_state.language, language, sizeof language);
    else
        epg_state.language[0] = 0;
    for (uint16_t i = 0; i < l.count; ++i) {
        int16_t x = 0, w = 0;
        epg_time_to_pixels(ctx->window_start, ctx->window_end, l.starts[i], l.ends[i], &x, &w);
        if (w < 3)
            w = 3;
        x = static_cast<int16_t>(x + 1);
        w = static_cast<int16_t>(w - 2);
        char title[EIT_TITLE_BYTES];
        if (epg_copy_event_title(l.store, l.events[i], title, sizeof title) < 0)
            title[0] = 0;
        epg_text_normalize_charset(title, epg_state.language, sizeof title);
        const bool event_focused = line_focused && i == l.focus;
        osd_epg_draw_one_event(region, x, 0, w, title, line_focused, event_focused,
                               l.marks[i] ? STATE_MARKED : 0);
        if (event_focused)
            epg_draw_event_details(ctx, l.starts[i], l.ends[i], title);
    }
}

void osd_epg_draw_one_event(Vela_Region *region, int32_t x, int32_t y, int32_t w, const char *title,
                            bool line_focused, bool event_focused, uint8_t state)
{
    if (!region || !title || !title[0])
        return;
    const bool marked = state & STATE_MARKED;
    uint8_t box = line_focused ? colours.focused_line_box : colours.other_box;
    if (event_focused)
        box = colours.focused_box;
    else if (marked)
        box = colours.reserved_box;
    const uint8_t text = event_focused ? colours.focused_text : colours.text;
    Vela_GR_Draw_Rectangle(region, x, y, w, BOX_H, box);
    int32_t text_x = x + 3;
    int32_t text_w = w - 3;
    if (marked) {
        Vela_GR_Put_Bitmap(x + 2, y + 2, region, &epg_mark);
        text_x += static_cast<int32_t>(epg_mark.width);
        text_w -= static_cast<int32_t>(epg_mark.width);
    }
    if (text_w >= 11)
        Vela_GR_Put_Str_Width(text_x, y + 2, title, text, region, VELA_DEFAULT_FONT,
                              VELA_ALIGN_CENTRE, text_w);
}

// ---- Time axis, clock and time bar

void epg_draw_time_axis(epg_screen_ctx *ctx)
{
    if (!ctx || !ctx->grid)
        return;
    Vela_GR_Draw_Rectangle(ctx->grid, 10, 288, LINE_W, 22, AXIS_BAND);
    if (ctx->window_start != 0) {
        const int32_t xs[3] = {14, 134, 254};
        for (int i = 0; i < 3; ++i) {
            char text[8];
            put_time(text, sizeof text,
                     epg_time_add(ctx->window_start, static_cast<int32_t>(epg_state.step) * i));
            Vela_GR_Put_Str(xs[i], 288, text, AXIS_LABEL, ctx->grid, VELA_DEFAULT_FONT);
        }
    }
    epg_draw_clock(init_list_title_region);
}

void epg_draw_clock(Vela_Region *region)
{
    epg_time_bar_delete(br_region_chain_ptr);
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, CLOCK_W, region->h, CLEARED);
    const uint32_t now = time_get_local_packed();
    char text[32];
    if (now == 0) {
        std::snprintf(text, sizeof text, "---/--/---- --:--");
    } else {
        epg_state.now = now;
        put_date_time(text, sizeof text, now);
    }
    Vela_GR_Put_Str(10, 5, text, CLOCK_TEXT, region, VELA_DEFAULT_FONT);
    if (epg_ctx && inside_window(epg_ctx, now))
        osd_epg_draw_current_time_bar(now);
}

void osd_epg_draw_current_time_bar(uint32_t now)
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx)
        return;
    const uint32_t start_minute = ctx->window_start & 0xFFFF;
    const uint32_t now_minute = now & 0xFFFF;
    const uint32_t minutes = (now >> 16) == (ctx->window_start >> 16)
                                 ? now_minute - start_minute
                                 : 1440 - start_minute + now_minute;
    const int32_t x = static_cast<int32_t>(minutes * LINE_W / (3 * epg_state.step));
    delete_region(ctx->time_bar);
    ctx->time_bar = make_region(LINE_X + x, 125, 2, 250, 50);
    fill(ctx->time_bar, TIME_BAR);
}

void epg_time_bar_delete(Vela_Region_Chain *)
{
    if (epg_ctx)
        delete_region(epg_ctx->time_bar);
}

// ---- Title line and details

void epg_draw_title(const char *text, uint16_t number)
{
    Vela_Region *region = init_list_title_region;
    if (!region)
        return;
    // The clock keeps the left part of the region.
    Vela_GR_Draw_Rectangle(region, CLOCK_W, 0, region->w - CLOCK_W, region->h, CLEARED);
    char line[80];
    if (number == 0xFFFF) {
        std::snprintf(line, sizeof line, "%s", text ? text : "");
    } else {
        const uint16_t channel = db_find_list_channel_by_number(number);
        if (channel == 0xFFFF) {
            const char *none = ui_text_table(550);
            std::snprintf(line, sizeof line, "%d %s", number, none ? none : "");
        } else {
            const char *name = db_get_channel_name(channel);
            if (epg_state.digit_active)
                std::snprintf(line, sizeof line, "%d %s", number, name ? name : "");
            else
                std::snprintf(line, sizeof line, "%s", name ? name : "");
        }
    }
    Vela_GR_Put_Str_Width(TITLE_X, TITLE_Y, line, TITLE_TEXT, region, VELA_DEFAULT_FONT,
                          VELA_ALIGN_RIGHT, TITLE_W);
}

void epg_details_clear(epg_screen_ctx *ctx)
{
    if (ctx)
        fill(ctx->text, CLEARED);
}

void epg_draw_event_details(epg_screen_ctx *ctx, uint32_t start, uint32_t end, const char *title)
{
    if (!ctx || !ctx->text)
        return;
    Vela_Region *region = ctx->text;
    fill(region, CLEARED);
    const int32_t h = region->h;
    int32_t x = 7;
    const epg_line_rec *line =
        ctx->current_line < EPG_LINES ? &ctx->lines[ctx->current_line] : nullptr;
    if (line && line->focus >= 0 && line->focus < line->count && line->marks[line->focus]) {
        Vela_GR_Put_Bitmap(7, h - 54, region, &epg_mark);
        x = 7 + static_cast<int32_t>(epg_mark.width) + 10;
    }
    char text[48];
    date_ymd date{};
    mjd_to_ymd(&date, static_cast<uint16_t>(start >> 16));
    std::snprintf(text, sizeof text, "%d.%d.%d %02u:%02u - %02u:%02u", date.day, date.month,
                  2000 + date.year, (start & 0xFFFF) / 60, (start & 0xFFFF) % 60,
                  (end & 0xFFFF) / 60, (end & 0xFFFF) % 60);
    Vela_GR_Put_Str(x, h - 56, text, DETAIL_TEXT, region, VELA_DEFAULT_FONT);
    if (title)
        Vela_GR_Put_Str_Width(x, h - 28, title, DETAIL_TEXT, region, VELA_DEFAULT_FONT, 2, 553 - x);
}

void epg_draw_no_event_details(epg_screen_ctx *ctx)
{
    if (!ctx || !ctx->text)
        return;
    fill(ctx->text, CLEARED);
    char text[32];
    if (!epg_state.follow_now && ctx->window_start != 0)
        put_date_time(text, sizeof text, ctx->window_start);
    else
        std::snprintf(text, sizeof text, "---/--/---- --:--");
    Vela_GR_Put_Str(7, ctx->text->h - 56, text, DETAIL_TEXT, ctx->text, VELA_DEFAULT_FONT);
}

// ---- The channel column

void epg_draw_channel_item(Vela_List *list, int32_t row, int32_t state, const char *text, uint32_t,
                           uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = item_region(list, row);
    if (!region)
        return;
    if (region->h > BOX_H)
        Vela_GR_Draw_Rectangle(region, 0, BOX_H, region->w, region->h - BOX_H, CLEARED);
    if (state != 0 && state != 1)
        return;
    const chlist_row *r = row_of(row);
    const bool channel_row = r && r->kind == 0 && r->item != DB_PAGE_NO_ITEM;
    uint8_t colour = state == 1 ? COLUMN_FOCUSED_TEXT : COLUMN_TEXT;
    if (channel_row)
        get_record_mark_icon(r->item, &colour);
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, BOX_H, state == 1 ? COLUMN_FOCUS : CLEARED);
    // A channel row's text box is 14 pixels narrower than the region, a group row's 10.
    const int32_t width = region->w - (channel_row ? 14 : 10);
    Vela_GR_Put_Str_Width(10, 4, text ? text : "", colour, region, VELA_DEFAULT_FONT, 2, width);
    if (state == 1 && init_list_title_region) {
        Vela_Region *title = init_list_title_region;
        Vela_GR_Draw_Rectangle(title, CLOCK_W, 0, title->w - CLOCK_W, title->h, CLEARED);
        Vela_GR_Put_Str_Width(TITLE_X, TITLE_Y, text ? text : "", TITLE_TEXT, title,
                              VELA_DEFAULT_FONT, VELA_ALIGN_RIGHT, TITLE_W);
    }
}

void epg_draw_channel_value(Vela_List *list, int32_t row, int32_t state, const char *text, uint32_t,
                            uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = value_region(list, row);
    if (!region || (state != 0 && state != 1))
        return;
    if (region->h > BOX_H)
        Vela_GR_Draw_Rectangle(region, 0, BOX_H, region->w, region->h - BOX_H, CLEARED);
    const bool focused = state == 1;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, BOX_H, focused ? COLUMN_FOCUS : CLEARED);
    const chlist_row *r = row_of(row);
    if (r && r->kind != 0) {
        const Vela_Bitmap *icon = r->expanded
                                      ? (focused ? &epg_group_open_focused : &epg_group_open)
                                      : (focused ? &epg_group_closed_focused : &epg_group_closed);
        Vela_GR_Put_Bitmap(region->w / 2 - 10, 4, region, icon);
        return;
    }
    const Vela_List_Object *object = list->rows ? list->rows[row] : nullptr;
    uint8_t colour = focused || (object && object->skip) ? COLUMN_FOCUSED_TEXT : COLUMN_TEXT;
    if (r && r->item != DB_PAGE_NO_ITEM)
        get_record_mark_icon(r->item, &colour);
    const char *value = text ? text : "";
    Vela_GR_Put_Str_Width(0, 4, value, colour, region, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                          region->w);
    if (focused && object && object->value_count > 1) {
        const int32_t t = dvb_text_get_width(value);
        const int32_t m = (region->w - t) / 2;
        Vela_GR_Put_Bitmap(m - 15, 9, region, &list_arrow_left);
        Vela_GR_Put_Bitmap(m + t + 5, 9, region, &list_arrow_right);
    }
}

void epg_draw_clear(Vela_List *list, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (list && list->frame)
        fill(list->frame, CLEARED);
}

// ---- The character table of event texts

void epg_text_insert_charset(char *text, const char *language, int size)
{
    if (!text || size <= 2)
        return;
    const char selector =
        static_cast<char>(dvb_text_charset_from_language(language ? language : ""));
    if (text[0] == selector)
        return;
    const int keep = size - 2;
    int length = static_cast<int>(std::strlen(text));
    if (length > keep)
        length = keep;
    std::memmove(text + 1, text, static_cast<size_t>(length));
    text[0] = selector;
    text[length + 1] = 0;
}

void epg_text_normalize_charset(char *text, const char *language, int size)
{
    if (!text || !text[0])
        return;
    const auto first = static_cast<uint8_t>(text[0]);
    if (first <= 0x20) {
        if (first == 0x01 && language && is_polish(language)) {
            // Polish broadcasters send ISO 6937 under the selector of ISO 8859-5.
            convert_6937_to_8859_2(text + 1);
            text[0] = 6;
        } else if (first == 0x10) {
            dvb_text_convert_prefix(text);
        }
        return;
    }
    if (convert_6937_to_8859_2(text))
        epg_text_insert_charset(text, language, size);
}
