// The record-conflict pop-up.
#include "ui/pvr/rec_overlap_popup.h"

#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_pictures.h"
#include "ui/pvr/rec_slot.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Shows a requested recording with the running and reserved ones it collides with, and lets the
// user shift times or cancel one until the request fits. rec_overlap_list_open copies the entries
// into the static overlap state, fills mini_menu_struct and makes rec_overlap_handler the current
// screen. The arrow keys edit mini_menu_struct, while overlap.orig keeps the received times for
// comparison and for finding a reserved item again. Blue and yellow send messages to the record
// managers. The record-timer manager's answers come back to the handler, which then closes the
// pop-up and posts the request's minutes to the screen below. Row 0 is taken to be the request
// throughout.
constexpr int MAX_ENTRIES = RR_OVERLAP_LIST_ENTRIES;
constexpr int MINUTES_PER_DAY = 1440;
// A request of 259 minutes can still be made one minute longer, one of 260 cannot.
constexpr int MAX_REQUEST_MINUTES = 260;
// Both codes are posted after the pop-up has closed, so they reach the screen below. The first
// carries the request's minutes in p1, the second carries nothing.
constexpr uint32_t MSG_UI_REC_DURATION = 0x51407;
constexpr uint32_t MSG_UI_REC_REPLAY = 0x51502;
// Also the time the handler waits after a manager's answer, so that the message on the screen can
// be read.
constexpr int POPUP_MS = 1000;
constexpr int32_t POPUP_DEPTH = 200;

constexpr uint16_t TEXT_TITLE = 659;
constexpr uint16_t TEXT_TIME_EDIT = 861;
constexpr uint16_t TEXT_SAVE = 718;
constexpr uint16_t TEXT_DELETE = 195;
constexpr uint16_t TEXT_CANCEL = 95;
constexpr uint16_t TEXT_RECORDING = 671;
constexpr uint16_t TEXT_STOP = 822;
constexpr uint16_t TEXT_CURRENT_CANCEL = 172;
constexpr uint16_t TEXT_DELETE_FAILED = 690;
constexpr uint16_t TEXT_CLEAR_TIMER = 146;
constexpr uint16_t TEXT_EDIT_FAILED = 691;
constexpr uint16_t TEXT_SAVING = 722;
constexpr uint16_t TEXT_START_RESERVED = 223;

constexpr uint8_t INFO_BACKGROUND = 17;
constexpr uint8_t INFO_TEXT = 139;
constexpr uint8_t LEGEND_TEXT = 70;
constexpr uint8_t LINE = 253;

// The order matters: rec_overlap_draw_legend paints everything from LINE_TITLE to LINE_SECOND as a
// line, so a new line region belongs between these two.
enum {
    CELL_CHANNEL,
    CELL_TIME,
    LEGEND,
    LINE_TITLE,
    LINE_INFO,
    LINE_LEGEND,
    LINE_FIRST,
    LINE_SECOND,
    REGIONS
};

// What the pop-up keeps between two calls of its handler. orig holds the times as received; the
// edited ones are in mini_menu_struct.
struct overlap_state {
    rec_overlap_entry orig[MAX_ENTRIES];
    /// The entries' channel, start and end as items, by which the record-timer manager finds a
    /// reserved recording again when its list has changed since.
    uint8_t items[MAX_ENTRIES][RR_ITEM_BYTES];
    // Entries without the blank last row, so this is one less than mini_menu_struct.count.
    int count;
    int focus;
    // The last arrow key, which a repeat code stands for.
    uint8_t last_key;
    // Where rec_overlap_close returns to; live TV when it is null.
    ui_screen_handler back;
    // Null where a region is not there, which the drawing functions check.
    Vela_Region *regions[REGIONS];
};
// Static because the messages to the record-timer manager carry addresses of overlap.items, which
// have to stay valid after the key has been handled.
overlap_state overlap;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// Minutes since the MJD epoch, and back: a minute moved past midnight carries the day.
int32_t absolute(uint32_t time)
{
    // Day 60000 at 23:59 gives 60000 * 1440 + 1439 = 86401439. The largest 16-bit day still fits
    // into 32 signed bits.
    return static_cast<int32_t>(time >> 16) * MINUTES_PER_DAY + static_cast<int32_t>(time & 0xFFFF);
}

