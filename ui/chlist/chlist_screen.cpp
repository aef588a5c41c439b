// The channel list screen: opening, the handler pass with its message and key tables, zapping
// while browsing and the channel-number entry.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/subtitle/stosd.h"
#include "ui/vela/vela_screen.h"

// Runs the channel list as a polled screen handler. Each pass of channel_color_key_real_action
// advances the delayed zap and the digit entry, then takes at most one message from the ring.
// handle_message turns it into a key and a redraw action, key_table acts on the key, and redraw
// paints what the action names; a true result from either of the first two ends the pass early.
// The steps share chlist_state, in which zap_done decides whether a zap plays at once or waits.
// chlist_list_init has to set up the page and this state before keys are handled.
chlist_screen_state chlist_state = {
    .edit_function = 0,
    .main_menu_edit = 0,
    .popup_context = CHLIST_CONTEXT_NONE,
    .zap_done = 1,
    .last_zapped = 0xFFFF,
    .zap_idle = 0,
    .digit_active = 0,
    .digit_number = 0,
    .digit_found = 0xFFFF,
    .digit_idle = 0,
    .last_key = CHLIST_KEY_NONE,
    .backup_key = CHLIST_KEY_NONE,
    .info_box_shown = 0,
    .force_redraw = 0,
    .locked_channel = 0xFFFF,
    .rec_override = 0,
    .rec_override_minutes = 0,
};

namespace
{

constexpr uint32_t MSG_UI_NO_STREAM = 0x50102;
constexpr uint32_t MSG_UI_DVR_REC_CHANGED = 0x50a02;
constexpr uint32_t MSG_UI_DVR_REC_STARTED = 0x50a11;
constexpr uint32_t MSG_UI_DVR_REC_FAILED = 0x50a12;
constexpr uint32_t MSG_UI_DVR_REC_STOP_SUCCESS = 0x50a13;
constexpr uint32_t MSG_UI_CHLIST_REBUILD = 0x50a0f;
constexpr uint32_t MSG_UI_CHM_UPDATE_CHANNEL = 0x50d07;
constexpr uint32_t MSG_UI_CHLIST_ZAP = 0x50d08;
constexpr uint32_t MSG_UI_REC_DURATION = 0x51407;
constexpr uint32_t MSG_UI_REC_REPLAY = 0x51502;
/// p2 of the refresh key when a record request could not be sent.
constexpr uint32_t REFRESH_RECORD_FAILED = 0x40;

// Counted in handler passes, not in time, by chlist_zap_idle_check.
constexpr uint8_t ZAP_DELAY_PASSES = 15;
// Counted in calls of chlist_tenkey_input, which the handler makes once per pass even when no key
// has come.
constexpr uint16_t DIGIT_TIMEOUT_CALLS = 90;

Vela_Region_Chain *chain()
{
    return br_region_chain_ptr;
}

void update_screen()
{
    Vela_OSD_Update_Screen(chain());
}

uint8_t mode_of_list()
{
    return UI_global_display_mode.mode;
}

// Returns null without a focus and also when the focus lies beyond the filled rows, so callers
// never read a stale row.
const chlist_row *focused_row()
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS || focus >= chlist_page.list_fill_count)
        return nullptr;
    return &chlist_page.rows[focus];
}

bool focused_is_group()
{
    const chlist_row *row = focused_row();
    return row && row->kind != 0;
}

uint16_t focused_channel()
{
    const uint8_t focus = chlist_focus();
    return focus == CHLIST_NO_FOCUS ? 0xFFFF : chlist_row_channel(focus);
}

void show_number_of(uint16_t channel)
{
    // 0xFFFF is passed on as it is, because there is no channel whose number could be looked up.
    fp_show_channel(channel == 0xFFFF ? 0xFFFF : db_get_channel_number(channel));
}

void note_last_of_kind(uint16_t channel)
{
    if (mode_of_list() == 1)
        db_set_last_tv_ch(channel);
    else
        db_set_last_radio_ch(channel);
}

/// Makes the focused channel (or, during a digit entry, the entered one) current.
void make_current(uint16_t channel)
{
    // A typed channel is set directly, whatever row has the focus. Clearing digit_active here
    // means that later calls go by the focused row again.
    if (chlist_state.digit_active) {
        set_cur_ch_index(channel);
        chlist_state.digit_active = 0;
        return;
    }
    if (focused_is_group())
        return;
    const uint16_t row_channel = focused_channel();
    if (row_channel == 0xFFFF)
        return;
    set_cur_ch_index(row_channel);
    note_last_of_kind(row_channel);
}

