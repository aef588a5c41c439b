// The photo album's screen handler: the list keys, the four drop-down menus of the tab bar and
// the Edit actions on the store's pictures (rename, delete marked, delete all, move between
// favourite folders).
#include <cstdio>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/zapping.h"
#include "mw/usb/usb_file.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_channel.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/media/media.h"
#include "ui/menu/init_list.h"
#include "ui/molecule/pho_pictures.h"
#include "ui/molecule/ui_ev_selm_dlg.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_ev_vsbar.h"
#include "ui/molecule/ui_mc_pho_abm.h"
#include "ui/molecule/ui_mc_pho_abm_banner.h"
#include "ui/molecule/ui_mc_pho_abm_parts.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela.h"

namespace
{

// The operations' lines in their reports.
constexpr int LINE_LIST = 4544;
// These three tables are indexed by the tab's number, as `TAB_KEYS` is, so their order must be
// that of the tabs.
constexpr int LINE_MENU_KEYS[PHO_TABS] = {5598, 5974, 6340, 6889};
constexpr int LINE_MENU_OPEN[PHO_TABS] = {5696, 6075, 6438, 7005};
constexpr int LINE_MENU_CLOSE[PHO_TABS] = {5769, 6148, 6511, 7081};
constexpr int LINE_RENAME = 7319;
constexpr int LINE_RENAME_LEAVE = 7433;
constexpr int LINE_DELETE = 7642;
constexpr int LINE_DELETE_LEAVE = 7781;
constexpr int LINE_MOVE = 8026;
constexpr int LINE_MOVE_LEAVE = 8153;
constexpr int LINE_DELETE_ALL = 8439;
constexpr int LINE_DELETE_ALL_LEAVE = 8561;
constexpr int LINE_HANDLER = 12044;

constexpr int32_t POPUP_DEPTH = 200;
constexpr int32_t KEYBOARD_Y = 200, KEYBOARD_DEPTH = 210;
// Used for folders and pictures alike. It equals a folder record's 30 bytes; a picture's longer
// text is cut later by `rename_focused`.
constexpr uint8_t KEYBOARD_MAXIMUM = 30;
/// A picture's new name keeps this many characters, so that it and ".pta" fit the store's 29.
constexpr size_t PICTURE_NAME_CHARACTERS = 25;
// Compared with `>`: a folder of 499 pictures still takes one more, and one of 500, which is all
// the list can hold, is full.
constexpr uint32_t FOLDER_FULL = 499;

constexpr uint16_t TEXT_FAV = 288, TEXT_FULL = 1135;
constexpr uint16_t TEXT_RENAME = 682;
constexpr uint16_t TEXT_USB_BUSY = 99;
constexpr uint16_t TEXT_DELETE_QUESTION = 221;
constexpr uint16_t TEXT_SAVE_QUESTION = 222;
constexpr uint16_t TEXT_NO_ACCESS = 548;

constexpr uint8_t TAB_KEYS[PHO_TABS] = {RC_RED, RC_GREEN, RC_YELLOW, RC_BLUE};
constexpr uint8_t HIGHLIGHT = 139, HIGHLIGHT_TEXT = 252, FIELD = 254, TAB_TEXT = 70;
// Rows of the Mode menu that lead to another screen. `choose` stays in the album for the other
// rows.
constexpr uint16_t MODE_DVR = 0, MODE_MUSIC = 1;

/// What an answer looks like to the key functions.
constexpr int ANSWER = 0x10000;

/// The state's failure code in the handler's report.
int state_code(int state)
{
    // Indexed by the album's state. A tab's menu is state tab + 1, so a failure in the first tab's
    // menu, state 1, is reported as 16. States outside the table give 0.
    static constexpr int CODES[12] = {6, 16, 19, 22, 25, 35, 28, 40, 31, 0, 9, 13};
    return state >= 0 && state < 12 ? CODES[state] : 0;
}

void popup(pho_abm_object *a, uint32_t kind, int32_t time_out, const char *text)
{
    // Names this screen's handler as the one to get the pop-up's answer, which arrives later as
    // MSG_UI_POPUP_ANSWER. The address is passed as a 32-bit number, so this needs a target with
    // 32-bit code addresses.
    osd_popup_open(kind, reinterpret_cast<uint32_t>(pho_abm_handler), time_out, a->chain,
                   POPUP_DEPTH, 1, text, nullptr, 0, VELA_POPUP_CENTRED);
}

void question(pho_abm_object *a, uint16_t text)
{
    // Nothing is returned from here. The answer is passed on only in the delete, delete all and
    // Move FAV states, so the state must be one of these when the answer arrives.
    popup(a, OSD_POPUP_YES_NO, -1, ui_text_table(text));
}

bool is_navigation(int key)
{
    return key == RC_LEFT || key == RC_RIGHT || key == RC_UP || key == RC_DOWN ||
           key == RC_PAGE_UP || key == RC_PAGE_DOWN;
}

/// Row and page moves of the list and the Edit actions, with the thumbnail after them.
int navigate(pho_abm_object *a, int key, int *result)
{
    int ok = 1;
    switch (key) {
    case RC_LEFT:
    case RC_PAGE_UP:
        ok = pho_abm_page_up(a, result, 1);
        break;
    case RC_RIGHT:
    case RC_PAGE_DOWN:
        ok = pho_abm_page_down(a, result, 1);
        break;
    case RC_UP:
        ok = pho_abm_focus_up(a, result, 1);
        break;
    // Stands for RC_DOWN: callers pass just the keys that `is_navigation` accepts.
    default:
        ok = pho_abm_focus_down(a, result, 1);
        break;
    }
    pho_abm_update(a);
    // Entering Move FAV cleared the still plane, and a thumbnail drawn here would put a picture
    // back on it.
    if (a->state != PHO_STATE_MOVE_FAV)
        pho_abm_draw_thumbnail(a);
    // A failed move is passed on only after the page was updated.
    return ok;
}

// Draws the tab into the region; the caller still has to call `pho_abm_update` when its own
// drawing is done.
void set_tab_look(pho_abm_object *a, int tab, bool lit)
{
    ui_ev_txt_fld_set_background(a->tabs[tab], 1, lit ? HIGHLIGHT : FIELD, nullptr, nullptr,
                                 nullptr, 0, 0, 0, 0);
    ui_ev_txt_fld_set_text_color(a->tabs[tab], lit ? HIGHLIGHT_TEXT : TAB_TEXT);
    ui_ev_txt_fld_draw(a->tabs[tab], a->region);
}

// The row a menu has in focus when it opens. Each choice is stored as its row number, so no
// conversion is needed.
int tab_choice(const pho_abm_object *a, int tab)
{
    switch (tab) {
    case PHO_TAB_MODE:
        return a->mode_choice;
    case PHO_TAB_FAV:
        return a->files.fav_choice;
    case PHO_TAB_SORT:
        return a->files.sort_mode;
    default:
        return a->edit_choice;
    }
}

void draw_menu(pho_abm_object *a, int tab)
{
    // The bar keeps its own numbers, so they are copied from the list at each draw. Call this
    // after the list's focus has moved, or the bar shows the former place.
    ui_ev_vsbar_set_total(a->menu_bars[tab], a->menus[tab]->at, a->menus[tab]->ac);
    ui_ev_vsbar_set_view(a->menu_bars[tab], a->menus[tab]->vt, a->menus[tab]->vc);
    ui_ev_txt_list_draw(a->menus[tab], a->region);
    ui_ev_vsbar_draw(a->menu_bars[tab], a->region);
}

// ---- Leaving for the other media screens

void leave_for_dvr(pho_abm_object *a)
{
    // The channel restarts once, through its lock check: a locked channel asks its PIN.
    pho_abm_exit(a, nullptr, 0);
    // `pho_abm_exit` got 0 where the other two ways out pass 1, and the channel change is made
    // here instead. The album object is not used again after the exit.
    const uint16_t channel = get_cur_ch_index();
    // With a channel that can't be tuned there is no channel change, but the recordings list still
    // opens.
    if (ui_channel_tunable(channel))
        livetv_change_channel_ex(channel, 0);
    // The list is made before the switch, so that its handler finds it when it first runs.
    open_init_list(br_region_chain_ptr, WM_PVR_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(pvr_list_handler, 1);
    pho_abm_restore_mute();
}

// The same way out as to the recordings, except that the exit gets 1 and no channel is changed
// here.
void leave_for_music(pho_abm_object *a)
{
    pho_abm_exit(a, nullptr, 1);
    open_init_list(br_region_chain_ptr, WM_MP3_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(mp3_list_handler, 1);
    pho_abm_restore_mute();
}

void leave_for_live_tv(pho_abm_object *a)
{
    int result = 0;
    // A failed exit is reported and the mute is still restored.
    if (!pho_abm_exit(a, &result, 1))
        pho_abm_fail(3, LINE_LIST);
    pho_abm_restore_mute();
}

// ---- The Edit actions

/// What every Edit action does when it ends.
int edit_leave(pho_abm_object *a, int line)
{
    // The state tells which action's marks to take off the screen, so it is read here, before it
    // is set back to the list below.
    if (a->state == PHO_STATE_DELETE)
        for (uint32_t r = 0; r < pho_view_shown; ++r)
            if (ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, int(r)))
                ui_ev_txt_fld_hide_right_icon(name);
    if (a->state == PHO_STATE_MOVE_FAV)
        ui_ev_selm_dlg_hide(a->move_dialog);
    // Marks and target folders last only as long as their action.
    for (uint32_t i = 0; i < pho_file_count; ++i) {
        pho_file_list[i].marked = 0;
        pho_file_list[i].target_folder = pho_file_list[i].folder;
    }
    a->edit_choice = PHO_EDIT_NONE;
    // From here on the action is over even if a later step fails: the failure is reported, but the
    // next key already goes to the list.
    a->state = PHO_STATE_LIST;
    set_tab_look(a, PHO_TAB_EDIT, false);
    if (!pho_abm_fill_edit_menu(a))
        return pho_abm_fail(3, line);
    if (!pho_abm_draw(a))
        return pho_abm_fail(6, line);
    pho_abm_update(a);
    return 1;
}

/// The list rebuilt from the store after files went or moved.
int rebuild(pho_abm_object *a, int line)
{
    // The codes 21 to 24 tell which step failed, and `line` tells which action asked for it.
    if (!pho_abm_build_file_list(&a->files))
        return pho_abm_fail(21, line);
    // The counts must be fresh before the rows are made, because a folder without pictures has no
    // row: a folder just emptied would otherwise keep its row.
    if (!pho_abm_load_favourites(&a->files))
        return pho_abm_fail(22, line);
    if (!pho_abm_build_rows(&a->files))
        return pho_abm_fail(23, line);
    if (!pho_abm_fill_rows(a, 1))
        return pho_abm_fail(24, line);
    return 1;
}

// Takes over the keyboard's text for the focused row. A folder's name goes into the favourites
// file and is read back from there; a picture's file is renamed in the store, and its row and list
// entry are changed by hand.
void rename_focused(pho_abm_object *a)
{
    char typed[OSD_KEYBOARD_TEXT_BYTES + 3] = {};
    osd_keyboard_get_text(typed, sizeof typed);
    const int r = pho_abm_focus_on_page(a);
    if (r < 0)
        return;
    ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, r);
    // The row's `item_flag` says which table its `item_id` counts in: the favourite folders or the
    // picture list.
    if (name->item_flag == PHO_ROW_FOLDER) {
        // A folder's name keeps the keyboard's selector: the file holds it so.
        if (name->item_id >= pho_fav_count) {
            pho_abm_fail(3, LINE_RENAME);
            return;
        }
        // The record is filled up with zeros. A name of all 30 bytes has no zero at its end, which
        // is why its length is taken with a limit.
        char record[PHO_NAME_BYTES] = {};
        std::memcpy(record, typed, strnlen(typed, PHO_NAME_BYTES));
        if (!pho_abm_write_favourite(name->item_id, record)) {
            pho_abm_fail(9, LINE_RENAME);
            return;
        }
        // By now the new name is in the file. A failure here or in the next step is reported but
        // doesn't take the name back.
        if (!pho_abm_load_favourites(&a->files))
            pho_abm_fail(13, LINE_RENAME);
        if (!pho_abm_fill_rows(a, 1))
            pho_abm_fail(14, LINE_RENAME);
        return;
    }
    if (name->item_id >= pho_file_count || name->item_id >= PHO_FILES) {
        pho_abm_fail(6, LINE_RENAME);
        return;
    }
    // A picture's name is the text alone, short enough for its extension.
    char text[OSD_KEYBOARD_TEXT_BYTES + 3] = {};
    ui_ev_strip_charset_prefix(typed, text, int(strnlen(typed, sizeof typed - 1)));
    // 25 characters and ".pta" make 29. A shorter text is not changed, since the rest of the
    // buffer is zero already.
    text[PICTURE_NAME_CHARACTERS] = 0;
    char new_name[sizeof text + 8];
    std::snprintf(new_name, sizeof new_name, "%s.%s", text, "pta");
    pho_list_entry &e = pho_file_list[name->item_id];
    // The rename takes bare file names, so the store must stand in the picture's folder first.
    pho_abm_enter_folder(&a->files);
    // When the store refuses the name, the row and the list entry keep the old one and the user
    // gets a message.
    if (drv_fs_appl_rename(e.file_name, new_name) != 0) {
        popup(a, OSD_POPUP_MESSAGE, 1000, ui_text_table(TEXT_NO_ACCESS));
        return;
    }
    // The row is set without the extension, as the text was typed.
    if (!ui_ev_txt_fld_set_text(name, text, int16_t(std::strlen(text))))
        pho_abm_fail(4, LINE_RENAME);
    // The list must be changed here: a rename keeps the picture count, so a later build would keep
    // the cached entry and its old name, and a delete would then look for a file that is gone.
    // Clearing first matters for shorter names: "Sun.pta" copied over "holiday.pta" would
    // otherwise read "Sun.pta.pta".
    std::memset(e.file_name, 0, sizeof e.file_name);
    std::memcpy(e.file_name, new_name, strnlen(new_name, PHO_NAME_BYTES));
}

// Opens the keyboard with the focused row's present name. The text comes back later through
// MSG_UI_TEXT_ENTRY_ANSWER, and `rename_focused` looks up the focused row again then.
void open_keyboard(pho_abm_object *a)
{
    const int r = pho_abm_focus_on_page(a);
    if (r < 0)
        return;
    const ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, r);
    char initial[PHO_NAME_BYTES + 1] = {};
    if (name->item_flag == PHO_ROW_FOLDER) {
        if (name->item_id >= pho_fav_count) {
            pho_abm_fail(3, LINE_RENAME);
            return;
        }
        const char *stored = pho_fav_folders[name->item_id].name;
        // The stored name begins with the keyboard's character set selector, which is no part of
        // the text to edit. If it can't be taken off, the keyboard starts empty.
        if (ui_ev_strip_charset_prefix(stored, initial, int(strnlen(stored, PHO_NAME_BYTES))) < 0)
            initial[0] = 0;
    } else if (name->text) {
        std::snprintf(initial, sizeof initial, "%s", name->text);
    }
    osd_keyboard_open(KEYBOARD_Y, KEYBOARD_DEPTH, initial, KEYBOARD_MAXIMUM,
                      ui_text_table(TEXT_RENAME));
}

