// The reserved-recording list "Record Timer Setting": pages, colours, marks and the legend line.
#include "ui/pvr/rec_timer_list.h"

#include <cstdio>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/dvr/dvr.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_pictures.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Shows the reserved recordings one page at a time and turns remote keys into focus moves, delete
// marking, calls to the editor or leaving the screen. Opening the list loads this copy of the
// reserved entries, and rows, colours and marks are worked out from it by page start plus row.
// Messages enter through rec_timer_list_handler, which handles one per call. The mode decides what
// the keys do and which legend is drawn. Deleting is asynchronous: marks and copy go to the timer
// manager by address, and its reply reloads the list.
uint8_t rec_timer_list_copy[RR_LIST_BYTES];
// Index of the entry in row 0 of the page. It moves in steps of REC_TIMER_ROWS and goes negative
// only inside rec_timer_list_focus_up, which wraps it before returning.
int32_t rec_timer_page_start;
uint8_t rec_timer_list_mode;
// Indexed by entry, not by row, so marks survive a page change. The sense is inverted: 0 means
// delete, 1 means keep.
uint8_t rec_timer_delete_marks[RR_MAX_ITEMS];

namespace
{

constexpr uint16_t TEXT_DVR_SETUP = 244;
constexpr uint16_t TEXT_TITLE = 668;
constexpr uint16_t TEXT_EDIT = 247;
constexpr uint16_t TEXT_ADD = 23;
constexpr uint16_t TEXT_DELETE = 195;
constexpr uint16_t TEXT_CONFIRM = 157;
constexpr uint16_t TEXT_CANT_EDIT = 98;
constexpr uint16_t TEXT_DELETE_QUESTION = 221;
constexpr uint16_t TEXT_SAVING = 722;
constexpr uint16_t TEXT_WAIT = 945;
constexpr uint16_t TEXT_ERROR = 276;
constexpr uint16_t HELP_NAVIGATE = 0x8000;

constexpr uint8_t BACKGROUND = 254;
constexpr uint8_t FOCUS_BAR = 139;
// A running entry keeps its gold text (192) when focused; under it the bar is the dark blue 137,
// since 192 on the focus bar 139 reads at about 2 : 1.
constexpr uint8_t RUNNING_FOCUS_BAR = 137;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t RUNNING_TEXT = 192;
constexpr uint8_t EMPTY_TEXT = 139;
constexpr uint8_t DIVIDER = 105;
// The legend's words in the help and legend colour 50: the index 29 has no colour of its own.
constexpr uint8_t LEGEND_TEXT = 50;

constexpr int32_t LEGEND_X = 115;
constexpr int32_t LEGEND_Y = 134;
constexpr int32_t LEGEND_W = 514;
constexpr int32_t LEGEND_H = 30;
constexpr int32_t LEGEND_DEPTH = 2;
constexpr int32_t POPUP_DEPTH = 200;
constexpr int32_t MESSAGE_DEPTH = 150;
constexpr int32_t CANT_EDIT_MS = 1000;
constexpr int ANSWER_WAIT_MS = 1000;
// Stored in the list's focus when there are no entries, and also returned by the two focus
// functions when they cannot move. Code that uses the focus as a row has to test for it first.
constexpr uint8_t NO_FOCUS = 255;
constexpr uint8_t KEY_RESERVED_LIST_2 = 113;
/// The close request of the screen over the list (the editor's, when the reserved-record prompt
/// was answered Yes).
constexpr uint32_t MSG_UI_CLOSE_REQUEST = 0x51102;

// State that lasts between messages. marks_changed records that OK was pressed while marking, even
// if the mark was toggled back. last_key is what a repeat code stands for. legend is null whenever
// no legend region exists.
struct list_state {
    uint8_t marks_changed;
    uint8_t last_key;
    uint8_t live_marker;
    uint8_t delete_question; ///< "Do you want to delete?" is open
    Vela_Region *legend;
};
list_state rt_list;

// Returns null outside the array, which lets callers pass page start plus row unchecked, even when
// a page reaches past RR_MAX_ITEMS.
const uint8_t *entry_item(int entry)
{
    return entry >= 0 && entry < RR_MAX_ITEMS ? rec_timer_list_copy + entry * RR_ITEM_BYTES
                                              : nullptr;
}

bool entry_used(int entry)
{
    const uint8_t *item = entry_item(entry);
    return item && rr_is_used(item);
}

/// The entry runs now: start <= now < end (the colours), or up to its end minute included (the
/// edit check).
bool entry_runs(int entry, bool end_included)
{
    const uint8_t *item = entry_item(entry);
    if (!item || !rr_is_used(item))
        return false;
    // Times hold the day in the upper 16 bits and the minute of the day in the lower 16, so a
    // plain integer comparison also works across midnight. For an entry ending at 11:00 (660), at
    // minute 660 the result is false without end_included and true with it.
    const uint32_t now = rec_timer_now();
    const uint32_t start = rr_get_start(item), end = rr_get_end(item);
    return start <= now && (end_included ? now <= end : now < end);
}

int32_t list_focus()
{
    return init_list_object ? init_list_object->focus : NO_FOCUS;
}

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// A text2 of 0 means a one-line popup. The calls with ms 0 are the delete question and the saving
// message; the latter is taken down by osd_popup_close when the manager replies or the send fails.
void popup(uint32_t kind, int32_t ms, int32_t depth, uint16_t text1, uint16_t text2 = 0)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(rec_timer_list_handler), ms,
                   br_region_chain_ptr, depth, text2 ? 2 : 1, ui_text_table(text1),
                   text2 ? ui_text_table(text2) : nullptr, 0, VELA_POPUP_CENTRED);
}