/// Plays a channel as a zap of the list does: by the edit function, or by the lock rules.
void play(uint16_t channel)
{
    // While editing, the lock rules below are skipped. The lock, delete and group lock functions
    // change channel with 1 as the second argument, the other functions with 0.
    if (chlist_edit_active()) {
        make_current(channel);
        const uint8_t fn = chlist_edit_index();
        if (fn == CHLIST_FN_LOCK || fn == CHLIST_FN_DELETE || fn == CHLIST_FN_GROUP_LOCK) {
            livetv_change_channel_ex(channel, 1);
        } else {
            if (fn == CHLIST_FN_MOVE && db_get_channel_lock(channel))
                livetv_reset_zap_channel();
            livetv_change_channel_ex(channel, 0);
        }
        show_number_of(channel);
        chlist_state.last_zapped = channel;
        return;
    }
    if (!db_get_channel_lock(channel)) {
        // Going to an unlocked channel resets the remembered unlock, so a locked channel opened
        // earlier has to be unlocked again.
        livetv_set_channel_unlocked(0, 0xFFFF);
        make_current(channel);
        livetv_change_channel_ex(channel, 1);
    } else if (livetv_get_channel_unlocked(channel)) {
        make_current(channel);
        livetv_change_channel_ex(channel, 1);
    } else {
        // A locked channel leaves the current channel alone unless its number was typed. The early
        // return also keeps last_zapped and the front display unchanged, because the channel may
        // not be playing yet.
        if (chlist_state.digit_active)
            make_current(channel);
        livetv_change_channel(channel);
        return;
    }
    show_number_of(channel);
    chlist_state.last_zapped = channel;
}

void clear_digit_entry()
{
    chlist_state.digit_active = 0;
    chlist_state.digit_found = 0xFFFF;
    chlist_state.digit_number = 0;
    chlist_state.digit_idle = 0;
}

void refresh_all_rows()
{
    update_init_list(INIT_LIST_UPDATE_ALL);
}

void draw_row(int32_t row, bool focused)
{
    // Ignores rows outside the list, so redraw can pass focus - 1 or focus + 1 without checking
    // the ends.
    if (init_list_object && row >= 0 && row < init_list_object->row_count)
        Vela_List_Draw_Row(init_list_object, row, focused ? 1 : 0);
}

// ---- OK while browsing a channel row

void ok_on_channel()
{
    const uint16_t channel = focused_channel();
    // A channel that cannot be tuned keeps the list open behind the pop-up; the other paths end in
    // live TV.
    if (!ui_channel_tunable(channel)) {
        chlist_popup(CHLIST_POPUP_NO_CHANNEL_CHANGE);
        return;
    }
    const uint8_t focus = chlist_focus();
    // Nothing is pending, so the focused channel is played again. A channel that is still locked
    // is left alone and the list simply closes.
    if (chlist_state.zap_done == 1) {
        if (!(db_get_channel_lock(channel) && !livetv_get_channel_unlocked(channel))) {
            chlist_zap_focused(channel, RC_OK);
            show_number_of(channel);
            chlist_set_current_from_row(focus, mode_of_list());
        }
    } else if (channel != chlist_state.last_zapped) {
        // A zap is still waiting for its delay. Setting zap_done makes chlist_zap_focused play
        // now, as the list closes before the delay could run out. If the channel is already the
        // last one zapped there is nothing to play.
        chlist_state.zap_done = 1;
        chlist_zap_focused(channel, RC_OK);
        show_number_of(channel);
        chlist_set_current_from_row(focus, mode_of_list());
    }
    chlist_back_to_live(true);
}

// ---- The key table; true when the pass ends without the redraw step