int key_rename(pho_abm_object *a, int key, int *result)
{
    *result = 0;
    // Answer 0 means the text was accepted. The state stays PHO_STATE_RENAME, so more rows can be
    // renamed until a key ends the action.
    if (key == ANSWER + 0) {
        rename_focused(a);
        pho_abm_draw(a);
        pho_abm_update(a);
        return 1;
    }
    // With other answers nothing is renamed, and the action goes on.
    if (key >= ANSWER)
        return 1;
    if (is_navigation(key))
        return navigate(a, key, result);
    switch (key) {
    case RC_OK:
        open_keyboard(a);
        return 1;
    case RC_MENU:
    case RC_EXIT:
    case RC_BLUE:
        return edit_leave(a, LINE_RENAME_LEAVE) ? 1 : pho_abm_fail(23, LINE_RENAME);
    default:
        *result = 1;
        return 1;
    }
}

// Deletes by bare file name in the store's current directory, so the caller enters the folder
// first. The list still holds the deleted pictures until `rebuild` runs.
void delete_files(bool marked_only)
{
    for (uint32_t i = 0; i < pho_file_count; ++i)
        if (!marked_only || pho_file_list[i].marked)
            drv_fs_appl_delete(pho_file_list[i].file_name);
}

void move_pictures(pho_abm_object *a);