// Writes the row's strings and skip flag from the copy, without drawing anything. The list must be
// updated and redrawn before the change shows.
void fill_row(ui_init_list *list, int row)
{
    const int entry = rec_timer_page_start + row;
    list->value_count[row] = 1;
    list->current[row] = 0;
    list->value_kind[row] = INIT_LIST_PLAIN;
    if (!entry_used(entry)) {
        // A skipped row is passed over by the focus functions. Its value is a single blank, not an
        // empty string, because rec_timer_list_draw_item_value looks for that blank to leave out
        // the delete mark.
        list->skip[row] = 1;
        std::snprintf(list->item_title[row], INIT_LIST_TITLE_BYTES, " ");
        std::snprintf(list->value[row][0], INIT_LIST_VALUE_BYTES * INIT_LIST_VALUES, " ");
        return;
    }
    const uint8_t *item = entry_item(entry);
    list->skip[row] = 0;
    std::snprintf(list->item_title[row], INIT_LIST_TITLE_BYTES, "%d", entry + 1);
    const uint32_t start = rr_get_start(item), end = rr_get_end(item);
    date_ymd date;
    mjd_to_ymd(&date, static_cast<uint16_t>(start >> 16));
    // Minutes of the day: 1290 prints as 21:30 (1290 / 60 and 1290 % 60). Only the start's date is
    // printed, so an entry that passes midnight reads like 23:30-00:30.
    const int s = static_cast<int>(start & 0xFFFF), e = static_cast<int>(end & 0xFFFF);
    const char *name = db_get_channel_name(rr_get_channel(item));
    // The entry text may run on over the row's other value strings, which it never uses.
    std::snprintf(list->value[row][0], INIT_LIST_VALUE_BYTES * INIT_LIST_VALUES,
                  "%d.%d.%d %02d:%02d-%02d:%02d %s", date.day, date.month, date.year + 2000, s / 60,
                  s % 60, e / 60, e % 60, name ? name : "");
}

