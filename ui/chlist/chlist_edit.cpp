// The channel list's edit functions (favourites, lock, volume offset, moves, deletion, names,
// skip flag, favourite-group names), their save question and the list's PIN pop-ups.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_text.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/vela/vela_screen.h"

// Runs an edit from the PIN that opens it to the save question that ends it. A right PIN in
// chlist_popup_answer sets the edit function, and chlist_edit_start prepares title, help and view.
// Keys and typed text then change the database as they come, and the save answer either writes it
// to flash or loads the stored data again. A move spans several calls and keeps its state in
// chlist_move: the first mark picks a channel, chlist_move_preview follows the focus, and the
// second mark carries the move out.
chlist_move_state chlist_move;

namespace
{

constexpr uint16_t NONE = 0xFFFF;

struct edit_entry {
    uint16_t title; ///< 0: the title stays
    uint16_t help1, help2;
};

// The function number is the index, so the order has to match the CHLIST_FN_ values. Entries 6 and
// 7 are empty: chlist_edit_title gives "" for them and chlist_edit_start leaves title and help
// alone.
constexpr edit_entry EDIT_FUNCTIONS[13] = {
    {CTEXT_FAV_SELECTION, 0x800F, 0x801D},
    {CTEXT_LOCK_UNLOCK, 0x8001, 0x801F},
    {CTEXT_VOLUME_OFFSET, 0x8002, 0x8020},
    {CTEXT_MOVE_CHANNEL, 0x8001, 0x8021},
    {CTEXT_DELETE_CHANNEL, 0x8001, 0x8022},
    {CTEXT_RENAME_CHANNEL, 0x8001, 0x8024},
    {0, 0, 0},
    {0, 0, 0},
    {CTEXT_FAV_SELECTION, 0x8002, 0x8026},
    {CTEXT_LOCK_UNLOCK, 0x8001, 0x8027},
    {CTEXT_VOLUME_OFFSET, 0x8002, 0x8028},
    {CTEXT_MOVE_FAV, 0x8001, 0x8029},
    {CTEXT_RENAME_FAV_LIST, 0x8001, 0x802A},
};

Vela_Region_Chain *chain()
{
    return br_region_chain_ptr;
}

void update_screen()
{
    Vela_OSD_Update_Screen(chain());
}

// The number alone does not say that an edit is running, as 0 is an entry of the table too.
// Callers that can run outside an edit ask chlist_edit_active() as well.
uint8_t function()
{
    return chlist_edit_index();
}

uint16_t focused_channel()
{
    const uint8_t focus = chlist_focus();
    return focus == CHLIST_NO_FOCUS ? NONE : chlist_row_channel(focus);
}

// The pop-ups opened here share one callback, so it does not show which question an answer belongs
// to; chlist_state.popup_context carries that to chlist_popup_answer.
void open(uint32_t kind, int32_t timeout, uint32_t lines, const char *text1,
          const char *text2 = nullptr)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(channel_color_key_real_action), timeout,
                   chain(), 200, lines, text1, text2 ? text2 : "", 0, VELA_POPUP_CENTRED);
}

/// "Wrong PIN-code", a second's wait, then the PIN pop-up again.
void wrong_pin(int again)
{
    chlist_popup(CHLIST_POPUP_WRONG_PIN);
    // Brings the message to the screen before the wait, during which nothing here draws.
    // popup_context is not touched, so the answer to the reopened pop-up comes back to the same
    // case.
    update_screen();
    os_delay(500);
    os_delay(500);
    chlist_popup(again);
}

/// Focus one row down (paging forward at the edge) and zap as a down key does.
void step_down()
{
    if (chlist_focus_down(&init_list) == 1)
        chlist_page_move(&init_list, CHLIST_PAGE_DOWN_EDGE, CHLIST_WHERE_LIST, CHLIST_ROWS);
    chlist_zap_focused(focused_channel(), 13);
}

