// The recorded-file list's drawing: tabs, status line, rows, information panel, scroll bar
// background, key legend, and the closing of everything the screen made.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "ui/chlist/chlist_pictures.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/pvr/pvr_pictures.h"
#include "ui/pvr/pvr_regions.h"
#include "ui/pvr/pvr_text.h"
#include "ui/pvr/rec_progress.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Colours of the menu palette.
constexpr uint8_t BACKGROUND = 254;
// Doubles as the text colour of skipped rows that are not focused.
constexpr uint8_t FOCUS_BAR = 248;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t DISABLED_TEXT = 150;
constexpr uint8_t PLAYED_TEXT = 86;
constexpr uint8_t PLAYED_FOCUS_TEXT = 182;
constexpr uint8_t RECORDING_TEXT = 238;
// A recording being written keeps its text 238 when focused; under it the bar is the dark blue
// 137, since 238 on the focus bar 248 reads at about 1.5 : 1.
constexpr uint8_t RECORDING_FOCUS_BAR = 137;
constexpr uint8_t TAB_LIT = 139;
constexpr uint8_t STATUS_TEXT = 100;
constexpr uint8_t PANEL_TEXT = 120;
constexpr uint8_t PLAY_LINE_TEXT = 124;
constexpr uint8_t LINE = 105;

// Texts.
constexpr uint16_t TEXT_DVR = 238;
constexpr uint16_t TEXT_NONE = 563;
constexpr uint16_t TEXT_DELETE = 195;
constexpr uint16_t TEXT_LOCK = 448;
constexpr uint16_t TEXT_RENAME = 682;
constexpr uint16_t TEXT_LAST_PLAY = 422;
constexpr uint16_t TEXT_FILE_SIZE = 310;
constexpr uint16_t TEXT_DVR_REMAIN = 242;
// Indexed by pvr_sort_order.
constexpr uint16_t SORT_TEXTS[] = {563, 17, 180, 785};
// In the order of the colour keys red, green, yellow and blue that pvr_list_draw_tabs() puts
// beside them.
constexpr uint16_t TAB_TEXTS[] = {494, 195, 801, 247};
// Indexed by month - 1.
constexpr uint16_t MONTH_TEXTS[] = {404, 308, 472, 46, 483, 409, 407, 61, 754, 577, 571, 190};
constexpr uint16_t LEGENDS[] = {0x8030, 0x8001, 0x8031};

// The step equals TAB_W, so the four tabs touch and span x 96 to 624, the same width as the status
// line and the panel.
constexpr int32_t TAB_X[] = {96, 228, 360, 492};
constexpr int32_t TAB_Y = 110, TAB_W = 132, TAB_H = 30;
constexpr int32_t PANEL_X = 96, PANEL_Y = 376, PANEL_W = 528, PANEL_H = 100;
constexpr int32_t STATUS_X = 96, STATUS_Y = 137, STATUS_W = 528, STATUS_H = 29;
// Ends at x 624 with the panel, and at y 375, one pixel above it.
constexpr int32_t SCROLL_BACK_X = 614, SCROLL_BACK_Y = 168, SCROLL_BACK_W = 10;
constexpr int32_t SCROLL_BACK_H = 207;
constexpr int32_t NAME_CUT = 335;
// Leaves 30 pixels on the left for an icon and 10 on the right: 488.
constexpr int32_t PANEL_CUT = 528 - 30 - 10;
constexpr int32_t BAR_W = 190;
constexpr int TEXT_BYTES = 128;

// pvr_list_create_regions() fills these and pvr_list_close() deletes them. The drawing functions
// test for null, so a region that could not be made just stays undrawn.
struct list_regions {
    Vela_Region *tabs[4];
    Vela_Region *panel;
    Vela_Region *status;
    Vela_Region *scroll_back;
};
list_regions regions;

using pvr_regions::delete_region;
using pvr_regions::make_region;
using pvr_regions::text_of;

