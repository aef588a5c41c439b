// The information banner, the no-signal and scrambled notices, the one-line message and the
// event-details panel over the banner.
#include "ui/live/banner.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "drv/common/calendar/calendar.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/display_mode.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/flash_records.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/epg/epg.h"
#include "mw/power/power_timer.h"
#include "mw/si/dvb_charset.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_pictures.h"
#include "ui/live/live_text.h"
#include "ui/live/live_zap.h"
#include "ui/live/volume.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint8_t COLOUR_TEXT = 54;
constexpr uint8_t COLOUR_RECORDING = 238;
constexpr uint8_t COLOUR_START = 150;
constexpr uint8_t COLOUR_TITLE = 114;
constexpr uint8_t COLOUR_PROGRESS = 123;
constexpr uint8_t COLOUR_SLEEP = 85;
constexpr int RECORD_SLOTS = 4;
// Ticks between two requests to update the signal bar.
constexpr int EVENT_TICKS = 25;
// Width in pixels of a full progress bar.
constexpr int PROGRESS_FULL = 50;
constexpr uint16_t MINUTES_PER_DAY = 1440;

// The regions from `records` to `sleep` are created together by osd_banner_display and deleted
// together by osd_banner_hide, so a non-null `body` stands for the whole set. The two notice icons
// and the message line come and go on their own. A null pointer means that the region does not
// exist, and the drawing helpers rely on it.
struct banner_state {
    Vela_Region *records = nullptr;
    Vela_Region *body = nullptr;
    Vela_Region *channel = nullptr;
    Vela_Region *clock = nullptr;
    Vela_Region *events = nullptr;
    Vela_Region *sleep = nullptr;
    // 0xFFFF stands for no channel here and for no number in the next field; draw_channel_line
    // turns them into the "no channel" text and the number 0.
    uint16_t shown_channel = 0xFFFF;
    uint16_t shown_number = 0xFFFF;
    uint32_t timeout_count = 0;
    // Counts ticks while no stream runs; it only paces the signal bar and never hides the banner.
    uint32_t stall_count = 0;
    Vela_Region *no_signal = nullptr;
    Vela_Region *scrambled = nullptr;
    Vela_Region *message_line = nullptr;
};
banner_state banner;

/// The event-details panel.
struct rec_mark_state {
    Vela_Region *region = nullptr;
    int mode = 0;
    uint16_t first = 0; ///< the current event
    uint16_t shown = 0; ///< the event shown
    uint8_t state = 2;  ///< 0 current shown, a next one exists; 1 next shown; 2 no other
    int page = 0;
    int pages = 0;
    char title[256] = {};
    char description[VELA_WRAP_COPY_BYTES] = {};
};
// Holds the decoded texts between key presses, so that paging redraws without reading the event
// again.
rec_mark_state mark;

// Returns null on failure, which callers must check. The new region joins the live screen's chain,
// the same one that delete_region must take it from.
Vela_Region *chain_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (r)
        r->visible = 1;
    return r;
}

// Takes the pointer by reference and nulls it, so a second delete does nothing and later draws see
// that the region is gone.
void delete_region(Vela_Region *&region)
{
    if (region)
        Vela_GR_Delete_Region(region, br_region_chain_ptr);
    region = nullptr;
}

void clear(Vela_Region *r)
{
    if (r)
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, VELA_TRANSPARENT);
}

/// The channel shown and its display number: the typed one during digit entry.
void banner_channel(uint16_t *channel, uint16_t *number)
{
    // During digit entry the typed number leads and the channel is looked up from it; otherwise
    // the tuned channel leads and the number follows from it.
    if (osd_get_digit_entry()) {
        *number = static_cast<uint16_t>(livetv_digit_value());
        *channel = db_find_list_channel_by_number(*number);
    } else {
        *channel = get_cur_ch_index();
        *number = db_get_channel_number(*channel);
    }
}

bool channel_recorded(uint16_t channel)
{
    return channel != 0xFFFF && zel_dvr_is_recording() && dvr_is_channel_recording(channel);
}

