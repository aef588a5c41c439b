// The MP3 browser: its opening, the handler with its keys, the selection lists of its colour keys,
// the edit modes (rename, delete, move between groups) and the player's stop notice.
#include <cstdio>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/usb/usb_file.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_channel.h"
#include "ui/live/osd_flags.h"
#include "ui/media/media.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

mp3_display_mode_t mp3_display_mode = {MP3_EDIT_NONE};
// The list opened last. An answer brings just its kind and value, so list_answer() learns from
// here which list it belongs to.
uint8_t color_key_mp3 = MP3_LIST_MODE;
mp3_browser_state mp3_browser = {
    MP3_MODE_MUSIC, MP3_SORT_NONE, MP3_NO_INDEX, RC_NONE, 0, 0, 0, 0, 1, 1, 1};

namespace
{

constexpr uint16_t TEXT_TITLE = 1066;
constexpr uint16_t LEGEND = 0x8001;
constexpr uint16_t TEXT_RENAME = 682;
constexpr uint8_t MP3_STREAM_MODE = 3;
constexpr uint32_t WAIT_FILES = 99;
constexpr int32_t POPUP_DEPTH = 200;

// The redraw codes of one pass.
constexpr int REDRAW_ALL = 0x80;
// Key and list handlers return one of these codes and redraw() acts on it, so the drawing happens
// once, after the state has settled.
constexpr int REDRAW_FOCUSED = 0x81;
constexpr int REDRAW_FOCUSED_AND_ABOVE = 0x82;
constexpr int REDRAW_NOTHING = 0xFF;

// The selection lists.
constexpr uint16_t MODE_TEXTS[] = {238, 1066, 607};
constexpr uint16_t FAV_TEXTS[] = {33, 289, 290, 291, 292, 293, 294, 295, 296};
constexpr uint16_t SORT_TEXTS[] = {563, 17, 1122, 50, 32, 960, 340};
constexpr uint16_t EDIT_TEXTS[] = {563, 682, 195, 513};
constexpr int32_t LIST_X[4] = {115, 244, 373, 502};
constexpr int32_t LIST_Y = 146, LIST_W = 127, LIST_H = 150;
constexpr uint8_t LIST_COLOUR = 204;
// Position, key and text box share one index, the list's MP3_LIST_ number. Pressing a list's own
// key again closes it.
constexpr uint8_t LIST_KEYS[4] = {RC_RED, RC_GREEN, RC_YELLOW, RC_BLUE};

constexpr int32_t KEYBOARD_Y = 200, KEYBOARD_DEPTH = 210;
constexpr uint8_t KEYBOARD_MAXIMUM = 30;

constexpr int32_t SCROLL_X = 619, SCROLL_Y = 183, SCROLL_H = 222, SCROLL_DEPTH = 11;
constexpr uint8_t SCROLL_COLOUR = 254;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// ---- The page and its rows

uint8_t focus_row()
{
    return mp3_focus_row;
}

// The focus lives in three places: the browser's own row, the list description and, once it
// exists, the list object on screen. Changing it elsewhere would let them drift apart.
void set_focus(uint8_t row)
{
    mp3_focus_row = row;
    init_list.initial_focus = row;
    if (init_list_object)
        init_list_object->focus = row == MP3_NO_FOCUS ? MP3_NO_FOCUS : row;
}

const mp3_view_row *focused_row()
{
    const uint8_t row = focus_row();
    // A focus outside the page, as on an empty page, gives null, and callers have to test for
    // that.
    return row < MP3_PAGE_ROWS ? &mp3_file_display_buf[row] : nullptr;
}

/// The focused file's record, or null.
mp3_file_info *focused_record()
{
    const mp3_view_row *row = focused_row();
    // The row may be a group or empty, and its index is checked against the records now loaded.
    // The pointer leads into mp3_file_table, so it must not be kept across a reload.
    if (!row || row->kind != MP3_ROW_FILE || row->index >= mp3_record_file_num || !mp3_file_table)
        return nullptr;
    return &mp3_file_table[row->index];
}

bool group_focused()
{
    const mp3_view_row *row = focused_row();
    return row && row->kind == MP3_ROW_GROUP;
}

/// Rows of the page that hold an entry.
uint32_t rows_on_page()
{
    const uint32_t count = mp3_current_view_item_num;
    // Also keeps the unsigned subtraction below from wrapping when the view has shrunk to before
    // the page's start.
    if (mp3_page_index >= count)
        return 0;
    const uint32_t left = count - mp3_page_index;
    return left < MP3_PAGE_ROWS ? left : MP3_PAGE_ROWS;
}

/// A focus past the page's entries moves to its last entry; a page without entries has none.
void clamp_focus()
{
    // Works from the view's count and the page index, so both must be final before it is called.
    const uint32_t rows = rows_on_page();
    if (rows == 0) {
        set_focus(MP3_NO_FOCUS);
        return;
    }
    if (focus_row() == MP3_NO_FOCUS)
        set_focus(0);
    else if (focus_row() >= rows)
        set_focus(uint8_t(rows - 1));
}

// A file row shows its name and its record number counted from 1, so index 0 reads "1". A group
// row carries the same text as title and value. Rows without an entry are emptied and marked to be
// skipped, which is how move_focus() passes over them.
void fill_rows(ui_init_list *list)
{
    list->item_count = MP3_PAGE_ROWS;
    for (uint32_t r = 0; r < MP3_PAGE_ROWS; ++r) {
        const mp3_view_row &row = mp3_file_display_buf[r];
        list->value_kind[r] = INIT_LIST_PLAIN;
        list->value_count[r] = 1;
        list->current[r] = 0;
        list->skip[r] = 0;
        char *title = list->item_title[r];
        char *value = list->value[r][0];
        if (row.kind == MP3_ROW_FILE && row.index < mp3_record_file_num && mp3_file_table) {
            std::snprintf(title, INIT_LIST_TITLE_BYTES, "%s", mp3_file_table[row.index].name);
            std::snprintf(value, INIT_LIST_VALUE_BYTES, "%u", unsigned(row.index) + 1);
        } else if (row.kind == MP3_ROW_GROUP) {
            mp3_group_row_text(uint8_t(row.index), title, INIT_LIST_TITLE_BYTES);
            std::snprintf(value, INIT_LIST_VALUE_BYTES, "%s", title);
        } else {
            title[0] = 0;
            value[0] = 0;
            list->skip[r] = 1;
        }
    }
}

// The bar is made anew because the number of entries may have changed. Its position is set
// afterwards from the page index.
void rebuild_scroll_bar()
{
    delete_osd_scroll_bar();
    init_osd_scroll_bar(SCROLL_X, SCROLL_Y, SCROLL_H, MP3_PAGE_ROWS, mp3_current_view_item_num,
                        SCROLL_DEPTH, SCROLL_COLOUR);
    update_osd_scroll_bar(int32_t(mp3_page_index));
}

/// The page buffer and the row texts from mp3_page_index, copied into the list's rows.
void refill_page()
{
    mp3_get_display_buffer(mp3_page_index);
    fill_rows(&init_list);
    // There is no list object yet while the screen is being entered; then just the description is
    // filled.
    if (init_list_object)
        update_init_list(INIT_LIST_UPDATE_ALL);
}

void draw_row(int row)
{
    // The range check lets callers pass the row above the focus, or no focus at all, without
    // testing it first.
    if (init_list_object && row >= 0 && row < init_list_object->row_count)
        Vela_List_Draw_Row(init_list_object, row, row == focus_row() ? 1 : 0);
}

void redraw(int code)
{
    if (!init_list_object || code == REDRAW_NOTHING)
        return;
    if (code == REDRAW_ALL) {
        for (int r = 0; r < init_list_object->row_count; ++r)
            if (r != focus_row())
                draw_row(r);
        // The focused row comes last. With no focus there is no such row, so the file information
        // is drawn directly.
        draw_row(focus_row());
        if (focus_row() == MP3_NO_FOCUS)
            draw_file_info_mp3_play_list(MP3_NO_FOCUS);
    } else if (code == REDRAW_FOCUSED) {
        update_init_list(focus_row());
        draw_row(focus_row());
    } else if (code == REDRAW_FOCUSED_AND_ABOVE) {
        // Used after focus_down() has stayed on the page: the row above is the one just marked and
        // the focused row is its successor.
        update_init_list(focus_row() - 1);
        update_init_list(focus_row());
        draw_row(focus_row() - 1);
        draw_row(focus_row());
    }
    update();
}

/// The last page of the view.
uint32_t last_page()
{
    const uint32_t count = mp3_current_view_item_num;
    // With pages of P rows, 2P entries give P, since a page at 2P would be empty. 2P + 1 entries
    // give 2P, and an empty view gives 0.
    if (count != 0 && count % MP3_PAGE_ROWS == 0)
        return count - MP3_PAGE_ROWS;
    return count / MP3_PAGE_ROWS * MP3_PAGE_ROWS;
}

// Both directions wrap: past the last page comes page 0, and before page 0 comes the last page.
// Page-up counts as forward here.
void page_change(uint8_t key)
{
    const uint32_t count = mp3_current_view_item_num;
    const bool forward = key == RC_DOWN || key == RC_PAGE_UP || key == RC_RIGHT;
    if (forward)
        mp3_page_index =
            mp3_page_index + MP3_PAGE_ROWS < count ? mp3_page_index + MP3_PAGE_ROWS : 0;
    else
        mp3_page_index =
            mp3_page_index >= MP3_PAGE_ROWS ? mp3_page_index - MP3_PAGE_ROWS : last_page();
    mp3_get_display_buffer(mp3_page_index);
    rebuild_scroll_bar();
    // Going down enters the new page at its top and going up at its bottom; the other keys keep
    // the row. clamp_focus() then pulls the focus back on a page that is not full.
    if (key == RC_DOWN)
        set_focus(0);
    else if (key == RC_UP)
        set_focus(MP3_PAGE_ROWS - 1);
    clamp_focus();
    refill_page();
}

/// Moves the focus to the nearest row in `step`'s direction that is not skipped: false when there
/// is none.
bool move_focus(int step)
{
    Vela_List *list = init_list_object;
    if (!list || focus_row() == MP3_NO_FOCUS)
        return false;
    const int from = focus_row();
    for (int row = from + step; row >= 0 && row < list->row_count; row += step) {
        if (list->rows[row] && list->rows[row]->skip == 0) {
            // The focus is moved before the two rows are drawn, the old one without and the new
            // one with focus. The caller still has to update the screen.
            set_focus(uint8_t(row));
            Vela_List_Draw_Row(list, from, 0);
            Vela_List_Draw_Row(list, row, 1);
            return true;
        }
    }
    return false;
}

/// Key 13's move: 1 when it turned the page.
int focus_down()
{
    // At the last usable row the page is turned instead, and the caller must then redraw all rows,
    // not two.
    if (move_focus(1))
        return 0;
    page_change(RC_DOWN);
    return 1;
}

// ---- Reading the store

void reload_table()
{
    // The order matters: the records are read first, and the view table is then built over them.
    mp3_count_group_files(1);
    read_mp3_file_info();
    mp3_make_view_table();
}

void open_wait_popup()
{
    mp3_popup_message(MP3_POPUP_WAIT);
}

bool many_files(uint8_t group)
{
    // Groups count from 1 and the array from 0. A value outside 1..MP3_GROUPS, such as 0, gives
    // false, so no wait pop-up is opened for it.
    return group >= 1 && group <= MP3_GROUPS && mp3_groups[group - 1].count > WAIT_FILES;
}

// ---- Leaving

void focused_becomes_current()
{
    // The current file's name is how the place is found again after a sort or on the next visit.
    // With a group or nothing focused, the old name stays.
    if (const mp3_file_info *record = focused_record())
        set_cur_mp3_file_name(record->name);
}

void leave_to_live_tv()
{
    // The focused name is taken while the rows and the table are still there. The MP3 driver is
    // ended before the channel is tuned again.
    focused_becomes_current();
    drv_video_play_clip_off(0);
    drv_mp3_term();
    livetv_change_channel_ex(get_cur_ch_index(), 0);
    mp3_list_close(br_region_chain_ptr);
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 1);
}