// Draws into the row regions only; the caller has to call update() afterwards.
void redraw_rows()
{
    if (!init_list_object)
        return;
    for (int row = 0; row < init_list_object->row_count; ++row)
        Vela_List_Draw_Row(init_list_object, row, row == init_list_object->focus ? 1 : 0);
}

void redraw_all()
{
    rec_timer_legend_draw();
    rec_timer_list_draw_hook();
    redraw_rows();
    update();
}

// Ends marking, by way of the delete question if at least one entry is marked. While the question
// is open the mode stays REC_TIMER_MARKING, so the marks remain visible behind it until
// popup_answer changes the mode.
void finish_marking()
{
    if (!rt_list.marks_changed) {
        rec_timer_list_mode = REC_TIMER_BROWSE;
    } else {
        rt_list.marks_changed = 0;
        // A changed flag alone is not enough: marking an entry and unmarking it again leaves all
        // marks at 1, and then there is nothing to ask.
        bool any = false;
        const int count = reserved_rec_get_count();
        for (int i = 0; i < count && i < RR_MAX_ITEMS; ++i)
            any = any || rec_timer_delete_marks[i] == 0;
        if (any) {
            rt_list.delete_question = 1;
            popup(OSD_POPUP_YES_NO, 0, POPUP_DEPTH, TEXT_DELETE_QUESTION);
        } else {
            rec_timer_list_mode = REC_TIMER_BROWSE;
        }
    }
    redraw_all();
}

// Takes the legend and the list off the screen, then picks the next screen: the one
// ui_restore_screen brings back, else the main menu for RC_MENU, else live TV.
void leave(uint8_t key)
{
    // The legend is a region of its own in the chain, so closing the list does not remove it
    // through rt_list.legend; it has to be deleted here, before the update.
    rec_timer_legend_delete(br_region_chain_ptr);
    rec_timer_list_exit_hook(br_region_chain_ptr);
    close_init_list(br_region_chain_ptr);
    update();
    if (ui_restore_screen()) {
        // A visit from live TV: live TV is current again.
        osd_popup_close();
        rt_list.live_marker = 0;
        if (ui_current_screen() == livetv_handler)
            ui_set_state(UI_STATE_LIVE);
        if (key == RC_MENU) {
            os_delay(100);
            // The restored screen is current by now, so the key is queued again for it instead of
            // opening the main menu from here.
            ui_post_message(MSG_UI_KEY, RC_MENU, 1, 0, 0);
        }
        return;
    }
    rt_list.live_marker = 0;
    if (key == RC_MENU) {
        menu_idle_hook();
        set_menu_palette();
        main_menu_show();
        ui_switch_screen(main_menu_handler, 1);
        return;
    }
    osd_popup_close();
    // Every other leave key goes back to live TV, as exit does: the exit check would leave the
    // closed list current for any other key.
    main_menu_check_exit_key(RC_EXIT);
}

void move_focus(bool up)
{
    if (!init_list_object || list_focus() == NO_FOCUS)
        return;
    const int result = up ? rec_timer_list_focus_up(init_list_object)
                          : rec_timer_list_focus_down(init_list_object);
    // 1 means the page start changed and the row strings are stale, so they are refilled. 0 means
    // the focus function has already redrawn both rows. The refill uses REFRESH because INIT would
    // reload the copy and put the focus back on the page's first row.
    if (result == 1) {
        rec_timer_list_fill(&init_list, INIT_LIST_EVENT_REFRESH);
        redraw_rows();
    }
    update();
}

// Opens the editor for the focused entry, except while that entry runs. The end minute still
// counts as running here, although the row has already lost its running colour by then.
void green_key()
{
    const int32_t focus = list_focus();
    if (focus == NO_FOCUS)
        return;
    if (entry_runs(rec_timer_page_start + focus, true)) {
        popup(OSD_POPUP_MESSAGE, CANT_EDIT_MS, MESSAGE_DEPTH, TEXT_CANT_EDIT);
        return;
    }
    if (rec_timer_list_mode == REC_TIMER_BROWSE)
        rec_timer_edit_open(RC_GREEN);
}