bool up_down_key(uint8_t key, uint8_t *action)
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS || dvr_is_busy())
        return false;
    // An empty row ends the list, so DOWN stops there while UP still works.
    if (key == RC_DOWN && chlist_page.rows[focus].item == CHLIST_NO_ITEM)
        return false;
    const bool up = key == RC_UP;
    const int moved = up ? chlist_focus_up(&init_list) : chlist_focus_down(&init_list);
    // A result of 1 means the focus ran off the page edge, so the page itself moves and is
    // redrawn. A result of 0 means the focus moved within the page.
    if (moved == 1) {
        if (chlist_in_move_function())
            chlist_move_preview(&init_list, up ? CHLIST_PAGE_UP_EDGE : CHLIST_PAGE_DOWN_EDGE,
                                CHLIST_ROWS, 1);
        else
            chlist_page_move(&init_list, up ? CHLIST_PAGE_UP_EDGE : CHLIST_PAGE_DOWN_EDGE,
                             CHLIST_WHERE_LIST, CHLIST_ROWS);
        refresh_all_rows();
        *action = CHLIST_ACTION_ALL;
    } else if (moved == 0) {
        // With a channel picked up, the rows shift along with the focus, so both the new row and
        // the one left behind need drawing. Otherwise action stays unset and the screen is updated
        // here, because redraw will do nothing.
        if (chlist_in_move_function() && chlist_move.from_ch_index != 0xFFFF) {
            chlist_move_preview(&init_list, up ? CHLIST_PAGE_UP_EDGE : CHLIST_PAGE_DOWN_EDGE,
                                CHLIST_ROWS, 0);
            *action = CHLIST_ACTION_STEP;
        } else {
            chlist_tenkey_process(1, 0);
            update_screen();
        }
    }
    // Runs after the focus has moved, so the channel passed is that of the new row.
    chlist_zap_focused(focused_channel(), key);
    return false;
}

bool page_key(uint8_t key, uint8_t *action)
{
    if (chlist_focus() == CHLIST_NO_FOCUS || dvr_is_busy())
        return false;
    // LEFT and RIGHT arrive here from left_right_key and act as page keys: LEFT goes back, RIGHT
    // forward.
    const uint8_t direction =
        key == RC_PAGE_DOWN || key == RC_LEFT ? CHLIST_PAGE_BACK : CHLIST_PAGE_FORWARD;
    if (chlist_in_move_function())
        chlist_move_preview(&init_list, direction, CHLIST_ROWS, 1);
    else
        chlist_page_move(&init_list, direction, CHLIST_WHERE_LIST, CHLIST_ROWS);
    refresh_all_rows();
    *action = CHLIST_ACTION_ALL;
    chlist_zap_focused(focused_channel(), key);
    return false;
}

bool left_right_key(uint8_t key, uint8_t *action)
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS)
        return false;
    // While editing, the arrows change the row's value instead of moving the list, and the row
    // number as action redraws that row alone.
    if (chlist_edit_active()) {
        chlist_edit_left_right(key, focus);
        *action = focus;
        return false;
    }
    const uint8_t sort = UI_global_display_mode.sort;
    if (sort >= 1 && sort <= 15) {
        // Read before the jump, which can change what the row holds; the test below needs the kind
        // of the row the key was pressed on.
        const uint8_t kind = chlist_page.rows[focus].kind;
        chlist_group_jump(&init_list, CHLIST_WHERE_JUMP, CHLIST_ROWS, key, kind);
        refresh_all_rows();
        *action = CHLIST_ACTION_ALL;
        // Pressed on a channel row, RIGHT is queued once more so that the next pass makes a
        // further jump. Pressed on a group header, one jump is enough.
        if (key == RC_RIGHT && kind == 0)
            ui_ring_put_key(RC_RIGHT);
        return false;
    }
    return page_key(key, action);
}

bool ok_key(uint8_t *action)
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS)
        return false;
    // A digit entry comes before the row's own meaning: OK confirms the typed number even when a
    // group header has the focus. A result of 0 means the list was rebuilt around the channel
    // found.
    if (chlist_state.digit_active) {
        if (chlist_tenkey_input(RC_OK) == 0)
            *action = CHLIST_ACTION_ALL;
        return false;
    }
    const chlist_row &row = chlist_page.rows[focus];
    // The group is toggled first, so the jump that follows works on the list with the group
    // already opened or closed.
    if (row.kind != 0 && row.item != CHLIST_NO_ITEM) {
        db_toggle_list_group(row.item);
        chlist_group_jump(&init_list, CHLIST_WHERE_LIST, CHLIST_ROWS, RC_OK, row.kind);
        refresh_all_rows();
        *action = CHLIST_ACTION_ALL;
        return false;
    }
    if (chlist_edit_active()) {
        *action = chlist_edit_mark(RC_OK, focus);
        return false;
    }
    if (row.item == CHLIST_NO_ITEM)
        return false;
    ok_on_channel();
    return true;
}