/// The move view's page, read into the move buffer (rows + 1 entries).
uint8_t load_move_page(uint8_t rows)
{
    // The extra entry is the row after the page. chlist_move_preview needs it to name the channel
    // that follows the last visible row. rows must not exceed CHLIST_ROWS, which sizes the arrays.
    uint8_t kinds[CHLIST_ROWS + 1] = {};
    uint8_t expanded[CHLIST_ROWS + 1] = {};
    uint16_t items[CHLIST_ROWS + 1];
    std::fill(std::begin(items), std::end(items), CHLIST_NO_ITEM);
    chlist_page.total_list_number = db_get_list_row_count(SORT_NONE);
    uint16_t count = 0;
    if (chlist_page.total_list_number > 0)
        count = db_get_list_page(SORT_NONE, chlist_page.page_start_index,
                                 static_cast<uint16_t>(rows + 1), kinds, expanded, items);
    // A page running past the end wraps around; those rows are not part of this page.
    const uint16_t left = chlist_page.total_list_number - chlist_page.page_start_index;
    // With 23 rows and a page starting at 20, a result of 11 is cut to the 3 that belong here.
    if (count > left)
        count = left;
    for (uint8_t i = 0; i <= rows; ++i)
        chlist_move.buffer[i] = i < count ? chlist_row{kinds[i], expanded[i], items[i]}
                                          : chlist_row{0, 0, CHLIST_NO_ITEM};
    return static_cast<uint8_t>(std::min<uint16_t>(count, rows));
}

/// Shows `shown` as the page: row table and texts.
void show_rows(const chlist_row *shown, uint8_t fill, uint8_t rows)
{
    uint8_t kinds[CHLIST_ROWS];
    uint8_t expanded[CHLIST_ROWS];
    uint16_t items[CHLIST_ROWS];
    for (uint8_t i = 0; i < CHLIST_ROWS; ++i) {
        chlist_page.rows[i] = i < fill ? shown[i] : chlist_row{0, 0, CHLIST_NO_ITEM};
        kinds[i] = chlist_page.rows[i].kind;
        expanded[i] = chlist_page.rows[i].expanded;
        items[i] = chlist_page.rows[i].item;
    }
    chlist_page.list_fill_count = fill;
    chlist_fill_rows(&init_list, fill, kinds, expanded, items, rows);
}

void save_and_end(uint8_t rows, uint8_t *action)
{
    chlist_popup(CHLIST_POPUP_SAVING);
    if (chlist_in_move_function()) {
        // A picked channel that has a target is moved before saving, just as OK would do it;
        // without a target the reset drops the pick. edit_function must still be set here, since
        // chlist_edit_mark chooses its case by it.
        if (chlist_move.from_ch_index != NONE && chlist_move.to_ch_index != NONE) {
            chlist_edit_mark(RC_OK, chlist_focus());
            fp_show_channel(db_get_channel_number(get_cur_ch_index()));
        }
        chlist_move_reset(134);
    }
    if (function() == CHLIST_FN_DELETE)
        chlist_move.after_deletion = 1;
    // Cleared before the view is rebuilt and drawn, so that the rows come back without edit marks.
    chlist_state.edit_function = 0;
    db_save_to_flash();
    chlist_rebuild_view(&init_list, 0, rows);
    update_init_list(INIT_LIST_UPDATE_ALL);
    chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
    *action = CHLIST_ACTION_ALL;
    chlist_popup(CHLIST_POPUP_CLOSE);
    chlist_draw_help_line(0);
}

void discard_and_end(uint8_t rows, uint8_t *action)
{
    if (chlist_in_move_function())
        chlist_move_reset(134);
    chlist_state.edit_function = 0;
    // Replaces the edited data with the stored, so the access index and display mode have to be
    // read again before the list is rebuilt from them.
    db_load_system_data();
    db_access_index = db_is_tv_channel(get_cur_ch_index()) ? 1 : 0;
    db_get_display_mode(db_access_index, &UI_global_display_mode);
    chlist_rebuild_view(&init_list, 0, rows);
    update_init_list(INIT_LIST_UPDATE_ALL);
    // A group name typed in this edit may just have been withdrawn, so the favourite box is drawn
    // again too.
    chlist_draw_info_box(CHLIST_KIND_FAV, 0);
    chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
    *action = CHLIST_ACTION_ALL;
    chlist_draw_help_line(0);
}

/// The answers of the save question; `answer` 0 yes, 1 no, 2 cancelled.
int save_answer(uint32_t answer, uint8_t rows, uint8_t *action)
{
    if (answer == OSD_ANSWER_YES) {
        save_and_end(rows, action);
        return 0;
    }
    // Cancelling counts as no for the group name; for other functions it returns 3 and the edit
    // goes on.
    if (answer == OSD_ANSWER_NO || (answer == OSD_ANSWER_CANCEL &&
                                    function() == CHLIST_FN_GROUP_NAME && chlist_edit_active())) {
        discard_and_end(rows, action);
        return 0;
    }
    return 3;
}

