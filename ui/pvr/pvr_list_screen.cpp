// The recorded-file list's screen: its opening, and the handler with its keys, pop-ups and file
// operations (play, delete, lock, rename, stop, sort).
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/livetv_dvr.h"
#include "ui/live/osd_flags.h"
#include "ui/media/media.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Messages.
constexpr uint32_t MSG_UI_PLAY_STATE = 0x50a01;
// Recording starts and stops are not handled at once: both only bring the next idle refresh
// forward.
constexpr uint32_t MSG_UI_REC_STARTED = 0x50a11;
constexpr uint32_t MSG_UI_REC_STOPPED = 0x50a13;
constexpr uint32_t MSG_UI_CLOSE_POPUP = 0x50b03;

// Keys of the handler beside the remote's.
constexpr uint8_t KEY_REDRAW = 176;
// Drops the three modes, resets the option choices and leaves the list without asking anything.
constexpr uint8_t KEY_CLOSE_ALL = 239;
// Stored in last_key before the list closes for a playback, another media list or the way back to
// it, so that a key still held down is not repeated from the old value at the next opening.
constexpr uint8_t NO_KEY = 255;

// Counted in handler passes that find the message ring empty; passes that take a message do not
// add to it.
constexpr uint8_t IDLE_REFRESH = 49;
// Counted in handler passes while a recording plays, whether or not a message is waiting.
constexpr uint32_t PLAY_REFRESH = 25;

/// What the open pop-up asks.
enum popup_context : uint8_t {
    // Shared by lock mode and delete mode; the mode flags decide what "yes" and "no" then mean.
    CONTEXT_CONFIRM = 0,
    // Has no case in popup_answer, so an answer under it only updates the screen.
    CONTEXT_RENAME_DONE = 1,
    CONTEXT_LOCK_MODE_PIN = 4,
    CONTEXT_PLAY_PIN = 6,
    CONTEXT_RESUME_PIN = 7,
    CONTEXT_DELETE_PIN = 8,
    CONTEXT_STOP = 15,
    // Set as soon as an answer has been taken, so that a second answer finds nothing to act on.
    CONTEXT_NONE = 255,
};

/// The list's pop-ups.
enum list_popup : int {
    POPUP_CONFIRM = 0,
    POPUP_SAVING = 1,
    // Same text as POPUP_SAVING but without a time limit; after_deletion closes it when the
    // deletion is over.
    POPUP_SAVING_HELD = 2,
    POPUP_PIN = 3,
    POPUP_LOCK_PIN = 4,
    POPUP_WRONG_PIN = 5,
    POPUP_USB = 11,
    POPUP_BUSY = 12,
    POPUP_RECORDING = 13,
    POPUP_STOP = 15,
    POPUP_NO_ACCESS = 16,
};

constexpr int32_t POPUP_DEPTH = 200;
constexpr uint16_t TEXT_TITLE = 240;
constexpr uint16_t LEGEND_PLAY = 0x8030;
// Indexed first by option record, then by the value in the record's rows. The second record has no
// texts and a count of 0.
constexpr uint16_t OPTION_TEXTS[4][4] = {
    {238, 1066, 607, 0}, {0, 0, 0, 0}, {563, 17, 180, 785}, {195, 682, 448, 0}};
constexpr uint8_t OPTION_COUNTS[4] = {3, 0, 4, 4};
constexpr uint8_t EDIT_ROWS = 3;
constexpr int32_t OPTION_X[4] = {96, 228, 360, 492};
constexpr int32_t OPTION_Y = 105;
constexpr int32_t OPTION_W = 132, OPTION_H = 150;
constexpr uint8_t OPTION_COLOUR = 204;
constexpr int32_t KEYBOARD_Y = 200;
constexpr int32_t KEYBOARD_DEPTH = 210;

// What differs between the list's pop-ups. A time_out of -1 sets no limit, and a text2 of 0 means
// a single line of text.
struct popup_shape {
    uint32_t kind;
    int32_t time_out;
    uint16_t text1, text2;
};

// Opens one of the list's pop-ups. For one that asks something the caller sets popup_context as
// well, because the answer arrives later as MSG_UI_POPUP_ANSWER and carries only yes, no or
// cancel. A number without a case opens nothing.
void pvr_list_popup(int number)
{
    popup_shape shape{};
    // The handler travels as a 32-bit number, so this needs a platform whose pointers fit in 32
    // bits.
    uint32_t back = reinterpret_cast<uint32_t>(pvr_list_handler);
    switch (number) {
    case POPUP_CONFIRM:
        // The text follows delete_mode at this moment, so the mode must be set before the pop-up
        // is opened. The cast is needed because a computed int would be a narrowing conversion
        // inside the braces.
        shape = {OSD_POPUP_YES_NO, -1, uint16_t(pvr_list.delete_mode ? 221 : 222), 0};
        break;
    case POPUP_SAVING:
        shape = {OSD_POPUP_MESSAGE, 1000, 722, 0};
        break;
    case POPUP_SAVING_HELD:
        shape = {OSD_POPUP_MESSAGE, -1, 722, 0};
        break;
    case POPUP_PIN:
        shape = {OSD_POPUP_PIN, -1, 271, 0};
        break;
    case POPUP_LOCK_PIN:
        shape = {OSD_POPUP_PIN, -1, 131, 0};
        break;
    case POPUP_WRONG_PIN:
        shape = {OSD_POPUP_MESSAGE, 1000, 956, 0};
        break;
    case POPUP_USB:
        shape = {OSD_POPUP_ICON_MESSAGE, 3000, 107, 0};
        break;
    case POPUP_BUSY:
        shape = {OSD_POPUP_ICON_MESSAGE, 3000, 239, 568};
        // The one pop-up here that names the live TV handler instead of the list's.
        back = reinterpret_cast<uint32_t>(livetv_handler);
        break;
    case POPUP_RECORDING:
        shape = {OSD_POPUP_ICON_MESSAGE, 3000, 574, 568};
        break;
    case POPUP_STOP:
        shape = {OSD_POPUP_YES_NO, 10000, 224, 0};
        break;
    case POPUP_NO_ACCESS:
        shape = {OSD_POPUP_MESSAGE, 1000, 548, 0};
        break;
    default:
        return;
    }
    osd_popup_open(shape.kind, back, shape.time_out, br_region_chain_ptr, POPUP_DEPTH,
                   shape.text2 ? 2 : 1, ui_text_table(shape.text1),
                   shape.text2 ? ui_text_table(shape.text2) : nullptr, 0, VELA_POPUP_CENTRED);
}

