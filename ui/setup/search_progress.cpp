// The channel search screen: walks the search list one entry at a time through the channel
// manager, stores the services of each transport into the service database, writes it to flash at
// the end and shows the transponders searched, the channels found and the counts.
#include <cstdio>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/search.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/legend.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/framework/ui_text.h"
#include "ui/live/list_focus.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/search.h"
#include "ui/setup/search_internal.h"
#include "ui/setup/search_pictures.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Runs a channel search as a state machine, one short pass at a time. search_progress_open()
// builds the order of transponders and draws the screen; after that a search_progress_handler()
// pass lets poll() act on the state, takes at most one message and redraws what changed. Tuning,
// NIT and service results only set event bits, which poll() consumes on a later pass. Progress is
// kept in v and the screen regions in r, shared by most functions here. Services found go into RAM
// first; finish() writes them to flash, while answering No reloads the stored data over them.
constexpr uint32_t STATE_START = 0x80000000;
constexpr uint32_t STATE_TUNING = 2;
constexpr uint32_t STATE_NIT = 32;
constexpr uint32_t STATE_SERVICES = 512;
constexpr uint32_t STATE_FINISHING = 0x2000000;
constexpr uint32_t STATE_DONE = 0x1000000;
constexpr uint32_t STATE_STOPPED = 0x4000000;

// Bits collected in v.events when a result message arrives. poll() looks only at the bits that
// belong to its current state and clears the one it acts on.
constexpr uint32_t EVENT_LOCKED = 4, EVENT_NOT_LOCKED = 8, EVENT_NIT_READ = 64,
                   EVENT_NIT_FAILED = 128, EVENT_SERVICES_READ = 0x400,
                   EVENT_SERVICES_FAILED = 0x800;

// Values of v.redraw. list_move_focus() writes the same field, so its codes and these must agree.
constexpr uint8_t REDRAW_LIST = 128, REDRAW_FINISHED = 129, REDRAW_CURSOR = 130, REDRAW_NONE = 255;
// Serves as the end mark of the order, as a used slot of nit_table, and as "no such entry,
// transponder or channel".
constexpr uint16_t NONE = 0xFFFF;
// Handler passes after a browse key during which the cursor does not jump along with the search.
constexpr uint32_t BROWSE_HOLD_PASSES = 150;
// The drawing code also finds pages and rows with the masks ~3 and 3, so this number cannot change
// alone.
constexpr int ROWS = 4;
// Three columns of four names.
constexpr int FOUND_MAX = 12;
// Channels of one transponder beyond this number are stored but do not appear in the panels.
constexpr int TP_CHANNELS_MAX = 100;
constexpr int PANEL_PAGE = 8;

constexpr uint16_t TEXT_SEARCH_CHANNELS = 735;
constexpr uint16_t TEXT_SAVING = 722;
constexpr uint16_t TEXT_NO_CHANNEL = 550;
constexpr uint16_t TEXT_PRESS_OK = 630;
constexpr uint16_t TEXT_SAVE_QUESTION = 222;
constexpr uint16_t TEXT_ERROR = 276;
constexpr int32_t POPUP_DEPTH = 200;

constexpr uint8_t TEXT_COLOUR = 70, DIM_COLOUR = 150, FOCUS_TEXT = 126, FOCUS_BAR = 174,
                  CLEAR = 254, TRANSPARENT = 255;

// State of one search. reset_counters() clears it except for origin, so a field whose start value
// is not 0 has to be set there.
struct search_vars {
    // Position in the order of the entry being worked on. Those below it are finished; it equals
    // total once the order is used up.
    uint16_t position;
    uint16_t last_finished;
    int32_t total;
    // A position in the order, not a search-list index; entry_at() translates it.
    uint16_t cursor;
    // Row to be redrawn without focus; NONE forces the whole page to be drawn.
    uint16_t prev_cursor;
    uint16_t tv_found, radio_found;
    uint16_t last_tv, last_radio;
    // Channel count before the search. save_results() uses it to tell whether the current channel
    // index meant a real channel.
    uint16_t channels_before;
    // 1 while the current tuning is meant for reading the NIT, so that a lock leads to STATE_NIT
    // and not straight to the services.
    uint8_t nit_entry;
    uint32_t state;
    uint32_t events;
    uint32_t browse_timer;
    uint8_t redraw;
    uint8_t origin;
    uint16_t found_count;
    // Index in found from which the names belong to the latest transponder and are highlighted.
    uint16_t found_first_new;
    uint16_t found[FOUND_MAX];
    uint16_t found_entry; ///< the entry the panel shows; NONE before any
    uint16_t page;
    uint8_t save_failed;
};

search_vars v;
// Owned here: allocated by make_sch_tp_buf() and freed by close_screen(), with NONE after the last
// index.
uint16_t *sch_tp_buffer = nullptr;
// Search-list indexes whose NIT is still to be read. request_tp() overwrites a slot with NONE when
// it uses it.
uint16_t nit_table[SCH_TP_BUFFER_ENTRIES];
uint16_t nit_count = 0;

struct screen_regions {
    Vela_Region *title, *left, *counts, *line, *found, *list, *legend;
    Vela_Region *frame[4], *separator[2];
};
// A region that could not be created stays null, so the drawing functions test their region before
// use.
screen_regions r{};

const Vela_Font *font()
{
    return VELA_DEFAULT_FONT;
}