/// A line cut to `width` pixels at (x, y).
void put_cut(Vela_Region *region, int32_t x, int32_t y, const char *text, uint8_t colour,
             int32_t width)
{
    // A missing region or text draws nothing, so callers can pass both on untested.
    if (region && text)
        Vela_GR_Put_Str_Align(x, y, text, colour, region, VELA_DEFAULT_FONT, 0, width, 24);
}

bool any_recording()
{
    return zel_dvr_is_recording() != 0;
}

bool playing_file()
{
    return zel_dvr_get_play_mode() == DVR_PLAY_FILE;
}

/// The region of the list's item or value cell of `row`.
Vela_Region *cell(Vela_List *list, int32_t row, bool value)
{
    // Gives null for a row outside the list, which makes the row callbacks return early.
    if (!list || row < 0 || row >= list->row_count)
        return nullptr;
    Vela_Region **cells = value ? list->values : list->items;
    return cells ? cells[row] : nullptr;
}

// Does not test `row` against the list; callers get the cell first, which has done so.
bool row_skipped(Vela_List *list, int32_t row)
{
    return list && list->rows && list->rows[row] && list->rows[row]->skip;
}

/// A value of the panel at (x, y), moved left as far as it needs to end 5 pixels inside the
/// panel: the longer labels of some languages ("Velikost souboru") would run past its edge.
void put_inside(Vela_Region *panel, int32_t x, int32_t y, const char *text)
{
    // The largest x that still leaves 5 pixels free. In a 528-pixel panel a text 260 wide may
    // start at 263, so an x of 300 becomes 263. If the text is wider than the room, the result is
    // negative and x becomes 0.
    const int32_t room = panel->w - 5 - dvb_text_get_width(text);
    Vela_GR_Put_Str(std::max(int32_t{0}, std::min(x, room)), y, text, PANEL_TEXT, panel,
                    VELA_DEFAULT_FONT);
}

void pvr_list_draw_remain_space(Vela_Region *panel)
{
    Vela_GR_Draw_Rectangle(panel, 3, 71, 520, 2, LINE);
    uint32_t free_mb = 0;
    // A failed query is shown as 0 MB free.
    if (drv_fs_get_total_remain_space(&free_mb) != 0)
        free_mb = 0;
    char text[TEXT_BYTES];
    pvr_list_remain_text(free_mb, text, sizeof text);
    put_inside(panel, 300, 74, text);
}

/// Place 1 at (310, 23), place 2 at (10, 74).
void pvr_list_draw_file_size(Vela_Region *panel, uint16_t file_index, int place)
{
    uint32_t sectors = 0;
    // A failed query counts as 0 sectors, which the size text shows as 1 MB.
    if (drv_fs_get_file_size(file_index, &sectors) != 0)
        sectors = 0;
    char text[TEXT_BYTES];
    pvr_list_file_size_text(sectors, text, sizeof text);
    if (place == 1)
        put_inside(panel, 310, 23, text);
    else
        put_inside(panel, 10, 74, text);
}

} // namespace

// ---- Texts

void pvr_list_file_size_text(uint32_t sectors, char *out, int size)
{
    // Dividing before multiplying keeps the product within 32 bits for any sector count; sectors *
    // 512 would overflow from 8388608 sectors on. The price is that up to 999 sectors are dropped:
    // 1999 sectors give 0 and 2000 give 1.
    const uint32_t mb = sectors / 1000 * 512 / 1000;
    const char *label = text_of(TEXT_FILE_SIZE);
    const auto room = static_cast<size_t>(size);
    // Anything that rounds down to 0 is shown as 1 MB.
    if (mb == 0) {
        std::snprintf(out, room, "%s  : 1 MB", label);
    } else if (mb <= 1023) {
        std::snprintf(out, room, "%s  : %u MB", label, mb);
    } else {
        // The part above whole gigabytes, in hundredths and rounded down: 1536 MB leaves 512, so
        // 50 and "1.50 GB".
        const uint32_t hundredths = (mb % 1024) * 100 / 1024;
        // %2u would pad a single digit with a blank, so values below 10 get their zero from the
        // format: 1100 MB leaves 76, so 7 and "1.07 GB".
        if (hundredths > 9)
            std::snprintf(out, room, "%s  : %u.%2u GB", label, mb / 1024, hundredths);
        else
            std::snprintf(out, room, "%s  : %u.0%1u GB", label, mb / 1024, hundredths);
    }
    pvr_text_selector_first(out);
}