uint32_t packed(int32_t minutes)
{
    // The reverse: 86401440, one minute more, gives day 60001 and minute 0.
    return static_cast<uint32_t>(minutes / MINUTES_PER_DAY) << 16 |
           static_cast<uint32_t>(minutes % MINUTES_PER_DAY);
}

/// Minutes of a row from its start to its end, with their dates.
int32_t row_minutes(int row)
{
    return absolute(mini_menu_struct.end[row]) - absolute(mini_menu_struct.start[row]);
}

// Shows one line over the pop-up. A timeout of 0 is for messages that wait for a manager's answer;
// close_and_retry takes those down.
void message(uint16_t text, int32_t timeout)
{
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(rec_overlap_handler), timeout,
                   br_region_chain_ptr, POPUP_DEPTH, 1, ui_text_table(text), nullptr, 0,
                   VELA_POPUP_CENTRED);
}

// Creates a visible region in the chain, or returns null when that fails. The result is stored
// without a check, and the drawing functions skip a null region.
Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 3, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_TRANSPARENT;
    }
    return r;
}

void create_regions(int n)
{
    // Takes away the regions of an earlier opening first, since the pointers are overwritten
    // below.
    rec_overlap_delete_regions();
    // Half the height of n rows of 30. The table grows by 15 up and 15 down per row, so it stays
    // centred. For three rows d is 45: the title line lies at 236 and the line under the rows at
    // 326, which leaves 90 for the rows.
    const int32_t d = 15 * n;
    Vela_Region **r = overlap.regions;
    r[CELL_CHANNEL] = make(143, 285 + d, 189, 30, 100);
    r[CELL_TIME] = make(333, 285 + d, 260, 30, 100);
    r[LEGEND] = make(143, 315 + d, 450, 30, 200);
    r[LINE_TITLE] = make(143, 281 - d, 450, 2, 200);
    r[LINE_INFO] = make(143, 281 + d, 450, 2, 200);
    r[LINE_LEGEND] = make(143, 315 + d, 450, 2, 201);
    // On the last column of the channel cells, which are 70 wide (the type words need 120).
    r[LINE_FIRST] = make(212, 282 - d, 1, 30 * n, 200);
    // Longer than the first by 31, so that it also divides the strip under the table. It runs in
    // the one-pixel gap between the channel cell, which ends at 331, and the time cell, which
    // starts at 333.
    r[LINE_SECOND] = make(332, 282 - d, 1, 30 * n + 31, 200);
}

void redraw_rows(int focused_row)
{
    for (int row = 0; row < overlap.count; ++row) {
        mini_menu_draw_3col_item(row, row == focused_row);
        mini_menu_draw_time_item(row, row == focused_row);
    }
}