// Gives an empty string for a missing text, so the result can be passed on without a null test.
const char *text(uint16_t id)
{
    const char *t = ui_text_table(id);
    return t ? t : "";
}

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
        Vela_GR_Draw_Rectangle(region, 0, 0, w, h, CLEAR);
    }
    return region;
}

void clear(Vela_Region *region, uint8_t colour = CLEAR)
{
    if (region)
        Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, colour);
}

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

const char *qam_name(uint8_t modulation)
{
    static constexpr const char *NAMES[] = {"16", "32", "64", "128", "256"};
    return modulation < 5 ? NAMES[modulation] : "?";
}

/// The search-list index at position `p` of the order, NONE at or past its end.
uint16_t entry_at(uint32_t p)
{
    if (!sch_tp_buffer || p >= SCH_TP_BUFFER_ENTRIES)
        return NONE;
    return sch_tp_buffer[p];
}

// Builds "MHz/modulation/rate": 474000 kHz, index 2 and 6875 give "474/64/6875". Fractions of a
// MHz are cut off.
void tp_text(uint16_t entry, char *out, size_t size)
{
    uint32_t frequency = 0;
    uint16_t rate = 0;
    uint8_t modulation = 0;
    search_list_get_tp(entry, &frequency, &rate, &modulation);
    std::snprintf(out, size, "%3d/%s/%d", static_cast<int>(frequency / 1000), qam_name(modulation),
                  rate);
}

const Vela_Bitmap *lock_icon(bool locked)
{
    return locked ? &search_icon_locked : &search_icon_unlocked;
}

const Vela_Bitmap *kind_icon(uint16_t ch)
{
    return db_is_tv_channel(ch) ? &search_icon_tv : &search_icon_radio;
}

// ---- Drawing

void draw_tp_line(uint16_t entry, bool locked)
{
    if (!r.line)
        return;
    // Clears only the left 250 pixels, because the progress bar lives in the rest of the same
    // region.
    Vela_GR_Draw_Rectangle(r.line, 0, 0, 250, r.line->h, CLEAR);
    if (entry == NONE)
        return;
    char line[32];
    tp_text(entry, line, sizeof line);
    Vela_GR_Put_Str(12, 5, line, TEXT_COLOUR, r.line, font());
    Vela_GR_Put_Bitmap(170, 10, r.line, lock_icon(locked));
}

void draw_counts_of(uint16_t tv, uint16_t radio)
{
    if (!r.counts)
        return;
    clear(r.counts);
    char number[16];
    Vela_GR_Put_Bitmap(130, 7, r.counts, &search_icon_tv);
    std::snprintf(number, sizeof number, "%4d", tv);
    Vela_GR_Put_Str(145, 5, number, TEXT_COLOUR, r.counts, font());
    Vela_GR_Put_Bitmap(210, 7, r.counts, &search_icon_radio);
    std::snprintf(number, sizeof number, "%4d", radio);
    Vela_GR_Put_Str(225, 5, number, TEXT_COLOUR, r.counts, font());
}

// During the search this shows the running totals; in STATE_DONE it shows the database counts of
// the transponder under the cursor.
void draw_counts()
{
    if (v.state != STATE_DONE) {
        draw_counts_of(v.tv_found, v.radio_found);
        return;
    }
    uint16_t tv = 0, radio = 0;
    const uint16_t entry = entry_at(v.cursor);
    // The order holds search-list indexes while the database numbers its transponders itself. NONE
    // here means nothing is stored for the entry, and the counts stay 0.
    const uint16_t tp = entry == NONE ? NONE : db_find_tp_of_search(entry);
    if (tp != NONE)
        db_count_tp_tv_radio(tp, &tv, &radio);
    draw_counts_of(tv, radio);
}

// With a total of 5, position 2 gives 40 and position 5 gives 100. Position 0 gives 1, and an
// empty or failed order gives 100, which also keeps the division away from 0.
int percent_of(uint32_t position)
{
    if (v.total <= 0 || static_cast<int32_t>(position) >= v.total)
        return 100;
    if (position == 0)
        return 1;
    return static_cast<int>(position * 100 / static_cast<uint32_t>(v.total));
}

void draw_progress(uint32_t position)
{
    const int percent = percent_of(position);
    // At the end no further tuning is requested that would draw the line, so the last entry is put
    // there with its lock result.
    if (percent == 100 && v.total > 0) {
        const uint16_t last = entry_at(static_cast<uint32_t>(v.total - 1));
        draw_tp_line(last, last != NONE && search_list_get_done(last) == 1);
    }
    draw_counts();
    if (!r.line)
        return;
    // At 40 percent x is 75: the filled part starts at 262 and is 77 wide, the remainder runs from
    // 331 to 454, and the slider at 335 covers the seam. The right edge stays at 454 for any x.
    const int32_t x = 188 * percent / 100;
    Vela_GR_Draw_Rectangle(r.line, 250, 0, r.line->w - 250, r.line->h, CLEAR);
    Vela_GR_Draw_Rectangle(r.line, 260, 13, 200, 8, 162);
    Vela_GR_Draw_Rectangle(r.line, 262, 15, x + 2, 4, 137);
    Vela_GR_Draw_Rectangle(r.line, x + 256, 15, 198 - x, 4, 206);
    Vela_GR_Put_Bitmap(x + 260, 11, r.line, &search_slider);
    char number[16];
    std::snprintf(number, sizeof number, "%02d%%", percent);
    Vela_GR_Put_Str(470, 5, number, TEXT_COLOUR, r.line, font());
}