// Draws from `shown_channel` and `shown_number`, so banner_channel must have refreshed them. It
// does not erase the old text: callers clear an existing region first.
void draw_channel_line()
{
    Vela_Region *r = banner.channel;
    if (!r)
        return;
    const uint16_t channel = banner.shown_channel;
    const uint8_t colour = channel_recorded(channel) ? COLOUR_RECORDING : COLOUR_TEXT;
    char number[16];
    std::snprintf(number, sizeof number, "%d",
                  banner.shown_number == 0xFFFF ? 0 : banner.shown_number);
    Vela_GR_Put_Str(4, 4, number, colour, r, VELA_DEFAULT_FONT);
    char name[32] = {};
    const char *stored = channel == 0xFFFF ? nullptr : db_get_channel_name(channel);
    // At most 25 bytes go into a zeroed buffer of 32, so the name stays terminated even when the
    // stored one fills its field.
    if (stored)
        std::memcpy(name, stored, strnlen(stored, 25));
    else
        std::snprintf(name, sizeof name, "%s", ui_text_table(LTEXT_NO_CHANNEL));
    // The name follows the number, whatever its width: 4 pixels of left margin plus a gap of 10.
    Vela_GR_Put_Str(dvb_text_get_width(number) + 14, 4, name, colour, r, VELA_DEFAULT_FONT);
}

void draw_clock()
{
    Vela_Region *r = banner.clock;
    if (!r)
        return;
    char text[24];
    // With the factory test database the clock's place shows the software version, the high byte
    // before the point and the low byte after it, in hexadecimal: 0x0123 reads "V1.23".
    if (db_is_factory_test_db()) {
        const uint16_t version = ota_get_sw_version();
        std::snprintf(text, sizeof text, "V%x.%02x", version >> 8, version & 0xFF);
    } else {
        uint8_t hour = 0, minute = 0;
        if (time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                     nullptr) == 0)
            std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        else
            std::snprintf(text, sizeof text, "--:--");
    }
    Vela_GR_Put_Str_Width(0, 4, text, COLOUR_TEXT, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, r->w);
}

void draw_sleep()
{
    Vela_Region *r = banner.sleep;
    if (!r)
        return;
    // Clears its own region, unlike the channel, clock and event drawing, so callers can repeat it
    // freely and the box goes blank once no sleep time can be read.
    clear(r);
    uint8_t hour = 0, minute = 0;
    if (pwrtmr_get_sleep_time(&hour, &minute) != 0)
        return;
    Vela_GR_Put_Bitmap(0, 0, r, &banner_sleep);
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    Vela_GR_Put_Str_Width(0, 4, text, COLOUR_SLEEP, r, VELA_DEFAULT_FONT, VELA_ALIGN_RIGHT,
                          r->w - 4);
}

void draw_record_boxes()
{
    Vela_Region *r = banner.records;
    if (!r)
        return;
    int i = 0;
    // `slot` walks the recorder's slots while `i` counts the boxes drawn, so the boxes stay packed
    // to the left: recordings in slots 1 and 3 appear as REC 1 at x = 0 and REC 2 at x = 66.
    for (uint8_t slot = 0; slot < RECORD_SLOTS && i < 4; ++slot) {
        if (dvr_get_record_state(slot) != 1)
            continue;
        Vela_GR_Draw_Rectangle(r, 66 * i, 12, 64, 24, COLOUR_TEXT);
        // The smaller rectangle inside the first leaves a frame 2 pixels wide.
        Vela_GR_Draw_Rectangle(r, 66 * i + 2, 14, 60, 20, 243);
        char text[24];
        std::snprintf(text, sizeof text, "REC %d", i + 1);
        Vela_GR_Put_Str(66 * i + 2, 13, text, COLOUR_TEXT, r, VELA_DEFAULT_FONT);
        ++i;
    }
}

void draw_favourite_group(uint16_t channel)
{
    const uint8_t kind =
        channel != 0xFFFF && db_is_tv_channel(channel) ? DB_KIND_TV : DB_KIND_RADIO;
    display_mode_rec view;
    db_get_display_mode(kind, &view);
    char name[16] = {};
    int group = -1;
    // A group is recognised only when `fav` has exactly one of its low eight bits set: 4 gives
    // group 2. Zero or a mix of bits matches nothing and falls through to the "all" text.
    for (int bit = 0; bit < 8; ++bit)
        if (view.fav == (1u << bit))
            group = bit;
    if (group >= 0) {
        const std::string_view stored =
            db_get_fav_group(kind, static_cast<uint8_t>(group))->get(db_fav::NAME);
        // The stored name is a view with a length, not a C string; copying at most 15 bytes into
        // the zeroed 16 keeps a terminator.
        std::memcpy(name, stored.data(), std::min<size_t>(stored.size(), 15));
    } else {
        std::snprintf(name, sizeof name, "%s", ui_text_table(LTEXT_ALL));
    }
    Vela_GR_Put_Str(15, 44, name, COLOUR_TEXT, banner.body, VELA_DEFAULT_FONT);
}