/// The repeat word of a reserved recording, cut to its fixed number of bytes.
void repeat_word(uint8_t repeat, char *out, size_t size)
{
    // Indexed by the repeat value. A value past the table leaves the word empty.
    static constexpr struct {
        uint16_t text;
        size_t bytes;
    } WORDS[] = {{583, 4}, {178, 5}, {951, 6}, {949, 8}, {950, 8}};
    out[0] = 0;
    if (repeat >= sizeof WORDS / sizeof WORDS[0])
        return;
    const char *text = ui_text_table(WORDS[repeat].text);
    size_t n = strnlen(text, WORDS[repeat].bytes);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

void open(int count, const rec_overlap_entry *entries)
{
    static const remote_key_code repeat[] = {RC_UP, RC_DOWN, RC_LEFT, RC_RIGHT};
    drv_front_register_repeat_keys(repeat, 4);
    std::memcpy(overlap.orig, entries, sizeof(rec_overlap_entry) * static_cast<size_t>(count));
    // Clears the whole array, so bytes that the three setters do not write hold nothing of an
    // earlier opening.
    std::memset(overlap.items, 0, sizeof overlap.items);
    for (int i = 0; i < count; ++i) {
        rr_set_channel(overlap.items[i], entries[i].channel);
        rr_set_start(overlap.items[i], entries[i].start);
        rr_set_end(overlap.items[i], entries[i].end);
    }
    overlap.count = count;
    mini_menu_close_3col();
    create_regions(count);
    overlap.focus = 0;
    rec_overlap_fill_rows(count, entries);
    mini_menu_open_3col(111, 1, 0, 2, 0, 190, 260, 50, TEXT_TITLE);
    rec_overlap_draw_item(0);
    rec_overlap_draw_legend();
    update();
    ui_switch_screen(rec_overlap_handler, 1);
    // Read after the switch, when the previous screen is the one the pop-up was opened over.
    ui_get_prev_screen(&overlap.back);
}

/// The request's minutes, from row 0 as it stands.
uint32_t request_minutes()
{
    // Works on the minutes of the day without the dates, so a stop past midnight is smaller than
    // the start: 23:58 to 00:01 gives 1440 - (1438 - 1) = 3.
    const int32_t s = static_cast<int32_t>(mini_menu_struct.start[0] & 0xFFFF);
    const int32_t e = static_cast<int32_t>(mini_menu_struct.end[0] & 0xFFFF);
    return static_cast<uint32_t>(s < e ? e - s : MINUTES_PER_DAY - (s - e));
}

// The common end of a save and of a delete. The minutes are read while the pop-up's rows still
// stand, and the message is posted after the close so that the screen below gets it.
void close_and_retry()
{
    osd_popup_close();
    const uint32_t minutes = request_minutes();
    rec_overlap_close();
    ui_post_message(MSG_UI_REC_DURATION, minutes, 0, 0, 0);
}

/// The record bucket of a slot's resource mask: the first of 0-3 whose bit k + 2 is set.
uint8_t bucket_of_file(uint16_t file)
{
    const uint8_t slot = dvr_slot_of_file(file);
    // A mask of 0x10 has bit 4 set and gives bucket 2. A negative result means that none of the
    // four bits is set, and the function then returns 255.
    const int k = rec_slot_bucket(slot);
    if (k >= 0)
        return static_cast<uint8_t>(k);
    kernel::printf("rec overlap control bucket ERROR!!(reso:0x%04x)\n",
                   dvr_get_rec_resource_status(slot));
    return 255;
}

// What blue does depends on the focused row: it cancels the request, stops a running recording, or
// asks for a reserved one to be deleted. The first two close the pop-up at once, the third waits
// for the manager's answer.
void blue_key()
{
    const int row = overlap.focus;
    switch (mini_menu_struct.type[row]) {
    case MINI_MENU_REQUEST:
        // rec_overlap_close leaves this message up, so the user still sees it over the screen
        // below.
        message(TEXT_CURRENT_CANCEL, POPUP_MS);
        rec_overlap_close();
        break;
    case MINI_MENU_RUNNING: {
        const uint16_t channel = mini_menu_struct.channel[row];
        int slot = 0;
        // Finds the slot by its channel. When no slot has this channel the key does nothing and
        // the pop-up stays open.
        while (slot < DVR_RECORD_SLOTS &&
               dvr_get_record_channel(static_cast<uint8_t>(slot)) != channel)
            ++slot;
        if (slot == DVR_RECORD_SLOTS)
            return;
        kernel::printf("line(%d) ch_index(0x%x)\n", row, channel);
        zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, static_cast<uint32_t>(slot), 0, 0, 0);
        char text[80];
        std::snprintf(text, sizeof text, "CH %d, %s %s", db_get_channel_number(channel),
                      ui_text_table(TEXT_RECORDING), ui_text_table(TEXT_STOP));
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(rec_overlap_handler), POPUP_MS,
                       br_region_chain_ptr, POPUP_DEPTH, 1, text, nullptr, 0, VELA_POPUP_CENTRED);
        rec_overlap_close();
        // Gives the recording a second to stop before the screen below is asked to record again.
        // The UI task waits here meanwhile.
        os_delay(POPUP_MS);
        ui_post_message(MSG_UI_REC_REPLAY, 0, 0, 0, 0);
        break;
    }
    case MINI_MENU_RESERVED: {
        // The search uses the received times, not the edited ones, because the list still holds
        // the received ones. An item that has gone from the list since then gives RR_NONE.
        const rec_overlap_entry &was = overlap.orig[row];
        const uint8_t index = reserved_rec_find_index(was.channel, was.start, was.end);
        if (index == RR_NONE) {
            message(TEXT_DELETE_FAILED, POPUP_MS);
            return;
        }
        // A request that does not reach the manager gets no answer: say so at once rather than
        // leave the waiting message up for good.
        if (zel_send_msg_to_rec_timer_manager(MSG_RTM_DELETE_ITEM_2, index, 0, 0,
                                              address_of(overlap.items[row])) != 0) {
            message(TEXT_DELETE_FAILED, POPUP_MS);
            return;
        }
        // Stays up until MSG_UI_RTM_DELETED arrives; the pop-up remains the current screen so that
        // its handler receives that answer.
        message(TEXT_CLEAR_TIMER, 0);
        break;
    }
    default:
        break;
    }
}