void draw_list_row(int row, uint32_t position, bool focused)
{
    const uint16_t entry = entry_at(position);
    const int32_t y = 10 + 30 * row;
    Vela_GR_Draw_Rectangle(r.list, 0, y, 176, 28, focused ? FOCUS_BAR : CLEAR);
    if (entry == NONE)
        return;
    const bool searched = position < v.position;
    char line[32];
    tp_text(entry, line, sizeof line);
    Vela_GR_Put_Str(4, 15 + 30 * row, line,
                    focused    ? FOCUS_TEXT
                    : searched ? TEXT_COLOUR
                               : DIM_COLOUR,
                    r.list, font());
    // The focused row gets its icon even if it has not been searched yet.
    if (searched || focused)
        Vela_GR_Put_Bitmap(156, 18 + 30 * row, r.list, lock_icon(search_list_get_done(entry) == 1));
}

void draw_tp_channels(uint16_t entry, uint8_t key);
void draw_found_channels(uint16_t entry);

// Redraws just the old and new rows for a cursor move within a page, otherwise the whole page.
// With `first` set the two channel panels are left out.
void draw_tp_list(bool first)
{
    if (!r.list)
        return;
    if (v.redraw == REDRAW_CURSOR && v.prev_cursor != NONE) {
        const int row = v.prev_cursor & 3;
        Vela_GR_Draw_Rectangle(r.list, 0, 10 + 30 * row, 176, 28, CLEAR);
        draw_list_row(row, v.prev_cursor, false);
    } else {
        Vela_GR_Draw_Rectangle(r.list, 0, 0, 176, r.list->h, CLEAR);
        // A cursor of 6 gives the page starting at 4 and, through the mask 3 below, row 2.
        const uint32_t page = v.cursor & ~3u;
        for (int row = 0; row < ROWS && entry_at(page + row) != NONE; ++row)
            draw_list_row(row, page + row, false);
    }
    draw_list_row(v.cursor & 3, v.cursor, true);
    if (!first) {
        draw_found_channels(entry_at(v.last_finished));
        draw_tp_channels(entry_at(v.cursor), 0);
    }
    v.prev_cursor = v.cursor;
}

// Keeps a running window of the latest 12 channels found, appending those of `entry` and pushing
// out the oldest.
void draw_found_channels(uint16_t entry)
{
    if (!r.found)
        return;
    // While the first entry is the latest finished one the window is rebuilt from nothing, so
    // repeated calls do not add its channels twice. For later entries the comparison with
    // found_entry does that job.
    if (v.last_finished == 0 && v.position <= 1) {
        clear(r.found);
        v.found_count = 0;
        v.found_first_new = 0;
    } else if (entry == v.found_entry) {
        return;
    }
    v.found_entry = entry;
    clear(r.found);
    Vela_GR_Draw_Rectangle(r.found, 176, 0, 2, r.found->h, 105);
    Vela_GR_Draw_Rectangle(r.found, 354, 0, 2, r.found->h, 105);
    uint16_t list[TP_CHANNELS_MAX];
    const uint16_t tp = entry == NONE ? NONE : db_find_tp_of_search(entry);
    uint16_t n = tp == NONE ? 0 : db_get_tp_channel_list(0, tp, list, TP_CHANNELS_MAX);
    if (n > FOUND_MAX)
        n = FOUND_MAX;
    // With 10 names held and 5 new ones this starts at 10; three old names drop out, it moves down
    // to 7, and indexes 7 to 11 are highlighted.
    v.found_first_new = v.found_count;
    for (uint16_t i = 0; i < n; ++i) {
        if (v.found_count == FOUND_MAX) {
            std::memmove(v.found, v.found + 1, sizeof v.found[0] * (FOUND_MAX - 1));
            --v.found_count;
            if (v.found_first_new > 0)
                --v.found_first_new;
        }
        v.found[v.found_count++] = list[i];
    }
    for (uint16_t i = 0; i < v.found_count; ++i) {
        // Fills column by column: index 5 lands in column 1, row 1.
        const int32_t column = i / 4, row = i % 4;
        Vela_GR_Put_Bitmap(column * 178 + 4, row * 30 + 16, r.found, kind_icon(v.found[i]));
        const char *name = db_get_channel_name(v.found[i]);
        Vela_GR_Put_Str_Width(column * 178 + 22, row * 30 + 14, name ? name : "",
                              i >= v.found_first_new ? FOCUS_TEXT : DIM_COLOUR, r.found, font(), 0,
                              154);
    }
}