void blue_key()
{
    if (list_focus() == NO_FOCUS)
        return;
    // Any recording in progress blocks marking, not just one that belongs to the focused entry.
    if (zel_dvr_is_recording()) {
        popup(OSD_POPUP_MESSAGE, CANT_EDIT_MS, MESSAGE_DEPTH, TEXT_CANT_EDIT);
        return;
    }
    if (rec_timer_list_mode == REC_TIMER_BROWSE) {
        rec_timer_list_mode = REC_TIMER_MARKING;
        // Every entry starts as "keep". Filling with 1 by memset works because each mark is one
        // byte.
        std::memset(rec_timer_delete_marks, 1, sizeof rec_timer_delete_marks);
        rt_list.marks_changed = 0;
    } else if (rec_timer_list_mode == REC_TIMER_MARKING) {
        finish_marking();
        return;
    }
    redraw_all();
}

void key_message(uint8_t key)
{
    // A held key arrives as RC_REPEAT and is replaced by the last real key. The repeat code itself
    // is never stored, so Up held down goes on moving up.
    if (key == RC_REPEAT)
        key = rt_list.last_key;
    else
        rt_list.last_key = key;
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        move_focus(key == RC_UP);
        break;
    case RC_OK:
        if (list_focus() != NO_FOCUS && rec_timer_list_mode == REC_TIMER_MARKING) {
            // The mark belongs to the entry, hence page start plus row. Only the focused row
            // changes its look, so only that row is redrawn.
            rec_timer_toggle_mark(rec_timer_page_start + list_focus());
            rt_list.marks_changed = 1;
            Vela_List_Draw_Row(init_list_object, list_focus(), 1);
            update();
        }
        break;
    case RC_GREEN:
        green_key();
        break;
    case RC_YELLOW:
        if (rec_timer_list_mode == REC_TIMER_BROWSE)
            rec_timer_edit_open(RC_YELLOW);
        break;
    case RC_BLUE:
        blue_key();
        break;
    case RC_EXIT:
    case RC_MENU:
    case RC_RESERVED_LIST:
    case KEY_RESERVED_LIST_2:
        // While marking, these keys finish the marking instead of closing the list; a further
        // press in browse mode then leaves.
        if (rec_timer_list_mode == REC_TIMER_MARKING)
            finish_marking();
        else
            leave(key);
        break;
    case RC_CLOSE_ALL:
        // On the way to standby the list closes whatever it was doing.
        rec_timer_list_mode = REC_TIMER_BROWSE;
        leave(RC_EXIT);
        break;
    default:
        break;
    }
}

// Answers to two different questions arrive by the same message. The list's own delete question is
// tested first, and its flag is cleared at once so that a later answer is not taken for it.
void popup_answer(uint32_t answer)
{
    if (rt_list.delete_question) {
        rt_list.delete_question = 0;
        rec_timer_list_mode = REC_TIMER_BROWSE;
        if (answer == OSD_ANSWER_YES) {
            // No redraw on Yes: the saving message stays up and the list is rebuilt when
            // MSG_UI_RTM_DELETED arrives. If the request cannot be sent, rec_timer_delete_marked
            // redraws by itself.
            rec_timer_delete_marked(0);
        } else {
            // Any answer other than Yes counts as a refusal and sets the marks back to "keep".
            rec_timer_delete_marked(1);
            redraw_all();
        }
        return;
    }
    if (ui_popup_question != UI_QUESTION_RESERVED_RECORD)
        return;
    if (answer == OSD_ANSWER_YES) {
        // The reserved recording starts: the list makes way for live TV.
        rec_timer_edit_close();
        ui_popup_question = 0;
        leave(RC_EXIT);
    } else if (answer == OSD_ANSWER_NO || answer == OSD_ANSWER_CANCEL) {
        ui_popup_question = 0;
    }
}