// Switches to GB at 1000, not at 1024 like the file size, and drops the remainder: 999 is shown as
// 999 MB and 1999 as 1 GB.
void pvr_list_remain_text(uint32_t free_mb, char *out, int size)
{
    char number[40];
    const auto room = static_cast<size_t>(size);
    if (free_mb >= 1000) {
        format_thousands(free_mb / 1000, number, sizeof number);
        std::snprintf(out, room, "%s : %s GB", text_of(TEXT_DVR_REMAIN), number);
    } else {
        format_thousands(free_mb, number, sizeof number);
        std::snprintf(out, room, "%s : %s MB", text_of(TEXT_DVR_REMAIN), number);
    }
    pvr_text_selector_first(out);
}

void pvr_list_date_text(const pvr_file_entry &entry, char *out, int size)
{
    date_ymd date{};
    mjd_to_ymd(&date, static_cast<uint16_t>(entry.start_date & 0xFFFF));
    // The hour is in the upper half and the minute in the lower; both are turned into minutes
    // since midnight so that the duration can be added.
    const uint32_t hour = entry.start_time >> 16, minute = entry.start_time & 0xFFFF;
    const uint32_t start = hour * 60 + minute;
    uint32_t end = start + entry.duration / 60;
    // An end past midnight wraps into the next day: 23:30 plus 90 minutes is 1500, which becomes
    // 60 and is shown as 01:00. Exactly 1440 becomes 00:00.
    if (end / 60 > 23)
        end %= 1440;
    const auto room = static_cast<size_t>(size);
    // Also guards the month table, since month - 1 is its index. The year counts from 2000.
    if (date.month >= 1 && date.month <= 12 && date.day < 32 && date.year < 51) {
        std::snprintf(out, room, "[%s/%02d/%02d, %02u:%02u - %02u:%02u]",
                      text_of(MONTH_TEXTS[date.month - 1]), date.day, date.year + 2000,
                      start / 60 % 100, start % 60, end / 60 % 100, end % 60);
    } else {
        // Without a usable date the line gives the length in place of the times, at least one
        // minute.
        const uint32_t seconds = entry.duration < 60 ? 60 : entry.duration;
        std::snprintf(out, room, "[___/__/__, 00:00 - %02u:%02u]", seconds / 3600 % 100,
                      seconds % 3600 / 60);
    }
    pvr_text_selector_first(out);
}

int pvr_list_is_played(const pvr_file_entry &entry)
{
    // The stored play name and index count only while a file is playing, and both must match.
    return playing_file() && std::strncmp(entry.name, pvr_list.play_name, PVR_NAME_BYTES) == 0 &&
           entry.file_index == pvr_list.play_file_index;
}

// Both outputs are always written. When no slot records the file, the seconds and the planned
// minutes are 0. If only the time query fails, the planned minutes are still given.
int pvr_list_rec_progress(uint16_t file_index, uint32_t *seconds, uint32_t *planned_minutes)
{
    const uint8_t slot = dvr_slot_of_file_in_use(file_index);
    uint16_t minutes = 0, rest = 0;
    // Zeroed again so that nothing a failed query may have written gets into the sum.
    if (slot == DVR_NO_SLOT || !zel_dvr_get_rec_time(dvr_get_rec_bucket(slot), &minutes, &rest)) {
        minutes = 0;
        rest = 0;
    }
    *seconds = uint32_t{minutes} * 60 + rest;
    *planned_minutes = slot == DVR_NO_SLOT ? 0 : dvr_get_record_duration(slot);
    return rec_progress_percent(*seconds, *planned_minutes);
}