// Shows the channels of one transponder, eight to a page. Key 0 goes back to the first page; Right
// and Left turn pages and wrap, so with 20 channels Left on page 0 leads to page 2.
void draw_tp_channels(uint16_t entry, uint8_t key)
{
    if (!r.list)
        return;
    Vela_GR_Draw_Rectangle(r.list, 178, 0, 356, 140, CLEAR);
    Vela_GR_Draw_Rectangle(r.list, 178, 5, 352, 130, TRANSPARENT);
    Vela_GR_Draw_Rectangle(r.list, 180, 7, 348, 126, 198);
    uint16_t list[TP_CHANNELS_MAX];
    const uint16_t tp = entry == NONE ? NONE : db_find_tp_of_search(entry);
    const uint16_t n = tp == NONE ? 0 : db_get_tp_channel_list(0, tp, list, TP_CHANNELS_MAX);
    const uint16_t pages = static_cast<uint16_t>((n + PANEL_PAGE - 1) / PANEL_PAGE);
    // This test comes first so that an empty list, which has 0 pages, never reaches the `pages -
    // 1` below.
    if (n <= PANEL_PAGE || key == 0)
        v.page = 0;
    else if (key == RC_RIGHT)
        v.page = static_cast<uint16_t>(v.page + 1 >= pages ? 0 : v.page + 1);
    else if (key == RC_LEFT)
        v.page = static_cast<uint16_t>(v.page == 0 ? pages - 1 : v.page - 1);
    for (int i = 0; i < PANEL_PAGE && v.page * PANEL_PAGE + i < n; ++i) {
        const uint16_t ch = list[v.page * PANEL_PAGE + i];
        const int32_t column = i / 4, row = i % 4;
        // The left 178 pixels of the region belong to the transponder rows, hence the extra
        // column.
        Vela_GR_Put_Bitmap((column + 1) * 178 + 6, row * 30 + 16, r.list, kind_icon(ch));
        const char *name = db_get_channel_name(ch);
        Vela_GR_Put_Str_Width((column + 1) * 178 + 24, row * 30 + 14, name ? name : "", FOCUS_TEXT,
                              r.list, font(), 0, 149);
    }
}

void draw_legend(legend_code code)
{
    if (!r.legend)
        return;
    clear(r.legend, code == 0x8007 ? TRANSPARENT : CLEAR);
    write_Text_Info(0, code, 50, r.legend, font());
}

// Needs the order and v.total to be set already, as the first line, the progress and the list are
// drawn from them.
void draw_screen()
{
    r.title = make(103, 74, 250, 50, 0);
    r.left = make(101, 130, 267, 30, 0);
    r.counts = make(368, 130, 267, 30, 0);
    r.line = make(101, 160, 534, 35, 10);
    r.found = make(101, 197, 534, 140, 0);
    r.list = make(101, 339, 534, 140, 0);
    r.legend = make(101, 500, 519, 30, 0);
    r.frame[0] = make(93, 124, 550, 10, 20);
    r.frame[1] = make(93, 475, 550, 10, 20);
    r.frame[2] = make(93, 134, 8, 341, 20);
    r.frame[3] = make(635, 134, 8, 341, 20);
    r.separator[0] = make(98, 195, 540, 2, 21);
    r.separator[1] = make(98, 337, 540, 2, 21);
    if (r.title) {
        Vela_GR_Put_Horizontal_Bar(0, 0, r.title->w, r.title->h, r.title, &list_title_left,
                                   &list_title_right);
        Vela_GR_Put_Str_In_Region(0, 20, text(TEXT_SEARCH_CHANNELS), 53, r.title, font(), 4);
    }
    if (r.frame[0])
        draw_list_frame_top(r.frame[0]);
    if (r.frame[1])
        draw_list_frame_bottom(r.frame[1]);
    if (r.frame[2])
        draw_list_frame_left(r.frame[2]);
    if (r.frame[3])
        draw_list_frame_right(r.frame[3]);
    for (Vela_Region *s : r.separator)
        clear(s, 75);
    draw_tp_line(entry_at(0), false);
    draw_progress(0);
    // Still set when the first handler pass comes, so redraw() draws the list again, this time
    // with the channel panels.
    v.redraw = REDRAW_LIST;
    draw_tp_list(true);
    draw_legend(0x8004);
    update();
}

void delete_regions()
{
    Vela_Region *all[] = {r.title,    r.left,         r.counts,      r.line,     r.found,
                          r.list,     r.legend,       r.frame[0],    r.frame[1], r.frame[2],
                          r.frame[3], r.separator[0], r.separator[1]};
    for (Vela_Region *region : all)
        if (region)
            Vela_GR_Delete_Region(region, br_region_chain_ptr);
    // With the pointers null again, a redraw() later in the same pass returns at once.
    r = {};
}

// ---- The search

void reset_counters()
{
    const uint8_t origin = v.origin;
    v = {};
    v.origin = origin;
    v.cursor = 0;
    v.prev_cursor = NONE;
    v.last_tv = v.last_radio = NONE;
    // Must be read before any service is stored.
    v.channels_before = db_get_max_ch();
    v.state = STATE_START;
    v.redraw = REDRAW_NONE;
    v.found_entry = NONE;
}

bool in_nit_table(uint16_t entry, uint16_t **slot)
{
    for (uint16_t i = 0; i < nit_count; ++i)
        if (nit_table[i] == entry) {
            *slot = &nit_table[i];
            return true;
        }
    return false;
}

// Tunes the entry at v.position. An entry listed in nit_table is first tuned for its NIT and loses
// its slot, so the second request for it goes to the service search.
void request_tp()
{
    const uint16_t entry = entry_at(v.position);
    uint16_t *slot = nullptr;
    if (in_nit_table(entry, &slot)) {
        *slot = NONE;
        zel_channel_search_nit_tp(entry, 0, 0);
        v.nit_entry = 1;
    } else {
        zel_channel_search_tp(entry, 0);
        v.nit_entry = 0;
    }
    v.state = STATE_TUNING;
    draw_tp_line(entry, false);
}