bool menu_key()
{
    // The checks run in order: a recording refuses the menu outright, unsaved edits ask to be
    // saved, and the installation lock asks for its PIN. The menu opens when none of them applies.
    if (chlist_dvr_key(RC_MENU) == 255)
        return true;
    if (chlist_edit_active()) {
        chlist_ask_save(CHLIST_CONTEXT_SAVE);
        return true;
    }
    if (get_install_lock()) {
        chlist_state.popup_context = CHLIST_CONTEXT_INSTALL_PIN;
        chlist_popup(CHLIST_POPUP_INSTALL_PIN);
        return true;
    }
    chlist_enter_main_menu();
    return true;
}

bool guide_key()
{
    if (chlist_edit_active()) {
        chlist_ask_save(CHLIST_CONTEXT_SAVE_GUIDE);
        return true;
    }
    chlist_close(chain());
    update_screen();
    // The list is already closed here, so if the guide does not open, live TV has to take over or
    // no screen would handle the keys properly.
    if (!epg_guide_open()) {
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 1);
    }
    return true;
}

bool exit_key()
{
    if (chlist_edit_active()) {
        chlist_ask_save(CHLIST_CONTEXT_SAVE);
        return true;
    }
    const chlist_row *row = focused_row();
    // With no focused channel or group there is nothing to show again, so live TV is entered
    // without asking for a refresh.
    if (!row || row->item == CHLIST_NO_ITEM) {
        chlist_back_to_live(false);
        return true;
    }
    if (row->kind == 0)
        livetv_set_channel_unlocked(0, 0xFFFF);
    chlist_back_to_live(true);
    return true;
}

// Returns true when the key has finished the pass, for example by opening a pop-up or leaving the
// list. On false the caller goes on to redraw with whatever action was set.
bool key_table(uint8_t key, const ui_msg &message, uint8_t *action)
{
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        return left_right_key(key, action);
    case RC_UP:
    case RC_DOWN:
        return up_down_key(key, action);
    case RC_PAGE_DOWN:
    case RC_PAGE_UP:
        return page_key(key, action);
    case RC_MUTE:
        osd_volume_mute_toggle();
        return false;
    case RC_OK:
        return ok_key(action);
    case RC_MENU:
        return menu_key();
    case RC_GUIDE:
        return guide_key();
    case RC_INFO: {
        const chlist_row *row = focused_row();
        if (row && row->kind == 0 && row->item != CHLIST_NO_ITEM) {
            osd_info_box(INFO_BOX_SHOW_CHANNEL, 1, focused_channel());
            // Lets the next message that gets past handle_message hide the box again.
            chlist_state.info_box_shown = 1;
        }
        return false;
    }
    case RC_EXIT:
        return exit_key();
    case RC_BLUE:
    case RC_RED:
    case RC_GREEN:
    case RC_WHITE:
        chlist_color_key(key, action);
        // If the colour key opened another screen, the pass ends here so that the list is not
        // drawn over it.
        return ui_current_screen() != channel_color_key_real_action;
    case RC_RECALL:
        chlist_recall_key();
        *action = CHLIST_ACTION_ALL;
        return false;
    case RC_ALL:
        chlist_all_key(action);
        return false;
    case RC_STOP:
    case RC_REPEAT_ALL:
    case RC_RECORD:
    case RC_DVR: {
        const uint8_t result = chlist_dvr_key(key);
        if (result == 255)
            return true;
        *action = result;
        return false;
    }
    case CHLIST_KEY_REFRESH:
        // Only a key message carries the refresh's reason in p2.
        if (message.code == MSG_UI_KEY) {
            if (message.p2 == REFRESH_RECORD_FAILED) {
                // The screen is updated before the pop-up opens, and the pass ends so that the
                // redraw step does not follow it.
                update_screen();
                chlist_popup(CHLIST_POPUP_RECORDING_FAIL);
                return true;
            }
            if (message.p2 == 1)
                *action = CHLIST_ACTION_ALL;
        }
        if (chlist_edit_active())
            *action = CHLIST_ACTION_ALL;
        return false;
    default:
        return false;
    }
}

// ---- The redraw step

void redraw(uint8_t action, uint8_t key)
{
    if (action == CHLIST_ACTION_NONE || !init_list_object)
        return;
    const uint8_t focus = chlist_focus();
    if (action == CHLIST_ACTION_ALL) {
        chlist_draw_all_rows(false);
    } else if (action == CHLIST_ACTION_STEP) {
        // Draws the row that gained the focus and the one that lost it. Going UP from row 5 to row
        // 4 draws 4 focused and 5 plain; going DOWN from 4 to 5 draws 5 focused and 4 plain.
        refresh_all_rows();
        if (focus != CHLIST_NO_FOCUS) {
            draw_row(focus, true);
            draw_row(key == RC_UP ? focus + 1 : focus - 1, false);
        }
    } else if (action < CHLIST_ROWS) {
        update_init_list(action);
        draw_row(action, action == focus);
    } else {
        return;
    }
    chlist_tenkey_process(1, 0);
    update_screen();
}