// True only for the playback of a file. RC_MENU tests more widely, against DVR_PLAY_NONE.
bool playing()
{
    return zel_dvr_get_play_mode() == DVR_PLAY_FILE;
}

// While a mode is on, the red and yellow keys open no option list and the blue key ends the mode
// instead.
bool any_mode()
{
    return pvr_list.lock_mode || pvr_list.delete_mode || pvr_list.rename_mode;
}

// The row, page and move helpers below only draw; their callers finish with one update after the
// last drawing step.
void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Draws the focused row after the others: with 8 rows and the focus on 3 the order is 0, 1, 2, 4,
// 5, 6, 7, 3. A focus at or beyond row_count leaves no row drawn as focused.
void draw_all_rows()
{
    Vela_List *list = init_list_object;
    if (!list)
        return;
    for (int r = 0; r < list->row_count; ++r)
        if (r != pvr_list.focus_row)
            Vela_List_Draw_Row(list, r, 0);
    if (pvr_list.focus_row < list->row_count)
        Vela_List_Draw_Row(list, pvr_list.focus_row, 1);
}

// Rows outside the list are ignored, so callers may pass a neighbour of the focused row without
// checking it, such as -1 when the focus is on row 0.
void draw_row(int row)
{
    if (init_list_object && row >= 0 && row < init_list_object->row_count)
        Vela_List_Draw_Row(init_list_object, row, row == pvr_list.focus_row ? 1 : 0);
}

void redraw_everything()
{
    pvr_list_draw_tabs(0, 5);
    update_init_list(INIT_LIST_UPDATE_ALL);
    pvr_list_draw_status();
    pvr_list_draw_info();
    draw_all_rows();
}

/// A recording being written counts as locked while its bucket's lock byte is set.
bool is_locked(const pvr_file_entry &entry)
{
    if (entry.lock)
        return true;
    // For a recording that is not being written, the entry's own lock byte alone decides.
    if (!dvr_is_file_recording(entry.file_index))
        return false;
    // The slot can be DVR_NO_SLOT, and this must be ruled out before a bucket is asked for.
    const uint8_t slot = dvr_slot_of_file_in_use(entry.file_index);
    return slot != DVR_NO_SLOT && zel_dvr_get_bucket_lock_state(dvr_get_rec_bucket(slot)) == 1;
}

// ---- Playing

void start_playback_screen()
{
    // Expects the list to be closed already, as both callers do, because control passes to another
    // screen on either path.
    pvr_play_set_kind(1);
    if (pvr_file_play_start(0, 1, pvr_list.play_control)) {
        ui_switch_screen(pvr_play_handler, 1);
        return;
    }
    // A playback screen whose regions could not be made leaves the recording playing behind live
    // TV.
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 1);
}

void choose_focused_for_play()
{
    // Both callers run this before pvr_list_close, while the focused entry is still the one the
    // user chose.
    const pvr_file_entry *entry = pvr_list_focused();
    if (!entry)
        return;
    pvr_play_set_file_name(entry->name);
    pvr_play_set_file_index(entry->file_index);
}

/// Steps 3 to 5 of a play: the list closes and the chosen recording starts, or the running
/// playback is stopped first.
void play_chosen()
{
    choose_focused_for_play();
    pvr_list.last_key = NO_KEY;
    pvr_list_close(br_region_chain_ptr);
    if (playing()) {
        // This branch sends only the stop; the flag is set before it so that the end of the old
        // playback can be told from a plain stop.
        pvr_list_set_replay_flag(1);
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
    } else {
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, pvr_list.play_file_index, 0, 0, 0);
    }
    start_playback_screen();
}

// Plays at once or asks the PIN first. After the PIN, popup_answer goes straight to play_chosen,
// so the lock is not tested a second time.
void play_focused()
{
    const pvr_file_entry *entry = pvr_list_focused();
    if (!entry || pvr_usb_busy_check())
        return;
    if (is_locked(*entry)) {
        pvr_list.popup_context = CONTEXT_PLAY_PIN;
        pvr_list_popup(POPUP_PIN);
        return;
    }
    play_chosen();
}

// Runs twice for a locked recording: first from the white key with pin_given false, which only
// opens the PIN pop-up, then from popup_answer with true, which skips the USB and lock checks. The
// white key is ignored during a playback, so the start is sent without a stop before it.
void play_from_last_position(bool pin_given)
{
    const pvr_file_entry *entry = pvr_list_focused();
    if (!entry)
        return;
    if (!pin_given) {
        if (pvr_usb_busy_check())
            return;
        if (is_locked(*entry)) {
            pvr_list.popup_context = CONTEXT_RESUME_PIN;
            pvr_list_popup(POPUP_PIN);
            return;
        }
    }
    const uint32_t resume = pin_given ? 0 : static_cast<uint32_t>(pvr_list_resume_possible());
    choose_focused_for_play();
    zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, pvr_list.play_file_index, 0, resume, 0);
    pvr_list.last_key = NO_KEY;
    pvr_list_close(br_region_chain_ptr);
    start_playback_screen();
}

// ---- Leaving