void next_tp()
{
    v.last_finished = v.position;
    // v.total is compared afresh on each step, because search_list_from_nit() can replace the
    // order while the search runs.
    ++v.position;
    if (static_cast<int32_t>(v.position) < v.total)
        request_tp();
    else
        v.state = STATE_FINISHING;
    v.redraw = REDRAW_FINISHED;
}

// A literal takes precedence over the text id. The pop-up names OK as its key, and the answer ends
// up in answer().
void show_message(uint16_t line1, const char *literal)
{
    osd_popup_open(OSD_POPUP_KEY, reinterpret_cast<uint32_t>(search_progress_handler), -1,
                   br_region_chain_ptr, POPUP_DEPTH, 2, literal ? literal : text(line1),
                   text(TEXT_PRESS_OK), RC_OK, VELA_POPUP_CENTRED);
}

void show_result_lines()
{
    draw_counts();
    draw_tp_line(entry_at(v.cursor), search_list_get_done(entry_at(v.cursor)) == 1);
    draw_legend(0x8007);
    update();
}

// Holds the search: poll() does nothing in STATE_STOPPED until an answer arrives. With nothing
// found there is nothing to save, so a plain message takes the place of the question.
void ask_save()
{
    v.state = STATE_STOPPED;
    if (v.tv_found + v.radio_found > 0)
        osd_popup_open(OSD_POPUP_YES_NO, reinterpret_cast<uint32_t>(search_progress_handler), -1,
                       br_region_chain_ptr, POPUP_DEPTH, 1, text(TEXT_SAVE_QUESTION), nullptr, 0,
                       VELA_POPUP_CENTRED);
    else
        show_message(TEXT_NO_CHANNEL, nullptr);
}

/// Makes `last` the current channel and the last of its kind when the current one is of that kind
/// and it is in the list view.
void follow_added(uint16_t current)
{
    const bool tv = db_is_tv_channel(current);
    const uint16_t last = tv ? v.last_tv : v.last_radio;
    if (last == NONE || !db_is_in_list_view(last))
        return;
    set_cur_ch_index(last);
    if (tv)
        db_set_last_tv_ch(last);
    else
        db_set_last_radio_ch(last);
}

/// 0, or the failing result of the flash write.
int save_results()
{
    // Read before the tables are reloaded below.
    const uint16_t current = get_cur_ch_index();
    // An index counts only if there were channels before the search and it still lies within the
    // table.
    const bool had_current = v.channels_before > 0 && current < db_get_max_ch();
    // No channel at all, before or after: flash is left untouched.
    if (!had_current && db_get_max_ch() == 0)
        return 0;
    const int saved = db_save_to_flash();
    if (saved != 0) {
        // Loading now would put a half-written table over what the search found.
        kernel::printf("\r\n*(dlw) search: saving to flash failed (%d), services kept in RAM",
                       saved);
        return saved;
    }
    db_load_system_data();
    if (had_current) {
        // The list view has to exist before follow_added(), which accepts only a channel that is
        // in it.
        db_init_channel_list_view(current);
        follow_added(current);
        return 0;
    }
    set_cur_ch_index(0);
    if (v.last_tv != NONE)
        db_set_last_tv_ch(v.last_tv);
    if (v.last_radio != NONE)
        db_set_last_radio_ch(v.last_radio);
    // The last TV channel found wins, then the last radio channel, then index 0.
    const uint16_t chosen = v.last_tv != NONE ? v.last_tv : v.last_radio != NONE ? v.last_radio : 0;
    set_cur_ch_index(chosen);
    db_init_channel_list_view(chosen);
    return 0;
}

// Saves within a single pass while the "saving" pop-up is shown, then replaces that pop-up with
// the result: an error, the completion message, or "no channel".
void finish()
{
    // Leaves STATE_FINISHING first, so the next poll() does not save again.
    v.state = STATE_DONE;
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(search_progress_handler), -1,
                   br_region_chain_ptr, POPUP_DEPTH, 1, text(TEXT_SAVING), nullptr, 0,
                   VELA_POPUP_CENTRED);
    if (DB_GET_LIVE_TUNER_ID() == DB_TUNER_B) {
        db_save_display_mode_byte(2, 2);
        db_save_display_mode_byte(3, 2);
    } else {
        db_save_display_mode_byte(0, 1);
        db_save_display_mode_byte(1, 1);
    }
    const int saved = save_results();
    osd_popup_close();
    if (saved != 0)
        show_message(TEXT_ERROR, nullptr);
    else if (v.tv_found + v.radio_found > 0)
        show_message(0, "Search Completed");
    else
        show_message(TEXT_NO_CHANNEL, nullptr);
}

// Strips blanks and tabs at both ends in place. "  News 1 " is cut to 8 characters, then 7 bytes
// move down by 2: "News 1" and its terminating zero. A name of blanks alone becomes empty in the
// first loop.
void trim(char *name)
{
    size_t n = std::strlen(name);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t'))
        name[--n] = 0;
    size_t start = 0;
    while (name[start] == ' ' || name[start] == '\t')
        ++start;
    if (start)
        std::memmove(name, name + start, n - start + 1);
}