/// Acts on a message; true when the pass ends here. Sets the key and action for the steps after.
bool handle_message(const ui_msg &m, uint8_t *key, uint8_t *action, bool *after_choice,
                    uint8_t *changed, uint8_t *kind, uint8_t *old_access)
{
    switch (m.code) {
    case MSG_UI_KEY:
        *key = static_cast<uint8_t>(m.p1 & 0xFF);
        return false;
    case MSG_UI_REC_DURATION:
        // The length is stored first and the record key queued after it, so record_key finds the
        // override when the key comes round.
        chlist_set_rec_override(static_cast<uint16_t>(m.p1 & 0xFFFF));
        ui_ring_put_key(RC_RECORD);
        return true;
    case MSG_UI_REC_REPLAY:
        ui_ring_put_key(RC_RECORD);
        return false;
    case MSG_UI_POPUP_LIST_ANSWER: {
        // A result of 0 ends the pass. A result of 1 makes the handler redraw from the changed,
        // kind and old_access values filled in here.
        const int r = chlist_popup_list_answer(m, key, changed, kind, old_access);
        if (r == 1)
            *after_choice = true;
        return r == 0;
    }
    case MSG_UI_POPUP_ANSWER: {
        uint8_t answer_key = CHLIST_KEY_NONE;
        const int r = chlist_popup_answer(m.p1, m.p2, CHLIST_ROWS, action, &answer_key);
        // A result of 2 keeps the context, so the question it belongs to stays open.
        if (r != 2)
            chlist_state.popup_context = CHLIST_CONTEXT_NONE;
        *key = r == 1 ? answer_key : CHLIST_KEY_NONE;
        // An answer can move on to another screen; the pass then has to stop before the list draws
        // again.
        return ui_current_screen() != channel_color_key_real_action;
    }
    case MSG_UI_TEXT_ENTRY_ANSWER:
        chlist_keyboard_answer(m.p1);
        return true;
    case MSG_UI_CHANNEL_LOCK_REQUEST:
        chlist_state.popup_context = CHLIST_CONTEXT_CHANNEL_PIN;
        chlist_state.locked_channel = static_cast<uint16_t>(m.p1 & 0xFFFF);
        chlist_popup(CHLIST_POPUP_CHANNEL_PIN);
        return true;
    case MSG_UI_DVR_REC_CHANGED:
        if (m.p1 == 0 && m.p2 == 0x50)
            *action = CHLIST_ACTION_ALL;
        return false;
    case MSG_UI_DVR_REC_STARTED:
        // A running recording changes which channels can be tuned, so the skip marks are worked
        // out afresh and not merely cleared.
        chlist_draw_all_rows(true);
        chlist_tenkey_process(1, 0);
        update_screen();
        return true;
    case MSG_UI_DVR_REC_FAILED:
        osd_record_fail_popup(MSG_UI_DVR_REC_FAILED, m.p1, chain());
        return true;
    case MSG_UI_DVR_REC_STOP_SUCCESS:
        osd_record_state_refresh();
        kernel::printf("MSG_UI_DVR_REC_STOP_SUCCESS(rec_index:%d)\n",
                       static_cast<int>(m.p1 & 0xFF));
        *action = CHLIST_ACTION_ALL;
        *key = CHLIST_KEY_REFRESH;
        return false;
    case MSG_UI_CHLIST_REBUILD:
        chlist_build_around_current(&init_list, CHLIST_ROWS);
        chlist_draw_help_line(0);
        refresh_all_rows();
        *action = CHLIST_ACTION_ALL;
        *key = CHLIST_KEY_REFRESH;
        return false;
    case MSG_UI_CHM_UPDATE_CHANNEL:
        chlist_page_refresh(&init_list, CHLIST_WHERE_LIST, CHLIST_ROWS);
        refresh_all_rows();
        *action = CHLIST_ACTION_ALL;
        return false;
    case MSG_UI_CHLIST_ZAP:
        if ((m.p1 & 0xFFFF) != 0xFFFF) {
            // Forces the zap to play at once, even if an earlier one is still waiting. The page is
            // then rebuilt around the channel that is current afterwards.
            chlist_state.zap_done = 1;
            chlist_zap_focused(static_cast<uint16_t>(m.p1 & 0xFFFF), RC_OK);
            show_number_of(get_cur_ch_index());
            chlist_build_around_current(&init_list, CHLIST_ROWS);
            refresh_all_rows();
            chlist_tenkey_process(1, 0);
            *action = CHLIST_ACTION_ALL;
        }
        return false;
    case MSG_UI_NO_STREAM: {
        const uint16_t current = get_cur_ch_index();
        // Ignored while a zap is pending, since the channel is about to change anyway. Otherwise
        // the channel is started again if p1 fits its kind, 0 for TV and 1 for radio, and no PIN
        // is needed.
        if (chlist_state.zap_done != 1 || current == 0xFFFF)
            return true;
        const bool tv = db_is_tv_channel(current);
        if (((m.p1 == 0 && tv) || (m.p1 == 1 && !tv)) && livetv_may_skip_pin(current))
            livetv_change_channel_ex(current, 1);
        return true;
    }
    default:
        // An unknown message is used up and ends the pass.
        return true;
    }
}

} // namespace