// Left-aligned text starts at 10 and is limited to w - 40, so it ends at w - 30, where the delete
// mark is drawn. In a region 400 wide the text takes 10 to 370 and the mark begins at 370.
void draw_cell_text(Vela_Region *region, const char *text, uint8_t colour, bool centred)
{
    if (centred)
        Vela_GR_Put_Str_Width(0, 5, text, colour, region, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                              region->w);
    else
        Vela_GR_Put_Str_Width(10, 5, text, colour, region, VELA_DEFAULT_FONT, 0, region->w - 40);
}

/// Background and text colour of a row.
void row_colours(Vela_List *list, int32_t row, int32_t focus, uint8_t *ground, uint8_t *text)
{
    const int entry = rec_timer_page_start + row;
    const bool used =
        entry_used(entry) && !(list->rows && list->rows[row] && list->rows[row]->skip);
    // The end minute is excluded, so the running colour goes as soon as the end time is reached.
    const bool running = used && entry_runs(entry, false);
    if (focus == 1) {
        *ground = running ? RUNNING_FOCUS_BAR : FOCUS_BAR;
        *text = running ? RUNNING_TEXT : FOCUS_TEXT;
    } else {
        *ground = BACKGROUND;
        *text = !used ? EMPTY_TEXT : running ? RUNNING_TEXT : NORMAL_TEXT;
    }
}

} // namespace

// Local time in the format of the entries' start and end: day in the upper half, minute of the day
// in the lower. If the clock cannot be read, the result 0xFFFF has day 0 and lies before the start
// of any entry with a real date, so none counts as running.
uint32_t rec_timer_now()
{
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    if (time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) != 0)
        return 0xFFFF;
    // The cast has to come before the shift: a uint16_t is promoted to int, and a present-day
    // value such as 60000 << 16 does not fit a signed 32-bit int. At 10:30 the lower half is 630.
    return static_cast<uint32_t>(mjd) << 16 | (hour * 60u + minute);
}

// Sets up the list description when the screen opens. The page start must be reset before the
// fill, which derives the first focus from it.
void rec_timer_list_init(ui_init_list *list, uint8_t event)
{
    rec_timer_page_start = 0;
    rec_timer_list_mode = REC_TIMER_BROWSE;
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("rec_timer_list_init() event error - %d\n", event);
        return;
    }
    // A new list draws a new legend line; the last one went with the list it belonged to.
    rt_list.legend = nullptr;
    rt_list.delete_question = 0;
    list->group_title = TEXT_DVR_SETUP;
    list->title = TEXT_TITLE;
    list->help1 = HELP_NAVIGATE;
    list->help2 = HELP_NAVIGATE;
    rec_timer_list_fill(list, INIT_LIST_EVENT_INIT);
    static const remote_key_code repeat[] = {RC_UP,    RC_DOWN,      RC_LEFT,
                                             RC_RIGHT, RC_PAGE_DOWN, RC_PAGE_UP};
    drv_front_register_repeat_keys(repeat, 6);
}

// INIT reads the entries anew from the manager's list, fills the rows and chooses the focus.
// REFRESH rewrites the rows from the copy already held and passes them to the list on screen,
// leaving the focus alone.
void rec_timer_list_fill(ui_init_list *list, uint8_t event)
{
    if (event == INIT_LIST_EVENT_INIT) {
        list->item_count = REC_TIMER_ROWS;
        // The page start is a multiple of REC_TIMER_ROWS, so this gives row 0.
        uint8_t focus = static_cast<uint8_t>(rec_timer_page_start % REC_TIMER_ROWS);
        // With no entries the slots are cleared, so that entries from an earlier load do not show
        // up again, and NO_FOCUS turns off the keys that need a focused row.
        if (reserved_rec_get_list(rec_timer_list_copy) == 0) {
            for (int i = 0; i < RR_MAX_ITEMS; ++i)
                reserved_rec_item_clear(rec_timer_list_copy + i * RR_ITEM_BYTES);
            focus = NO_FOCUS;
        }
        for (int row = 0; row < REC_TIMER_ROWS; ++row)
            fill_row(list, row);
        list->initial_focus = focus;
        // initial_focus serves a list still to be built; one that already exists gets the new
        // focus directly.
        if (init_list_object)
            init_list_object->focus = focus;
        return;
    }
    if (event == INIT_LIST_EVENT_REFRESH) {
        for (int row = 0; row < REC_TIMER_ROWS; ++row)
            fill_row(list, row);
        update_init_list(INIT_LIST_UPDATE_ALL);
    }
}