// ---- Regions

void pvr_list_create_regions(Vela_Region_Chain *chain)
{
    // The stored pointers are overwritten, so a second call needs pvr_list_close() in between.
    regions.panel = make_region(PANEL_X, PANEL_Y, PANEL_W, PANEL_H, chain);
    regions.scroll_back =
        make_region(SCROLL_BACK_X, SCROLL_BACK_Y, SCROLL_BACK_W, SCROLL_BACK_H, chain);
    if (regions.scroll_back)
        Vela_GR_Draw_Rectangle(regions.scroll_back, 0, 0, SCROLL_BACK_W, SCROLL_BACK_H, BACKGROUND);
    regions.status = make_region(STATUS_X, STATUS_Y, STATUS_W, STATUS_H, chain);
    // Drawn after its region exists, as it returns at once without one. The tabs are made here but
    // left undrawn; pvr_list_draw_frame() draws them.
    pvr_list_draw_status();
    for (int tab = 0; tab < 4; ++tab)
        regions.tabs[tab] = make_region(TAB_X[tab], TAB_Y, TAB_W, TAB_H, chain);
}

void pvr_list_close(Vela_Region_Chain *chain)
{
    delete_osd_scroll_bar();
    for (Vela_Region *&tab : regions.tabs)
        delete_region(tab, chain);
    delete_region(regions.panel, chain);
    delete_region(regions.status, chain);
    delete_region(regions.scroll_back, chain);
    close_init_list(chain);
    popup_list_set_context(255, 255);
    // One update after the last deletion takes everything off the screen together.
    Vela_OSD_Update_Screen(chain);
}

// ---- Tabs, status line, legend

void pvr_list_draw_tabs(int highlight, int tab)
{
    // While a file plays or anything records, the labels are greyed and `highlight` has no effect.
    const bool busy = playing_file() || any_recording();
    const uint8_t back = busy ? BACKGROUND : (highlight ? TAB_LIT : BACKGROUND);
    const uint8_t colour = busy ? DISABLED_TEXT : NORMAL_TEXT;
    static const Vela_Bitmap *const KEYS[] = {&keyboard_key_red, &keyboard_key_green,
                                              &keyboard_key_yellow, &pvr_key_blue};
    for (int t = 0; t < 4; ++t) {
        if (tab != 5 && tab != t)
            continue;
        Vela_Region *region = regions.tabs[t];
        if (!region)
            continue;
        // Tab 1 keeps the plain background even when the others are lit.
        Vela_GR_Draw_Rectangle(region, 0, 0, TAB_W, TAB_H, t == 1 ? BACKGROUND : back);
        Vela_GR_Put_Bitmap(10, 7, region, KEYS[t]);
        const uint8_t label = t == 3 && any_recording() ? DISABLED_TEXT : colour;
        put_cut(region, 30, 5, text_of(TAB_TEXTS[t]), label, TAB_W - 30 - 2);
    }
}

void pvr_list_draw_status()
{
    Vela_Region *region = regions.status;
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, STATUS_W, 24, BACKGROUND);
    const uint8_t sort = pvr_list_sort_order();
    // If more than one mode flag were set, delete would win over lock, and lock over rename.
    const uint16_t mode = pvr_list.delete_mode   ? TEXT_DELETE
                          : pvr_list.lock_mode   ? TEXT_LOCK
                          : pvr_list.rename_mode ? TEXT_RENAME
                                                 : TEXT_NONE;
    // Three columns start at 30, 290 and 420. The first two are cut 4 pixels before the next
    // begins, so a long translation cannot run into its neighbour.
    put_cut(region, 30, 2, text_of(TEXT_DVR), STATUS_TEXT, 290 - 30 - 4);
    put_cut(region, 290, 2, text_of(sort < 4 ? SORT_TEXTS[sort] : TEXT_NONE), STATUS_TEXT,
            420 - 290 - 4);
    put_cut(region, 420, 2, text_of(mode), STATUS_TEXT, 508 - 420);
}