void leave()
{
    // Without a playback the way out is live TV, and the disk gets back the idle count that
    // pvr_list_init had set to 0.
    if (!playing()) {
        pvr_list_close(br_region_chain_ptr);
        if (zel_dvr_is_ready())
            zel_dvr_set_ata_status_idle(get_hdd_idle_count());
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 1);
        return;
    }
    osd_aspect_marker_show(0);
    pvr_list.last_key = NO_KEY;
    pvr_list_close(br_region_chain_ptr);
    pvr_play_set_kind(1);
    // The second argument is 0 because this returns to a playback already running;
    // start_playback_screen passes 1 for a newly chosen one.
    if (pvr_file_play_start(0, 0, pvr_list.play_control)) {
        ui_switch_screen(pvr_play_handler, 1);
    } else {
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 1);
    }
}

// ---- Deleting

/// Deletes one recording; a refusal is printed and reported. The recording that plays behind the
/// list is stopped and deleted when its playback has ended.
bool delete_file(uint16_t file_index)
{
    // The playing file is only noted here, and true means "not refused" rather than "gone". The
    // end of the playback brings MSG_UI_PLAY_STATE, which runs delete_after_playback.
    if (playing() && file_index == pvr_list.play_file_index) {
        pvr_list.delete_after_play = file_index;
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
        return true;
    }
    // Zero is success. Any other result leaves the stored indexes as they were, since nothing has
    // moved.
    const uint8_t result = drv_fs_fdelete(file_index);
    if (result != 0) {
        kernel::printf("drv_fs_fdelete(%d) refused: %d\n", file_index, result);
        return false;
    }
    // Only indexes strictly above the deleted one change: with play_file_index 7, deleting file 3
    // makes it 6, while deleting file 9 leaves it at 7. DVR_NO_FILE is a marker and must not be
    // decremented.
    record_file_shift_index(file_index);
    // The indexes above the deleted one move down; the list's own follow them.
    if (pvr_list.play_file_index != DVR_NO_FILE && pvr_list.play_file_index > file_index)
        --pvr_list.play_file_index;
    // Matters when several files go in one run. If files 5 and 2 are marked and 5 is playing, 5 is
    // noted first, then deleting 2 turns the note into 4.
    if (pvr_list.delete_after_play != DVR_NO_FILE && pvr_list.delete_after_play > file_index)
        --pvr_list.delete_after_play;
    return true;
}

// Callers clear the mode flag before this, so that the tabs, status and legend are drawn for the
// ordinary list.
void end_edit_mode_drawing()
{
    pvr_list_draw_tabs(0, PVR_OPTION_EDIT);
    pvr_list_draw_status();
    pvr_list_draw_info();
    pvr_list_draw_legend(0, 1);
}

// Marks live both in the full table and in the copy of the visible page. Clearing only one would
// leave the two disagreeing.
void clear_delete_marks()
{
    for (uint32_t i = 0; i < pvr_list.file_count; ++i)
        pvr_file_table[i].delete_mark = 0;
    // Goes over the whole page table, including rows the current page does not use.
    for (pvr_file_entry &e : pvr_page_table)
        e.delete_mark = 0;
}

// Common end of a deletion, whether or not a file was refused. The tables are read and sorted
// again before the count and the rows are drawn, because the deletion has moved the file indexes.
void after_deletion(bool refused)
{
    pvr_list_load_and_sort(pvr_list_sort_order());
    pvr_list_draw_tabs(0, PVR_OPTION_EDIT);
    pvr_list_draw_status();
    pvr_list_refresh_count(&init_list);
    update_init_list(INIT_LIST_UPDATE_ALL);
    pvr_list_draw_info();
    pvr_list.single_delete = 0;
    draw_all_rows();
    // Closes the held "saving" message. This comes before the refusal message opens, which it
    // would otherwise close instead.
    osd_popup_close();
    if (refused)
        pvr_list_popup(POPUP_NO_ACCESS);
    update();
}

// Carries out a deletion that has been confirmed and, where needed, released by the PIN. It takes
// either the focused recording or all marked ones, depending on single_delete.
void delete_now()
{
    pvr_list.delete_mode = 0;
    pvr_list_draw_legend(0, 1);
    pvr_list_popup(POPUP_SAVING_HELD);
    bool refused = false;
    if (pvr_list.single_delete) {
        if (const pvr_file_entry *entry = pvr_list_focused())
            refused = !delete_file(entry->file_index);
    } else {
        // Goes from the highest file index down, because a deletion moves the indexes above it.
        // With 2 and 5 marked, deleting 2 first would turn 5 into 4 and the next call would hit
        // the wrong file. The index is signed so that the loop can end below 0; an empty list
        // starts at -1 and does nothing.
        for (int32_t index = static_cast<int32_t>(pvr_list.file_count) - 1; index >= 0; --index) {
            // The table is in sort order, so the entry with this file index has to be searched
            // for.
            for (uint32_t i = 0; i < pvr_list.file_count; ++i) {
                pvr_file_entry &e = pvr_file_table[i];
                if (e.file_index != index || !e.delete_mark)
                    continue;
                // Cleared before the recording test, so a recording that is skipped loses its mark
                // too.
                e.delete_mark = 0;
                // A recording being written is not deleted.
                if (dvr_is_file_recording(e.file_index))
                    continue;
                kernel::printf("table_index %d, temp_i %d\n", index, index);
                kernel::printf("main_header->fat[%d].file_index %d\n", index,
                               drv_fs_get_real_file_index(static_cast<uint16_t>(index)));
                if (!delete_file(static_cast<uint16_t>(index)))
                    refused = true;
            }
        }
    }
    clear_delete_marks();
    after_deletion(refused);
}

/// "Yes" in delete mode: a locked recording among those to delete asks the PIN first.
void confirm_deletion()
{
    // One locked recording is enough to ask the PIN for the whole batch. The marks and
    // single_delete stay untouched meanwhile, because delete_now reads them after the PIN.
    bool locked = false;
    if (pvr_list.single_delete) {
        const pvr_file_entry *entry = pvr_list_focused();
        locked = entry && is_locked(*entry);
    } else {
        for (uint32_t i = 0; i < pvr_list.file_count; ++i)
            locked = locked || (pvr_file_table[i].delete_mark && is_locked(pvr_file_table[i]));
    }
    if (locked) {
        pvr_list.popup_context = CONTEXT_DELETE_PIN;
        pvr_list_popup(POPUP_PIN);
        return;
    }
    delete_now();
}