void open_overlay()
{
    mp3_play_banner_open();
    ui_switch_screen(mp3_play_handler, 1);
}

// A stopped player just starts. A playing or paused one is stopped first, with the switching mark
// set before the stop. In both cases the list closes and the play overlay takes the screen.
void play_focused()
{
    mp3_file_info *record = focused_record();
    if (!record)
        return;
    drv_video_play_clip_off(0);
    video_show_still_picture(1);
    if (mp3_player_stopped()) {
        mp3_list_close(br_region_chain_ptr);
        set_cur_mp3_file_name(record->name);
        drv_mp3_play(get_cur_mp3_file_name());
        zel_dvr_set_ata_status_idle(0);
    } else {
        mp3_set_switching(1);
        drv_mp3_stop();
        set_cur_mp3_file_name(record->name);
        drv_mp3_play(get_cur_mp3_file_name());
        mp3_list_close(br_region_chain_ptr);
    }
    open_overlay();
}

// ---- Groups

int toggle_group(uint8_t group)
{
    // The argument counts from 1, mp3_toggle_group() from 0. The result tells whether the group is
    // now open.
    const uint8_t open = mp3_toggle_group(uint8_t(group - 1));
    mp3_page_index = 0;
    // The files are read again only if the group that was opened is not the directory already
    // being read. The first file then becomes the current one.
    if (open && drv_fs_appl_get_cur_dir(APPL_FS_READ) != group) {
        if (many_files(group))
            open_wait_popup();
        read_mp3_file_info();
        if (mp3_record_file_num > 0 && mp3_file_table)
            set_cur_mp3_file_name(mp3_file_table[0].name);
    }
    mp3_make_view_table();
    mp3_get_display_buffer(mp3_page_index);
    // Goes one row above initial_focus_position; the test for 1 or more keeps the row from
    // wrapping below 0.
    if (open && initial_focus_position != MP3_NO_FOCUS && initial_focus_position >= 1)
        set_focus(uint8_t(initial_focus_position - 1));
    clamp_focus();
    rebuild_scroll_bar();
    refill_page();
    draw_file_info_mp3_play_list(focus_row());
    return REDRAW_ALL;
}

