// The extended event view over the programme guide: one event's times, title and description in
// pages with a scroll bar, arrows to its neighbours and a footer with date, mark and title.
#include <cstdio>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/epg/epg.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide_internal.h"
#include "ui/guide/guide_pictures.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint8_t EXT_BACKGROUND = 137;
constexpr uint8_t EXT_TITLE = 215;
constexpr uint8_t EXT_DESCRIPTION = 214;
constexpr uint8_t FOOTER_TEXT = 86;
constexpr uint8_t CLEARED = 254;
constexpr int32_t TEXT_X = 10, TEXT_Y = 30, TEXT_W = 330, TEXT_H = 230, LINE_PITCH = 25;
constexpr int32_t TRACK_H = 254;
/// The thumb stays visible however many pages the description has.
constexpr int32_t MIN_THUMB_H = 9;
constexpr uint32_t MSG_UI_EXT_EPG_CLOSED = 0x51102;

struct ext_view {
    Vela_Region *frame;
    Vela_Region *footer;
    uint8_t active;
    uint16_t shown;
    uint8_t store;
    uint32_t line;
    char title[EIT_TITLE_BYTES];
    char description[EIT_EXTENDED_BYTES];
    bool has_title, has_description;
    uint32_t start, end;
    uint8_t arrows;
    int page, pages;
};
ext_view view;

Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, 100, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
    }
    return region;
}

void delete_regions()
{
    if (view.frame)
        Vela_GR_Delete_Region(view.frame, br_region_chain_ptr);
    if (view.footer)
        Vela_GR_Delete_Region(view.footer, br_region_chain_ptr);
    view.frame = view.footer = nullptr;
}

uint16_t line_channel()
{
    return epg_line_channel(view.line);
}

void draw_frame()
{
    Vela_Region *r = view.frame;
    Vela_GR_Draw_Rectangle(r, 0, 0, 360, 260, 240);
    Vela_GR_Draw_Rectangle(r, 0, 0, 358, 258, 48);
    Vela_GR_Draw_Rectangle(r, 2, 2, 340, 254, EXT_BACKGROUND);
}

void draw_scroll_bar()
{
    Vela_Region *r = view.frame;
    Vela_GR_Draw_Rectangle(r, 344, 2, 12, TRACK_H, 174);
    int32_t top = 0, height = 0;
    epg_ext_thumb(view.pages, view.page, &top, &height);
    Vela_GR_Draw_Rectangle(r, 346, top - 2, 8, height + 4, 151);
    Vela_GR_Draw_Rectangle(r, 348, top, 4, height, 216);
}

void redraw()
{
    if (!view.frame)
        return;
    draw_frame();
    draw_scroll_bar();
    epg_ext_draw_page(view.has_title ? view.title : nullptr,
                      view.has_description ? view.description : nullptr, view.start, view.end,
                      view.arrows, view.page);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void close_view()
{
    delete_regions();
    view.active = 0;
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(epg_handler, 1);
    epg_request_ui_notify();
}

void key(uint8_t code)
{
    switch (code) {
    case RC_LEFT:
    case RC_RIGHT: {
        const uint16_t other = code == RC_LEFT ? epg_get_prev_event(view.store, view.shown)
                                               : epg_get_next_event(view.store, view.shown);
        if (other != 0)
            epg_ext_open(other, view.store, view.line);
        break;
    }
    case RC_UP:
        if (view.page > 0) {
            --view.page;
            redraw();
        }
        break;
    case RC_DOWN:
        if (view.page + 1 < view.pages) {
            ++view.page;
            redraw();
        }
        break;
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_MENU:
    case RC_GUIDE:
    case RC_INFO:
    case RC_EXIT:
        close_view();
        break;
    default:
        break;
    }
}

} // namespace

void epg_ext_thumb(int pages, int page, int32_t *top, int32_t *height)
{
    int32_t h = pages > 0 ? TRACK_H / pages : TRACK_H;
    int32_t segment = h * page;
    // A description of many short lines would make 254 / pages smaller than the thumb's frame:
    // the thumb keeps a visible height and moves over the track's free length instead.
    if (h - 8 < MIN_THUMB_H) {
        h = MIN_THUMB_H + 8;
        segment = pages > 1 ? (TRACK_H - h) * page / (pages - 1) : 0;
    }
    *top = segment + 6;
    *height = h - 8;
}