// Saves the edited times. Reserved rows are handled before running ones, so a failed search or
// send returns before any running recording has been changed. With nothing edited the key does
// nothing.
void yellow_key()
{
    bool stop_changed = false;
    for (int row = 0; row < overlap.count; ++row) {
        const uint8_t type = mini_menu_struct.type[row];
        // For these two types the keys move only the stop, so comparing the ends is enough.
        if ((type == MINI_MENU_REQUEST || type == MINI_MENU_RUNNING) &&
            mini_menu_struct.end[row] != overlap.orig[row].end)
            stop_changed = true;
    }
    bool reserved_changed = false;
    for (int row = 0; row < overlap.count; ++row) {
        if (mini_menu_struct.type[row] != MINI_MENU_RESERVED)
            continue;
        const rec_overlap_entry &was = overlap.orig[row];
        if (mini_menu_struct.start[row] == was.start && mini_menu_struct.end[row] == was.end)
            continue;
        const uint8_t index = reserved_rec_find_index(was.channel, was.start, was.end);
        if (index == RR_NONE) {
            message(TEXT_EDIT_FAILED, POPUP_MS);
            return;
        }
        // The new times go with the index, and the item in the last argument still describes the
        // recording as it was before the edit.
        if (zel_send_msg_to_rec_timer_manager(
                MSG_RTM_SET_ITEM_TIME, index, mini_menu_struct.start[row],
                mini_menu_struct.end[row], address_of(overlap.items[row])) != 0) {
            message(TEXT_EDIT_FAILED, POPUP_MS);
            return;
        }
        reserved_changed = true;
    }
    if (!stop_changed && !reserved_changed)
        return;
    message(TEXT_SAVING, 0);
    if (stop_changed) {
        // The request does not record yet, so no manager is told. Its new length goes out with the
        // minutes that close_and_retry posts.
        overlap.orig[0].end = mini_menu_struct.end[0];
        for (int row = 0; row < overlap.count; ++row) {
            if (mini_menu_struct.type[row] != MINI_MENU_RUNNING ||
                mini_menu_struct.end[row] == overlap.orig[row].end)
                continue;
            // The whole length from the recording's own start, not the change: 18:00 to 20:00
            // moved back by one minute is sent as 119.
            const auto minutes = static_cast<uint16_t>(row_minutes(row));
            const uint16_t file = dvr_file_of_channel(mini_menu_struct.channel[row]);
            if (file != 0xFFFF)
                dvr_set_duration_of_file(file, minutes);
            zel_send_msg_to_rec_manager(MSG_RMGR_EDIT_DURATION, bucket_of_file(file), 0, minutes,
                                        0);
            os_delay(200);
        }
    }
    // With a reserved recording changed too, the record-timer manager's answer finishes the
    // save; the running recordings' new stops went out above all the same.
    if (!reserved_changed)
        ui_post_message(MSG_UI_RTM_CHANGED, 0, 0, 0, 0);
}

void focus_key(uint8_t key)
{
    // The count includes the blank row, so 1 would mean that there is no entry to focus.
    if (mini_menu_struct.count <= 1)
        return;
    int row = mini_menu_move_focus_3col(overlap.focus, key);
    // A move that lands on the blank row goes on round the list. With three entries that is row 3:
    // down then goes to 0 and up to 2.
    if (row >= overlap.count)
        row = key == RC_UP ? overlap.count - 1 : 0;
    overlap.focus = row;
    mini_menu_struct.focus = static_cast<uint8_t>(row);
}