/// The save question's answer in the delete and Move FAV states: yes applies the marks or the
/// targets, no forgets them; both end the action. -1 for what is not an answer.
int marks_answer(pho_abm_object *a, int key, bool move)
{
    // -1 lets the caller try the key itself; 0 and 1 are final, for failed and handled.
    if (key < ANSWER)
        return -1;
    const int line = move ? LINE_MOVE : LINE_DELETE;
    const int leave_line = move ? LINE_MOVE_LEAVE : LINE_DELETE_LEAVE;
    if (key == ANSWER + OSD_ANSWER_YES) {
        if (move) {
            move_pictures(a);
        } else {
            // Nothing was deleted while the boxes were being ticked; the marked files go here,
            // after the yes.
            pho_abm_enter_folder(&a->files);
            delete_files(true);
        }
        if (!rebuild(a, line))
            return 0;
        return edit_leave(a, leave_line) ? 1 : pho_abm_fail(26, line);
    }
    if (key == ANSWER + OSD_ANSWER_NO) {
        // `edit_leave` clears these as well, but only after the rows were filled, so it is done
        // here first.
        for (uint32_t i = 0; i < pho_file_count; ++i) {
            pho_file_list[i].marked = 0;
            pho_file_list[i].target_folder = pho_file_list[i].folder;
        }
        if (!pho_abm_fill_rows(a, 1))
            return pho_abm_fail(40, line);
        return edit_leave(a, leave_line) ? 1 : pho_abm_fail(43, line);
    }
    // An answer that is neither yes nor no, such as cancel, keeps the state and the marks, and the
    // user can go on choosing.
    return 1;
}