/// The text typed into the keyboard, without its two-byte prefix.
void keyboard_text(char *out, size_t size)
{
    char raw[OSD_KEYBOARD_TEXT_BYTES + 4] = {};
    osd_keyboard_get_text(raw, sizeof raw);
    // With fewer than two bytes, raw + 2 would skip the terminator, so the text is taken as empty.
    const char *text = std::strlen(raw) >= 2 ? raw + 2 : "";
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

const char *chlist_edit_title(uint8_t fn)
{
    if (fn >= 13 || EDIT_FUNCTIONS[fn].title == 0)
        return "";
    return chlist_text(EDIT_FUNCTIONS[fn].title);
}

bool chlist_in_move_function()
{
    return chlist_edit_active() &&
           (function() == CHLIST_FN_MOVE || function() == CHLIST_FN_GROUP_MOVE);
}

// Opens or closes a pop-up but does not note which question was asked; popup_context has to be set
// by the caller, as chlist_ask_save does.
void chlist_popup(int code)
{
    switch (code) {
    case CHLIST_POPUP_SAVE:
        open(OSD_POPUP_YES_NO, -1, 1,
             chlist_text(chlist_edit_active() && function() == CHLIST_FN_DELETE
                             ? CTEXT_DELETE_QUESTION
                             : CTEXT_SAVE_QUESTION));
        break;
    case CHLIST_POPUP_EDIT_PIN:
        open(OSD_POPUP_PIN, -1, 2, chlist_text(CTEXT_MASTER_CHANNEL_LOCK),
             chlist_text(CTEXT_ENTER_PIN));
        break;
    case CHLIST_POPUP_INSTALL_PIN:
        open(OSD_POPUP_PIN, -1, 2, chlist_text(CTEXT_INSTALL_LOCK), chlist_text(CTEXT_ENTER_PIN));
        break;
    case CHLIST_POPUP_CHANNEL_PIN:
        open(OSD_POPUP_PIN, -1, 2, chlist_text(CTEXT_CHANNEL_LOCK), chlist_text(CTEXT_ENTER_PIN));
        break;
    case CHLIST_POPUP_SAVING:
        open(OSD_POPUP_MESSAGE, -1, 1, chlist_text(CTEXT_SAVING_INFORMATION));
        break;
    case CHLIST_POPUP_CLOSE:
        osd_popup_close();
        break;
    case CHLIST_POPUP_WRONG_PIN:
        open(OSD_POPUP_MESSAGE, 1000, 1, chlist_text(CTEXT_WRONG_PIN));
        break;
    case CHLIST_POPUP_FAV_FULL:
        open(OSD_POPUP_MESSAGE, 1000, 1, chlist_text(CTEXT_FAV_LIST_FULL));
        break;
    default:
        if (code >= 144 && code <= 155)
            chlist_dvr_popup(code);
        break;
    }
}

void chlist_ask_save(uint8_t context)
{
    chlist_state.popup_context = context;
    chlist_popup(CHLIST_POPUP_SAVE);
}

// Expects edit_function to be set already. For the move functions it swaps the shown list for the
// unsorted move view and clears the move state, including the recall channel, which code 132 asks
// for.
void chlist_edit_start()
{
    const uint8_t fn = function();
    if (fn < 13 && EDIT_FUNCTIONS[fn].title != 0) {
        init_list.title = EDIT_FUNCTIONS[fn].title;
        init_list.help1 = EDIT_FUNCTIONS[fn].help1;
        init_list.help2 = EDIT_FUNCTIONS[fn].help2;
    }
    if (fn == CHLIST_FN_MOVE || fn == CHLIST_FN_GROUP_MOVE) {
        chlist_build_move_view(&init_list, 0, CHLIST_ROWS, fn == CHLIST_FN_GROUP_MOVE ? 1 : 0);
        update_init_list(INIT_LIST_UPDATE_ALL);
        chlist_move_reset(132);
    }
    if (fn == CHLIST_FN_SKIP)
        return;
    chlist_draw_title();
    chlist_draw_help_line(1);
}

// A key other than RC_LEFT counts as right. Favourites move the pointer within 0 to 7, wrapping at
// both ends; the volume functions change the offset at once and stop at 0 and 15. Other functions
// ignore the keys.
void chlist_edit_left_right(uint8_t key, uint8_t row)
{
    const uint8_t fn = function();
    if (fn == CHLIST_FN_FAV || fn == CHLIST_FN_GROUP_FAV) {
        if (key == RC_LEFT)
            chlist_move.fav_pointer =
                chlist_move.fav_pointer == 0 ? 7 : chlist_move.fav_pointer - 1;
        else
            chlist_move.fav_pointer =
                chlist_move.fav_pointer >= 7 ? 0 : chlist_move.fav_pointer + 1;
        return;
    }
    if (fn != CHLIST_FN_VOLUME && fn != CHLIST_FN_GROUP_VOLUME)
        return;
    const uint16_t channel = chlist_row_channel(row);
    if (channel == NONE || chlist_page.rows[row].kind != 0)
        return;
    int v = db_apply_channel_vol_offset(channel);
    v += key == RC_LEFT ? -1 : 1;
    v = std::clamp(v, 0, 15);
    db_set_channel_vol_offset(channel, static_cast<uint8_t>(v));
    db_apply_channel_vol_offset(channel);
    set_mute_flag(0);
    // The offset counts from its neutral 7: with a volume of 20 and v at 9, the decoder is set to
    // 22.
    mpeg_a_set_volume(get_volume() + v - 7);
}

// Returns the row itself for a favourite change, CHLIST_ACTION_ALL for marks that step the focus
// or belong to a move, and CHLIST_ACTION_NONE for group headings, empty rows and a rename, whose
// text arrives later in chlist_keyboard_answer.
uint8_t chlist_edit_mark(uint8_t /*key*/, uint8_t row)
{
    if (row >= chlist_page.list_fill_count || chlist_page.rows[row].kind != 0)
        return CHLIST_ACTION_NONE;
    const uint16_t c = chlist_row_channel(row);
    if (c == NONE)
        return CHLIST_ACTION_NONE;
    switch (function()) {
    case CHLIST_FN_FAV:
    case CHLIST_FN_GROUP_FAV: {
        uint8_t mask = db_get_channel_fav_mask(c);
        // Toggles the bit under the pointer: a mask of 0x05 with the pointer at 2 becomes 0x01,
        // and a second press restores it.
        mask = static_cast<uint8_t>(mask ^ (1u << chlist_move.fav_pointer));
        if (db_set_channel_fav_mask(c, mask) < 0)
            chlist_popup(CHLIST_POPUP_FAV_FULL);
        return row;
    }
    case CHLIST_FN_LOCK:
    case CHLIST_FN_GROUP_LOCK:
        db_set_channel_lock(c, db_get_channel_lock(c) ? 0 : 1);
        step_down();
        return CHLIST_ACTION_ALL;
    case CHLIST_FN_DELETE: {
        const uint8_t tuner = DB_GET_LIVE_TUNER_ID();
        // Toggles the mark: the channel stays in the list, merely invalid for this tuner, and a
        // second press takes the mark back.
        db_set_channel_valid(tuner, c, db_get_channel_valid(tuner, c) ? 0 : 1);
        step_down();
        return CHLIST_ACTION_ALL;
    }
    case CHLIST_FN_SKIP:
        db_set_channel_skip(c, db_get_channel_skip(c) ? 0 : 1);
        step_down();
        return CHLIST_ACTION_ALL;
    case CHLIST_FN_VOLUME:
    case CHLIST_FN_GROUP_VOLUME:
        step_down();
        return CHLIST_ACTION_ALL;
    case CHLIST_FN_MOVE:
    case CHLIST_FN_GROUP_MOVE:
        if (chlist_move.from_ch_index == NONE) {
            chlist_move.from_ch_index = c;
            chlist_move.from_row = chlist_page.rows[row];
            // Position in the whole list, not in the page, because the pick may travel to other
            // pages: start 20 and row 3 give 23.
            chlist_move.from_ch_position =
                static_cast<uint16_t>(chlist_page.page_start_index + row);
            // For a plain move the recall channel is the picked one itself; in a group it is the
            // neighbour above, or the one below for the top row.
            if (function() == CHLIST_FN_MOVE)
                chlist_move.recall_channel = c;
            else
                chlist_move.recall_channel = chlist_row_channel(row == 0 ? 1 : row - 1);
            for (uint8_t i = 0; i < CHLIST_ROWS; ++i)
                chlist_move.buffer[i] = chlist_page.rows[i];
            chlist_move.page_loaded = 0;
            return CHLIST_ACTION_ALL;
        }
        if (chlist_move.to_ch_index == NONE) {
            chlist_move_reset(134);
            return CHLIST_ACTION_ALL;
        }
        if (function() == CHLIST_FN_MOVE) {
            // Taking a channel out from above shifts the ones behind it up by one: index 3 dropped
            // in front of 8 ends at 7. Moving up, or to the last place, it ends at the target's
            // own index. This has to come before chlist_move_execute, which clears to_ch_index.
            const bool below = chlist_page.page_start_index + row > chlist_move.from_ch_position;
            set_cur_ch_index_temp(below && !chlist_move.f_move_to_last_channel
                                      ? static_cast<uint16_t>(chlist_move.to_ch_index - 1)
                                      : chlist_move.to_ch_index);
        }
        return chlist_move_execute();
    case CHLIST_FN_RENAME:
        update_screen();
        osd_keyboard_open(200, 210, db_get_channel_name(c), 26, chlist_text(CTEXT_RENAME_CHANNEL));
        return CHLIST_ACTION_NONE;
    default:
        return CHLIST_ACTION_NONE;
    }
}

// Builds the unsorted view, limited to the shown favourite group when fav is set, and places page
// and focus on the current channel. A caller that wants another channel has to make it current
// first, as chlist_recall_key does.
void chlist_build_move_view(ui_init_list *list, uint8_t /*unused*/, uint8_t rows, uint8_t fav)
{
    display_mode_rec scratch;
    db_get_display_mode(db_access_index, &scratch);
    // The tuner filter is the shown list's own: the live tuner need not be one that every
    // channel of the list was found with.
    db_make_list_view(scratch.mode, fav ? scratch.fav : DB_ANY, scratch.tuner, DB_ANY, DB_ANY,
                      DB_NONE, DB_ANY, DB_NONE, "*", SORT_NONE);
    uint16_t start = 0, row = 0;
    db_get_list_position(SORT_NONE, get_cur_ch_index(), rows, &start, &row);
    chlist_page.page_start_index = start;
    chlist_page.current_index = row;
    const uint8_t fill = load_move_page(rows);
    show_rows(chlist_move.buffer, fill, rows);
    chlist_renew_scroll_bar();
    list->item_count = rows;
    chlist_set_focus(fill == 0 ? CHLIST_NO_FOCUS
                               : static_cast<uint8_t>(std::min<uint16_t>(row, fill - 1)));
}

// Shows where a picked channel would land without moving it in the database. When repage is 0 the
// focus has already moved by one row, and the picked row changes places with its neighbour in the
// buffer. When it is set, the page is read afresh and the rows between the channel's old place and
// the focus shift by one. Both ways leave in to_ch_index the channel to insert before, or the last
// one with f_move_to_last_channel set.
int chlist_move_preview(ui_init_list * /*list*/, uint8_t direction, uint8_t rows, uint8_t repage)
{
    const bool picked = chlist_move.from_ch_index != NONE;
    chlist_row shown[CHLIST_ROWS + 1];
    uint8_t fill = chlist_page.list_fill_count;
    uint8_t focus = chlist_focus();
    if (repage) {
        chlist_move.f_move_to_last_channel = 0;
        const int32_t total = db_get_list_row_count(SORT_NONE);
        int32_t start = chlist_page.page_start_index;
        if (direction == CHLIST_PAGE_DOWN_EDGE || direction == CHLIST_PAGE_FORWARD) {
            // Wraps at the end: with 23 rows and pages of 10, start 20 goes to 0. Going back from
            // 0 below gives (22 / 10) * 10, which is 20.
            start = total > start + rows ? start + rows : 0;
        } else if (direction == CHLIST_PAGE_UP_EDGE || direction == CHLIST_PAGE_BACK) {
            if (start - rows >= 0)
                start -= rows;
            else
                start = std::max<int32_t>(0, ((total - 1) / rows) * rows);
        }
        chlist_page.page_start_index = static_cast<uint16_t>(start);
        fill = load_move_page(rows);
        chlist_move.page_loaded = 1;
        // Crossing the lower edge enters at the top and crossing the upper edge at the bottom; a
        // page jump keeps the row, held to the last filled one.
        if (fill == 0)
            focus = CHLIST_NO_FOCUS;
        else if (direction == CHLIST_PAGE_DOWN_EDGE)
            focus = 0;
        else if (direction == CHLIST_PAGE_UP_EDGE)
            focus = static_cast<uint8_t>(fill - 1);
        else if (focus == CHLIST_NO_FOCUS || focus >= fill)
            focus = static_cast<uint8_t>(fill - 1);
        std::copy(chlist_move.buffer, chlist_move.buffer + rows + 1, shown);
        if (picked && focus != CHLIST_NO_FOCUS) {
            const int32_t pos = chlist_page.page_start_index + focus;
            const int32_t from = chlist_move.from_ch_position;
            const int32_t picked_row = from - chlist_page.page_start_index; // may be off the page
            if (pos <= from) {
                // Upwards, the rows from the focus to the old place slide down. With A B C D E, E
                // picked and the focus on row 1, the page shows A E B C D and the target is B. If
                // the old place is on a later page, the slide runs to the page's end.
                const int32_t end = picked_row < rows ? picked_row : rows - 1;
                for (int32_t i = end; i > focus; --i)
                    shown[i] = chlist_move.buffer[i - 1];
                chlist_move.to_ch_index = chlist_move.buffer[focus].item;
                if (picked_row >= rows)
                    chlist_move.buffer[rows] = chlist_move.buffer[rows - 1];
            } else {
                // Downwards, the rows slide up: B picked and the focus on row 3 gives A C D B E
                // with E as the target. From an earlier page the slide starts at row 0, and that
                // row drops out at the top.
                const int32_t begin = picked_row >= 0 ? picked_row : 0;
                for (int32_t i = begin; i < focus; ++i)
                    shown[i] = chlist_move.buffer[i + 1];
                // No row follows the last place, so there is nothing to insert before; the flag
                // records this for chlist_move_execute.
                if (pos >= chlist_page.total_list_number - 1) {
                    chlist_move.f_move_to_last_channel = 1;
                    chlist_move.to_ch_index = chlist_move.buffer[focus].item;
                } else {
                    chlist_move.to_ch_index = chlist_move.buffer[focus + 1].item;
                }
            }
            shown[focus] = chlist_move.from_row;
        }
        shown[rows] = chlist_move.buffer[rows];
    } else {
        std::copy(chlist_move.buffer, chlist_move.buffer + rows + 1, shown);
        if (picked && focus != CHLIST_NO_FOCUS) {
            const int32_t pos = chlist_page.page_start_index + focus;
            // After a step up, A B P C with the focus now on row 1 becomes A P B C, and B, the
            // displaced row, is the target.
            if (direction == CHLIST_PAGE_UP_EDGE) {
                if (focus + 1 <= rows)
                    shown[focus + 1] = chlist_move.buffer[focus];
                shown[focus] = chlist_move.from_row;
                chlist_move.to_ch_index = shown[focus + 1].item;
                chlist_move.f_move_to_last_channel = 0;
            } else {
                // A step down turns A P B C into A B P C, with the row after the focus, C, as the
                // target.
                if (focus > 0)
                    shown[focus - 1] = chlist_move.buffer[focus];
                shown[focus] = chlist_move.from_row;
                if (pos >= chlist_page.total_list_number - 1) {
                    chlist_move.f_move_to_last_channel = 1;
                    chlist_move.to_ch_index = chlist_move.buffer[focus].item;
                } else {
                    chlist_move.f_move_to_last_channel = 0;
                    chlist_move.to_ch_index = chlist_move.buffer[focus + 1].item;
                }
            }
        }
    }
    // The next step starts from what is on the screen, the picked row included.
    std::copy(shown, shown + rows + 1, chlist_move.buffer);
    show_rows(chlist_move.buffer, fill, rows);
    chlist_renew_scroll_bar();
    chlist_set_focus(focus);
    return 1;
}

uint8_t chlist_move_execute()
{
    const uint16_t from = chlist_move.from_ch_index;
    const uint16_t to = chlist_move.to_ch_index;
    if (function() == CHLIST_FN_MOVE) {
        const uint16_t former = db_get_list_index(from);
        db_move_channel(from, to);
        if (chlist_move.f_move_to_last_channel) {
            // The view names channels by index, which the move changed: read it afresh.
            chlist_build_move_view(&init_list, 0, CHLIST_ROWS, 0);
            const uint16_t total = db_get_list_count();
            // The first move put the channel in front of the last one; now the last is brought in
            // front of it. For A B C D E with B going last, the list is A C D B E and then A C D E
            // B.
            if (total >= 2)
                db_move_channel(db_get_list_channel(total - 1), db_get_list_channel(total - 2));
        }
        chlist_build_move_view(&init_list, 0, CHLIST_ROWS, 0);
        // The recall key names the channel that took the picked one's former place.
        const uint16_t at_former = former == NONE ? NONE : db_get_list_channel(former);
        chlist_move.recall_channel = at_former;
    } else {
        const uint8_t mode = UI_global_display_mode.mode;
        const uint8_t fav = UI_global_display_mode.fav;
        db_move_fav_channel(mode, fav, from, to);
        if (chlist_move.f_move_to_last_channel) {
            const uint16_t total = db_get_list_count();
            if (total >= 1)
                db_move_fav_channel(mode, fav, db_get_list_channel(total - 1), from);
        }
    }
    // Code 134 keeps the recall channel for chlist_recall_key.
    chlist_move_reset(134);
    chlist_build_move_view(&init_list, 0, CHLIST_ROWS, function() == CHLIST_FN_GROUP_MOVE ? 1 : 0);
    update_init_list(INIT_LIST_UPDATE_ALL);
    return CHLIST_ACTION_ALL;
}

void chlist_move_reset(uint8_t code)
{
    chlist_move.from_ch_index = NONE;
    chlist_move.to_ch_index = NONE;
    chlist_move.from_ch_position = 0;
    chlist_move.f_move_to_last_channel = 0;
    chlist_move.page_loaded = 0;
    if (code == 132)
        chlist_move.recall_channel = NONE;
}

void chlist_recall_key()
{
    if (!chlist_in_move_function() || chlist_move.from_ch_index != NONE ||
        chlist_move.recall_channel == NONE || !db_is_valid_channel(chlist_move.recall_channel))
        return;
    const uint16_t channel = chlist_move.recall_channel;
    chlist_state.zap_done = 1;
    chlist_zap_focused(channel, 15);
    // chlist_build_move_view places the page on the current channel, so that has to be changed
    // first.
    set_cur_ch_index(channel);
    chlist_build_move_view(&init_list, 0, CHLIST_ROWS, function() == CHLIST_FN_GROUP_MOVE ? 1 : 0);
    update_init_list(INIT_LIST_UPDATE_ALL);
}

void chlist_move_after_digits(uint16_t channel)
{
    const uint8_t fav = function() == CHLIST_FN_GROUP_MOVE ? 1 : 0;
    if (chlist_move.from_ch_index == NONE) {
        chlist_build_move_view(&init_list, 0, CHLIST_ROWS, fav);
    } else {
        uint16_t start = 0, row = 0;
        db_get_list_position(SORT_NONE, channel, CHLIST_ROWS, &start, &row);
        chlist_page.page_start_index = start;
        // The preview reads the focus, so it is set first; CHLIST_PAGE_STAY keeps the page start
        // chosen here.
        chlist_set_focus(static_cast<uint8_t>(row));
        chlist_move_preview(&init_list, CHLIST_PAGE_STAY, CHLIST_ROWS, 1);
    }
    update_init_list(INIT_LIST_UPDATE_ALL);
}

void chlist_open_keyboard_for_group()
{
    update_screen();
    char name[20];
    chlist_fav_group_name(UI_global_display_mode.mode,
                          chlist_fav_mask_to_group(UI_global_display_mode.fav), name, sizeof name);
    osd_keyboard_open(200, 210, name, 15, chlist_text(CTEXT_RENAME_FAV_LIST));
}

void chlist_keyboard_answer(uint32_t p1)
{
    if (function() == CHLIST_FN_GROUP_NAME && chlist_edit_active()) {
        if (p1 == 0) {
            char text[OSD_KEYBOARD_TEXT_BYTES];
            keyboard_text(text, sizeof text);
            db_set_fav_group_name(UI_global_display_mode.mode,
                                  chlist_fav_mask_to_group(UI_global_display_mode.fav), text);
            chlist_draw_info_box(CHLIST_KIND_FAV, 0);
            update_screen();
            // edit_function is left set, so the menu key is queued with the edit still active.
            ui_ring_put_key(RC_MENU);
        } else {
            chlist_draw_help_line(0);
            chlist_state.edit_function = 0;
            chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
            update_screen();
        }
        return;
    }
    if (function() != CHLIST_FN_RENAME || !chlist_edit_active() || p1 != 0)
        return;
    const uint8_t focus = chlist_focus();
    const uint16_t channel = focused_channel();
    if (channel == NONE)
        return;
    char text[OSD_KEYBOARD_TEXT_BYTES];
    keyboard_text(text, sizeof text);
    db_rename_channel(channel, text);
    // The row's title is replaced in place, cut to 30 bytes and a terminator, so that the list
    // need not be rebuilt.
    const size_t n = std::min<size_t>(std::strlen(text), 30);
    std::memcpy(init_list.item_title[focus], text, n);
    init_list.item_title[focus][n] = '\0';
    update_init_list(focus);
    if (init_list_object)
        Vela_List_Draw_Row(init_list_object, focus, 1);
    chlist_draw_info_box(CHLIST_KIND_FAV, 0);
    update_screen();
}

// Returns 0 when the answer is dealt with, 1 when a key is handed on in *key, 2 when a pop-up is
// open again and 3 when the answer settles nothing.
int chlist_popup_answer(uint32_t answer, uint32_t p2, uint8_t rows, uint8_t *action, uint8_t *key)
{
    const uint8_t context = chlist_state.popup_context;
    switch (context) {
    case CHLIST_CONTEXT_SAVE:
        return save_answer(answer, rows, action);
    case CHLIST_CONTEXT_SAVE_GUIDE: {
        const int r = save_answer(answer, rows, action);
        ui_ring_put_key(RC_GUIDE);
        return r;
    }
    case CHLIST_CONTEXT_EDIT_PIN:
        if (answer == OSD_ANSWER_YES) {
            // The low four bits choose the function: an index_value of 3 gives CHLIST_EDITING | 3.
            // This has to precede chlist_edit_start, which reads it.
            chlist_state.edit_function =
                static_cast<uint8_t>(CHLIST_EDITING | (color_key_info.index_value & 0x0F));
            chlist_edit_start();
            if (function() == CHLIST_FN_GROUP_NAME)
                chlist_open_keyboard_for_group();
            chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
            *action = CHLIST_ACTION_ALL;
            return 0;
        }
        if (answer == OSD_ANSWER_NO) {
            wrong_pin(CHLIST_POPUP_EDIT_PIN);
            return 2;
        }
        return 3;
    case CHLIST_CONTEXT_INSTALL_PIN:
        if (answer == OSD_ANSWER_YES) {
            chlist_enter_main_menu();
            return 0;
        }
        if (answer == OSD_ANSWER_NO) {
            wrong_pin(CHLIST_POPUP_INSTALL_PIN);
            return 2;
        }
        return 3;
    case CHLIST_CONTEXT_CHANNEL_PIN: {
        const uint16_t channel = chlist_state.locked_channel;
        if (answer == OSD_ANSWER_YES) {
            livetv_change_channel_ex(channel, 1);
            chlist_set_current_from_row(chlist_focus(), UI_global_display_mode.mode);
            fp_show_channel(db_get_channel_number(channel));
            chlist_state.last_zapped = channel;
            livetv_set_channel_unlocked(1, channel);
            return 0;
        }
        if (answer == OSD_ANSWER_NO) {
            wrong_pin(CHLIST_POPUP_CHANNEL_PIN);
            return 2;
        }
        if (answer == OSD_ANSWER_CANCEL) {
            static constexpr uint8_t HANDED[] = {RC_LEFT, RC_RIGHT,     RC_UP,     RC_DOWN,
                                                 RC_MENU, RC_PAGE_DOWN, RC_PAGE_UP};
            // One of these keys pressed in the pop-up drops the question and goes back to the
            // caller; other cancelling keys bring the question up again below.
            if (std::find(std::begin(HANDED), std::end(HANDED), p2) != std::end(HANDED)) {
                *key = static_cast<uint8_t>(p2);
                chlist_state.last_zapped = CHLIST_NO_ITEM;
                return 1;
            }
            chlist_state.popup_context = CHLIST_CONTEXT_CHANNEL_PIN;
            chlist_popup(CHLIST_POPUP_CHANNEL_PIN);
            return 2;
        }
        return 3;
    }
    case CHLIST_CONTEXT_STOP_RECORDING:
        chlist_stop_recording_answer(answer);
        *action = CHLIST_ACTION_ALL;
        return 0;
    default:
        return 3;
    }
}