void key_message(uint8_t key)
{
    // A held key arrives as a repeat code and is replaced by the last arrow key. Only codes from
    // RC_LEFT to RC_DOWN are remembered, so the four arrows have to stay next to each other in the
    // key list.
    if (key == RC_REPEAT)
        key = overlap.last_key;
    else if (key >= RC_LEFT && key <= RC_DOWN)
        overlap.last_key = key;
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        focus_key(key);
        break;
    case RC_LEFT:
    case RC_RIGHT:
        mini_menu_edit_stop_time(overlap.focus, key);
        break;
    case RC_EXIT:
    case RC_CLOSE_ALL:
        rec_overlap_close();
        break;
    case RC_BLUE:
        blue_key();
        break;
    case RC_YELLOW:
        yellow_key();
        break;
    default:
        break;
    }
}

} // namespace

// Mode 0 opens the pop-up, mode 1 makes the legend anew, and any other mode removes the drawing
// but leaves the current screen as it is. rec_overlap_close does the switch back.
void rec_overlap_list_open(int mode, int count, const rec_overlap_entry *list)
{
    // Checked before the mode, since open() copies count entries into arrays of MAX_ENTRIES.
    if (count > MAX_ENTRIES) {
        kernel::printf("list number overflow : %d\n", count);
        return;
    }
    switch (mode) {
    case 0:
        if (count > 0 && list)
            open(count, list);
        break;
    case 1:
        if (overlap.regions[LEGEND])
            Vela_GR_Delete_Region(overlap.regions[LEGEND], br_region_chain_ptr);
        // The same place and size as in create_regions, so a change to one has to be made in both.
        overlap.regions[LEGEND] = make(143, 315 + 15 * overlap.count, 450, 30, 200);
        rec_overlap_draw_legend();
        break;
    default:
        mini_menu_close_3col();
        rec_overlap_delete_regions();
        update();
        break;
    }
}

void rec_overlap_fill_rows(int count, const rec_overlap_entry *entries)
{
    // One row more than there are entries: a blank last row that takes no focus. mini_menu_struct
    // must therefore have room for count + 1 rows.
    mini_menu_struct.count = static_cast<uint8_t>(count + 1);
    mini_menu_struct.focus = 0;
    for (int i = 0; i < count; ++i)
        rec_overlap_set_row(i, i, entries[i]);
    const int n = count;
    std::strcpy(mini_menu_struct.title[n], " ");
    mini_menu_struct.mini_menu_row_flag[n] = MINI_MENU_NO_FOCUS;
    mini_menu_struct.value_count[n] = 0;
    mini_menu_struct.value_index[n] = 0;
    mini_menu_struct.value_id[n][0] = 0;
    mini_menu_struct.type[n] = 0;
    mini_menu_struct.repeat[n] = 0;
}

// Copies an entry into the row that the keys will edit; the copy in overlap.orig is made
// separately by open().
void rec_overlap_set_row(int, int row, const rec_overlap_entry &entry)
{
    std::snprintf(mini_menu_struct.title[row], MINI_MENU_TITLE_BYTES, "CH%d",
                  db_get_channel_number(entry.channel));
    mini_menu_struct.mini_menu_row_flag[row] = 0;
    mini_menu_struct.value_count[row] = 0;
    mini_menu_struct.value_index[row] = 0;
    mini_menu_struct.value_id[row][0] = 0;
    // Taken over unchanged and later compared with the MINI_MENU_ types, so the two sets of values
    // have to agree.
    mini_menu_struct.type[row] = entry.type;
    mini_menu_struct.repeat[row] = entry.update_type;
    mini_menu_struct.transponder[row] = entry.tp_index;
    mini_menu_struct.channel[row] = entry.channel;
    mini_menu_struct.start[row] = entry.start;
    mini_menu_struct.end[row] = entry.end;
}