// Reloads the entries, then passes the rows to the list and redraws. The order matters, since
// REFRESH only shows what INIT has loaded. NO_FOCUS keeps the focus INIT chose; another value must
// be a row of the current page, and is ignored when the list is empty.
void rec_timer_list_refresh(int focus)
{
    rec_timer_list_fill(&init_list, INIT_LIST_EVENT_INIT);
    rec_timer_list_fill(&init_list, INIT_LIST_EVENT_REFRESH);
    if (init_list_object && focus != NO_FOCUS && init_list_object->focus != NO_FOCUS)
        init_list_object->focus = focus;
    redraw_all();
}

// Returns 0 when the focus moved within the page and both rows are drawn, 1 when the page start
// changed and the caller must refill and redraw, and NO_FOCUS when there is nothing to move.
int rec_timer_list_focus_up(Vela_List *list)
{
    if (!list || list->focus == NO_FOCUS)
        return NO_FOCUS;
    Vela_List_Draw_Row(list, list->focus, 0);
    for (int row = list->focus - 1; row >= 0; --row) {
        if (!list->rows[row]->skip) {
            list->focus = row;
            Vela_List_Draw_Row(list, row, 1);
            return 0;
        }
    }
    rec_timer_page_start -= REC_TIMER_ROWS;
    if (rec_timer_page_start >= 0) {
        list->focus = REC_TIMER_ROWS - 1;
    } else {
        const int count = reserved_rec_get_count();
        // Going up from the first page wraps to the last entry. With 8 rows a page and 19 entries
        // the page start is 18 / 8 * 8 = 16 and the focus 19 - 16 - 1 = 2. With 16 entries it is 8
        // and 7, so a full last page is not followed by an empty one. This counts on the entries
        // lying without gaps from index 0.
        rec_timer_page_start = count > 0 ? (count - 1) / REC_TIMER_ROWS * REC_TIMER_ROWS : 0;
        list->focus = count > 0 ? count - rec_timer_page_start - 1 : 0;
    }
    return 1;
}

// Same results as rec_timer_list_focus_up. Unused rows are skipped, so on a partly filled page
// Down goes from the last entry straight to the page change.
int rec_timer_list_focus_down(Vela_List *list)
{
    if (!list || list->focus == NO_FOCUS)
        return NO_FOCUS;
    Vela_List_Draw_Row(list, list->focus, 0);
    for (int row = list->focus + 1; row < REC_TIMER_ROWS && row < list->row_count; ++row) {
        if (!list->rows[row]->skip) {
            list->focus = row;
            Vela_List_Draw_Row(list, row, 1);
            return 0;
        }
    }
    rec_timer_page_start += REC_TIMER_ROWS;
    // Wraps to the first page once no entry is left. With 8 rows and 16 entries, 8 + 8 = 16 is
    // greater than 15, so the start becomes 0 and no blank page appears.
    if (rec_timer_page_start > reserved_rec_get_count() - 1)
        rec_timer_page_start = 0;
    list->focus = 0;
    return 1;
}