// Used for "no", for a wrong PIN and for a cancelled PIN. Marks are dropped in memory only; no
// file is touched.
void end_delete_mode_without_deleting()
{
    pvr_list.delete_mode = 0;
    clear_delete_marks();
    end_edit_mode_drawing();
    pvr_list.single_delete = 0;
    draw_all_rows();
}

/// The deferred deletion of the recording that played behind the list.
void delete_after_playback()
{
    // The note is taken and cleared before the deletion, so that a refused file is not tried again
    // at the end of every later playback.
    const uint16_t file_index = pvr_list.delete_after_play;
    pvr_list.delete_after_play = DVR_NO_FILE;
    bool refused = false;
    const uint8_t result = drv_fs_fdelete(file_index);
    if (result != 0) {
        kernel::printf("drv_fs_fdelete(%d) refused: %d\n", file_index, result);
        refused = true;
    } else {
        record_file_shift_index(file_index);
    }
    // Without a list on the screen the deletion still counts, but there is nothing to redraw.
    if (!init_list_object)
        return;
    pvr_list_refresh_count(&init_list);
    update_init_list(INIT_LIST_UPDATE_ALL);
    pvr_list_draw_info();
    draw_all_rows();
    if (refused)
        pvr_list_popup(POPUP_NO_ACCESS);
    update();
}

// ---- Lock mode

void save_locks()
{
    // Writes the locks changed with the OK key. Until this runs they exist only in the two tables.
    pvr_list.lock_mode = 0;
    pvr_list_popup(POPUP_SAVING);
    for (uint32_t i = 0; i < pvr_list.file_count; ++i) {
        pvr_file_entry &e = pvr_file_table[i];
        // The flag records that a lock was touched, not that it differs: a lock switched on and
        // off again is written once more with its old value.
        if (!e.lock_changed)
            continue;
        // A file being written also has a lock in its recording bucket, which is_locked reads, so
        // both places must receive the new value.
        if (dvr_is_file_recording(e.file_index)) {
            const uint8_t slot = dvr_slot_of_file_in_use(e.file_index);
            if (slot != DVR_NO_SLOT)
                zel_dvr_set_bucket_lock_state(dvr_get_rec_bucket(slot), e.lock);
        }
        drv_fs_set_lock_info(e.file_index, e.lock);
        e.lock_changed = 0;
    }
    end_edit_mode_drawing();
}

// The "no" of lock mode: the changed locks are not written, and the list is refreshed with the
// focus put back on the given row.
void drop_locks(uint8_t focus_before)
{
    pvr_list.lock_mode = 0;
    pvr_list.file_count = 0;
    pvr_list.focus_row = focus_before;
    pvr_list_refresh_count(&init_list);
    // The row is restored only if the refreshed page still has it. The list object's focus must be
    // set along with focus_row, because handle_key copies it back at the next key.
    if (init_list_object && focus_before < pvr_list.rows_on_page) {
        pvr_list.focus_row = focus_before;
        init_list_object->focus = focus_before;
    }
    end_edit_mode_drawing();
    draw_all_rows();
}

// ---- Moves

void turn_page(uint8_t key)
{
    // Called with the page keys, and with RC_UP or RC_DOWN when a move runs over the edge of the
    // page. Every row changes, so all of them are drawn.
    pvr_list_page_turn(&init_list, key);
    update_init_list(INIT_LIST_UPDATE_ALL);
    draw_all_rows();
}

void move_down()
{
    // A result of 1 means the focus left the page. Otherwise at most two rows change: after a move
    // from row 3 to row 4 these are rows 3 and 4.
    const int moved = pvr_list_focus_down(init_list_object);
    if (moved == 1) {
        turn_page(RC_DOWN);
        return;
    }
    pvr_list_draw_info();
    draw_row(pvr_list.focus_row - 1);
    draw_row(pvr_list.focus_row);
}

void move_up()
{
    const int moved = pvr_list_focus_up(init_list_object);
    if (moved == 1) {
        turn_page(RC_UP);
        return;
    }
    // After a move up the row that lost the focus lies below the new one, hence focus_row + 1.
    pvr_list_draw_info();
    draw_row(pvr_list.focus_row);
    draw_row(pvr_list.focus_row + 1);
}

// ---- Option lists

void pvr_list_option_popup_fill(int record)
{
    const pvr_list_option &option = pvr_list_options[record];
    // The edit record has a count of its own, but its pop-up shows at most EDIT_ROWS lines.
    const uint8_t count =
        record == PVR_OPTION_EDIT && option.count > EDIT_ROWS ? EDIT_ROWS : option.count;
    popup_list.count = count;
    for (int i = 0; i < count; ++i) {
        const char *text = ui_text_table(OPTION_TEXTS[record][option.rows[i]]);
        // A missing text becomes an empty line, and a text that is too long is cut to the item's
        // size.
        std::snprintf(popup_list.text[i], POPUP_LIST_ITEM_BYTES, "%s", text ? text : "");
        // The row number is what comes back with POPUP_LIST_CHOSEN and what option_chosen
        // compares.
        popup_list.value[i] = i;
    }
}

constexpr uint8_t key_of_tab(int tab)
{
    return tab == PVR_OPTION_MODE ? RC_RED : tab == PVR_OPTION_SORT ? RC_YELLOW : RC_BLUE;
}