/// The keys that end the delete and Move FAV states ask the save question; others are not used.
int marks_other_key(pho_abm_object *a, int key, int *result)
{
    if (key == RC_MENU || key == RC_EXIT || key == RC_BLUE)
        question(a, TEXT_SAVE_QUESTION);
    else
        *result = 1;
    return 1;
}

int key_delete(pho_abm_object *a, int key, int *result)
{
    *result = 0;
    const int answered = marks_answer(a, key, false);
    if (answered >= 0)
        return answered;
    if (is_navigation(key))
        return navigate(a, key, result);
    switch (key) {
    case RC_OK: {
        // Null when the focus is not on a picture, as on a folder's row. The key then counts as
        // used and nothing is marked.
        pho_list_entry *e = pho_abm_focused_picture(a);
        if (!e)
            return 1;
        e->marked = e->marked ? 0 : 1;
        // The row is fetched before the focus moves on below; afterwards the focused row would be
        // another one.
        ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, pho_abm_focus_on_page(a));
        ui_ev_txt_fld_set_right_icon(name, 4, 4, 7, 2,
                                     e->marked ? &pho_box_ticked : &pho_box_empty);
        ui_ev_txt_fld_show_right_icon(name);
        // Moves to the next row, so pressing OK several times marks pictures one after the other.
        // It also draws the new icon.
        return navigate(a, RC_DOWN, result);
    }
    default:
        return marks_other_key(a, key, result);
    }
}

// The question was already asked when the action started, so this state mostly waits for its
// answer.
int key_delete_all(pho_abm_object *a, int key, int *result)
{
    *result = 0;
    if (key == ANSWER + OSD_ANSWER_YES) {
        pho_abm_enter_folder(&a->files);
        // Goes by the picture list, so other files in the folder stay, such as folder 1's
        // "pho_fav_cfg.sys".
        delete_files(false);
        if (!rebuild(a, LINE_DELETE_ALL))
            return 0;
        return edit_leave(a, LINE_DELETE_ALL_LEAVE) ? 1 : pho_abm_fail(1, LINE_DELETE_ALL);
    }
    // Unlike in the delete state, cancel ends the action too, since there are no marks to go back
    // to.
    if (key == ANSWER + OSD_ANSWER_NO || key == ANSWER + OSD_ANSWER_CANCEL || key == RC_EXIT)
        return edit_leave(a, LINE_DELETE_ALL_LEAVE) ? 1 : pho_abm_fail(1, LINE_DELETE_ALL);
    *result = 1;
    return 1;
}