void rec_timer_list_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY:
        key_message(static_cast<uint8_t>(message.p1 & 0xFF));
        break;
    case MSG_UI_RTM_DELETED:
        // Holds the saving message for another second before it closes; the handler takes no other
        // message meanwhile. Afterwards the page start is reset because the old page may no longer
        // exist.
        os_delay(ANSWER_WAIT_MS);
        osd_popup_close();
        rec_timer_page_start = 0;
        rec_timer_list_mode = REC_TIMER_BROWSE;
        rec_timer_list_refresh(NO_FOCUS);
        break;
    case MSG_UI_POPUP_ANSWER:
        popup_answer(message.p1);
        break;
    case MSG_UI_POPUP_LIST_ANSWER:
        if (message.p1 == 2 || message.p1 == 5) {
            redraw_rows();
            update();
        }
        break;
    case MSG_UI_CLOSE_REQUEST:
        rec_timer_edit_close();
        leave(RC_EXIT);
        break;
    default:
        break;
    }
}

void rec_timer_list_draw_item_title(Vela_List *list, int32_t row, int32_t focus, const char *text,
                                    uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    if ((focus != 0 && focus != 1) || !list || !list->items || row < 0 || row >= list->row_count)
        return;
    Vela_Region *region = list->items[row];
    if (!region)
        return;
    // The colours come from the entry, found through the page start, and filling the whole cell
    // first wipes the previous text.
    uint8_t ground, colour;
    row_colours(list, row, focus, &ground, &colour);
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, ground);
    draw_cell_text(region, text ? text : "", colour, true);
}

void rec_timer_list_draw_item_value(Vela_List *list, int32_t row, int32_t focus, const char *text,
                                    uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    if ((focus != 0 && focus != 1) || !list || !list->values || row < 0 || row >= list->row_count)
        return;
    Vela_Region *region = list->values[row];
    if (!region)
        return;
    uint8_t ground, colour;
    row_colours(list, row, focus, &ground, &colour);
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, ground);
    if (!text)
        return;
    draw_cell_text(region, text, colour, false);
    const int entry = rec_timer_page_start + row;
    // The blank test keeps marks off unused rows, and the index test keeps a page that reaches
    // past RR_MAX_ITEMS from reading beyond the marks.
    if (rec_timer_list_mode == REC_TIMER_MARKING && text[0] != ' ' && entry < RR_MAX_ITEMS)
        Vela_GR_Put_Bitmap(region->w - 30, 8, region,
                           rec_timer_delete_marks[entry] ? &rec_mark_keep : &rec_mark_delete);
}

void rec_timer_list_draw_frame(Vela_List *list, int32_t rows, int32_t h, int32_t item_x,
                               int32_t value_x, int32_t item_w, int32_t value_w)
{
    draw_list_frame(list, rows, h, item_x, value_x, item_w, value_w);
    if (list && list->frame) {
        Vela_GR_Draw_Rectangle(list->frame, 8, 42, list->frame->w - 16, 2, DIVIDER);
        // The vertical line between the number and text columns of the heading, at x = 61.
        Vela_GR_Draw_Rectangle(list->frame, 8 + 53, 6, 2, 36, BACKGROUND);
    }
    // Creating the legend along with the frame ties it to the list's appearance. A repeated frame
    // draw keeps the existing region and just repaints it.
    rec_timer_legend_create();
    rec_timer_legend_draw();
}

// Does nothing if the region exists. If creation fails the pointer stays null, and the draw and
// delete functions then return without effect.
void rec_timer_legend_create()
{
    if (rt_list.legend)
        return;
    rt_list.legend = Vela_GR_Create_Region(LEGEND_X, LEGEND_Y, LEGEND_W, LEGEND_H, LEGEND_DEPTH, 0,
                                           br_region_chain_ptr);
    if (rt_list.legend) {
        rt_list.legend->visible = 1;
        rt_list.legend->blend = VELA_BLEND_OPAQUE;
    }
}

void rec_timer_legend_delete(Vela_Region_Chain *chain)
{
    if (rt_list.legend)
        Vela_GR_Delete_Region(rt_list.legend, chain);
    // Clearing the pointer lets the next rec_timer_legend_create build a new region and keeps
    // later draws off the deleted one.
    rt_list.legend = nullptr;
}