// edit_function packs two values: the high four bits tell that editing is on and the low four bits
// which function. With 0x12 this returns 0x10 and chlist_edit_index returns 2. The result is
// non-zero, not 1, so test it for truth.
uint8_t chlist_edit_active()
{
    return chlist_state.edit_function & 0xF0;
}

uint8_t chlist_edit_index()
{
    return chlist_state.edit_function & 0x0F;
}

uint8_t chlist_get_zap_done()
{
    return chlist_state.zap_done;
}

void chlist_set_zap_done(uint8_t value)
{
    chlist_state.zap_done = value;
}

uint16_t chlist_get_last_zapped()
{
    return chlist_state.last_zapped;
}

void chlist_set_last_zapped(uint16_t channel)
{
    chlist_state.last_zapped = channel;
}

void chlist_set_mode_byte(uint8_t value)
{
    chlist_state.main_menu_edit = value;
}

void chlist_set_edit_function(uint8_t function)
{
    chlist_state.edit_function = function;
}

void chlist_set_open_mode(int mode)
{
    color_key_info.open_mode = static_cast<uint8_t>(mode);
}

void chlist_set_tv_kind(int tv)
{
    db_access_index = tv ? 1 : 0;
}

// Forgetting the last key means that a RC_REPEAT from a key held since before the list opened
// repeats nothing. The argument is not used.
void chlist_reset_key_counter(int)
{
    chlist_state.last_key = CHLIST_KEY_NONE;
    set_tv_palette();
}

int chlist_open_from_live(uint8_t key)
{
    osd_clear_tv_overlays(0);
    osd_tv_screen_restore();
    chlist_display_mode_reset();
    // Chooses the TV or radio side from the current channel before the list is opened.
    db_access_index = db_is_tv_channel(get_cur_ch_index()) ? 1 : 0;
    open_init_list(chain(), WM_CHANNEL_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(channel_color_key_real_action, 1);
    chlist_reset_key_counter(1);
    // The key that opened the list is queued for its new handler. OK is left out, because it would
    // at once select the focused row and close the list.
    if (key != RC_OK && key != CHLIST_KEY_NONE)
        ui_ring_put_key(key);
    return 1;
}

void chlist_list_init(ui_init_list *list, uint8_t event)
{
    STOSD_EnableDisplay(0);
    drv_subt_hide();
    // Other events just turn off the subtitle display; the page, the digit entry and the zap state
    // stay as they are.
    if (event != INIT_LIST_EVENT_INIT)
        return;
    list->title = CTEXT_CHANNEL_LIST;
    list->help1 = 0x8000;
    list->help2 = 0x8000;
    clear_digit_entry();
    chlist_state.info_box_shown = 0;
    chlist_state.popup_context = CHLIST_CONTEXT_NONE;
    chlist_build_around_current(list, CHLIST_ROWS);
    // The list starts with no zap pending and the current channel as the last one zapped, so
    // opening it does not change channel and the first move plays without delay.
    chlist_state.zap_done = 1;
    chlist_state.zap_idle = 0;
    chlist_state.last_zapped = get_cur_ch_index();
    static const remote_key_code repeating[] = {RC_UP,    RC_DOWN,      RC_LEFT,
                                                RC_RIGHT, RC_PAGE_DOWN, RC_PAGE_UP};
    // The count has to match the number of keys in the array above.
    drv_front_register_repeat_keys(repeating, 6);
    chlist_move_reset(132);
}

void chlist_back_to_live(bool refresh)
{
    chlist_close(chain());
    update_screen();
    if (refresh)
        osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 1);
}