/// Moves the pictures whose target differs; stops at a folder that is full.
void move_pictures(pho_abm_object *a)
{
    for (uint32_t i = 0; i < pho_file_count; ++i) {
        const pho_list_entry &e = pho_file_list[i];
        // Targets are folder numbers from 1 to 8. A picture whose own folder was ticked has an
        // equal target and is left alone.
        if (e.target_folder == e.folder || e.target_folder < 1 ||
            e.target_folder > int32_t(pho_fav_count))
            continue;
        // The count below is that of the current directory, so the target folder is entered for
        // it.
        drv_fs_appl_change_dir(APPL_FS_WRITE, uint32_t(e.target_folder));
        // Counted again for each picture, so those just moved are included: if a folder holds 499,
        // the first picture goes in and the second stops here with 500.
        if (drv_fs_appl_get_file_num(APPL_FS_WRITE, "pta") > FOLDER_FULL) {
            char fav[64], full[64], text[160];
            pho_abm_text(TEXT_FAV, fav, sizeof fav);
            pho_abm_text(TEXT_FULL, full, sizeof full);
            std::snprintf(text, sizeof text, "%s %d %s", fav, int(e.target_folder), full);
            popup(a, OSD_POPUP_MESSAGE, 2000, text);
            // Holds the UI task for as long as the message stays up, since the caller then redraws
            // the page. Pictures moved before this remain moved; the rest keep their folder.
            os_delay(2000);
            return;
        }
        // Back to the source folder after the count, because the picture's name is looked up in
        // the current directory.
        pho_abm_enter_folder(&a->files);
        drv_fs_appl_move(e.file_name, uint16_t(e.target_folder));
    }
}

int key_move_fav(pho_abm_object *a, int key, int *result)
{
    *result = 0;
    ui_ev_selm_dlg_object *d = a->move_dialog;
    const int answered = marks_answer(a, key, true);
    // A yes or no has already ended the action here, so the dialog must not be touched any
    // further.
    if (answered >= 0)
        return answered;
    const int16_t columns = int16_t(pho_fav_count);
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT: {
        const int16_t c = d->focus_column;
        // The focus wraps round: left from column 0 goes to 7, and right from column 7 goes to 0.
        ui_ev_selm_dlg_set_focus_col(d, key == RC_LEFT ? int16_t(c <= 0 ? columns - 1 : c - 1)
                                                       : int16_t(c >= columns - 1 ? 0 : c + 1));
        ui_ev_selm_dlg_draw(d);
        pho_abm_draw_info(a);
        pho_abm_update(a);
        return 1;
    }
    case RC_UP:
    case RC_DOWN:
    case RC_PAGE_UP:
    case RC_PAGE_DOWN:
        return navigate(a, key, result);
    case RC_OK: {
        pho_list_entry *e = pho_abm_focused_picture(a);
        if (!e)
            return 1;
        // The dialog's rows are those of the page shown, not positions in the picture list.
        const int16_t row = int16_t(pho_abm_focus_on_page(a));
        // The whole row is cleared before the new tick, so a picture has one target at most.
        for (int16_t c = 0; c < columns; ++c)
            ui_ev_selm_dlg_set_cell(d, row, c, 0);
        ui_ev_selm_dlg_set_cell(d, row, d->focus_column, 1);
        // Columns count from 0 and folders from 1: column 4 is folder 5. Nothing moves until the
        // save question is answered with yes.
        e->target_folder = d->focus_column + 1;
        ui_ev_selm_dlg_draw(d);
        pho_abm_update(a);
        return 1;
    }
    default:
        return marks_other_key(a, key, result);
    }
}

/// Starts the Edit action of the menu's row `row` (1-4) after the menu closed.
int edit_enter(pho_abm_object *a, int row, int *result)
{
    const bool empty = pho_file_count == 0;
    // With no pictures listed there is nothing to mark, so the menu just closes and no action
    // starts.
    if ((row == PHO_EDIT_DELETE || row == PHO_EDIT_MOVE_FAV) && empty)
        return pho_abm_menu_close(a, PHO_TAB_EDIT, result);
    // Refused in the All view, where no single folder is chosen to be emptied.
    if (row == PHO_EDIT_DELETE_ALL && a->files.fav_choice == 0)
        return pho_abm_menu_close(a, PHO_TAB_EDIT, result);
    a->edit_choice = uint16_t(row);
    ui_ev_txt_list_object *menu = a->menus[PHO_TAB_EDIT];
    if (ui_ev_txt_fld_object *f = ui_ev_txt_list_get_row(menu, row))
        ui_ev_txt_fld_set_text(a->values[PHO_TAB_EDIT], f->text ? f->text : "",
                               int16_t(f->text ? std::strlen(f->text) : 0));
    // Closing sets the state to the list and the tab to its plain look, so the action's own state
    // and the lit tab have to come after it.
    if (!pho_abm_menu_close(a, PHO_TAB_EDIT, result))
        return 0;
    a->edit_choice = uint16_t(row);
    // The running action's tab is lit as an open menu's is, its text too, so that it stays
    // legible on the lit ground.
    set_tab_look(a, PHO_TAB_EDIT, true);
    switch (row) {
    case PHO_EDIT_RENAME:
        a->state = PHO_STATE_RENAME;
        break;
    case PHO_EDIT_DELETE:
        a->state = PHO_STATE_DELETE;
        for (uint32_t r = 0; r < pho_view_shown; ++r) {
            ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, int(r));
            // Folder rows get no box, as they can't be marked.
            if (name && name->item_flag == PHO_ROW_PICTURE)
                ui_ev_txt_fld_show_right_icon(name);
        }
        pho_abm_draw(a);
        break;
    case PHO_EDIT_MOVE_FAV:
        a->state = PHO_STATE_MOVE_FAV;
        ui_ev_selm_dlg_show(a->move_dialog);
        // The thumbnail goes away here, and `navigate` draws none while this state lasts.
        pho_abm_clear_still_plane(a);
        pho_abm_draw(a);
        break;
    default:
        if (a->files.fav_choice < 1 || a->files.fav_choice > pho_fav_count)
            return pho_abm_fail(3, LINE_MENU_KEYS[PHO_TAB_EDIT]);
        // Set before the question is asked: the handler drops pop-up answers that arrive in the
        // list state.
        a->state = PHO_STATE_DELETE_ALL;
        pho_abm_update(a);
        question(a, TEXT_DELETE_QUESTION);
        return 1;
    }
    pho_abm_update(a);
    return 1;
}