// Repaints the whole strip for the current mode, so it has to be called after each mode change. It
// does not update the screen itself.
void rec_timer_legend_draw()
{
    Vela_Region *r = rt_list.legend;
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, BACKGROUND);
    struct part {
        const Vela_Bitmap *icon;
        uint16_t text;
    };
    part parts[3] = {};
    int n = 0;
    switch (rec_timer_list_mode) {
    case REC_TIMER_BROWSE:
        parts[n++] = {&legend_key_green, TEXT_EDIT};
        parts[n++] = {&legend_key_yellow, TEXT_ADD};
        parts[n++] = {&legend_key_blue, TEXT_DELETE};
        break;
    case REC_TIMER_EDITING:
        parts[n++] = {&legend_key_green, TEXT_EDIT};
        break;
    case REC_TIMER_ADDING:
        parts[n++] = {&legend_key_yellow, TEXT_CONFIRM};
        break;
    case REC_TIMER_MARKING:
        parts[n++] = {&legend_key_blue, TEXT_CONFIRM};
        break;
    default:
        break;
    }
    constexpr int32_t STEP = 131;
    for (int i = 0; i < n; ++i) {
        // Icons stand at x = 10, 141 and 272, with their words 20 further right. A word may be 131
        // - 22 = 109 wide, so the first ends at 139, two short of the next icon.
        const int32_t x = 10 + STEP * i;
        Vela_GR_Put_Bitmap(x, 7, r, parts[i].icon);
        Vela_GR_Put_Str_Width(x + 20, 5, ui_text_table(parts[i].text), LEGEND_TEXT, r,
                              VELA_DEFAULT_FONT, 0, STEP - 22);
    }
}

void rec_timer_toggle_mark(int entry)
{
    if (entry >= 0 && entry < RR_MAX_ITEMS)
        rec_timer_delete_marks[entry] = rec_timer_delete_marks[entry] ? 0 : 1;
}

// With cancel set, resets the marks of the existing entries to "keep". Otherwise it asks the
// manager to delete the marked ones and returns without waiting for the result. The message
// carries the addresses of the two arrays, not their contents, and mark i belongs to item i, so
// neither may be refilled before the manager has read them.
void rec_timer_delete_marked(int cancel)
{
    if (cancel) {
        const int count = reserved_rec_get_count();
        for (int i = 0; i < count && i < RR_MAX_ITEMS; ++i)
            rec_timer_delete_marks[i] = 1;
        return;
    }
    popup(OSD_POPUP_MESSAGE, 0, POPUP_DEPTH, TEXT_SAVING, TEXT_WAIT);
    // The marks refer to the screen's copy, whose entries the manager finds again in its list.
    if (zel_send_msg_to_rec_timer_manager(MSG_RTM_DELETE_MARKED, address_of(rec_timer_delete_marks),
                                          address_of(rec_timer_list_copy), 0, 0) != 0) {
        // No reply will come for a request that was not sent, so the saving message is closed here
        // and the list returns to browsing with its marks reset.
        osd_popup_close();
        popup(OSD_POPUP_MESSAGE, CANT_EDIT_MS, MESSAGE_DEPTH, TEXT_ERROR);
        rec_timer_list_mode = REC_TIMER_BROWSE;
        rec_timer_delete_marked(1);
        redraw_all();
    }
}

void rec_timer_list_exit_hook(Vela_Region_Chain *) {}

void rec_timer_list_draw_hook() {}

// The marker is only kept here for callers; nothing in the list acts on it, and leave() sets it
// back to 0 on every way out.
void rec_timer_list_set_live_marker(uint8_t marker)
{
    rt_list.live_marker = marker;
}

uint8_t rec_timer_list_get_live_marker()
{
    return rt_list.live_marker;
}