// ---- Selection lists

void mp3_popup_list_fill(int list)
{
    const uint16_t *texts = list == MP3_LIST_MODE   ? MODE_TEXTS
                            : list == MP3_LIST_FAV  ? FAV_TEXTS
                            : list == MP3_LIST_SORT ? SORT_TEXTS
                                                    : EDIT_TEXTS;
    const uint32_t count = list == MP3_LIST_MODE   ? 3
                           : list == MP3_LIST_FAV  ? 9
                           : list == MP3_LIST_SORT ? 7
                                                   : 4;
    popup_list.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const char *text = ui_text_table(texts[i]);
        std::snprintf(popup_list.text[i], POPUP_LIST_ITEM_BYTES, "%s", text ? text : "");
        // The item's own index is its value, and this is what arrives in list_answer().
        popup_list.value[i] = i;
    }
}

// The list is filled first, because its count limits the initial row: one outside the list becomes
// 0. The back flag set here is cleared in list_answer(), and the answer arrives as a message at
// mp3_list_handler().
void open_selection_list(int list, int initial)
{
    mp3_popup_list_fill(list);
    mp3_draw_color_key_region(1, list);
    color_key_mp3 = uint8_t(list);
    popup_list_set_context(WM_MP3_LIST, LIST_KEYS[list]);
    Vela_GR_Set_Back_Flag(br_region_chain_ptr);
    popup_list_open(LIST_X[list], LIST_Y, LIST_W, LIST_H, 0,
                    initial >= 0 && uint32_t(initial) < popup_list.count ? initial : 0,
                    LIST_COLOUR);
    ui_switch_screen(popup_list_handler, 1);
}