// ---- The menus

int choose(pho_abm_object *a, int tab, int *result)
{
    const int line = LINE_MENU_KEYS[tab];
    ui_ev_txt_list_object *menu = a->menus[tab];
    const int row = menu->focus;
    ui_ev_txt_fld_object *chosen = ui_ev_txt_list_get_row(menu, row);
    const char *text = chosen && chosen->text ? chosen->text : "";
    switch (tab) {
    case PHO_TAB_MODE:
        a->mode_choice = uint16_t(row);
        ui_ev_txt_fld_set_text(a->values[tab], text, int16_t(std::strlen(text)));
        // The menu is closed while the album still exists; both ways out below end with the album
        // gone.
        pho_abm_menu_close(a, tab, result);
        media_list_set_type(row);
        if (row == MODE_DVR)
            leave_for_dvr(a);
        else if (row == MODE_MUSIC)
            leave_for_music(a);
        return 1;
    case PHO_TAB_FAV:
        a->files.fav_choice = uint16_t(row);
        // Kept outside the album object as well, as is the sort mode below.
        pho_last_folder = uint16_t(row);
        if (!pho_abm_fill_edit_menu(a))
            return pho_abm_fail(46, line);
        ui_ev_txt_fld_set_text(a->values[tab], text, int16_t(std::strlen(text)));
        a->state = PHO_STATE_LIST;
        // Each step uses the one before: the list of the chosen folder, its order, the rows made
        // from it, then the fields on the page. The menu closes last, so its redraw already shows
        // the new folder.
        if (!pho_abm_build_file_list(&a->files))
            return pho_abm_fail(56, line);
        if (!pho_abm_sort_file_list(&a->files))
            return pho_abm_fail(57, line);
        if (!pho_abm_build_rows(&a->files))
            return pho_abm_fail(58, line);
        if (!pho_abm_fill_rows(a, 1))
            return pho_abm_fail(59, line);
        if (!pho_abm_expand_folder_and_focus(a))
            return pho_abm_fail(60, line);
        return pho_abm_menu_close(a, tab, result) ? 1 : pho_abm_fail(52, line);
    case PHO_TAB_SORT:
        a->files.sort_mode = uint16_t(row);
        pho_last_sort = uint16_t(row);
        ui_ev_txt_fld_set_text(a->values[tab], text, int16_t(std::strlen(text)));
        if (!pho_abm_menu_close(a, tab, result))
            return pho_abm_fail(52, line);
        if (!pho_abm_sort_file_list(&a->files))
            return pho_abm_fail(57, line);
        // Sorting changes which picture stands at each place in the list, not how many there are,
        // so the rows table is kept and only the fields are filled again.
        if (!pho_abm_fill_rows(a, 1))
            return pho_abm_fail(59, line);
        if (!pho_abm_draw(a))
            return pho_abm_fail(60, line);
        // The focus stays on its row, but another picture may stand there now.
        pho_abm_draw_thumbnail(a);
        pho_abm_update(a);
        return 1;
    default:
        if (row == PHO_EDIT_NONE)
            return pho_abm_menu_close(a, tab, result);
        return edit_enter(a, row, result);
    }
}

int key_menu(pho_abm_object *a, int tab, int key, int *result)
{
    *result = 0;
    if (key >= ANSWER)
        return 1;
    const int line = LINE_MENU_KEYS[tab];
    // A tab's colour key closes the open menu; if it belongs to another tab, that tab's menu opens
    // in its place.
    for (int other = 0; other < PHO_TABS; ++other) {
        if (key != TAB_KEYS[other])
            continue;
        if (!pho_abm_menu_close(a, tab, result))
            return pho_abm_fail(3, line);
        return other == tab ? 1 : pho_abm_menu_open(a, other, result);
    }
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT: {
        if (!pho_abm_menu_close(a, tab, result))
            return pho_abm_fail(3, line);
        // Goes round the four tabs: left from 0 is (0 + 4 - 1) % 4 = 3. Adding `PHO_TABS` keeps
        // the left side from being negative, as -1 % 4 is -1 in C++ and no valid tab.
        const int next = key == RC_LEFT ? (tab + PHO_TABS - 1) % PHO_TABS : (tab + 1) % PHO_TABS;
        return pho_abm_menu_open(a, next, result);
    }
    case RC_UP:
    case RC_DOWN: {
        int moved = 0;
        // `moved` is not looked at: the menu is drawn again even if the focus stayed where it was.
        ui_ev_txt_list_proc_key(a->menus[tab], uint8_t(key), &moved);
        draw_menu(a, tab);
        pho_abm_update(a);
        return 1;
    }
    case RC_OK:
        return choose(a, tab, result);
    case RC_EXIT:
        return pho_abm_menu_close(a, tab, result);
    default:
        *result = 1;
        return 1;
    }
}