// Draws the strip under the table with the full channel name and the times of one row. It does
// nothing for a row outside the list or while a cell region is missing.
void rec_overlap_draw_item(int row)
{
    Vela_Region *channel_cell = overlap.regions[CELL_CHANNEL];
    Vela_Region *time_cell = overlap.regions[CELL_TIME];
    if (!channel_cell || !time_cell || row < 0 || row >= overlap.count)
        return;
    Vela_GR_Draw_Rectangle(channel_cell, 0, 0, channel_cell->w, channel_cell->h, INFO_BACKGROUND);
    Vela_GR_Draw_Rectangle(time_cell, 0, 0, time_cell->w, time_cell->h, INFO_BACKGROUND);
    // The date is dropped: only the minute of the day is shown, so minute 1170 reads 19 : 30.
    const uint32_t s = mini_menu_struct.start[row] & 0xFFFF;
    const uint32_t e = mini_menu_struct.end[row] & 0xFFFF;
    char word[16] = {};
    const uint8_t type = mini_menu_struct.type[row];
    // The repeat word belongs to reserved recordings; the request and running ones show their
    // times alone.
    if (type != MINI_MENU_REQUEST && type != MINI_MENU_RUNNING)
        repeat_word(mini_menu_struct.repeat[row], word, sizeof word);
    char times[64];
    std::snprintf(times, sizeof times, " %02u : %02u ~ %02u : %02u%s%s", s / 60 % 24, s % 60,
                  e / 60 % 24, e % 60, word[0] ? " " : "", word);
    char name[32];
    const char *channel = db_get_channel_name(mini_menu_struct.channel[row]);
    // One space, at most 25 bytes of the name and the final zero fit into the 32 bytes. A channel
    // without a name leaves the cell blank.
    std::snprintf(name, sizeof name, " %.25s", channel ? channel : "");
    Vela_GR_Put_Str_Width(0, 5, name, INFO_TEXT, channel_cell, VELA_DEFAULT_FONT, 2,
                          channel_cell->w);
    Vela_GR_Put_Str_Width(0, 5, times, INFO_TEXT, time_cell, VELA_DEFAULT_FONT, 2, time_cell->w);
}