// For the favourites and sort lists, list_answer() has already stored the choice, and this
// rebuilds the view from it. The result is a redraw code for the caller.
int mp3_popup_list_apply(int list, uint32_t value)
{
    if (list == MP3_LIST_FAV) {
        if (many_files(uint8_t(value)))
            open_wait_popup();
        read_mp3_file_info();
        mp3_make_view_table();
        mp3_get_display_buffer(mp3_page_index);
        set_focus(initial_focus_position);
        clamp_focus();
        rebuild_scroll_bar();
        refill_page();
        return REDRAW_ALL;
    }
    if (list == MP3_LIST_SORT) {
        mp3_sort_mode = mp3_browser.sort_selection;
        // Makes the focused file current before the order changes, so that the focus can be put on
        // the same file afterwards.
        focused_becomes_current();
        // Unsorted order comes from reading the files again; the other modes use the records
        // already in memory.
        if (mp3_sort_mode == MP3_SORT_NONE)
            read_mp3_file_info();
        mp3_make_view_table();
        set_focus(mp3_get_cur_file_postion(get_cur_mp3_file_name()));
        mp3_get_display_buffer(mp3_page_index);
        clamp_focus();
        rebuild_scroll_bar();
        refill_page();
        return REDRAW_ALL;
    }
    if (list == MP3_LIST_EDIT) {
        const uint8_t edit = uint8_t(value);
        // Move and delete work on files, so a focus on a group goes to the page's first file. If
        // the page has none, it stays and OK does nothing in these modes.
        if ((edit == MP3_EDIT_MOVE || edit == MP3_EDIT_DELETE) && group_focused()) {
            for (uint32_t r = 0; r < rows_on_page(); ++r) {
                if (mp3_file_display_buf[r].kind == MP3_ROW_FILE) {
                    set_focus(uint8_t(r));
                    break;
                }
            }
        }
        if (edit == MP3_EDIT_MOVE) {
            const mp3_file_info *record = focused_record();
            const uint8_t folder = record ? record->folder : uint8_t(opened_folder);
            // The target starts at the file's own group, or the opened one without a focused file,
            // and falls back to 1 outside 1..MP3_GROUPS. The start is kept for cancelling the
            // moves.
            mp3_browser.move_target = mp3_browser.move_start =
                folder >= 1 && folder <= MP3_GROUPS ? folder : 1;
        }
        return REDRAW_ALL;
    }
    return REDRAW_NOTHING;
}