void chlist_enter_main_menu()
{
    osd_aspect_marker_show(0);
    chlist_close(chain());
    update_screen();
    set_menu_palette();
    // main_menu_enter is skipped when the menu is already active; just the handler is switched
    // then.
    if (!main_menu_active) {
        main_menu_enter();
        main_menu_active = 1;
    }
    ui_switch_screen(main_menu_handler, 0);
}

// Updates the skip marks before the rows are refreshed and drawn. With refresh_skip each filled
// row is marked afresh. Without it a mark can be cleared but not set, so a channel that stops
// being tunable keeps its look until a call with refresh_skip.
void chlist_draw_all_rows(bool refresh_skip)
{
    for (uint8_t i = 0; i < chlist_page.list_fill_count && i < CHLIST_ROWS; ++i) {
        if (chlist_page.rows[i].item == CHLIST_NO_ITEM)
            continue;
        const uint16_t channel = chlist_row_channel(i);
        // A row without a channel counts as tunable, so it is not marked.
        const bool tunable = channel == 0xFFFF || ui_channel_tunable(channel);
        if (refresh_skip)
            init_list.skip[i] = tunable ? 0 : 1;
        else if (init_list.skip[i] && tunable)
            init_list.skip[i] = 0;
    }
    refresh_all_rows();
    if (!init_list_object)
        return;
    const uint8_t focus = chlist_focus();
    for (int32_t i = 0; i < init_list_object->row_count; ++i)
        if (i != focus)
            draw_row(i, false);
    if (focus != CHLIST_NO_FOCUS)
        draw_row(focus, true);
}

// Plays the first of a run of zaps at once and holds back the rest. With three quick DOWN presses
// the first row plays and zap_done drops to 0; the next two just restart zap_idle, and
// chlist_zap_idle_check plays the third row 15 passes after the last press.
void chlist_zap_focused(uint16_t channel, uint8_t /*key*/)
{
    // Nothing plays while a channel is being moved, and a group header plays nothing either. A
    // digit entry is let through on a header because its channel comes from the typed number.
    if (channel == 0xFFFF || !ui_channel_tunable(channel) || chlist_move.from_ch_index != 0xFFFF ||
        chlist_focus() == CHLIST_NO_FOCUS || (!chlist_state.digit_active && focused_is_group()))
        return;
    if (chlist_state.zap_done == 1) {
        chlist_state.zap_done = 0;
        play(channel);
    }
    if (UI_global_display_mode.sort == 13)
        set_cur_list_group(db_get_page_row_key(chlist_focus()));
    chlist_state.zap_idle = 0;
}

// Counts passes since the last key that zapped. On the 15th it plays the focused channel if that
// differs from last_zapped, then ends the pending state.
void chlist_zap_idle_check()
{
    if (chlist_state.zap_done == 1)
        return;
    if (++chlist_state.zap_idle < ZAP_DELAY_PASSES)
        return;
    const uint16_t channel = focused_channel();
    // The zap stays pending and the count starts over, so the focus is looked at again 15 passes
    // later.
    if (channel == 0xFFFF || !ui_channel_tunable(channel)) {
        chlist_state.zap_idle = 0;
        return;
    }
    if (channel != chlist_state.last_zapped && !focused_is_group() &&
        chlist_move.from_ch_index == 0xFFFF)
        play(channel);
    // Set even when nothing was played, so the next move plays at once again.
    chlist_state.zap_done = 1;
    chlist_state.zap_idle = 0;
}