void pvr_list_draw_legend(int set, int flush)
{
    if (set < 0 || set > 2)
        return;
    // A temporary header with just the titles and help lines set, so the legend changes without
    // touching init_list itself.
    ui_init_list header{};
    header.group_title = init_list.group_title;
    header.title = init_list.title;
    header.help1 = LEGENDS[set];
    header.help2 = LEGENDS[set];
    draw_init_list_title_frame(&header);
    // Without `flush` the caller has to update the screen, which lets it combine several drawings.
    if (flush)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// ---- Rows

void pvr_list_draw_item_title(Vela_List *list, int32_t row, int32_t focus, const char *text,
                              uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = cell(list, row, false);
    if (!region)
        return;
    // The page table is filled only up to rows_on_page; a row below that gets its background and
    // text, but no lock, time or mark.
    const bool on_page = row < pvr_list.rows_on_page;
    const pvr_file_entry *entry = on_page ? &pvr_page_table[row] : nullptr;
    const bool recording = entry && dvr_is_file_recording(entry->file_index);
    // Later tests override earlier ones: focus or skipped first, then played, then recording.
    uint8_t colour = focus ? FOCUS_TEXT : (row_skipped(list, row) ? FOCUS_BAR : NORMAL_TEXT);
    if (entry && pvr_list_is_played(*entry))
        colour = PLAYED_TEXT;
    if (recording)
        colour = RECORDING_TEXT;
    // Wipes the cell before the text and pictures go on top.
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h,
                           focus ? (recording ? RECORDING_FOCUS_BAR : FOCUS_BAR) : BACKGROUND);
    put_cut(region, 10, 0, text, colour, NAME_CUT - 10);
    if (!entry)
        return;
    if (entry->lock)
        Vela_GR_Put_Bitmap(328, 1, region, &chlist_lock);
    char figure[32];
    if (!recording) {
        // A recording under a minute counts as one.
        const uint32_t seconds = entry->duration < 60 ? 60 : entry->duration;
        // 5400 seconds give 01:30. The hours are taken modulo 100 to keep them at two digits.
        std::snprintf(figure, sizeof figure, "%02u:%02u", seconds / 3600 % 100,
                      seconds % 3600 / 60);
        Vela_GR_Put_Str(380, 0, figure, colour, region, VELA_DEFAULT_FONT);
        // The mark box appears in delete mode, and not on a recording still being written, which
        // takes the other branch.
        if (pvr_list.delete_mode)
            Vela_GR_Put_Bitmap(441, 3, region,
                               entry->delete_mark ? &pvr_key_blue : &chlist_box_empty);
    } else {
        // The progress call writes through both pointers, though the row needs just its
        // percentage.
        uint32_t seconds = 0, minutes = 0;
        std::snprintf(figure, sizeof figure, "REC(%d%%)",
                      pvr_list_rec_progress(entry->file_index, &seconds, &minutes));
        Vela_GR_Put_Str(360, 0, figure, RECORDING_TEXT, region, VELA_DEFAULT_FONT);
    }
}

void pvr_list_draw_item_value(Vela_List *list, int32_t row, int32_t focus, const char *text,
                              uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = cell(list, row, true);
    if (!region)
        return;
    const pvr_file_entry *entry = row < pvr_list.rows_on_page ? &pvr_page_table[row] : nullptr;
    // Same order as in the title cell, but a played recording has a colour of its own here when
    // focused.
    uint8_t colour = focus ? FOCUS_TEXT : (row_skipped(list, row) ? FOCUS_BAR : NORMAL_TEXT);
    if (entry && pvr_list_is_played(*entry))
        colour = focus ? PLAYED_FOCUS_TEXT : PLAYED_TEXT;
    const bool recording = entry && dvr_is_file_recording(entry->file_index);
    if (recording)
        colour = RECORDING_TEXT;
    // Chosen as in the title cell, so the bar runs through both cells of a row in one colour.
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h,
                           focus ? (recording ? RECORDING_FOCUS_BAR : FOCUS_BAR) : BACKGROUND);
    if (text)
        Vela_GR_Put_Str_Align(0, 0, text, colour, region, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                              region->w, region->h);
}