void draw_feature_icons(uint16_t channel)
{
    Vela_Region *r = banner.body;
    const uint16_t program = db_get_channel_service_id(channel);
    // The icons come from the parsed service information, so before the program has been parsed
    // there is nothing to draw, the aspect ratio box included.
    if (!si_is_program_parsed(program))
        return;
    const uint16_t index = si_get_program_index(program);
    // Room for one icon from each of the five tests below; a further test needs a larger array.
    const Vela_Bitmap *icons[5];
    int n = 0;
    // 0x1FFF is the PID of null packets in a transport stream and means here that the program
    // carries no teletext.
    if (si_get_ttx_pid(index) != 0x1FFF)
        icons[n++] = &banner_icon_teletext;
    if (si_get_ttx_subtitle_count(index) > 0 || si_get_dvb_subtitle_count(index) > 0)
        icons[n++] = &banner_icon_subtitle;
    if (si_get_audio_count(index) > 1)
        icons[n++] = &banner_icon_audio;
    if (si_get_ac3_count(index) > 0)
        icons[n++] = &banner_icon_ac3;
    if (db_is_scrambled(channel))
        icons[n++] = &banner_icon_scrambled;
    int32_t x = 16;
    for (int i = 0; i < n; ++i) {
        // Centres each icon in a strip 20 pixels high that starts at y = 70: a height of 14 gives
        // y = 73.
        Vela_GR_Put_Bitmap(x, 70 + (20 - static_cast<int32_t>(icons[i]->height)) / 2, r, icons[i]);
        x += static_cast<int32_t>(icons[i]->width) + 5;
    }
    // The box takes the next free place after the icons. The ratio is asked of the video driver,
    // so it is shown only for a TV channel whose stream is running.
    if (db_is_tv_channel(channel) && av_is_stream_running()) {
        Vela_GR_Draw_Rectangle(r, x, 70, 40, 20, COLOUR_TEXT);
        Vela_GR_Draw_Rectangle(r, x + 1, 71, 38, 18, 254);
        const char *format = drv_video_get_aspect_ratio() ? "16:9" : "4:3";
        Vela_GR_Put_Str_Align(x, 70, format, COLOUR_TEXT, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                              40, 20);
    }
}

int16_t local_offset()
{
    int16_t offset = 0;
    if (time_get_local_offset(&offset) != 0)
        offset = 0;
    return offset;
}

// Draws nothing when the event's time cannot be read. The start time goes in first, at the right
// edge, because its width limits the room for the title.
void draw_event_line(Vela_Region *r, int32_t y, uint16_t event, bool progress)
{
    uint32_t start = 0, end = 0;
    if (epg_get_event_time(0, event, &start, &end, local_offset()) != 0)
        return;
    char text[24];
    // The low half of a packed time is the minute of the day: 1230 prints as 20:30.
    std::snprintf(text, sizeof text, "%02u:%02u", (start & 0xFFFF) / 60, (start & 0xFFFF) % 60);
    Vela_GR_Put_Str_Width(0, y, text, COLOUR_START, r, VELA_DEFAULT_FONT, VELA_ALIGN_RIGHT, r->w);
    char title[256], language[4] = {};
    const bool has_language = epg_copy_event_language(0, event, language) >= 0;
    char raw[256];
    const int length = epg_copy_event_title(0, event, raw, sizeof raw);
    dvb_text_event_text(title, sizeof title, raw, length, has_language ? language : nullptr);
    // The title takes the space between the progress bar and the start time.
    Vela_GR_Put_Str_Align(60, y, title, COLOUR_TITLE, r, VELA_DEFAULT_FONT, 0,
                          r->w - 60 - dvb_text_get_width(text) - 6, 20);
    if (progress) {
        Vela_GR_Put_Bitmap(0, y + 6, r, &banner_progress);
        // Start and end already carry the local offset, so the current time must be the local one
        // too; mixing in UTC would shift the bar by the offset.
        const int p = banner_progress_width(start, end, time_get_local_packed());
        if (p > 0)
            Vela_GR_Draw_Rectangle(r, 2, y + 8, p, 6, COLOUR_PROGRESS);
    }
}