// Carries the search on by at most one step per call and returns at once when the awaited event
// has not come.
void poll()
{
    switch (v.state) {
    case STATE_START:
        request_tp();
        break;
    case STATE_TUNING:
        if (v.events & EVENT_LOCKED) {
            v.events &= ~EVENT_LOCKED;
            const uint16_t entry = entry_at(v.position);
            draw_tp_line(entry, true);
            // The done mark records the lock and selects the lock icon; it says nothing about
            // whether services were stored.
            search_list_set_done(entry, 1);
            v.state = v.nit_entry ? STATE_NIT : STATE_SERVICES;
        } else if (v.events & EVENT_NOT_LOCKED) {
            v.events &= ~EVENT_NOT_LOCKED;
            search_list_set_done(entry_at(v.position), 0);
            next_tp();
        }
        break;
    case STATE_NIT:
        if (v.events & EVENT_NIT_READ) {
            v.events &= ~EVENT_NIT_READ;
            // Must come before request_tp(), which looks v.position up in the new order.
            search_list_from_nit();
            v.redraw = REDRAW_LIST;
            request_tp();
        } else if (v.events & EVENT_NIT_FAILED) {
            // Without a NIT the same entry is requested again, now for its services, because its
            // slot is already used.
            v.events &= ~EVENT_NIT_FAILED;
            request_tp();
        }
        break;
    case STATE_SERVICES:
        if (v.events & EVENT_SERVICES_READ) {
            v.events &= ~EVENT_SERVICES_READ;
            const int result = search_store_services(entry_at(v.position));
            // A full table halts the search at once and asks whether to keep what was stored up to
            // then.
            if (result == 0)
                next_tp();
            else if (result <= DB_ERROR_TABLE_FULL)
                ask_save();
        } else if (v.events & EVENT_SERVICES_FAILED) {
            v.events &= ~EVENT_SERVICES_FAILED;
            next_tp();
        }
        break;
    case STATE_FINISHING:
        finish();
        break;
    default:
        break;
    }
}

// Releases the search list, the order and the regions. entry_at() then gives NONE, so the rest of
// the running pass touches no freed memory through it.
void close_screen()
{
    search_list_free();
    kernel::free(sch_tp_buffer);
    sch_tp_buffer = nullptr;
    delete_regions();
    update();
}

// Handles the answers of this screen's pop-ups. Yes and No count only while the search is stopped,
// so a late one cannot start a second save.
void answer(uint32_t p1)
{
    switch (p1) {
    case OSD_ANSWER_YES:
        if (v.state != STATE_STOPPED)
            return;
        // Returns without drawing the result lines, since finish() has yet to save and show its
        // message on the next pass.
        v.state = STATE_FINISHING;
        return;
    case OSD_ANSWER_NO:
        if (v.state != STATE_STOPPED)
            return;
        // "No": reloading the stored data discards the services held in RAM, and the list view is
        // rebuilt to match.
        db_load_system_data();
        db_init_channel_list_view(get_cur_ch_index());
        // Position 0 means no entry counts as searched, so the rows turn dim and browse() no
        // longer moves the cursor.
        v.position = v.last_finished = v.cursor = 0;
        v.prev_cursor = NONE;
        v.redraw = REDRAW_LIST;
        v.state = STATE_DONE;
        break;
    case OSD_ANSWER_CANCEL:
    case OSD_ANSWER_KEY:
        v.state = STATE_DONE;
        break;
    default:
        return;
    }
    show_result_lines();
}

// Moves the cursor among the searched entries only: with position 3 it can stand on 0 to 2. The
// key also restarts the hold time that keeps the search from pulling the cursor away.
void browse(uint8_t key)
{
    v.browse_timer = BROWSE_HOLD_PASSES;
    if (v.position != 0) {
        // The entries already searched; all of them once the search is over.
        uint16_t shown = v.position;
        if (v.state == STATE_DONE && v.total > 0 && v.position >= v.total)
            shown = static_cast<uint16_t>(v.total);
        v.cursor = list_move_focus(v.cursor, shown, ROWS, key, &v.redraw);
    }
    // Once the search is over the line and counts follow the cursor; before that they belong to
    // the transponder being tuned.
    if (v.state == STATE_DONE) {
        draw_counts();
        draw_tp_line(entry_at(v.cursor), search_list_get_done(entry_at(v.cursor)) == 1);
    }
}

void leave_done(uint8_t key)
{
    // The regions are deleted before the next screen creates its own.
    close_screen();
    if (key == RC_EXIT) {
        main_menu_check_exit_key(RC_EXIT);
        return;
    }
    open_init_list(br_region_chain_ptr, v.origin, INIT_LIST_EVENT_INIT);
    ui_switch_screen(v.origin == WM_MANUAL_SEARCH ? manual_search_handler : auto_search_handler, 1);
}

void take_key(uint8_t key)
{
    switch (key) {
    case RC_UP:
    case RC_DOWN:
    case RC_PAGE_DOWN:
    case RC_PAGE_UP:
        browse(key);
        break;
    case RC_LEFT:
    case RC_RIGHT:
        if (v.state == STATE_DONE)
            draw_tp_channels(entry_at(v.cursor), key);
        break;
    case RC_EXIT:
    case RC_MENU:
        // Exit and Menu leave only a finished search. During a search they stop it and ask; with
        // that question already pending they do nothing.
        if (v.state == STATE_DONE)
            leave_done(key);
        else if (v.state != STATE_STOPPED)
            ask_save();
        break;
    default:
        break;
    }
}