void pvr_list_draw_frame(Vela_List *list, int32_t rows, int32_t h, int32_t item_x, int32_t value_x,
                         int32_t item_w, int32_t value_w)
{
    // The general frame comes first, as the lines below are drawn on top of it.
    draw_info_list_frame(list, rows, h, item_x, value_x, item_w, value_w);
    if (list && list->frame) {
        Vela_GR_Draw_Rectangle(list->frame, 11, 63, 520, 2, LINE);
        Vela_GR_Draw_Rectangle(list->frame, 11, 271, 520, 2, LINE);
        // Runs from y 63 for 208 pixels to 271 and so joins the two horizontal lines.
        Vela_GR_Draw_Rectangle(list->frame, 57, 63, 2, 208, LINE);
    }
    pvr_list_draw_tabs(0, 5);
    pvr_list_draw_info();
}

// ---- The information panel

int pvr_list_progress_bar_draw(int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill,
                               Vela_Region *region)
{
    // The bar with both caps must lie inside the region.
    if (!region || x < 0 || y < 0 || x + 7 + width + 6 > region->w || y + height > region->h)
        return -1;
    // The left cap takes 7 pixels and the right cap 6: a 190-pixel bar at x 17 ends at 220.
    Vela_GR_Put_Bitmap(x, y, region, &pvr_bar_left);
    // The track is laid one pixel column at a time over the full width; the fill then covers its
    // left part.
    for (int32_t i = 0; i < width; ++i)
        Vela_GR_Put_Bitmap(x + 7 + i, y, region, &pvr_bar_track);
    // A fill of 1 or 2 pixels is left out, and one longer than the bar is clipped to it.
    if (fill > 2)
        for (int32_t i = 0; i < fill && i < width; ++i)
            Vela_GR_Put_Bitmap(x + 7 + i, y, region, &pvr_bar_fill);
    Vela_GR_Put_Bitmap(x + 7 + width, y, region, &pvr_bar_right);
    return 0;
}