// Returns 0 when there is no channel or no event, so 0 is never a usable event here.
uint16_t first_event_of(uint16_t channel)
{
    if (channel == 0xFFFF)
        return 0;
    return epg_find_first_event(db_get_channel_tp_index(channel),
                                db_get_channel_service_id(channel));
}

void draw_event_lines()
{
    Vela_Region *r = banner.events;
    if (!r)
        return;
    // Works on the channel last stored in `shown_channel`, which may be one being typed and not
    // the tuned one.
    const uint16_t first = first_event_of(banner.shown_channel);
    if (!first)
        return;
    // The progress bar sits beside the current event's line: the picture at (0, 10).
    draw_event_line(r, 4, first, true);
    const uint16_t next = epg_get_next_event(0, first);
    if (next)
        draw_event_line(r, 28, next, false);
}

int minutes_between(uint32_t from, uint32_t to)
{
    const int from_day = static_cast<int>(from >> 16), to_day = static_cast<int>(to >> 16);
    const int from_minute = static_cast<int>(from & 0xFFFF),
              to_minute = static_cast<int>(to & 0xFFFF);
    // Takes the rest of the first day, the whole days between and the minutes of the last day.
    // 23:30 to 00:30 on the next day gives 0 + 1440 - 1410 + 30 = 60. On the same day the first
    // term is -1440 and cancels the full day, so 20:00 to 20:45 gives 45. The result is negative
    // when `to` is the earlier time.
    return (to_day - from_day - 1) * MINUTES_PER_DAY + MINUTES_PER_DAY - from_minute + to_minute;
}

// ---- The event-details panel

/// The length of a text of the now/next record, at most `room`: one that begins with the selector
/// 0x10 0x00 0xNN runs on past the NUL of its selector.
int now_next_length(const uint8_t *text, size_t room)
{
    const char *chars = reinterpret_cast<const char *>(text);
    // The room test comes first so that the three selector bytes are known to lie inside the
    // field. Without this case the count would stop at the 0x00 and give a length of 1.
    if (room >= 3 && text[0] == 0x10)
        return 3 + static_cast<int>(strnlen(chars + 3, room - 3));
    return static_cast<int>(strnlen(chars, room));
}

/// The event `event` into the panel: of the EPG store in mode 0; in mode 1 the recording's
/// now/next record, 0 its current event and 1 the next.
void mark_load(uint16_t event)
{
    mark.shown = event;
    char raw[VELA_WRAP_COPY_BYTES], language[4] = {};
    // `mark.mode` selects the source, so it must be set before this is called.
    if (mark.mode == 1) {
        const epg_now_next_info &info = *epg_get_now_next_info();
        const bool now = event == 0;
        // The record's language is three bytes without a terminator of its own; the zeroed fourth
        // byte supplies it. An empty code is passed on as null, as for a stored event without a
        // language.
        std::memcpy(language, now ? info.now_language : info.next_language, 3);
        const char *in = language[0] ? language : nullptr;
        const uint8_t *title = now ? info.now_title : info.next_title;
        const uint8_t *description = now ? info.now_description : info.next_description;
        dvb_text_event_text(mark.title, sizeof mark.title, reinterpret_cast<const char *>(title),
                            now_next_length(title, EPG_NOW_NEXT_TITLE), in);
        dvb_text_event_text(mark.description, sizeof mark.description,
                            reinterpret_cast<const char *>(description),
                            now_next_length(description, EPG_NOW_NEXT_DESCRIPTION), in);
    } else {
        const bool has_language = epg_copy_event_language(0, event, language) >= 0;
        int length = epg_copy_event_title(0, event, raw, 256);
        dvb_text_event_text(mark.title, sizeof mark.title, raw, length,
                            has_language ? language : nullptr);
        length = epg_copy_event_description(0, event, raw, sizeof raw);
        dvb_text_event_text(mark.description, sizeof mark.description, raw, length,
                            has_language ? language : nullptr);
    }
    // The new event may have fewer pages than the old one, so the view goes back to the first.
    mark.page = 0;
    // The box, line height and font must match those given to Vela_GR_Put_Multiline_Str in
    // mark_draw; otherwise the page limit and the arrows would disagree with the text drawn.
    mark.pages = Vela_GR_Count_Pages(mark.description, 10, 60, 25, 365, 140, VELA_DEFAULT_FONT);
}