// Hands the keys over to popup_list_handler until a line is chosen or the list is closed; the
// result returns as MSG_UI_POPUP_LIST_ANSWER. current_tab is kept because that answer does not say
// which list it belongs to.
void open_option_list(int tab)
{
    pvr_list.current_tab = static_cast<uint8_t>(tab);
    pvr_list_draw_legend(1, 0);
    // Must come before popup_list_open, since the starting line below is checked against
    // popup_list.count.
    pvr_list_option_popup_fill(tab);
    pvr_list_draw_tabs(1, tab);
    popup_list_set_context(WM_PVR_LIST, key_of_tab(tab));
    Vela_GR_Set_Back_Flag(br_region_chain_ptr);
    const uint8_t selected = pvr_list_options[tab].selected;
    popup_list_open(OPTION_X[tab], OPTION_Y, OPTION_W, OPTION_H, 0,
                    selected < popup_list.count ? selected : 0, OPTION_COLOUR);
    ui_switch_screen(popup_list_handler, 1);
}

// Needed in advance because the two call each other: handle_key opens the option lists, and a
// choice or colour key from them goes back into handle_key.
void handle_key(uint8_t key, uint8_t focus_before);

// Acts on the chosen line of the tab in current_tab. Mode rows 1 and 2 close this list and open
// another screen, sort reorders the list in place, and edit starts a mode.
void option_chosen(uint32_t row)
{
    const int tab = pvr_list.current_tab;
    pvr_list_option &option = pvr_list_options[tab];
    option.selected = static_cast<uint8_t>(row);
    pvr_list_draw_status();
    switch (tab) {
    case PVR_OPTION_MODE:
        if (row == 1) {
            pvr_list.last_key = NO_KEY;
            pvr_list_close(br_region_chain_ptr);
            open_init_list(br_region_chain_ptr, WM_MP3_LIST, INIT_LIST_EVENT_INIT);
            ui_switch_screen(mp3_list_handler, 1);
            break;
        }
        if (row == 2) {
            pvr_list.last_key = NO_KEY;
            pvr_list_close(br_region_chain_ptr);
            pho_abm_open();
            ui_switch_screen(pho_abm_handler, 1);
            break;
        }
        // Staying in this list keeps row 0 selected, whatever the row was.
        option.selected = 0;
        pvr_list_draw_tabs(0, PVR_OPTION_MODE);
        pvr_list_draw_legend(0, 0);
        update();
        break;
    case PVR_OPTION_SORT:
        set_pvr_list_option(option.selected);
        pvr_list_draw_tabs(0, PVR_OPTION_SORT);
        // Reorders the list while holding on to the focused recording, so the full redraw below is
        // needed for the rows that moved.
        pvr_list_resort_keep_focus(&init_list, option.selected);
        pvr_list_draw_legend(0, 0);
        handle_key(KEY_REDRAW, pvr_list.focus_row);
        break;
    default:
        // With no recordings there is nothing to lock, delete or rename, so no mode is started.
        if (pvr_list.file_count == 0) {
            pvr_list_draw_tabs(0, PVR_OPTION_EDIT);
            pvr_list_draw_legend(0, 0);
            update();
            break;
        }
        if (row == PVR_EDIT_LOCK) {
            // Lock mode shows and changes every lock: it asks the PIN whatever Channel Lock.
            pvr_list.popup_context = CONTEXT_LOCK_MODE_PIN;
            // lock_mode stays off until the PIN is accepted in popup_answer, so a cancelled or
            // wrong PIN has no mode to undo.
            pvr_list_popup(POPUP_LOCK_PIN);
            break;
        }
        if (row == PVR_EDIT_DELETE)
            pvr_list.delete_mode = 1;
        else
            pvr_list.rename_mode = 1;
        pvr_list_draw_status();
        pvr_list_rebuild_scroll_bar();
        pvr_list_draw_legend(2, 0);
        if (row == PVR_EDIT_DELETE) {
            handle_key(KEY_REDRAW, pvr_list.focus_row);
        } else {
            pvr_list_draw_info();
            update();
        }
        break;
    }
}

void list_answer(const ui_msg &message)
{
    // Undoes the flag set in open_option_list, and does so before the branches below draw on the
    // regions again or close them.
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    const int tab = pvr_list.current_tab;
    switch (message.p1) {
    case POPUP_LIST_COLOUR_KEY:
        pvr_list_draw_tabs(0, tab);
        // The tab's own colour key just closes its list. Another one acts as if pressed in the
        // recorded list: yellow while the red list is open leads directly to the sort list.
        if (message.p2 == key_of_tab(tab))
            update();
        else
            handle_key(static_cast<uint8_t>(message.p2), pvr_list.focus_row);
        break;
    case POPUP_LIST_CANCELLED:
        pvr_list_draw_tabs(0, tab);
        pvr_list_draw_legend(0, 1);
        break;
    case POPUP_LIST_CHOSEN:
        option_chosen(message.p2);
        break;
    default:
        break;
    }
}

// ---- Pop-up answers