// Keys and answers share this path, and the state alone decides who gets them. States that ask
// nothing swallow an answer, so it can't be taken for a key.
int dispatch(pho_abm_object *a, int key, int *result)
{
    switch (a->state) {
    case PHO_STATE_LIST:
        return key >= ANSWER ? 1 : pho_abm_key_list(a, key, result);
    case PHO_STATE_MODE_MENU:
    case PHO_STATE_FAV_MENU:
    case PHO_STATE_SORT_MENU:
    case PHO_STATE_EDIT_MENU:
        // The four menu states follow the tabs' order, one higher: state 1 is tab 0 and state 4 is
        // tab 3.
        return key_menu(a, a->state - 1, key, result);
    case PHO_STATE_RENAME:
        return key_rename(a, key, result);
    case PHO_STATE_DELETE:
        return key_delete(a, key, result);
    case PHO_STATE_DELETE_ALL:
        return key_delete_all(a, key, result);
    case PHO_STATE_MOVE_FAV:
        return key_move_fav(a, key, result);
    case PHO_STATE_VIEW:
        return key >= ANSWER ? 1 : pho_abm_key_view(a, key, result);
    case PHO_STATE_SLIDE_SHOW:
        return key >= ANSWER ? 1 : pho_abm_key_slide_show(a, key, result);
    default:
        return 1;
    }
}

void files_changed(pho_abm_object *a)
{
    // A failed reload is reported, and the page is still drawn again below with what the tables
    // hold.
    if (!pho_abm_reload(a))
        pho_abm_fail(65, LINE_HANDLER);
    // While a picture or the slide show is on, or the album isn't shown, just the data is renewed
    // and the page is left undrawn.
    if (a->state == PHO_STATE_VIEW || a->state == PHO_STATE_SLIDE_SHOW || !a->shown)
        return;
    if (!pho_abm_redraw(a))
        pho_abm_fail(68, LINE_HANDLER);
}

} // namespace

int pho_abm_key_list(pho_abm_object *a, int key, int *result)
{
    if (!a || !result)
        return pho_abm_fail(0, LINE_LIST);
    *result = 0;
    if (is_navigation(key))
        return navigate(a, key, result);
    switch (key) {
    case RC_OK: {
        const int r = pho_abm_focus_on_page(a);
        if (r < 0)
            return 1;
        if (pho_abm_folder_focused(a)) {
            const uint32_t folder = a->names->rows[r]->item_id;
            if (folder >= pho_fav_count)
                return pho_abm_fail(30, LINE_LIST);
            // OK on an open folder closes it. On a closed one it opens that folder and closes the
            // others, so at most one folder is expanded.
            const uint8_t open = pho_fav_folders[folder].expanded ? 0 : 1;
            for (uint32_t i = 0; i < pho_fav_count; ++i)
                pho_fav_folders[i].expanded = i == folder ? open : 0;
            // The flags above must be set by now, as they decide whose pictures are listed. The
            // picture counts haven't changed, so the favourites are not loaded again.
            if (!pho_abm_build_file_list(&a->files))
                return pho_abm_fail(31, LINE_LIST);
            if (!pho_abm_sort_file_list(&a->files))
                return pho_abm_fail(32, LINE_LIST);
            if (!pho_abm_build_rows(&a->files))
                return pho_abm_fail(33, LINE_LIST);
            if (!pho_abm_fill_rows(a, 1))
                return pho_abm_fail(35, LINE_LIST);
            if (!pho_abm_draw(a))
                return pho_abm_fail(36, LINE_LIST);
            pho_abm_update(a);
            return 1;
        }
        int banner = 0;
        // The banner is put up before the view starts; if it fails, the album stays in the list.
        if (!pho_abm_banner_show(a, &banner))
            return pho_abm_fail(50, LINE_LIST);
        return pho_abm_view_enter(a, result) ? 1 : pho_abm_fail(52, LINE_LIST);
    }
    case RC_MENU:
    case RC_EXIT:
        leave_for_live_tv(a);
        return 1;
    case RC_RED:
        return pho_abm_menu_open(a, PHO_TAB_MODE, result) ? 1 : pho_abm_fail(20, LINE_LIST);
    case RC_GREEN:
        return pho_abm_menu_open(a, PHO_TAB_FAV, result) ? 1 : pho_abm_fail(23, LINE_LIST);
    case RC_YELLOW:
        return pho_abm_menu_open(a, PHO_TAB_SORT, result) ? 1 : pho_abm_fail(26, LINE_LIST);
    case RC_BLUE:
        return pho_abm_menu_open(a, PHO_TAB_EDIT, result) ? 1 : pho_abm_fail(29, LINE_LIST);
    default:
        *result = 1;
        return 1;
    }
}