int epg_ext_open(uint16_t event, uint8_t store, uint32_t line)
{
    if (!view.active)
        view.active = 1;
    view.shown = event;
    view.store = store;
    view.line = line;
    if (!view.frame) {
        Vela_GR_Set_Back_Flag(br_region_chain_ptr);
        view.frame = make_region(270, 115, 360, 260);
        view.footer = make_region(80, 408, 560, 56);
        if (!view.frame || !view.footer) {
            kernel::printf("Extended_EPG_Frame_Region Region Create Fail\n");
            delete_regions();
            view.active = 0;
            Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
            return 0;
        }
    }
    const int16_t offset = epg_local_offset();
    view.has_title = epg_copy_event_title(store, event, view.title, sizeof view.title) > 0;
    view.has_description =
        epg_copy_event_description(store, event, view.description, sizeof view.description) > 0;
    view.start = view.end = 0;
    epg_get_event_time(store, event, &view.start, &view.end, offset);
    char language[4] = {};
    if (epg_copy_event_language(store, event, language) < 0)
        language[0] = 0;
    std::memcpy(epg_state.language, language, sizeof language);
    if (view.has_title)
        epg_text_normalize_charset(view.title, language, sizeof view.title);
    if (view.has_description)
        epg_text_normalize_charset(view.description, language, sizeof view.description);
    view.arrows = static_cast<uint8_t>((epg_get_prev_event(store, event) ? 1 : 0) |
                                       (epg_get_next_event(store, event) ? 2 : 0));
    view.page = 0;
    view.pages = view.has_description
                     ? Vela_GR_Count_Pages(view.description, TEXT_X, TEXT_Y, LINE_PITCH, TEXT_W,
                                           TEXT_H, VELA_DEFAULT_FONT)
                     : 0;
    redraw();
    return 1;
}

void epg_ext_draw_page(const char *title, const char *description, uint32_t start, uint32_t end,
                       uint8_t arrows, int page)
{
    Vela_Region *r = view.frame;
    if (!r)
        return;
    if (title) {
        char times[24];
        std::snprintf(times, sizeof times, "%02u:%02u - %02u:%02u", (start & 0xFFFF) / 60,
                      (start & 0xFFFF) % 60, (end & 0xFFFF) / 60, (end & 0xFFFF) % 60);
        Vela_GR_Put_Str(10, 5, times, EXT_TITLE, r, VELA_DEFAULT_FONT);
        const int32_t x = dvb_text_get_width(times) + 20;
        if (x < 305)
            Vela_GR_Put_Str_Width(x, 5, title, EXT_TITLE, r, VELA_DEFAULT_FONT, 2, 305 - x);
    }
    if (arrows & 1)
        Vela_GR_Put_Bitmap(310, 8, r, &epg_arrow_previous);
    if (arrows & 2)
        Vela_GR_Put_Bitmap(325, 8, r, &epg_arrow_next);
    if (description)
        Vela_GR_Put_Multiline_Str(r, description, LINE_PITCH, TEXT_X, TEXT_Y, TEXT_W, TEXT_H,
                                  EXT_DESCRIPTION, page, VELA_DEFAULT_FONT);
    epg_ext_draw_footer(view.footer, start, end, title);
}

void epg_ext_footer_clear(Vela_Region *region)
{
    if (region)
        Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, CLEARED);
}

void epg_ext_draw_footer(Vela_Region *region, uint32_t start, uint32_t end, const char *title)
{
    if (!region)
        return;
    epg_ext_footer_clear(region);
    int32_t x = 7;
    const uint16_t channel = line_channel();
    if (channel != EPG_NO_CHANNEL && reserved_rec_find_index(channel, start, end) != RR_NONE) {
        Vela_GR_Put_Bitmap(7, 2, region, &epg_mark);
        x = 7 + static_cast<int32_t>(epg_mark.width) + 10;
    }
    date_ymd date{};
    mjd_to_ymd(&date, static_cast<uint16_t>(start >> 16));
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d %02u:%02u - %02u:%02u", date.day, date.month,
                  2000 + date.year, (start & 0xFFFF) / 60, (start & 0xFFFF) % 60,
                  (end & 0xFFFF) / 60, (end & 0xFFFF) % 60);
    Vela_GR_Put_Str(x, 0, text, FOOTER_TEXT, region, VELA_DEFAULT_FONT);
    if (title)
        Vela_GR_Put_Str_Width(x, 28, title, FOOTER_TEXT, region, VELA_DEFAULT_FONT, 2, 546);
}

void epg_ext_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message{};
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY:
        key(static_cast<uint8_t>(message.p1 & 0xFF));
        break;
    case MSG_UI_POPUP_ANSWER:
        if (message.p1 == OSD_ANSWER_YES) {
            zel_send_msg_to_ui_manager(MSG_UI_EXT_EPG_CLOSED, 0, 0, 0, 0, 17);
            key(RC_EXIT);
        }
        break;
    case MSG_UI_SI_EVENT_CAPTURE_NOTIFY:
        if (view.active)
            epg_ext_open(view.shown, view.store, view.line);
        break;
    default:
        break;
    }
}

int epg_ext_is_open()
{
    return view.active;
}

int epg_ext_page()
{
    return view.page;
}

int epg_ext_page_count()
{
    return view.pages;
}

uint16_t epg_ext_shown()
{
    return view.shown;
}

Vela_Region *epg_ext_frame()
{
    return view.frame;
}