// Changing the mode needs a stopped player. Music just redraws its key box. The others close the
// list and end the MP3 driver before opening their own screen.
void choose_mode(uint32_t value)
{
    if (!mp3_player_stopped() || value > MP3_MODE_PHOTOS)
        return;
    mp3_browser.mode = uint8_t(value);
    if (value == MP3_MODE_MUSIC) {
        mp3_draw_color_key_region(0, MP3_LIST_MODE);
        update();
        return;
    }
    focused_becomes_current();
    mp3_list_close(br_region_chain_ptr);
    media_list_set_type(int(value));
    drv_video_play_clip_off(0);
    drv_mp3_term();
    if (value == MP3_MODE_PHOTOS) {
        // Set back to music, as this browser shows music whenever it is entered.
        mp3_browser.mode = MP3_MODE_MUSIC;
        pho_abm_open();
        ui_switch_screen(pho_abm_handler, 1);
        return;
    }
    const uint16_t channel = get_cur_ch_index();
    if (ui_channel_tunable(channel))
        livetv_change_channel_ex(channel, 0);
    open_init_list(br_region_chain_ptr, WM_PVR_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(pvr_list_handler, 1);
}

// Declared ahead because the two call each other in turn: a colour key pressed in an open list
// goes on to handle_key(), which may open the next list.
int handle_key(uint8_t key);

void list_answer(uint32_t kind, uint32_t value)
{
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    const int list = color_key_mp3;
    if (kind == POPUP_LIST_CHOSEN) {
        if (list == MP3_LIST_MODE) {
            mp3_draw_color_key_region(0, MP3_LIST_MODE);
            choose_mode(value);
            // Returns without a redraw, since choose_mode() may have closed the list and switched
            // to another screen.
            return;
        }
        // Values beyond a list's last constant fall back to its default, so the stored modes stay
        // in range.
        if (list == MP3_LIST_FAV)
            mp3_fav_view = uint8_t(value <= MP3_GROUPS ? value : FAV_ALL);
        else if (list == MP3_LIST_SORT)
            mp3_browser.sort_selection = uint8_t(value <= MP3_SORT_GENRE ? value : 0);
        else
            mp3_display_mode.Edit = uint8_t(value <= MP3_EDIT_MOVE ? value : 0);
        mp3_draw_color_key_region(0, list);
        redraw(mp3_popup_list_apply(list, value));
        update();
    } else if (kind == POPUP_LIST_COLOUR_KEY) {
        mp3_draw_color_key_region(0, list);
        // The list's own key merely closes it. Another colour key closes it and then acts as if
        // pressed in the browser, so one press goes from list to list.
        if (value == LIST_KEYS[list]) {
            update();
            return;
        }
        redraw(handle_key(uint8_t(value)));
        update();
    } else if (kind == POPUP_LIST_CANCELLED) {
        mp3_draw_color_key_region(0, list);
        update();
    }
}

// ---- The edit modes

void open_keyboard(const char *text)
{
    osd_keyboard_open(KEYBOARD_Y, KEYBOARD_DEPTH, text, KEYBOARD_MAXIMUM,
                      ui_text_table(TEXT_RENAME));
}

// OK inside an edit mode. Rename opens the keyboard and the result comes later in rename_answer().
// Delete and move change just the record in memory; the disk is untouched until the save question
// is answered with yes.
int edit_ok()
{
    const mp3_view_row *row = focused_row();
    if (!row)
        return REDRAW_NOTHING;
    const uint8_t edit = mp3_display_mode.Edit;
    mp3_file_info *record = focused_record();
    if (edit == MP3_EDIT_RENAME) {
        // A group can be renamed only while the player is stopped.
        if (row->kind == MP3_ROW_GROUP && mp3_player_stopped()) {
            char name[MP3_GROUP_NAME_BYTES + 1] = {};
            mp3_fav_name_get(row->index, name);
            open_keyboard(name);
        } else if (record) {
            open_keyboard(record->name);
        }
        return REDRAW_NOTHING;
    }
    if (!record)
        return REDRAW_NOTHING;
    if (edit == MP3_EDIT_DELETE) {
        // Toggles, so OK on a marked file takes the mark away. The focus then goes down, which
        // lets the user mark several files in a row.
        record->delete_mark = record->delete_mark ? 0 : 1;
        return focus_down() ? REDRAW_ALL : REDRAW_FOCUSED_AND_ABOVE;
    }
    record->folder = mp3_browser.move_target;
    return REDRAW_FOCUSED;
}

void ask_to_save()
{
    mp3_draw_color_key_region(0, MP3_LIST_EDIT);
    // save_answer() ignores answers unless this is 2. The edit mode stays set, because the answer
    // needs it to know what to save.
    mp3_browser.confirm_pending = 2;
    mp3_popup_message(MP3_POPUP_SAVE);
}

void rename_answer(uint32_t answer)
{
    // Answer 0 means that the text was accepted; the others leave the name as it is.
    if (answer != 0) {
        update();
        return;
    }
    char typed[OSD_KEYBOARD_TEXT_BYTES + 3] = {};
    osd_keyboard_get_text(typed, sizeof typed);
    const mp3_view_row *row = focused_row();
    if (!row)
        return;
    if (row->kind == MP3_ROW_GROUP) {
        mp3_fav_name_set(row->index, typed);
        refill_page();
    } else if (mp3_file_info *record = focused_record()) {
        // The keyboard's text begins with its character table's selector and a blank.
        const char *name = typed[0] == 0x06 && typed[1] == ' ' ? typed + 2 : typed;
        // The disk comes first: if it refuses, the record and the current name keep the old name
        // and still match the file.
        if (drv_fs_appl_rename(record->name, name) != 0) {
            mp3_popup_message(MP3_POPUP_NO_ACCESS);
            update();
            return;
        }
        // Compared before the record is overwritten, as the old name is needed to tell whether
        // this is the current file.
        if (std::strncmp(get_cur_mp3_file_name(), record->name, MP3_NAME_BYTES) == 0)
            set_cur_mp3_file_name(name);
        const size_t n = strnlen(name, MP3_NAME_BYTES);
        // The whole field is cleared first, so that a shorter name leaves no tail of the longer
        // one.
        std::memset(record->name, 0, sizeof record->name);
        std::memcpy(record->name, name, n);
        refill_page();
    }
    redraw(REDRAW_FOCUSED);
}

void delete_marked()
{
    mp3_display_mode.Edit = MP3_EDIT_NONE;
    mp3_popup_message(MP3_POPUP_SAVING);
    for (uint32_t i = 0; i < mp3_record_file_num; ++i)
        if (mp3_file_table[i].delete_mark)
            drv_fs_appl_delete(mp3_file_table[i].name);
    // With an unchanged file count, as when no file was marked, the table is kept and nothing is
    // reloaded.
    if (!mp3_file_count_changed())
        return;
    reload_table();
    // Deleting may leave the focus beyond the end: page start 20 and row 3 make 23, and with 22
    // entries left the last page is taken.
    if (mp3_page_index + (focus_row() == MP3_NO_FOCUS ? 0 : focus_row()) >=
        mp3_current_view_item_num)
        mp3_page_index = last_page();
    mp3_get_display_buffer(mp3_page_index);
    set_focus(initial_focus_position);
    clamp_focus();
    rebuild_scroll_bar();
    refill_page();
    redraw(REDRAW_ALL);
}

void save_answer(uint32_t answer)
{
    if (mp3_browser.confirm_pending != 2)
        return;
    // Cleared for each kind of answer. After menu or exit the edit mode goes on, and the next exit
    // key asks again.
    mp3_browser.confirm_pending = 0;
    const uint8_t edit = mp3_display_mode.Edit;
    if (answer == OSD_ANSWER_YES) {
        if (edit == MP3_EDIT_DELETE) {
            delete_marked();
        } else if (edit == MP3_EDIT_MOVE) {
            mp3_display_mode.Edit = MP3_EDIT_NONE;
            // The groups chosen in the records are carried out first; then the table is read again
            // and the view starts from page 0.
            mp3_apply_moves();
            reload_table();
            mp3_page_index = 0;
            mp3_get_display_buffer(0);
            set_focus(initial_focus_position);
            clamp_focus();
            rebuild_scroll_bar();
            refill_page();
            redraw(REDRAW_ALL);
        }
    } else if (answer == OSD_ANSWER_NO) {
        // Answering no ends the mode and undoes it in memory: delete marks are cleared, and moves
        // are cancelled with the group they started from.
        mp3_display_mode.Edit = MP3_EDIT_NONE;
        if (edit == MP3_EDIT_DELETE) {
            for (uint32_t i = 0; i < mp3_record_file_num; ++i)
                mp3_file_table[i].delete_mark = 0;
        } else if (edit == MP3_EDIT_MOVE) {
            mp3_cancel_moves(mp3_browser.move_start);
        }
        redraw(REDRAW_ALL);
    } else {
        // Menu or exit: the mode and its marks stay.
        return;
    }
    mp3_draw_color_key_region(0, color_key_mp3);
    update();
}

// ---- Messages of the store and the player

void files_changed()
{
    // The table must not change under a playing or paused file, so the change is just noted.
    // player_stopped() reloads once playback really ends.
    if (!mp3_player_stopped()) {
        mp3_browser.change_pending = 1;
        return;
    }
    const uint32_t folder = drv_fs_appl_get_cur_dir(APPL_FS_READ);
    // Read before the reload, which changes the counts. An empty group gets a fresh focus;
    // otherwise the user's row is kept and merely clamped.
    const bool was_empty =
        folder >= 1 && folder <= MP3_GROUPS ? mp3_groups[folder - 1].count == 0 : true;
    reload_table();
    mp3_get_display_buffer(mp3_page_index);
    if (was_empty)
        set_focus(initial_focus_position);
    clamp_focus();
    refill_page();
    rebuild_scroll_bar();
    redraw(REDRAW_ALL);
}

// Handles both ends of a file. One that ran out is followed by the next, while the stop key, or
// having no next file, ends playback and frees the key boxes. Either way the focus goes to the
// current file and the list is built again.
void player_stopped()
{
    bool follow = mp3_browser.stopped_by_user == 0;
    if (follow) {
        if (mp3_get_next_file(nullptr, 1) >= 0)
            drv_mp3_play(get_cur_mp3_file_name());
        else
            follow = false; // no file to play: as the stop key ends it
    }
    if (!follow) {
        // Cleared once used, or the next file to run out would be taken for one stopped by the
        // user.
        mp3_browser.stopped_by_user = 0;
        mp3_draw_color_key_region(0, MP3_ALL_BOXES);
        if (mp3_browser.change_pending) {
            mp3_browser.change_pending = 0;
            reload_table();
        }
    }
    set_focus(mp3_get_cur_file_postion(get_cur_mp3_file_name()));
    mp3_get_display_buffer(mp3_page_index);
    clamp_focus();
    refill_page();
    mp3_create_regions(br_region_chain_ptr);
    rebuild_scroll_bar();
    redraw(REDRAW_ALL);
}

// ---- Keys

int exit_key()
{
    // Exit leaves one layer at a time. Rename ends at once, since its names are already written.
    // Delete and move ask first. Without an edit mode, a stopped player leads to live TV and a
    // running one to the play overlay.
    const uint8_t edit = mp3_display_mode.Edit;
    if (edit == MP3_EDIT_RENAME) {
        mp3_display_mode.Edit = MP3_EDIT_NONE;
        mp3_draw_color_key_region(0, MP3_LIST_EDIT);
        update();
        return REDRAW_NOTHING;
    }
    if (edit == MP3_EDIT_DELETE || edit == MP3_EDIT_MOVE) {
        ask_to_save();
        return REDRAW_NOTHING;
    }
    if (mp3_player_stopped()) {
        leave_to_live_tv();
        return REDRAW_NOTHING;
    }
    mp3_list_close(br_region_chain_ptr);
    video_show_still_picture(1);
    open_overlay();
    return REDRAW_NOTHING;
}

int ok_key()
{
    if (focus_row() == MP3_NO_FOCUS)
        return REDRAW_NOTHING;
    if (mp3_display_mode.Edit != MP3_EDIT_NONE)
        return edit_ok();
    const mp3_view_row *row = focused_row();
    if (row->kind == MP3_ROW_GROUP) {
        // A group opens and closes only while the player is stopped, because opening may read
        // another set of records.
        if (mp3_player_stopped())
            return toggle_group(uint8_t(row->index));
        return REDRAW_NOTHING;
    }
    play_focused();
    return REDRAW_NOTHING;
}

// Handles a key and returns what must be redrawn. Both mp3_list_handler() and list_answer() pass
// the result to redraw(). Cases that draw for themselves or switch the screen return
// REDRAW_NOTHING.
int handle_key(uint8_t key)
{
    const bool focused = focus_row() != MP3_NO_FOCUS;
    const bool stopped = mp3_player_stopped();
    const uint8_t edit = mp3_display_mode.Edit;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (edit == MP3_EDIT_MOVE) {
            if (!focused_record())
                return REDRAW_NOTHING;
            // Runs in a circle through 1..MP3_GROUPS: left from 1 gives MP3_GROUPS and right from
            // there gives 1. The record takes the target when OK is pressed.
            uint8_t &target = mp3_browser.move_target;
            if (key == RC_LEFT)
                target = target <= 1 ? MP3_GROUPS : uint8_t(target - 1);
            else
                target = target >= MP3_GROUPS ? 1 : uint8_t(target + 1);
            return REDRAW_FOCUSED;
        }
        page_change(key);
        return REDRAW_ALL;
    case RC_UP:
    case RC_DOWN:
        if (!focused)
            return REDRAW_NOTHING;
        // Within the page move_focus() has drawn the two rows, so an update is enough. At the
        // page's edge the page turns and the rows are all redrawn.
        if (move_focus(key == RC_UP ? -1 : 1)) {
            update();
            return REDRAW_NOTHING;
        }
        page_change(key);
        return REDRAW_ALL;
    case RC_PAGE_DOWN:
    case RC_PAGE_UP:
        if (!focused)
            return REDRAW_NOTHING;
        page_change(key);
        return REDRAW_ALL;
    case RC_OK:
        return ok_key();
    case RC_MENU:
    case RC_EXIT:
        return exit_key();
    case RC_RED:
    case RC_GREEN:
    case RC_YELLOW:
        // These lists can reload or reorder the table, so they open only with the player stopped
        // and no edit mode running.
        if (stopped && edit == MP3_EDIT_NONE) {
            const int list = key == RC_RED     ? MP3_LIST_MODE
                             : key == RC_GREEN ? MP3_LIST_FAV
                                               : MP3_LIST_SORT;
            const int initial = list == MP3_LIST_MODE  ? int(MP3_MODE_MUSIC)
                                : list == MP3_LIST_FAV ? mp3_fav_view
                                                       : mp3_browser.sort_selection;
            open_selection_list(list, initial);
        }
        return REDRAW_NOTHING;
    case RC_BLUE:
        if (!stopped)
            return REDRAW_NOTHING;
        // Inside an edit mode the key is queued as an exit key, so the next pass ends the mode
        // through exit_key(), with its question where one is due.
        if (edit != MP3_EDIT_NONE)
            ui_ring_put_key(RC_EXIT);
        else if (usb_get_hdd_busy())
            mp3_popup_message(MP3_POPUP_USB);
        else
            open_selection_list(MP3_LIST_EDIT, edit);
        return REDRAW_NOTHING;
    case RC_STOP:
        if (!stopped) {
            // Set before the stop, so that the player's stop notice finds it and does not go on to
            // the next file.
            mp3_browser.stopped_by_user = 1;
            drv_mp3_stop();
            mp3_popup_message(MP3_POPUP_STOPPED);
        }
        return REDRAW_NOTHING;
    case RC_CLOSE_ALL:
        // On the way to standby: nothing of the screen stays.
        mp3_display_mode.Edit = MP3_EDIT_NONE;
        // No save question is asked on this way out, and an answer still under way is ignored.
        mp3_browser.confirm_pending = 0;
        leave_to_live_tv();
        return REDRAW_NOTHING;
    default:
        return REDRAW_NOTHING;
    }
}