void mark_draw()
{
    Vela_Region *r = mark.region;
    if (!r)
        return;
    // The background covers the whole region, which erases the previous page, texts and arrows
    // before the new ones are drawn.
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, r->w, r->h, r, &popup_corner_top_left,
                                  &popup_corner_top_right, &popup_corner_bottom_left,
                                  &popup_corner_bottom_right);
    uint32_t start = 0, end = 0;
    // `shown` is an event of the EPG store in mode 0 but 0 or 1 in mode 1, so the mode also
    // decides which lookup understands it. If the time cannot be read, the panel is drawn without
    // its header.
    const int timed = mark.mode == 1
                          ? epg_get_now_next_time(mark.shown, &start, &end, local_offset())
                          : epg_get_event_time(0, mark.shown, &start, &end, local_offset());
    if (timed == 0) {
        date_ymd date{};
        mjd_to_ymd(&date, static_cast<uint16_t>(start >> 16));
        // Text table indexes of the month names, January first; the range test below keeps a bad
        // month from reading outside the table.
        static constexpr uint16_t months[12] = {404, 308, 472, 46,  483, 409,
                                                407, 61,  754, 577, 571, 190};
        const char *month =
            date.month >= 1 && date.month <= 12 ? ui_text_table(months[date.month - 1]) : "";
        char header[64];
        std::snprintf(header, sizeof header, "%s/%d/%d %02u:%02u - %02u:%02u", month, date.day,
                      2000 + date.year, (start & 0xFFFF) / 60, (start & 0xFFFF) % 60,
                      (end & 0xFFFF) / 60, (end & 0xFFFF) % 60);
        Vela_GR_Put_Str(10, 5, header, COLOUR_TEXT, r, VELA_DEFAULT_FONT);
    }
    Vela_GR_Put_Str_Align(10, 35, mark.title, COLOUR_TEXT, r, VELA_DEFAULT_FONT, 0, 380, 20);
    Vela_GR_Put_Multiline_Str(r, mark.description, 25, 10, 60, 365, 140, COLOUR_START, mark.page,
                              VELA_DEFAULT_FONT);
    // An arrow appears only where osd_rec_mark_key would accept the key: up after the first page,
    // down before the last.
    if (mark.page > 0)
        Vela_GR_Put_Bitmap(375, 5, r, &legend_arrow_up);
    if (mark.page < mark.pages - 1)
        Vela_GR_Put_Bitmap(375, 180, r, &legend_arrow_down);
    // State 0 offers the next event with a right arrow, state 1 the way back with a left one;
    // state 2 has no other event and gets neither.
    if (mark.state == 0)
        Vela_GR_Put_Bitmap(355, 10, r, &list_arrow_right);
    else if (mark.state == 1)
        Vela_GR_Put_Bitmap(340, 10, r, &list_arrow_left);
}

/// The panel for the banner channel's current event (mode 0) or the playing recording's now/next
/// record (mode 1), which holds no event without its valid flag.
void mark_open(int mode)
{
    uint16_t first = 0;
    bool next = false;
    if (mode == 1) {
        uint32_t start = 0, end = 0;
        // Only the return value matters here, as a test that the record holds a current event, so
        // the offset is 0 and the times are dropped.
        if (epg_get_now_next_time(0, &start, &end, 0) != 0)
            return;
        next = epg_get_next_title()[0] != 0;
    } else {
        uint16_t channel, number;
        banner_channel(&channel, &number);
        first = first_event_of(channel);
        if (!first)
            return;
        next = epg_get_next_event(0, first) != 0;
    }
    // Created only after an event has been found, so a key press with nothing to show leaves no
    // empty panel behind.
    if (!mark.region) {
        mark.region = chain_region(160, 155, 400, 200, 6);
        if (!mark.region)
            return;
    }
    // These fields go first because mark_load reads the mode and mark_draw the state.
    mark.mode = mode;
    mark.first = first;
    mark.state = next ? 0 : 2;
    osd_set_rec_mark_shown(1);
    mark_load(first);
    mark_draw();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

} // namespace