int pho_abm_menu_open(pho_abm_object *a, int tab, int *result)
{
    // A tab out of range can't pick its own report line, so the first tab's is used. `result` may
    // be null here, unlike in `pho_abm_key_list`.
    if (!a || tab < 0 || tab >= PHO_TABS)
        return pho_abm_fail(0, LINE_MENU_OPEN[tab >= 0 && tab < PHO_TABS ? tab : 0]);
    if (result)
        *result = 0;
    // The Edit actions change the store, so the menu stays shut while the disk is busy. This
    // returns 1 with the state unchanged: if another menu was closed just before, the album is
    // left in the list.
    if (tab == PHO_TAB_EDIT && usb_get_hdd_busy()) {
        popup(a, OSD_POPUP_ICON_MESSAGE, 3000, ui_text_table(TEXT_USB_BUSY));
        return 1;
    }
    set_tab_look(a, tab, true);
    // The focus goes to the current choice before the menu is drawn, so the menu opens on the row
    // now in force.
    ui_ev_txt_list_set_focus(a->menus[tab], int16_t(tab_choice(a, tab)));
    ui_ev_txt_list_show(a->menus[tab]);
    ui_ev_vsbar_show(a->menu_bars[tab]);
    draw_menu(a, tab);
    // From here on keys go to `key_menu`, which gets the tab back as state - 1.
    a->state = int16_t(tab + 1);
    pho_abm_update(a);
    return 1;
}

int pho_abm_menu_close(pho_abm_object *a, int tab, int *result)
{
    if (!a || tab < 0 || tab >= PHO_TABS)
        return pho_abm_fail(0, LINE_MENU_CLOSE[tab >= 0 && tab < PHO_TABS ? tab : 0]);
    if (result)
        *result = 0;
    // The tab gets its plain look but isn't drawn alone: `pho_abm_draw` below redraws the page,
    // which also removes the menu from it.
    ui_ev_txt_fld_set_background(a->tabs[tab], 1, FIELD, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    ui_ev_txt_fld_set_text_color(a->tabs[tab], TAB_TEXT);
    ui_ev_txt_list_hide(a->menus[tab]);
    ui_ev_vsbar_hide(a->menu_bars[tab]);
    // The list state is set whatever comes next; a caller that starts an action sets its own state
    // afterwards.
    a->state = PHO_STATE_LIST;
    if (!pho_abm_draw(a))
        return pho_abm_fail(3, LINE_MENU_CLOSE[tab]);
    pho_abm_update(a);
    return 1;
}

// Each call does one thing: with an empty ring it gives the banner and the slide show their turn,
// otherwise it takes a single message. Anything that waits in here delays both.
void pho_abm_handler()
{
    pho_abm_object *a = pho_abm_instance;
    if (!a) {
        // No album (it could not be made): back to live TV as its exit goes.
        pho_abm_fail(0, LINE_HANDLER);
        pho_abm_back_to_live_tv(1);
        pho_abm_restore_mute();
        return;
    }
    osd_aspect_marker_show(0);
    int result = 0;
    if (ui_ring_count() == 0) {
        // -1 stands for no key, so a timed turn can use the same functions as the keys do.
        if (a->banner_hidden == 0 && !pho_abm_banner_tick(a, -1, &result))
            pho_abm_fail(2, LINE_HANDLER);
        if (a->state == PHO_STATE_SLIDE_SHOW && !pho_abm_key_slide_show(a, -1, &result))
            pho_abm_fail(6, LINE_HANDLER);
        return;
    }
    if (osd_get_volume_bar_shown())
        osd_volume_bar_hide(0);
    ui_msg message{};
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY: {
        // Cut to 8 bits, a key is at most 255 and can never reach `ANSWER`.
        const int key = int(message.p1 & 0xFF);
        if (osd_help_popup_region() && key != RC_INFO)
            osd_help_popup_delete(1);
        // Checked after the help pop-up, so a repeat still closes that but goes no further.
        if (key == RC_REPEAT)
            return;
        if (key == RC_CLOSE_ALL) {
            // On the way to standby nothing of the album stays.
            leave_for_live_tv(a);
            // The album has been left, so `a` must not be used after this.
            return;
        }
        // Kept from before the call, because a key may change the state before it fails: the FAV
        // menu, for one, goes back to the list state before it builds the new list. The report
        // should name the state that got the key.
        const int state = a->state;
        if (!dispatch(a, key, &result))
            pho_abm_fail(state_code(state), LINE_HANDLER);
        break;
    }
    case MSG_UI_POPUP_ANSWER: {
        const int state = a->state;
        // Message pop-ups name this handler as well, so an answer can arrive in a state that asked
        // no question; it is dropped here.
        if (state != PHO_STATE_DELETE && state != PHO_STATE_DELETE_ALL &&
            state != PHO_STATE_MOVE_FAV)
            break;
        // The offset sets answers apart from keys: answer 1 arrives as 0x10001.
        if (!dispatch(a, ANSWER + int(message.p1), &result))
            pho_abm_fail(state == PHO_STATE_MOVE_FAV ? 50 : 40, LINE_HANDLER);
        break;
    }
    case MSG_UI_TEXT_ENTRY_ANSWER:
        // The keyboard is opened in the rename state alone, so its answer counts only while that
        // state lasts.
        if (a->state == PHO_STATE_RENAME && !dispatch(a, ANSWER + int(message.p1), &result))
            pho_abm_fail(30, LINE_HANDLER);
        break;
    case MSG_UI_USB_HDD_LIST_CHANGED:
        files_changed(a);
        break;
    default:
        break;
    }
}