/// Fills the header and the page: what entering and the first pass need.
void enter(ui_init_list *list)
{
    list->title = TEXT_TITLE;
    list->help1 = LEGEND;
    list->help2 = LEGEND;
    // Opened before the slow reading of the files. The first pass of mp3_list_handler() closes it.
    open_wait_popup();
    mp3_browser.mode = MP3_MODE_MUSIC;
    mp3_display_mode.Edit = MP3_EDIT_NONE;
    mp3_browser.sort_selection = mp3_sort_mode;
    mp3_browser.confirm_pending = 0;
    if (!mp3_player_stopped())
        mp3_browser.stopped_by_user = 0;
    mpeg_a_set_stream_mode(MP3_STREAM_MODE);
    zel_dvr_set_ata_status_idle(0);
    mp3_fav_name_get(0, nullptr);
    drv_mp3_init();
    // The first visit reads the files and makes the first one current, or an empty name if there
    // are none. Later visits keep the table and reload it only if the folder check returns 0.
    if (mp3_browser.first_visit) {
        mp3_browser.first_visit = 0;
        mp3_count_group_files(0);
        read_mp3_file_info();
        mp3_make_view_table();
        const bool any = mp3_record_file_num > 0 && mp3_file_table;
        set_cur_mp3_file_name(any ? mp3_file_table[0].name : "");
    } else if (check_mp3_folder_file_num() == 0) {
        reload_table();
    }
    list->item_count = MP3_PAGE_ROWS;
    // Puts the focus on the current file, so a return from the overlay or another screen finds the
    // same place.
    set_focus(mp3_get_cur_file_postion(get_cur_mp3_file_name()));
    mp3_get_display_buffer(mp3_page_index);
    clamp_focus();
    fill_rows(list);
    mp3_create_regions(br_region_chain_ptr);
    rebuild_scroll_bar();
    // Holding up, down or a page key scrolls on. The count passed below must match this array.
    static constexpr remote_key_code REPEATING[] = {RC_UP, RC_DOWN, RC_PAGE_DOWN, RC_PAGE_UP};
    drv_front_register_repeat_keys(REPEATING, 4);
    drv_video_play_clip_off(0);
    video_show_still_picture(0);
}

} // namespace