void popup_answer(uint32_t answer, uint8_t focus_before)
{
    // The context is copied and cleared before anything acts on it, because an action may open the
    // next question: confirm_deletion sets CONTEXT_DELETE_PIN, which a later clearing would wipe
    // out.
    const uint8_t context = pvr_list.popup_context;
    pvr_list.popup_context = CONTEXT_NONE;
    if (answer == OSD_ANSWER_YES) {
        switch (context) {
        case CONTEXT_LOCK_MODE_PIN:
            pvr_list.lock_mode = 1;
            pvr_list_draw_status();
            pvr_list_rebuild_scroll_bar();
            pvr_list_draw_legend(2, 0);
            redraw_everything();
            break;
        case CONTEXT_CONFIRM:
            if (pvr_list.lock_mode)
                save_locks();
            else if (pvr_list.delete_mode)
                confirm_deletion();
            break;
        case CONTEXT_DELETE_PIN:
            // Returns without the common update below, as after_deletion has already done one.
            delete_now();
            return;
        case CONTEXT_PLAY_PIN:
            // The list has been closed by now and another screen runs, so the update at the end
            // must be skipped.
            play_chosen();
            return;
        case CONTEXT_RESUME_PIN:
            play_from_last_position(true);
            return;
        case CONTEXT_STOP: {
            const pvr_file_entry *entry = pvr_list_focused();
            // The recording may have ended, or the focus been lost, while the question stood open;
            // then there is no valid slot and no stop is sent.
            const uint8_t slot = entry ? dvr_slot_of_file(entry->file_index) : DVR_NO_SLOT;
            if (slot < DVR_RECORD_SLOTS) {
                zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, slot, 0, 0, 0);
                osd_record_state_refresh();
            }
            draw_all_rows();
            break;
        }
        default:
            break;
        }
    } else if (answer == OSD_ANSWER_NO) {
        // For the PIN pop-ups "no" means a wrong PIN; for the confirmation it is a real "no".
        switch (context) {
        case CONTEXT_LOCK_MODE_PIN:
        case CONTEXT_PLAY_PIN:
        case CONTEXT_RESUME_PIN:
            pvr_list_draw_legend(0, 1);
            pvr_list_popup(POPUP_WRONG_PIN);
            break;
        case CONTEXT_DELETE_PIN:
            // A wrong PIN deletes nothing.
            end_delete_mode_without_deleting();
            pvr_list_popup(POPUP_WRONG_PIN);
            break;
        case CONTEXT_CONFIRM:
            if (pvr_list.lock_mode)
                drop_locks(focus_before);
            else if (pvr_list.delete_mode)
                end_delete_mode_without_deleting();
            break;
        default:
            break;
        }
    } else if (answer == OSD_ANSWER_CANCEL) {
        // A cancel takes the tabs and legend back to the ordinary list; lock_mode was never
        // switched on.
        if (context == CONTEXT_LOCK_MODE_PIN) {
            pvr_list_draw_legend(0, 0);
            pvr_list_draw_tabs(0, PVR_OPTION_EDIT);
            pvr_list_draw_status();
        } else if (context == CONTEXT_CONFIRM && pvr_list.single_delete) {
            // Only the single delete ends on a cancel. With several marks, or in lock mode, the
            // mode goes on and the changes made so far are kept.
            pvr_list_draw_legend(0, 1);
            pvr_list.delete_mode = 0;
            pvr_list.single_delete = 0;
            pvr_list_draw_tabs(0, PVR_OPTION_EDIT);
            pvr_list_draw_status();
            pvr_list_draw_info();
        } else if (context == CONTEXT_DELETE_PIN) {
            end_delete_mode_without_deleting();
        }
    }
    update();
}

// ---- Rename

void rename_answer(uint32_t answer)
{
    // Only an answer of 0 carries a new name; anything else keeps the old one.
    if (answer != 0)
        return;
    pvr_file_entry *entry = pvr_list_focused();
    if (!entry)
        return;
    char typed[OSD_KEYBOARD_TEXT_BYTES + 3] = {};
    osd_keyboard_get_text(typed, sizeof typed);
    // A leading byte 0x06 followed by a space is not part of the name and is skipped.
    const char *name = typed[0] == 0x06 && typed[1] == ' ' ? typed + 2 : typed;
    // The file system is asked first. The names held in memory change only after it has accepted,
    // so a refusal needs nothing undone.
    if (drv_fs_set_file_name(entry->file_index, name) != 0) {
        // The volume kept the old name; so does the list.
        pvr_list_popup(POPUP_NO_ACCESS);
        update();
        return;
    }
    dvr_set_name_of_file(entry->file_index, name);
    pvr_copy_name(entry->name, name);
    // The focused entry belongs to the page copy. Without this line the next copy from the full
    // table would bring the old name back.
    pvr_file_table[pvr_list_focused_index()] = *entry;
    std::snprintf(init_list.item_title[pvr_list.focus_row], INIT_LIST_TITLE_BYTES, "%s", name);
    update_init_list(pvr_list.focus_row);
    draw_row(pvr_list.focus_row);
    update();
}

// ---- Keys

void exit_key()
{
    // Lock mode asks even if no lock was touched, delete mode asks only when something is marked,
    // and rename mode just ends because each name was saved as it was entered. With no mode on,
    // the list itself is left.
    if (pvr_list.lock_mode) {
        pvr_list.popup_context = CONTEXT_CONFIRM;
        pvr_list_popup(POPUP_CONFIRM);
    } else if (pvr_list.delete_mode) {
        // A single delete works on the focused row and sets no mark, so it has to count as one
        // here.
        bool marked = pvr_list.single_delete != 0;
        for (uint32_t i = 0; i < pvr_list.file_count && !marked; ++i)
            marked = pvr_file_table[i].delete_mark != 0;
        if (marked) {
            pvr_list.popup_context = CONTEXT_CONFIRM;
            pvr_list_popup(POPUP_CONFIRM);
            return;
        }
        pvr_list.delete_mode = 0;
        pvr_list_draw_info();
        pvr_list_draw_tabs(0, 5);
        pvr_list_draw_status();
        pvr_list_draw_legend(0, 1);
        draw_all_rows();
    } else if (pvr_list.rename_mode) {
        pvr_list.rename_mode = 0;
        pvr_list_draw_status();
        pvr_list_draw_tabs(0, 5);
        // Only a message follows, so its answer gets a context that leads to no action.
        pvr_list.popup_context = CONTEXT_RENAME_DONE;
        pvr_list_popup(POPUP_SAVING);
        pvr_list_draw_info();
        pvr_list_draw_legend(0, 1);
    } else {
        leave();
    }
}