void redraw()
{
    if (!r.list)
        return;
    const uint8_t code = v.redraw;
    // Cleared first so that an idle pass ends in the default branch without a screen update.
    v.redraw = REDRAW_NONE;
    switch (code) {
    case REDRAW_FINISHED:
        // v.position already stands on the next entry here. Past the last one it reads NONE, and
        // draw_progress() shows the final entry.
        if (entry_at(v.position) != NONE)
            draw_tp_line(entry_at(v.position), false);
        draw_progress(v.position);
        // The cursor follows the search unless a browse key was pressed recently.
        if (v.browse_timer == 0)
            v.cursor = v.last_finished;
        v.redraw = REDRAW_LIST;
        draw_tp_list(false);
        break;
    case REDRAW_LIST:
    case REDRAW_CURSOR:
        // draw_tp_list() reads the code from v.redraw to choose between a partial and a full
        // redraw, so it is put back for the call.
        v.redraw = code;
        draw_tp_list(false);
        break;
    default:
        return;
    }
    v.redraw = REDRAW_NONE;
    update();
}

} // namespace

uint16_t *search_tp_buffer()
{
    return sch_tp_buffer;
}

int32_t search_total()
{
    return v.total;
}

uint16_t search_cursor()
{
    return v.cursor;
}

int make_sch_tp_buf()
{
    // Drops the order of an earlier search before a new one is allocated.
    kernel::free(sch_tp_buffer);
    sch_tp_buffer =
        static_cast<uint16_t *>(kernel::malloc(sizeof(uint16_t) * SCH_TP_BUFFER_ENTRIES));
    nit_count = 0;
    if (!sch_tp_buffer) {
        // The log line names the C allocator as the console has always shown it.
        kernel::printf("\r\n*(dlw) %s(SCH_TP_BUFFER) error....", "malloc");
        return -1;
    }
    uint16_t n = search_list_count();
    // At most 1499 indexes, leaving one element for the end mark.
    if (n > SCH_TP_BUFFER_ENTRIES - 1)
        n = SCH_TP_BUFFER_ENTRIES - 1;
    if (search_context.mode == SEARCH_MODE_FIRST && n > 1)
        n = 1;
    for (uint16_t i = 0; i < n; ++i) {
        sch_tp_buffer[i] = i;
        // In NIT mode each entry is also noted for a first tuning that reads its NIT.
        if (search_context.mode == SEARCH_MODE_NIT)
            nit_table[nit_count++] = i;
    }
    sch_tp_buffer[n] = NONE;
    // An empty list gives -1 like a failed allocation, but the buffer then exists and is freed by
    // close_screen().
    return n == 0 ? -1 : n;
}

int search_list_from_nit_entries(uint16_t n, search_nit_reader reader)
{
    if (n == 0 || !sch_tp_buffer)
        return 0;
    uint32_t frequency = 0;
    uint16_t rate = 0;
    uint8_t modulation = 0;
    // The searched entry is read now, because allocating the new list below replaces the old one.
    search_list_get_tp(0, &frequency, &rate, &modulation);
    bool found = false;
    for (uint16_t i = 0; i < n && !found; ++i) {
        uint32_t f = 0;
        uint16_t s = 0;
        uint8_t m = 0;
        // A match needs frequency, rate and modulation all equal; an entry that cannot be read
        // does not match.
        found = reader(i, &f, &s, &m) >= 0 && f == frequency && s == rate && m == modulation;
    }
    // The list and its order have room for SCH_TP_BUFFER_ENTRIES - 1 indexes and the end mark.
    const uint16_t room = SCH_TP_BUFFER_ENTRIES - 1;
    // One place is kept for the searched entry if the NIT lacks it. With 1499 NIT entries that
    // makes 1500, one over the room, so 1498 are taken and 1 is dropped.
    const uint16_t first = found ? 0 : 1;
    uint16_t taken = n;
    if (first + taken > room) {
        taken = static_cast<uint16_t>(room - first);
        kernel::printf("\r\n*(dlw) search: NIT lists %u transponders, %u dropped", n, n - taken);
    }
    // On failure the order and v.total are still untouched, and the search goes on with them.
    if (!search_list_alloc(static_cast<uint16_t>(first + taken)))
        return 0;
    uint16_t count = 0;
    if (!found) {
        search_list_set_tp(0, frequency, rate, modulation);
        sch_tp_buffer[count++] = 0;
    }
    for (uint16_t i = 0; i < taken; ++i) {
        uint32_t f = 0;
        uint16_t s = 0;
        uint8_t m = 0;
        reader(i, &f, &s, &m);
        search_list_set_tp(count, f, s, m);
        sch_tp_buffer[count] = count;
        ++count;
    }
    sch_tp_buffer[count] = NONE;
    // next_tp() compares with this, so the search now runs through the new entries.
    v.total = count;
    return count;
}

namespace
{
// Adapts the NIT lookup to search_nit_reader, dropping the polarisation and FEC that the search
// list does not hold.
int read_nit_tp(uint16_t i, uint32_t *frequency, uint16_t *rate, uint8_t *modulation)
{
    uint8_t polarisation = 0, fec = 0;
    return si_get_nit_tp_info(i, frequency, &polarisation, rate, &fec, modulation);
}
} // namespace

void search_list_from_nit()
{
    search_list_from_nit_entries(si_get_nit_tp_count(), read_nit_tp);
}