bool mp3_player_stopped()
{
    const int state = drv_mp3_get_state();
    // Pause counts as running: whatever needs a stopped player is refused then too.
    return state != DRV_MP3P_STATE_PLAY && state != DRV_MP3P_STATE_PAUSE;
}

void mp3_popup_message(int n)
{
    struct shape {
        uint32_t kind;
        int32_t time_out;
        uint16_t text;
        bool to_live;
    };
    shape s{};
    switch (n) {
    case MP3_POPUP_WAIT:
        s = {OSD_POPUP_MESSAGE, -1, 615, false};
        // Tells the handler to close this pop-up on its next pass, since it has no time-out of its
        // own.
        mp3_browser.wait_popup = 1;
        break;
    case MP3_POPUP_SAVE:
        s = {OSD_POPUP_YES_NO, -1, 222, false};
        break;
    case MP3_POPUP_SAVING:
        s = {OSD_POPUP_MESSAGE, 1000, 722, false};
        break;
    case MP3_POPUP_STOPPED:
        s = {OSD_POPUP_MESSAGE, 1000, 609, true};
        break;
    case MP3_POPUP_USB:
        s = {OSD_POPUP_ICON_MESSAGE, 3000, 99, false};
        break;
    case MP3_POPUP_NO_ACCESS:
        s = {OSD_POPUP_MESSAGE, 1000, 548, false};
        break;
    default:
        // A refused move shows nothing.
        return;
    }
    // The handler's address travels as a 32-bit number, so this cast needs a platform whose
    // function pointers fit into 32 bits.
    const ui_screen_handler back = s.to_live ? livetv_handler : mp3_list_handler;
    osd_popup_open(s.kind, reinterpret_cast<uint32_t>(back), s.time_out, br_region_chain_ptr,
                   POPUP_DEPTH, 1, ui_text_table(s.text), nullptr, 0, VELA_POPUP_CENTRED);
}