void ok_key()
{
    pvr_file_entry *entry = pvr_list_focused();
    if (!entry)
        return;
    if (pvr_list.lock_mode) {
        // Switches the lock in the page copy and repeats it in the full table, which is what
        // save_locks reads. Nothing reaches the disk before the confirmation.
        entry->lock ^= 1;
        entry->lock_changed = 1;
        pvr_file_entry &stored = pvr_file_table[pvr_list_focused_index()];
        stored.lock = entry->lock;
        stored.lock_changed = 1;
        move_down();
    } else if (pvr_list.delete_mode) {
        // A second press on the same recording takes the mark off again. The full table gets the
        // same value because delete_now looks for marks there.
        entry->delete_mark ^= 1;
        pvr_file_table[pvr_list_focused_index()].delete_mark = entry->delete_mark;
        move_down();
    } else if (pvr_list.rename_mode) {
        // Only opens the keyboard; the name arrives later with MSG_UI_TEXT_ENTRY_ANSWER.
        osd_keyboard_open(KEYBOARD_Y, KEYBOARD_DEPTH, entry->name, PVR_NAME_BYTES,
                          ui_text_table(682));
    } else {
        drv_video_reset_format_cache();
        play_focused();
    }
}

void handle_key(uint8_t key, uint8_t)
{
    pvr_list.last_dispatched_key = key;
    // The list object's focus is the leading value for each key. An empty list keeps
    // PVR_LIST_NO_FOCUS, which must not be overwritten with a row number.
    if (init_list_object && pvr_list.focus_row != PVR_LIST_NO_FOCUS)
        pvr_list.focus_row = static_cast<uint8_t>(init_list_object->focus);
    // False when no recording is focused, as in an empty list; the keys that need one then do
    // nothing.
    const bool focus = pvr_list_focused() != nullptr;
    switch (key) {
    case RC_LEFT:
    case RC_PAGE_DOWN:
        if (focus)
            turn_page(RC_PAGE_DOWN);
        break;
    case RC_RIGHT:
    case RC_PAGE_UP:
        if (focus)
            turn_page(RC_PAGE_UP);
        break;
    case RC_UP:
        if (focus)
            move_up();
        break;
    case RC_DOWN:
        if (focus)
            move_down();
        break;
    case RC_OK:
        ok_key();
        break;
    case RC_PLAY:
        if (focus)
            play_focused();
        break;
    case RC_WHITE:
        if (!playing() && !any_mode() && focus)
            play_from_last_position(false);
        break;
    case RC_GREEN:
        if (!focus)
            break;
        // A recording still being written cannot be deleted from here.
        if (dvr_is_file_recording(pvr_list_focused()->file_index)) {
            pvr_list_popup(POPUP_RECORDING);
            break;
        }
        // Reuses the confirmation of delete mode: delete_mode selects the pop-up's text and the
        // branch in popup_answer, and single_delete limits the deletion to the focused recording.
        // Both must be set before the pop-up opens.
        pvr_list.delete_mode = 1;
        pvr_list.single_delete = 1;
        pvr_list_draw_legend(2, 1);
        pvr_list_draw_tabs(0, 5);
        pvr_list.popup_context = CONTEXT_CONFIRM;
        pvr_list_popup(POPUP_CONFIRM);
        break;
    case RC_RED:
        if (!playing() && !any_mode())
            open_option_list(PVR_OPTION_MODE);
        break;
    case RC_YELLOW:
        if (!playing() && !any_mode())
            open_option_list(PVR_OPTION_SORT);
        break;
    case RC_BLUE:
        if (playing())
            break;
        // Queues an exit key instead of ending the mode here, so the questions in exit_key are
        // asked in the same way.
        if (any_mode())
            ui_ring_put_key(RC_EXIT);
        else
            open_option_list(PVR_OPTION_EDIT);
        break;
    case RC_STOP:
        if (!focus)
            break;
        // Only a file that has a recording slot can be stopped.
        if (dvr_slot_of_file(pvr_list_focused()->file_index) == DVR_NO_SLOT) {
            kernel::printf("Error, this file is not recording!!\n");
            break;
        }
        pvr_list.popup_context = CONTEXT_STOP;
        pvr_list_popup(POPUP_STOP);
        break;
    case RC_MENU:
        // Any recording or any kind of playback keeps the menu closed.
        if (zel_dvr_is_recording() || zel_dvr_get_play_mode() != DVR_PLAY_NONE) {
            pvr_list_popup(POPUP_BUSY);
        } else if (pvr_list.lock_mode || pvr_list.delete_mode) {
            pvr_list.popup_context = CONTEXT_CONFIRM;
            pvr_list_popup(POPUP_CONFIRM);
        } else {
            // The order matters: the exit closes this list first, and the menu key is then taken
            // by the screen that follows.
            ui_ring_put_key(RC_EXIT);
            ui_ring_put_key(RC_MENU);
        }
        break;
    case RC_EXIT:
    case RC_DVR:
        exit_key();
        break;
    case KEY_CLOSE_ALL:
        pvr_list.lock_mode = pvr_list.delete_mode = pvr_list.rename_mode = 0;
        pvr_list.current_tab = 0;
        pvr_list.popup_context = CONTEXT_CONFIRM;
        pvr_list_options[PVR_OPTION_MODE].selected = 0;
        pvr_list_options[PVR_OPTION_SORT].selected = 0;
        pvr_list_options[PVR_OPTION_DELETE].selected = 0;
        // Lies beyond the record's count, so pvr_list_init sets it back to 0 at the next opening.
        pvr_list_options[PVR_OPTION_EDIT].selected = 100;
        leave();
        return;
    case KEY_REDRAW:
        redraw_everything();
        break;
    default:
        return;
    }
    // A key may have left the list or opened an option list; then another handler is in charge and
    // the regions are not updated from here.
    if (ui_current_screen() == pvr_list_handler)
        update();
}