// Gives the filled part of the bar, from 0 to PROGRESS_FULL. Packed times compare directly because
// the day sits in the high bits. For 20:00 to 21:00 at 20:15 the result is 15 * 50 / 60 = 12,
// rounded down.
int banner_progress_width(uint32_t start, uint32_t end, uint32_t now)
{
    if (now < start)
        return 0;
    if (now >= end)
        return PROGRESS_FULL;
    const int duration = minutes_between(start, end);
    // Keeps a zero length from reaching the division.
    if (duration <= 0)
        return 0;
    return minutes_between(start, now) * PROGRESS_FULL / duration;
}

int osd_banner_has_event()
{
    uint16_t channel, number;
    banner_channel(&channel, &number);
    return first_event_of(channel) ? 1 : 0;
}

// Creates the banner on the first call and refreshes it in place on later ones. The order is
// fixed: regions, then the channel to show, then the drawing that reads it, and one screen update
// at the end. `icons` equal to 1 adds the feature icons.
void osd_banner_display(int icons)
{
    if (get_cur_ch_index() == 0xFFFF || db_get_list_count() == 0 || !br_region_chain_ptr)
        return;
    // The volume bar gives way to the banner unless the sound is muted.
    if (osd_get_volume_bar_shown() && !get_mute_flag())
        osd_volume_bar_hide(1);
    bool created = false;
    // `body` needs no clearing because its picture is put over it below, and `records` keeps the
    // boxes drawn when it was created.
    if (banner.body) {
        clear(banner.channel);
        clear(banner.clock);
        clear(banner.events);
        clear(banner.sleep);
    } else {
        banner.records = chain_region(65, 380, 294, 70, 101);
        banner.body = chain_region(65, 415, 595, 100, 5);
        banner.channel = chain_region(74, 421, 377, 30, 6);
        banner.clock = chain_region(571, 421, 80, 30, 101);
        banner.events = chain_region(241, 456, 409, 53, 6);
        banner.sleep = chain_region(561, 380, 94, 30, 101);
        // Some of the six may exist when another fails; osd_banner_hide deletes those and nulls
        // the pointers, so the next call starts from nothing.
        if (!banner.records || !banner.body || !banner.channel || !banner.clock || !banner.events ||
            !banner.sleep) {
            kernel::printf("Banner_Title_Region or Banner_Body_Region Creation error\n");
            osd_banner_hide(0);
            return;
        }
        osd_set_banner_shown(1);
        created = true;
    }
    banner_channel(&banner.shown_channel, &banner.shown_number);
    // Drawn once per creation: a recording that starts or stops while the banner is up shows in
    // the boxes only after it has been hidden and displayed again.
    if (created)
        draw_record_boxes();
    draw_channel_line();
    draw_clock();
    // Must come before the group name and the icons, which are drawn into the same region and
    // would be covered.
    Vela_GR_Put_Bitmap(0, 0, banner.body, &banner_body);
    draw_favourite_group(banner.shown_channel);
    if (icons == 1 && banner.shown_channel != 0xFFFF)
        draw_feature_icons(get_cur_ch_index());
    draw_event_lines();
    draw_sleep();
    set_tv_palette();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Can be called with no banner or with only part of one. With `update` 0 the caller must update
// the screen itself, which lets several changes appear at once.
void osd_banner_hide(int update)
{
    delete_region(banner.records);
    delete_region(banner.body);
    delete_region(banner.channel);
    delete_region(banner.clock);
    delete_region(banner.events);
    delete_region(banner.sleep);
    osd_set_banner_shown(0);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void osd_banner_update_time()
{
    if (!banner.clock)
        return;
    // Only the clock is cleared here, since draw_sleep clears its own region.
    clear(banner.clock);
    draw_clock();
    draw_sleep();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void osd_banner_redraw_channel()
{
    if (!banner.channel)
        return;
    clear(banner.channel);
    // Reads the channel again, so the line follows digits as they are typed; the event lines stay
    // as they were until osd_banner_redraw_events.
    banner_channel(&banner.shown_channel, &banner.shown_number);
    draw_channel_line();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Unlike the two functions above it does not update the screen, so the caller has to, and it draws
// for the channel already stored.
void osd_banner_redraw_events()
{
    if (!banner.events)
        return;
    clear(banner.events);
    draw_event_lines();
}

void livetv_banner_reset_timeout()
{
    banner.timeout_count = 0;
}

// Expects to be called at a steady rate while live TV is shown. The timeout counts only while the
// banner is up and a stream runs; without a stream it pauses at its value, so the banner stays
// while there is no picture.
void livetv_banner_tick()
{
    if (!osd_get_banner_shown()) {
        banner.timeout_count = 0;
        return;
    }
    if (!av_is_stream_running()) {
        if (++banner.stall_count % EVENT_TICKS == 0)
            osd_set_signal_bar_update(1);
        return;
    }
    ++banner.timeout_count;
    const uint8_t timeout = get_banner_timeout();
    // 255 means that the banner never times out. Other values wait (timeout + 1) * 30 ticks: 0
    // gives 30 and 4 gives 150.
    if (timeout != 255 && banner.timeout_count >= (timeout + 1u) * 30u) {
        banner.timeout_count = 0;
        if (osd_get_volume_bar_shown())
            Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
        // Read before the call that hides the box, because the answer is needed afterwards to
        // decide on the screen update.
        const bool info_shown = osd_get_info_box_shown();
        osd_info_box(INFO_BOX_HIDE, 0, 0xFFFF);
        const uint16_t current = get_cur_ch_index();
        // Only a TV channel loses its banner. On a radio channel or with no channel it stays, and
        // the screen is updated only if the info box has gone.
        if (current != 0xFFFF && db_is_tv_channel(current))
            osd_banner_hide(1);
        else if (info_shown)
            Vela_OSD_Update_Screen(br_region_chain_ptr);
        return;
    }
    if (banner.timeout_count % EVENT_TICKS == 0)
        osd_set_signal_bar_update(1);
}

// ---- Notices

void osd_no_signal_notice_show()
{
    // Cleared first, so the early return for an empty list or database leaves the notice marked as
    // not shown.
    osd_set_no_signal_shown(0);
    if (db_get_list_count() == 0 || db_get_max_ch() == 0)
        return;
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler), -1,
                   br_region_chain_ptr, 200, 1, ui_text_table(LTEXT_NO_SIGNAL), nullptr, 0,
                   VELA_POPUP_CENTRED);
    osd_set_no_signal_shown(1);
    if (!banner.no_signal)
        banner.no_signal = chain_region(85, 50, 26, 30, 0);
    // The icon is an extra: if its region cannot be created, the popup and the banner still
    // appear.
    if (banner.no_signal) {
        banner.no_signal->visible = 1;
        Vela_GR_Put_Bitmap(0, 0, banner.no_signal, &banner_no_signal);
    } else {
        kernel::printf("Banner_No_Signal_Region Create Fail\n");
    }
    // 0 leaves out the feature icons. This call also updates the screen when the banner can be
    // displayed.
    osd_banner_display(0);
}

void osd_no_signal_notice_hide(int update)
{
    // The flag shows that the open popup belongs to this notice; without the test the call would
    // close a popup opened for something else.
    if (!osd_get_no_signal_shown())
        return;
    osd_popup_close();
    osd_set_no_signal_shown(0);
    delete_region(banner.no_signal);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void osd_scrambled_notice_show(int mode)
{
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler), -1,
                   br_region_chain_ptr, 200, 1, ui_text_table(LTEXT_SCRAMBLED_CHANNEL), nullptr, 0,
                   VELA_POPUP_CENTRED);
    osd_set_scrambled_shown(1);
    // Mode 1 stops after the popup: no icon, and the banner is left as it is.
    if (mode == 1)
        return;
    if (!banner.scrambled)
        banner.scrambled = chain_region(117, 50, 21, 30, 0);
    if (banner.scrambled) {
        banner.scrambled->visible = 1;
        Vela_GR_Put_Bitmap(0, 0, banner.scrambled, &banner_scrambled);
    } else {
        kernel::printf("Banner_Scrambled_Region Create Fail\n");
    }
    osd_banner_display(1);
}

void osd_scrambled_notice_hide(int update)
{
    // The same rule as for the no-signal notice: the popup is closed only if this notice opened
    // it.
    if (!osd_get_scrambled_shown())
        return;
    osd_popup_close();
    osd_set_scrambled_shown(0);
    delete_region(banner.scrambled);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Tells whether a timeout of `component` counts for the current channel: 0 counts on a TV channel,
// 1 on any other, including when no channel is tuned. While the scrambled notice is up the answer
// is 0 for both.
int osd_stream_timeout_applies(uint32_t component)
{
    if (osd_get_scrambled_shown())
        return 0;
    const uint16_t current = get_cur_ch_index();
    const bool tv = current != 0xFFFF && db_is_tv_channel(current);
    return (component == 0 && tv) || (component == 1 && !tv) ? 1 : 0;
}

namespace
{

// Returns 1 if the region exists and 0 if not. It changes only the flag, so the caller must update
// the screen for the change to appear.
int set_visible(Vela_Region *region, int visible)
{
    if (!region)
        return 0;
    region->visible = visible;
    return 1;
}

} // namespace

int osd_no_signal_region_reveal()
{
    return set_visible(banner.no_signal, 1);
}

int osd_no_signal_region_conceal()
{
    return set_visible(banner.no_signal, 0);
}

int osd_scrambled_region_reveal()
{
    return set_visible(banner.scrambled, 1);
}

int osd_scrambled_region_conceal()
{
    return set_visible(banner.scrambled, 0);
}

void osd_no_signal_region_show()
{
    osd_no_signal_region_reveal();
}

void osd_scrambled_region_show()
{
    osd_scrambled_region_reveal();
}

// ---- The message line

void osd_message_line_show(int32_t x, int32_t y, int32_t characters, int32_t height,
                           const char *text, int)
{
    // A line already shown stays until it is hidden. Replacing it here would overwrite the only
    // pointer to its region, which could then no longer be deleted.
    if (ui_is_teletext_screen() || osd_get_message_line_shown() || !text || !text[0])
        return;
    // The width allows 10 pixels a character, so 20 characters give a region 200 wide.
    banner.message_line = chain_region(x, y, characters * 10, height, 255);
    if (!banner.message_line)
        return;
    Vela_GR_Draw_Rectangle(banner.message_line, 0, 0, banner.message_line->w,
                           banner.message_line->h, COLOUR_TEXT);
    Vela_GR_Put_Str(0, 0, text, 16, banner.message_line, VELA_DEFAULT_FONT);
    osd_set_message_line_shown(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Resets the flag even when there is no region, so that the next osd_message_line_show is not
// turned away.
void osd_message_line_hide(int update)
{
    delete_region(banner.message_line);
    osd_set_message_line_shown(0);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// ---- The event-details panel

void osd_rec_mark_key(int mode, uint8_t key)
{
    // While the panel is closed only its opening key does anything: Info in mode 0, Guide in mode
    // 1. Once it is open, the mode stored by mark_open counts and not the argument.
    if (!osd_get_rec_mark_shown()) {
        if ((mode == 0 && key == RC_INFO) || (mode == 1 && key == RC_GUIDE))
            mark_open(mode);
        return;
    }
    // A key that changes something breaks out to the redraw at the end; one that changes nothing
    // returns at once and spares the screen update.
    switch (key) {
    case RC_UP:
        if (mark.page == 0)
            return;
        --mark.page;
        break;
    case RC_DOWN:
        if (mark.page >= mark.pages - 1)
            return;
        ++mark.page;
        break;
    case RC_LEFT:
        // Left works only from the next event and goes back to the one the panel was opened with.
        if (mark.state != 1)
            return;
        mark.state = 0;
        mark_load(mark.first);
        break;
    case RC_RIGHT: {
        if (mark.state != 0)
            return;
        // In mode 1 the next event is simply index 1 of the record. In mode 0 it is looked up
        // again, since the store may have changed since the panel opened; 0 means there is none,
        // and the panel stays as it is.
        const uint16_t next = mark.mode == 1 ? 1 : epg_get_next_event(0, mark.first);
        if (!next)
            return;
        mark.state = 1;
        mark_load(next);
        break;
    }
    case RC_INFO:
        // Info closes only the panel of the banner channel; one opened for a recording ignores the
        // key.
        if (mark.mode != 0)
            return;
        osd_rec_mark_hide();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        return;
    default:
        return;
    }
    mark_draw();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Leaves the screen update to the caller, as the Info key does above. Emptying the texts and
// clearing the flag lets the next key press go through mark_open again, which sets the rest of the
// state anew.
void osd_rec_mark_hide()
{
    delete_region(mark.region);
    mark.title[0] = 0;
    mark.description[0] = 0;
    osd_set_rec_mark_shown(0);
}