void mp3_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT || !list)
        return;
    enter(list);
}

void mp3_list_handler()
{
    // The handler does not run while files are being read, so reaching this point means that the
    // work behind the wait pop-up is done.
    if (mp3_browser.wait_popup) {
        osd_popup_close();
        mp3_browser.wait_popup = 0;
    }
    if (ui_ring_count() == 0)
        return;
    // One message is taken per pass; the rest wait in the ring.
    ui_msg message{};
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY: {
        uint8_t key = uint8_t(message.p1 & 0xFF);
        // A repeat code stands for the last real key, which is therefore remembered here and not
        // replaced by the repeat.
        if (key == RC_REPEAT)
            key = mp3_browser.last_key;
        else
            mp3_browser.last_key = key;
        // Noted before the key is handled, as the key may move the focus or change the page.
        if (const mp3_view_row *row = focused_row())
            mp3_browser.focused_index = row->index;
        redraw(handle_key(key));
        break;
    }
    case MSG_UI_POPUP_LIST_ANSWER:
        list_answer(message.p1, message.p2);
        break;
    case MSG_UI_TEXT_ENTRY_ANSWER:
        rename_answer(message.p1);
        break;
    case MSG_UI_POPUP_ANSWER:
        save_answer(message.p1);
        break;
    case MSG_UI_USB_HDD_LIST_CHANGED:
        files_changed();
        break;
    case MSG_UI_MP3_PLAY_STOPPED:
        player_stopped();
        break;
    default:
        break;
    }
}