// Redraws the whole panel for the focused recording. The upper part depends on its state, tested
// as played, then being recorded, then idle; the channel line follows in every state. Without a
// focus the panel is left blank.
void pvr_list_draw_info()
{
    Vela_Region *panel = regions.panel;
    if (!panel)
        return;
    Vela_GR_Draw_Rectangle(panel, 0, 0, PANEL_W, PANEL_H, BACKGROUND);
    const pvr_file_entry *entry = pvr_list_focused();
    if (!entry)
        return;
    // The result of the query is not looked at, so these defaults are what appears for anything it
    // leaves unwritten: channel 0, no name, the radio icon.
    uint16_t number = 0;
    char channel[64] = {};
    uint8_t video = 0, bookmarks = 0, tail = 0;
    uint32_t last_seconds = 0;
    drv_fs_get_file_record_channel_info(0, entry->file_index, &number, channel, &video,
                                        &last_seconds, &bookmarks, &tail);
    const bool recording = dvr_is_file_recording(entry->file_index) != 0;
    const bool played = pvr_list_is_played(*entry) != 0;
    if (!recording)
        pvr_list_draw_status();
    char text[TEXT_BYTES];
    const bool any_mode = pvr_list.lock_mode || pvr_list.delete_mode || pvr_list.rename_mode;
    // In lock, delete or rename mode the size, space and last-play lines are left out, except for
    // a recording still being written.
    if (!any_mode || recording) {
        // Tested first, so a recording that is played while it is still being written is shown as
        // played.
        if (played) {
            pvr_list_draw_file_size(panel, entry->file_index, 1);
            pvr_list_draw_remain_space(panel);
        } else if (recording && any_recording()) {
            uint32_t seconds = 0, minutes = 0;
            const int percent = pvr_list_rec_progress(entry->file_index, &seconds, &minutes);
            pvr_list_progress_bar_draw(
                17, 31, BAR_W, 24, static_cast<int32_t>(rec_progress_fill(seconds, minutes, BAR_W)),
                panel);
            std::snprintf(text, sizeof text, "%02u:%02u:00             %02u:%02u:%02u(%d%%)",
                          minutes / 60 % 100, minutes % 60, seconds / 3600 % 100,
                          seconds % 3600 / 60, seconds % 60, percent);
            // Drawn after the bar, because the text starts at x 77 and lies over it.
            Vela_GR_Put_Str(77, 32, text, RECORDING_TEXT, panel, VELA_DEFAULT_FONT);
            pvr_list_draw_remain_space(panel);
            // The bar takes the place where the size is shown otherwise, so the size goes to the
            // bottom line, left of the free space.
            pvr_list_draw_file_size(panel, entry->file_index, 2);
        } else {
            // Only this branch stores the two values, in whole minutes; while a played or growing
            // recording is focused they keep what an earlier one left.
            pvr_list.focused_duration = entry->duration / 60;
            // 3725 seconds give 60 + 2 = 62 minutes.
            pvr_list.last_play_minutes = last_seconds / 3600 * 60 + last_seconds % 3600 / 60;
            // Equal minutes mean it was played to the end, so the position shows as 00:00. Seconds
            // do not count: stopping at 45:10 in a recording of 45:30 is the end too.
            if (pvr_list.focused_duration == pvr_list.last_play_minutes)
                std::snprintf(text, sizeof text, "%s (00:00)", text_of(TEXT_LAST_PLAY));
            else
                std::snprintf(text, sizeof text, "%s (%02u:%02u)", text_of(TEXT_LAST_PLAY),
                              last_seconds / 3600 % 100, last_seconds % 3600 / 60);
            pvr_text_selector_first(text);
            Vela_GR_Put_Bitmap(10, 78, panel, &pvr_icon_last_play);
            Vela_GR_Put_Str(30, 74, text, PANEL_TEXT, panel, VELA_DEFAULT_FONT);
            pvr_list_draw_file_size(panel, entry->file_index, 1);
            pvr_list_draw_remain_space(panel);
        }
    }
    // The field is as wide as the number, so nothing is padded. The width is a minimum, so a
    // five-digit number would still be printed in full.
    const int digits = number >= 1000 ? 4 : number >= 100 ? 3 : number >= 10 ? 2 : 1;
    std::snprintf(text, sizeof text, "CH %*u. %s", digits, number, channel);
    pvr_text_selector_first(text);
    Vela_GR_Put_Bitmap(10, 5, panel, video ? &pvr_icon_tv : &pvr_icon_radio);
    put_cut(panel, 30, 0, text, PANEL_TEXT, PANEL_CUT);
    // The date line at y 23 would collide with the progress bar at y 31, so it is left out when
    // the bar is shown.
    if (!recording || played) {
        pvr_list_date_text(*entry, text, sizeof text);
        put_cut(panel, 10, 23, text, PANEL_TEXT, PANEL_CUT);
    }
    if (played) {
        uint32_t minutes = 0, seconds = 0;
        // The first value is whole minutes and the second is reduced to the seconds within one: 95
        // and 7 give 01:35:07.
        zel_dvr_get_play_time(&minutes, &seconds);
        // The file index counts from 0 and is shown counting from 1.
        std::snprintf(text, sizeof text, "PLAY : %u %s (%02u:%02u:%02u)",
                      pvr_list.play_file_index + 1u, pvr_list.play_name, minutes / 60 % 100,
                      minutes % 60, seconds % 60);
        pvr_text_selector_first(text);
        put_cut(panel, 10, 48, text, PLAY_LINE_TEXT, 508);
    }
}