void rec_overlap_draw_legend()
{
    for (int i = LINE_TITLE; i <= LINE_SECOND; ++i)
        if (Vela_Region *r = overlap.regions[i])
            Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, LINE);
    Vela_Region *r = overlap.regions[LEGEND];
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, INFO_BACKGROUND);
    // The line above the legend lies over the legend's top rows.
    if (Vela_Region *line = overlap.regions[LINE_LEGEND])
        Vela_GR_Draw_Rectangle(line, 0, 0, line->w, line->h, LINE);
    Vela_GR_Put_Bitmap(5, 8, r, &legend_arrow_left);
    Vela_GR_Put_Bitmap(17, 8, r, &legend_arrow_right);
    const char *edit = ui_text_table(TEXT_TIME_EDIT);
    Vela_GR_Put_Str(31, 5, edit, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
    // Each part starts where the measured width of the one before ends, plus a gap of 10, because
    // the words differ in length from language to language.
    int32_t x = 31 + dvb_text_get_width(edit) + 10;
    const struct {
        const Vela_Bitmap *key;
        uint16_t text;
    } keys[] = {{&keyboard_key_yellow, TEXT_SAVE}, {&rec_key_blue, TEXT_DELETE}};
    for (const auto &k : keys) {
        Vela_GR_Put_Bitmap(x, 8, r, k.key);
        const char *text = ui_text_table(k.text);
        Vela_GR_Put_Str(x + 20, 5, text, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
        // 20 for the key's picture, then the word, then the gap.
        x += 20 + dvb_text_get_width(text) + 10;
    }
    char cancel[48];
    std::snprintf(cancel, sizeof cancel, "EXIT - %s", ui_text_table(TEXT_CANCEL));
    // Drawn only where it fits whole.
    if (x < r->w - 50 && x + dvb_text_get_width(cancel) <= r->w)
        Vela_GR_Put_Str(x, 5, cancel, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
}

// Sets each pointer to null as it goes, so a second call finds nothing to delete and the drawing
// functions skip the missing regions.
void rec_overlap_delete_regions()
{
    for (Vela_Region *&r : overlap.regions) {
        if (r)
            Vela_GR_Delete_Region(r, br_region_chain_ptr);
        r = nullptr;
    }
}

// The minute of the day at which entry i ended when the list was received, or 0 for an index out
// of range. For row 0 a save replaces it with the edited stop.
uint16_t rec_overlap_get_stop_minute(int i)
{
    return i >= 0 && i < MAX_ENTRIES ? static_cast<uint16_t>(overlap.orig[i].end & 0xFFFF) : 0;
}

// Moves one time of a row by a minute. The request and running recordings have their stop moved, a
// reserved recording its start. The limits use minutes with the date in them, so they also hold
// across midnight.
void mini_menu_edit_stop_time(int row, int key)
{
    if (row < 0 || row >= overlap.count)
        return;
    const int32_t s = absolute(mini_menu_struct.start[row]);
    const int32_t e = absolute(mini_menu_struct.end[row]);
    const int32_t s0 = absolute(mini_menu_struct.start[0]);
    int32_t new_s = s, new_e = e;
    switch (mini_menu_struct.type[row]) {
    case MINI_MENU_REQUEST:
        // Left stops at a length of one minute. For row 0 the sum in the next condition is simply
        // the length, so right works up to 259 and makes it 260.
        if (key == RC_LEFT && s != e - 1)
            new_e = e - 1;
        else if (key == RC_RIGHT && (s - s0) + (e - s) <= MAX_REQUEST_MINUTES - 1)
            new_e = e + 1;
        break;
    case MINI_MENU_RUNNING:
        // Left can bring the stop down to one minute after the request's start, 19:01 for a
        // request at 19:00.
        if (key == RC_LEFT && s0 != e - 1)
            new_e = e - 1;
        else if (key == RC_RIGHT) {
            // A running recording may be given back minutes taken from it, but not run past the
            // stop it was received with.
            if (e < absolute(overlap.orig[row].end)) {
                new_e = e + 1;
            } else {
                osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(rec_overlap_handler),
                               2000, br_region_chain_ptr, POPUP_DEPTH, 2,
                               "Edited stop time is not able to bigger than", "origin stop time", 0,
                               2);
                return;
            }
        }
        break;
    case MINI_MENU_RESERVED:
        // The start stays between one minute after the request's start and one minute before the
        // recording's own end.
        if (key == RC_LEFT && s0 + 1 < s)
            new_s = s - 1;
        else if (key == RC_RIGHT && s + 1 < e)
            new_s = s + 1;
        break;
    default:
        break;
    }
    // Written back even when a limit held the time, in which case packed() gives the old value
    // again.
    mini_menu_struct.start[row] = packed(new_s);
    mini_menu_struct.end[row] = packed(new_e);
    redraw_rows(row);
    rec_overlap_draw_item(row);
    update();
    mini_menu_struct.focus = static_cast<uint8_t>(row);
}

// Takes at most one message per call and returns at once when the ring is empty.
void rec_overlap_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg m;
    ui_ring_get(&m);
    switch (m.code) {
    case MSG_UI_KEY:
        key_message(static_cast<uint8_t>(m.p1 & 0xFF));
        break;
    case MSG_UI_RTM_CHANGED:
        // Leaves the saving message readable for a second before close_and_retry takes it down.
        os_delay(POPUP_MS);
        close_and_retry();
        break;
    case MSG_UI_RTM_DELETED:
        os_delay(POPUP_MS);
        // With the request itself focused there is nothing to try again, so the pop-up just
        // closes.
        if (overlap.focus == 0) {
            rec_overlap_close();
            break;
        }
        close_and_retry();
        break;
    case MSG_UI_RESERVED_REC_REPROMPT:
        // Closed first, so that ui_current_screen() below names the screen underneath. The
        // question is put on behalf of that screen, not of this pop-up.
        rec_overlap_close();
        ui_popup_question = UI_QUESTION_RESERVED_RECORD;
        osd_popup_open(OSD_POPUP_YES_NO_YES, reinterpret_cast<uint32_t>(ui_current_screen()), 10000,
                       br_region_chain_ptr, 230, 1, ui_text_table(TEXT_START_RESERVED), nullptr, 0,
                       VELA_POPUP_CENTRED);
        break;
    default:
        break;
    }
}

// Removes the table and the regions and returns to the screen below. It does not close a message
// pop-up, which blue_key relies on.
void rec_overlap_close()
{
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    mini_menu_close_3col();
    // Mode 2 is the removing branch; the count of 0 passes its size check.
    rec_overlap_list_open(2, 0, nullptr);
    update();
    ui_switch_screen(overlap.back ? overlap.back : livetv_handler, 1);
}