int search_store_services(uint16_t entry)
{
    char network[32] = {};
    si_get_network_name(network);
    const uint16_t n = si_get_program_count();
    si_sort_programs(n);
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t p = si_get_sorted_program(i);
        if (p == NONE)
            continue;
        const uint16_t program_number = si_get_program_number(p);
        if (program_number == NONE)
            continue;
        // Reached only for a program that has a number, so a transport without one adds no
        // transponder.
        const uint16_t tp = db_add_tp_from_search(entry);
        if (tp == NONE)
            continue;
        uint32_t frequency = 0;
        uint16_t rate = 0, version = 0, ts_id = 0, onid = 0, nid = 0, bouquet = 0;
        uint8_t polarisation = 0, sat = 0, reserved = 0, tuning = 0, modulation = 0;
        db_get_tp_info(tp, &frequency, &rate, &polarisation, &sat, &version, &reserved, &tuning,
                       &modulation, &ts_id, &onid, &nid, &bouquet);
        uint16_t si_nid = 0, si_ts = 0, si_onid = 0, si_bouquet = 0;
        si_get_ts_ids(&si_nid, &si_ts, &si_onid, &si_bouquet);
        // An id from the stream replaces the stored one only if it is not 0; otherwise the
        // database value is written back unchanged.
        if (si_nid)
            nid = si_nid;
        if (si_ts)
            ts_id = si_ts;
        if (si_onid)
            onid = si_onid;
        if (si_bouquet)
            bouquet = si_bouquet;
        db_store_search_tp(db_get_cable_sat_index(), frequency, polarisation, rate, modulation,
                           ts_id, onid, nid, bouquet);
        db_set_tp_nit_version(tp, si_get_nit_version());
        char name[256] = {};
        si_get_service_name(p, name);
        trim(name);
        if (!name[0])
            std::snprintf(name, sizeof name, "unnamed");
        const uint16_t video = si_get_video_pid(p, 0);
        const uint16_t audio = si_get_audio_pid(p, 0);
        const uint16_t pcr = si_get_pcr_pid(p);
        const uint8_t type = si_get_service_type(p);
        const uint16_t ca_mask = si_get_ca_system_mask(p);
        const uint8_t scrambled = ca_mask != 0 ? 1 : 0;
        if (!db_check_service_type(type))
            continue;
        // A service counts as scrambled if its CA mask is not 0; one of the unwanted kind is
        // skipped without being counted.
        if ((search_context.fta_cas == SEARCH_STORE_FREE && scrambled) ||
            (search_context.fta_cas == SEARCH_STORE_SCRAMBLED && !scrambled))
            continue;
        const int result =
            db_add_channel(search_context.satellite, tp, name, video, audio, pcr, type,
                           program_number, scrambled, ca_mask, network, DB_GET_LIVE_TUNER_ID());
        // 1 is a TV channel and 0 a radio channel. A full table ends the loop, keeping what was
        // stored so far; for other results the service is not counted and the loop goes on.
        if (result == 1) {
            ++v.tv_found;
            v.last_tv = db_get_last_added_ch();
        } else if (result == 0) {
            ++v.radio_found;
            v.last_radio = db_get_last_added_ch();
        } else if (result <= DB_ERROR_TABLE_FULL) {
            return result;
        }
    }
    return 0;
}

// Tells by the free-CA mode alone whether a service is wanted. Mode 0 fails the scrambled filter
// and mode 1 the free one; any other value passes both.
int search_filter_service_kind(uint8_t free_ca_mode, uint16_t)
{
    switch (search_context.fta_cas) {
    case SEARCH_STORE_FREE:
        return free_ca_mode != 1 ? 1 : 0;
    case SEARCH_STORE_SCRAMBLED:
        return free_ca_mode != 0 ? 1 : 0;
    default:
        return 1;
    }
}

void search_progress_open(Vela_Region_Chain *, uint8_t origin, uint8_t)
{
    setup_list::clear_epg();
    v.origin = origin;
    ui_set_state(79);
    // Has to precede make_sch_tp_buf(), since it sets v.total back to 0.
    reset_counters();
    v.total = make_sch_tp_buf();
    if (v.total == -1) {
        kernel::printf("\r\n*(dlw) make_sch_tp_buf() ERROR...");
        // Nothing to search: the screen goes straight to its end, saving nothing.
        v.state = STATE_DONE;
    }
    draw_screen();
    if (v.total == -1)
        show_message(TEXT_NO_CHANNEL, nullptr);
}

// One pass of the screen. poll() runs before the message is taken, so an event set in this pass is
// acted on in the next one, after redraw() has shown the present state.
void search_progress_handler()
{
    if (v.browse_timer > 0)
        --v.browse_timer;
    poll();
    ui_msg message;
    if (ui_ring_count() > 0) {
        ui_ring_get(&message);
        switch (message.code) {
        case MSG_UI_KEY:
            take_key(static_cast<uint8_t>(message.p1 & 0xFF));
            break;
        case MSG_UI_CHM_TUNE_RESULT:
            // Only the value 2 means locked; any other result counts as not locked and moves the
            // search on.
            if (message.p1 == 2)
                v.events |= EVENT_LOCKED;
            else
                v.events |= EVENT_NOT_LOCKED;
            break;
        case MSG_UI_CHM_NIT_RESULT:
            v.events |= message.p1 == 1 ? EVENT_NIT_READ : EVENT_NIT_FAILED;
            break;
        case MSG_UI_CHM_SEARCH_RESULT:
            v.events |= message.p1 == 1 ? EVENT_SERVICES_READ : EVENT_SERVICES_FAILED;
            break;
        case MSG_UI_POPUP_ANSWER:
            answer(message.p1);
            break;
        default:
            break;
        }
    }
    redraw();
}