// Called with digits, with RC_OK and, once per pass, with CHLIST_KEY_NONE to run the timeout.
// Returns 0 when OK led to a channel and the list has to be redrawn, otherwise 255.
uint8_t chlist_tenkey_input(uint8_t key)
{
    ++chlist_state.digit_idle;
    if (key <= 9) {
        chlist_state.digit_active = 1;
        uint32_t number = chlist_state.digit_number * 10u + key;
        // Numbers have at most four digits; one more starts a new number. After 1234 a 5 would
        // give 12345, so the entry becomes 5.
        if (number > 9999)
            number = key;
        chlist_state.digit_number = static_cast<uint16_t>(number);
        chlist_state.digit_found = db_find_list_channel_by_number(chlist_state.digit_number);
        chlist_tenkey_process(3, chlist_state.digit_number);
        chlist_state.digit_idle = 0;
        return 255;
    }
    if (key == RC_OK) {
        const uint16_t found = chlist_state.digit_found;
        // No channel has the typed number, so the entry is dropped and the list stays where it
        // was.
        if (found == 0xFFFF) {
            chlist_tenkey_process(1, 0);
            clear_digit_entry();
            update_screen();
            return 255;
        }
        // The channel and its group are set before the page is built, so the list opens around the
        // channel found. Setting zap_done then makes the zap play without delay.
        set_cur_ch_index_temp(found);
        set_cur_list_group(db_get_found_list_group());
        chlist_build_around_current(&init_list, CHLIST_ROWS);
        chlist_state.zap_done = 1;
        chlist_zap_focused(found, RC_OK);
        refresh_all_rows();
        chlist_tenkey_process(1, 0);
        // Cleared after the zap, because chlist_zap_focused and make_current need digit_active to
        // tell a typed channel from the focused row.
        clear_digit_entry();
        if (chlist_in_move_function())
            chlist_move_after_digits(found);
        return 0;
    }
    if (key == CHLIST_KEY_NONE) {
        if (chlist_state.digit_active) {
            if (chlist_state.digit_idle > DIGIT_TIMEOUT_CALLS) {
                if (chlist_state.digit_found != 0xFFFF) {
                    // A timed-out entry with a match is confirmed by a queued OK, which reaches
                    // this method again through ok_key. Resetting digit_idle keeps the following
                    // passes from queueing a second one.
                    ui_ring_put_key(RC_OK);
                    chlist_state.digit_idle = 0;
                } else {
                    clear_digit_entry();
                    chlist_tenkey_process(1, 0);
                    update_screen();
                }
            }
        } else {
            chlist_state.digit_found = 0xFFFF;
            chlist_state.digit_number = 0;
            chlist_state.digit_idle = 0;
        }
    }
    return 255;
}

// Radio has no picture, so a still is shown in its place. The clip state is tested first, so a
// further call for the same kind of channel changes nothing.
void chlist_radio_still_update(uint16_t channel)
{
    if (!db_is_tv_channel(channel)) {
        if (!drv_video_is_clip_on()) {
            zel_channel_stop_av();
            video_show_still_picture(1);
        }
    } else if (drv_video_is_clip_on()) {
        drv_video_play_clip_off(0);
    }
}

void channel_color_key_real_action()
{
    // These run before the ring is checked, so the delays also advance on passes without a
    // message.
    chlist_zap_idle_check();
    chlist_tenkey_input(CHLIST_KEY_NONE);
    osd_aspect_marker_update();
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);

    uint8_t key = CHLIST_KEY_NONE;
    uint8_t action = CHLIST_ACTION_NONE;
    bool after_choice = false;
    uint8_t changed = 0, kind = 0, old_access = 0;
    if (handle_message(message, &key, &action, &after_choice, &changed, &kind, &old_access))
        return;

    if (message.code == MSG_UI_KEY) {
        // A repeat stands for the key before it. It is replaced before being stored, so a long run
        // of repeats keeps giving the same key.
        if (key == RC_REPEAT)
            key = chlist_state.last_key;
        chlist_state.last_key = key;
    }
    if (after_choice) {
        chlist_redraw_after_choice(changed, kind, old_access, CHLIST_ROWS);
        action = CHLIST_ACTION_ALL;
        key = CHLIST_KEY_REFRESH;
    }
    // A message that gets this far hides the info box, except while renaming. If the key was
    // RC_INFO the pass ends, so the same key closes the box and does not open it again.
    if (chlist_state.info_box_shown && chlist_edit_index() != CHLIST_FN_RENAME) {
        osd_info_box(INFO_BOX_HIDE, 1, 0xFFFF);
        chlist_state.info_box_shown = 0;
        if (key == RC_INFO)
            return;
    }
    chlist_state.backup_key = key;

    if (key <= 9) {
        chlist_tenkey_input(key);
        update_screen();
        return;
    }
    // Another key cancels a digit entry and is then handled as usual. OK is left out because it
    // confirms the entry; the refresh key and an empty key do not come from the user.
    if (key != RC_OK && key != CHLIST_KEY_NONE && key != CHLIST_KEY_REFRESH &&
        chlist_state.digit_active) {
        clear_digit_entry();
        chlist_tenkey_process(1, 0);
        update_screen();
    }
    // Messages that set an action but no key skip the table and still reach the redraw.
    if (key != CHLIST_KEY_NONE && key_table(key, message, &action))
        return;
    redraw(action, key);
    chlist_state.force_redraw = 0;
}