/// About once a second: the running recordings' rows move on, the others are read again, and a
/// changed number of recordings is followed.
void periodic_refresh()
{
    uint32_t count = 0;
    // A failed count is not taken for a change; the refresh goes on with the rows already known.
    if (drv_fs_get_total_file_num(&count) == 0 && count != pvr_list.file_count) {
        pvr_list_refresh_count(&init_list);
        update_init_list(INIT_LIST_UPDATE_ALL);
        pvr_list_draw_info();
        draw_all_rows();
        update();
        return;
    }
    pvr_list_page_copy();
    pvr_list_draw_info();
    for (int r = 0; r < pvr_list.rows_on_page; ++r) {
        pvr_file_entry &shown = pvr_page_table[r];
        const bool focused = r == pvr_list.focus_row;
        // The entry of a recording in progress is not read again; only one item of its row is
        // redrawn.
        if (dvr_is_file_recording(shown.file_index)) {
            Vela_List_Draw_Item(init_list_object, r, focused ? 1 : 0, 0, 0);
            continue;
        }
        // The page shows a section of the full table: with page_start 16, row 2 is entry 18.
        pvr_file_entry &e = pvr_file_table[pvr_list.page_start + r];
        char name[64] = {};
        drv_fs_get_file_info(e.file_index, name, &e.start_time, &e.start_date, &e.duration, nullptr,
                             &e.second_flag);
        pvr_copy_name(e.name, name);
        // Carries the values just read into the page copy before the row is drawn.
        pvr_list_page_copy();
        draw_row(r);
    }
    update();
}

} // namespace

void pvr_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT)
        return;
    list->title = TEXT_TITLE;
    list->help1 = LEGEND_PLAY;
    list->help2 = LEGEND_PLAY;
    for (int r = 0; r < 4; ++r) {
        pvr_list_options[r].count = OPTION_COUNTS[r];
        // Each row shows the text of the same number, so the option texts appear in table order.
        for (int i = 0; i < 82; ++i)
            pvr_list_options[r].rows[i] = static_cast<uint8_t>(i);
        // Brings a choice outside the list back to row 0, for example 100 in a record with a count
        // of 4.
        if (pvr_list_options[r].selected >= OPTION_COUNTS[r] && r != PVR_OPTION_DELETE)
            pvr_list_options[r].selected = 0;
    }
    uint32_t count = 0;
    // A count that cannot be read is treated as an empty list.
    if (drv_fs_get_total_file_num(&count) != 0)
        count = 0;
    pvr_list.file_count = count > PVR_LIST_FILES ? PVR_LIST_FILES : count;
    pvr_list_options[PVR_OPTION_SORT].selected = get_pvr_list_option();
    // An empty list has no focus. When recordings appear again the focus restarts on row 0, since
    // the marker is not a row.
    if (pvr_list.file_count == 0)
        pvr_list.focus_row = PVR_LIST_NO_FOCUS;
    else if (pvr_list.focus_row == PVR_LIST_NO_FOCUS)
        pvr_list.focus_row = 0;
    // The position is kept from the last opening and may lie past the end by now: with page_start
    // 20 and 20 files left the list starts again at 0.
    if (pvr_list.page_start >= pvr_list.file_count)
        pvr_list.page_start = 0;
    pvr_list.idle_counter = 0;
    // Cleared so that the handler fetches the current one on its first pass.
    pvr_list.play_control = nullptr;
    pvr_list_reload(list, pvr_list_sort_order(), 1);
    // Possible only after the reload, which fills rows_on_page. A remembered focus of 5 on a page
    // of 3 rows becomes 2.
    if (pvr_list.focus_row != PVR_LIST_NO_FOCUS && pvr_list.focus_row >= pvr_list.rows_on_page)
        pvr_list.focus_row = pvr_list.rows_on_page - 1;
    list->initial_focus = pvr_list.focus_row;
    // Only the moves and page turns repeat while held, so a held OK key does not keep switching a
    // lock or a mark.
    static constexpr remote_key_code REPEATING[] = {RC_UP, RC_DOWN, RC_PAGE_DOWN, RC_PAGE_UP};
    drv_front_register_repeat_keys(REPEATING, 4);
    // The disk stays awake while the list is open.
    if (zel_dvr_is_ready())
        zel_dvr_set_ata_status_idle(0);
}

// Takes at most one message per pass. Passes without a message drive the periodic refresh, and a
// running playback has its own, faster refresh of status and information.
void pvr_list_handler()
{
    if (!pvr_list.play_control)
        pvr_list.play_control = zel_dvr_get_play_control();
    // The counter moves only while a file plays, because the first condition is tested first.
    if (playing() && ++pvr_list.play_refresh_counter % PLAY_REFRESH == 0) {
        pvr_list_draw_status();
        pvr_list_draw_info();
        update();
    }
    if (ui_ring_count() == 0) {
        if (++pvr_list.idle_counter >= IDLE_REFRESH) {
            pvr_list.idle_counter = 0;
            periodic_refresh();
        }
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    // Taken before the message is handled, since handling it may move the focus; drop_locks uses
    // it to return to this row.
    const uint8_t focus_before = pvr_list.focus_row;
    switch (message.code) {
    case MSG_UI_KEY: {
        uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
        // A repeat stands for the last real key and does not replace it, so a held key keeps its
        // meaning over many repeats.
        if (key == RC_REPEAT)
            key = pvr_list.last_key;
        else
            pvr_list.last_key = key;
        handle_key(key, focus_before);
        break;
    }
    case MSG_UI_POPUP_ANSWER:
        popup_answer(message.p1, focus_before);
        break;
    case MSG_UI_POPUP_LIST_ANSWER:
        list_answer(message);
        break;
    case MSG_UI_TEXT_ENTRY_ANSWER:
        rename_answer(message.p1);
        break;
    case MSG_UI_PLAY_STATE:
        // The end of a playback is the moment when a file noted for deletion can go. This comes
        // before the redraw so that the rows already reflect it.
        if (message.p1 == DVR_PLAY_NONE) {
            if (pvr_list.delete_after_play != DVR_NO_FILE)
                delete_after_playback();
            handle_key(KEY_REDRAW, focus_before);
        }
        break;
    case MSG_UI_REC_STARTED:
    case MSG_UI_REC_STOPPED:
        // Makes the next pass with an empty ring run periodic_refresh. Several such messages in a
        // row cost a single refresh.
        pvr_list.idle_counter = IDLE_REFRESH;
        break;
    case MSG_UI_CLOSE_POPUP:
        osd_popup_close();
        break;
    default:
        break;
    }
}
