// The programme guide's screen: opening, the page and its events, the window and focus moves, the
// preview of channels behind the guide, digit entry, the TV/radio switch, the handler and closing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/display_mode.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide_internal.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/subtitle/stosd.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

// Shows channel rows beside a time grid of their events and lets keys move through both. On each
// run epg_handler advances the preview and digit counters, takes at most one message from the UI
// ring and turns it into a key and a redraw code for key_step, whose last step, redraw, carries
// the code out. The page sits in chlist_page and the events in epg_ctx->lines, both indexed by the
// same row. load_page fills the page and epg_fetch_events then fills the lines from it, so a new
// page, window or view needs a fetch before drawing.
epg_guide_state epg_state;
// May be null, so methods test it before reading the window or the lines. A current_line outside
// the grid means that no row has the focus and needs its own test.
epg_screen_ctx *epg_ctx;

namespace
{

constexpr uint16_t TITLE_EPG = 272;
constexpr uint16_t LEGEND_GUIDE_1 = 0x800a;
constexpr uint16_t LEGEND_GUIDE_2 = 0x801b;
constexpr uint8_t SORT_BY_CA_SYSTEM = 13;
// Counted in epg_preview_channel calls, not in milliseconds; epg_handler makes one such call on
// each run.
constexpr uint16_t PREVIEW_FOLLOW_UP_CALLS = 15;
// Counted in handler runs too, since epg_handler passes KEY_NONE to epg_digit_key each time. A new
// digit sets the count back to 0.
constexpr uint16_t DIGIT_IDLE_CALLS = 90;
constexpr uint16_t DIGIT_MAX = 9999;
constexpr uint8_t KEY_INTERNAL = 176;
// Stands for a message without a key. epg_digit_key also returns it for everything but a completed
// jump, which returns 0.
constexpr uint8_t KEY_NONE = RC_NONE;

enum : uint32_t {
    MSG_UI_NO_STREAM = 0x50102,
    MSG_UI_REC_STARTED = 0x50a11,
    MSG_UI_REC_STOPPED = 0x50a13,
    MSG_UI_REC_LIST_CHANGED = 0x50a0f,
    MSG_UI_STREAM_TIME = 0x50d06,
    MSG_UI_REC_DURATION = 0x51407,
    MSG_UI_REC_REPLAY = 0x51502,
};

// Declared ahead because epg_list_init calls it before its body, which sits in a later block of
// this unnamed namespace.
void load_page(ui_init_list *list, uint8_t rows, bool list_open);

/// What the channel list's paging operations call for the guide's column.
void page_fill(const chlist_row *rows, uint8_t fill_count, uint8_t count)
{
    // The guide skips no row, whatever the recordings hold.
    for (int i = 0; i < EPG_LINES && i < INIT_LIST_ITEMS; ++i)
        if (i < fill_count)
            init_list.skip[i] = 0;
    epg_fetch_events(fill_count, rows, EPG_LINES, count);
}

epg_line_rec *current_line_rec()
{
    epg_screen_ctx *ctx = epg_ctx;
    return ctx && ctx->current_line < EPG_LINES ? &ctx->lines[ctx->current_line] : nullptr;
}

// A missing list object, a negative focus or one past the last guide line becomes EPG_NO_LINE, so
// the result can be stored in current_line as it is.
uint16_t list_focus()
{
    return init_list_object && init_list_object->focus >= 0 && init_list_object->focus < EPG_LINES
               ? static_cast<uint16_t>(init_list_object->focus)
               : static_cast<uint16_t>(EPG_NO_LINE);
}

void set_list_focus(uint32_t line)
{
    if (init_list_object)
        init_list_object->focus = line < EPG_LINES ? static_cast<int32_t>(line) : 255;
}

// A focused group row also gives EPG_NO_CHANNEL, through epg_line_channel, so callers can treat it
// like no focus at all.
uint16_t focused_channel()
{
    return epg_ctx ? epg_line_channel(epg_ctx->current_line) : EPG_NO_CHANNEL;
}

uint16_t channel_tp(uint16_t channel)
{
    return db_get_channel_tp_index(channel);
}

/// Restarts EIT capture on the current channel's transponder.
void restart_eit()
{
    zel_channel_stop_eit();
    const uint16_t current = get_cur_ch_index();
    // With no current channel (0xFFFF) capture stays stopped, as there is no transponder to start
    // it on.
    if (current != 0xFFFF)
        zel_channel_start_eit(0, channel_tp(current), 0, 0);
}

// Loads the display mode into the shared UI_global_display_mode and builds the list from it.
// load_page and select_focused_group read the sort from that global, so the view and the global
// have to change together. Record 1 is used for TV and 0 for radio.
void build_view_of(uint8_t record)
{
    db_get_display_mode(record, &UI_global_display_mode);
    const display_mode_rec &m = UI_global_display_mode;
    db_make_list_view(m.mode, m.fav, m.tuner, m.digital, m.lock, m.cas, m.sat, m.tp, m.name,
                      m.sort);
}

/// Clears the current line and draws it again.
void redraw_current_line()
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx || ctx->current_line >= EPG_LINES)
        return;
    epg_line_clear(ctx, ctx->current_line);
    epg_box_draw(ctx, ctx->current_line);
}

/// With the CA-system grouping the focused row's group becomes the current list group.
void select_focused_group()
{
    if (UI_global_display_mode.sort == SORT_BY_CA_SYSTEM && epg_ctx &&
        epg_ctx->current_line < EPG_LINES)
        set_cur_list_group(db_get_page_row_key(static_cast<uint16_t>(epg_ctx->current_line)));
}

/// A pending follow-up preview at once.
void flush_preview()
{
    if (epg_state.preview_idle)
        return;
    // Set before the tests below, so the pending preview ends even when the focused row is a group
    // or is already playing.
    epg_state.preview_idle = 1;
    const uint16_t channel = focused_channel();
    if (channel != EPG_NO_CHANNEL && ui_channel_tunable(channel) == 1 &&
        channel != epg_state.last_previewed) {
        select_focused_group();
        epg_tune_channel(channel);
    }
}

void open_main_menu()
{
    osd_aspect_marker_show(0);
    epg_close_all();
    set_menu_palette();
    // A guide opened from the menu finds it still active and goes back to it without entering it a
    // second time.
    if (!main_menu_active) {
        main_menu_enter();
        main_menu_active = 1;
    }
    ui_switch_screen(main_menu_handler, 1);
}

void leave_to_live_tv()
{
    // Has to come before epg_close_all, because it finds the channel through epg_ctx and the
    // loaded page. A preview still pending is tuned now instead of being lost.
    flush_preview();
    if (si_get_eit_capture_mode() != 0) {
        // The mode changes before the restart, so that capture starts again under the new mode.
        si_set_eit_capture_mode(0);
        restart_eit();
    }
    livetv_set_channel_unlocked(0, 0xFFFF);
    osd_set_tv_refresh(1);
    osd_aspect_marker_show(0);
    epg_close_all();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(livetv_handler, 1);
}

void menu_key()
{
    // Mode 1 means the guide was opened from the main menu, and the way back asks for no PIN.
    // Otherwise pin_state is set along with the pop-up, because pin_answer picks its branch by
    // that state.
    if (epg_state.mode != 1 && get_install_lock()) {
        epg_state.pin_state = EPG_PIN_INSTALL;
        epg_popup(EPG_POPUP_INSTALL_PIN);
        return;
    }
    open_main_menu();
}

void cancel_digit_entry()
{
    // Without an entry in progress the title is left alone, so ordinary keys do not redraw it.
    if (!epg_state.digit_active)
        return;
    epg_state.digit_active = 0;
    epg_state.digit_number = 0;
    epg_state.digit_channel = 0xFFFF;
    epg_state.digit_counter = 0;
    epg_draw_title(" ", 0xFFFF);
}

/// Info on the focused row.
uint8_t info_key()
{
    epg_screen_ctx *ctx = epg_ctx;
    const chlist_row *row = epg_current_row();
    if (!ctx || !row)
        return EPG_REDRAW_NONE;
    // Tested before the row kind, so that OK confirms a typed number even with the focus on a
    // group row. Only a result of 0 means that the page was reloaded and needs a full redraw.
    if (epg_state.digit_active)
        return epg_digit_key(RC_INFO) == 0 ? EPG_REDRAW_ALL : EPG_REDRAW_NONE;
    // A group row gets here only through OK, because key_step drops RC_INFO on such a row.
    if (row->kind != 0) {
        db_toggle_list_group(row->item);
        chlist_group_jump(&init_list, EPG_MENU_ID, EPG_LINES, RC_INFO, row->kind);
        return EPG_REDRAW_ALL;
    }
    if (ui_channel_tunable(row->item) != 1) {
        epg_popup(EPG_POPUP_NO_CHANNEL_CHANGE);
        return EPG_REDRAW_NONE;
    }
    const epg_line_rec &line = ctx->lines[ctx->current_line];
    if (line.count == 0 || line.focus < 0)
        return EPG_REDRAW_NONE;
    // Notifications stop before the detail screen takes over. If it does not open, they are
    // requested again, or the guide would go on without them.
    epg_cancel_ui_notify();
    if (epg_ext_open(line.events[line.focus], line.store, ctx->current_line))
        ui_switch_screen(epg_ext_handler, 1);
    else
        epg_request_ui_notify();
    return EPG_REDRAW_NONE;
}

uint8_t up_down_key(uint8_t key)
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx || ctx->current_line >= EPG_LINES || !init_list_object)
        return EPG_REDRAW_NONE;
    const uint32_t previous = ctx->current_line;
    const int result = key == RC_UP ? chlist_focus_up(&init_list) : chlist_focus_down(&init_list);
    // The list answers 255 when the focus cannot move and 1 when it has to leave the page;
    // otherwise the new row is read back from the list object.
    if (result == 255)
        return EPG_REDRAW_NONE;
    if (result == 1) {
        chlist_page_move(&init_list, key == RC_UP ? 2 : 1, EPG_MENU_ID, EPG_LINES);
        return EPG_REDRAW_ALL;
    }
    const uint16_t next = list_focus();
    if (next >= EPG_LINES || next == previous)
        return EPG_REDRAW_NONE;
    const epg_line_rec &old = ctx->lines[previous];
    // The time span of the event being left goes to selection_UpDown_key with the window, so the
    // choice in the next row can follow time rather than position. It stays 0 to 0 when the old
    // row had no focused event.
    uint32_t start = 0, end = 0;
    if (old.count > 0 && old.focus >= 0) {
        start = old.starts[old.focus];
        end = old.ends[old.focus];
    }
    ctx->current_line = next;
    epg_line_rec &line = ctx->lines[next];
    const int16_t position =
        selection_UpDown_key(line, start, end, ctx->window_start, ctx->window_end);
    if (position >= 0)
        line.focus = position;
    // Both rows are drawn here, so for the returned code redraw only has to update the screen.
    epg_line_clear(ctx, previous);
    epg_box_draw(ctx, previous);
    redraw_current_line();
    return EPG_REDRAW_LINE_CHANGE;
}

uint8_t step_key()
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx)
        return EPG_REDRAW_NONE;
    // Cycles 30, 60, 120 and back to 30 minutes. A window placed on the clock spans three steps,
    // so it covers 90, 180 or 360 minutes.
    epg_state.step = epg_state.step == 30 ? 60 : epg_state.step == 60 ? 120 : 30;
    const epg_line_rec *line = current_line_rec();
    // Saved before the fetch, because epg_fetch_events empties every line. The fetch looks for
    // this event in the new window and falls back to the line's last event.
    epg_state.remembered =
        line && line->count > 0 && line->focus >= 0 ? line->events[line->focus] : EPG_NO_EVENT;
    determine_window_time(ctx, EPG_WINDOW_STEP_CHANGE, epg_state.step);
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES,
                     EPG_FETCH_STEP_CHANGE);
    return EPG_REDRAW_ALL;
}

uint8_t now_key()
{
    epg_screen_ctx *ctx = epg_ctx;
    const uint32_t now = time_get_local_packed();
    if (!ctx || now == 0)
        return EPG_REDRAW_NONE;
    ctx->window_start = epg_time_round_down(now, epg_state.step);
    ctx->window_end = epg_time_add(ctx->window_start, static_cast<int32_t>(3 * epg_state.step));
    // The window has just been placed by hand, so the fetch below must not place it again.
    epg_state.follow_now = 0;
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES, EPG_FETCH_OPEN);
    return EPG_REDRAW_ALL;
}

uint8_t day_key(bool forward)
{
    epg_screen_ctx *ctx = epg_ctx;
    // Without a window there is no day to move from.
    if (!ctx || ctx->window_start == 0)
        return EPG_REDRAW_NONE;
    determine_window_time(ctx, forward ? EPG_WINDOW_DAY_FORWARD : EPG_WINDOW_DAY_BACK,
                          epg_state.step);
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES,
                     forward ? EPG_FETCH_FORWARD : EPG_FETCH_BACK);
    return EPG_REDRAW_ALL;
}

/// The clock step of MSG_UI_TIME_UPDATE; true when the window moved.
bool clock_step()
{
    epg_screen_ctx *ctx = epg_ctx;
    epg_draw_clock(init_list_title_region);
    // Read after the clock is drawn, so the title is brought up to date even when the grid cannot
    // move.
    const uint32_t now = time_get_local_packed();
    if (!ctx || now == 0)
        return false;
    if (!epg_state.network_time && time_is_network_time()) {
        // The first network time after power-on: the window that was placed on the clock before
        // it (the header showing one date, the grid another) is placed again on the new time.
        epg_state.network_time = 1;
        // Makes the fetch below place the window afresh although one exists; the fetch clears the
        // flag once it has a time.
        epg_state.follow_now = 1;
        epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES, EPG_FETCH_OPEN);
        return true;
    }
    if (ctx->window_start == 0)
        return false;
    const uint32_t minute = now & 0xFFFF;
    // The window moves only on a step boundary and only while the present lies inside it. With a
    // step of 30, minute 1230 passes and 1231 does not. If the user has gone on to tomorrow, now
    // is before window_start and the window stays where it is.
    if (minute % epg_state.step != 0 || now < ctx->window_start || now >= ctx->window_end)
        return false;
    epg_state.follow_now = 1;
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES, EPG_FETCH_OPEN);
    return true;
}

/// The PIN pop-up's answer; true when `key` holds a key to go on with.
bool pin_answer(uint32_t answer, uint32_t key_code, uint8_t *key)
{
    // The answer says only yes, no or cancel; pin_state tells which question it belongs to.
    switch (epg_state.pin_state) {
    case EPG_PIN_CHANNEL:
        if (answer == OSD_ANSWER_YES) {
            const uint16_t channel = epg_state.pending_channel;
            livetv_change_channel_ex(channel, 1);
            if (epg_ctx && epg_ctx->current_line < EPG_LINES)
                chlist_set_current_from_row(static_cast<uint8_t>(epg_ctx->current_line),
                                            db_access_index);
            fp_show_channel(db_get_channel_number(channel));
            // epg_tune_channel returns before recording a channel that still needs its PIN, so it
            // is recorded here. Without this flush_preview could tune the same channel again.
            epg_state.last_previewed = channel;
            livetv_set_channel_unlocked(1, channel);
            epg_state.pin_state = EPG_PIN_NONE;
        } else if (answer == OSD_ANSWER_NO) {
            epg_popup(EPG_POPUP_CHANNEL_PIN);
        } else if (answer == OSD_ANSWER_CANCEL) {
            epg_state.pin_state = EPG_PIN_NONE;
            // A cancelled pop-up hands over the key that closed it. The movement keys and RC_MENU
            // clear the state and go on to key_step; any other key brings the PIN question back.
            const auto k = static_cast<uint8_t>(key_code);
            if (k == RC_UP || k == RC_DOWN || k == RC_PAGE_DOWN || k == RC_PAGE_UP ||
                k == RC_MENU) {
                *key = k;
                return true;
            }
            epg_state.pin_state = EPG_PIN_CHANNEL;
            epg_popup(EPG_POPUP_CHANNEL_PIN);
        }
        return false;
    case EPG_PIN_INSTALL:
        if (answer == OSD_ANSWER_YES) {
            epg_state.pin_state = EPG_PIN_NONE;
            open_main_menu();
        } else if (answer == OSD_ANSWER_NO) {
            epg_popup(EPG_POPUP_WRONG_PIN);
            // Keeps the wrong-PIN notice up for a while before the question replaces it; the
            // handler takes no messages during these delays.
            for (int i = 0; i < 4; ++i)
                os_delay(500);
            epg_popup(EPG_POPUP_INSTALL_PIN);
        }
        return false;
    default:
        if (answer == OSD_ANSWER_YES)
            epg_state.pin_state = EPG_PIN_NONE;
        return false;
    }
}

/// Carries out a redraw code.
void redraw(uint8_t code)
{
    epg_screen_ctx *ctx = epg_ctx;
    // The list object owns the focus. Key and page moves change it there, and current_line is
    // copied from it before anything is drawn.
    if (ctx && init_list_object)
        ctx->current_line = list_focus();
    if (code == EPG_REDRAW_ALL) {
        epg_redraw_all();
        epg_request_ui_notify();
    } else if (code == EPG_REDRAW_LINE) {
        redraw_current_line();
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// The key step: the record keys, then the key actions, then the redraw.
void key_step(uint8_t key, uint8_t code, uint32_t p2)
{
    // A held key arrives as RC_REPEAT and becomes the last real key. KEY_NONE is not stored, so a
    // message arriving between two repeats does not break the run.
    if (key == RC_REPEAT)
        key = epg_state.last_key;
    else if (key != KEY_NONE)
        epg_state.last_key = key;
    const chlist_row *row = epg_current_row();
    const bool channel_row = row && row->kind == 0;
    // OK previews only on a channel row with no number being typed; otherwise it acts as RC_INFO,
    // which confirms the number or toggles the group. A direct RC_INFO on a group row is dropped.
    if (key == RC_OK) {
        if (epg_state.digit_active || !channel_row)
            key = RC_INFO;
    } else if (key == RC_INFO && !channel_row) {
        key = KEY_NONE;
    }
    // A digit changes only the title, so it leaves before the redraw and before the cancel below,
    // which would throw the typed number away.
    if (key <= 9) {
        epg_digit_key(key);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        return;
    }
    // Any other key ends the digit entry, and so does a message that gets this far without a key,
    // such as a clock update that moved the window.
    if (key != RC_INFO)
        cancel_digit_entry();
    // The record handling sees the key first. It can consume it, or change the redraw code through
    // the pointer and let the key go on.
    if (key != KEY_NONE && epg_record_key(key, &code))
        return;
    epg_screen_ctx *ctx = epg_ctx;
    const bool focus = ctx && ctx->current_line < EPG_LINES;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (ctx)
            code = act_epg_LR_key(ctx, key);
        break;
    case RC_UP:
    case RC_DOWN:
        if (focus)
            code = up_down_key(key);
        break;
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_OK:
        if (channel_row) {
            if (ui_channel_tunable(row->item) == 1)
                epg_preview_channel(row->item);
            else
                osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(epg_handler), 2000,
                               br_region_chain_ptr, 200, 1, ui_text_table(97), nullptr, 0,
                               VELA_POPUP_CENTRED);
        }
        break;
    case RC_MENU:
        menu_key();
        return;
    case RC_GUIDE:
    case RC_EXIT:
        leave_to_live_tv();
        // The guide's regions have been closed by now, so this path must not reach the redraw.
        return;
    case RC_INFO:
        if (focus)
            code = info_key();
        // If info_key opened the detail screen, drawing here would put the guide on top of it.
        if (ui_current_screen() != epg_handler)
            return;
        break;
    case RC_BLUE:
        code = step_key();
        break;
    case RC_PAGE_DOWN:
    case RC_PAGE_UP:
        if (focus) {
            chlist_page_move(&init_list, key == RC_PAGE_DOWN ? 4 : 5, EPG_MENU_ID, EPG_LINES);
            code = EPG_REDRAW_ALL;
        }
        break;
    case RC_RECALL:
        code = now_key();
        break;
    case RC_RED:
        if (epg_toggle_tv_radio())
            code = EPG_REDRAW_ALL;
        break;
    case RC_GREEN:
        code = day_key(false);
        break;
    case RC_YELLOW:
        code = day_key(true);
        break;
    case KEY_INTERNAL:
        // The internal key carries its meaning in p2: 1 asks for a full redraw and 0x40 brings up
        // the recording failure pop-up.
        if (p2 == 1) {
            code = EPG_REDRAW_ALL;
        } else if (p2 == 0x40) {
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            epg_popup(EPG_POPUP_RECORDING_FAIL);
            return;
        }
        break;
    default:
        break;
    }
    redraw(code);
}

} // namespace

// ---- Opening

uint8_t epg_get_mode()
{
    return epg_state.mode;
}

void epg_set_mode(uint8_t mode)
{
    epg_state.mode = mode;
}

uint32_t epg_get_menu_id()
{
    return EPG_MENU_ID;
}

int epg_guide_open()
{
    const uint16_t current = get_cur_ch_index();
    // No current channel counts as TV. The index is set before the list opens, because load_page
    // builds its view from it.
    db_access_index = current == 0xFFFF || db_is_tv_channel(current) ? 1 : 0;
    if (epg_get_menu_id() != EPG_MENU_ID)
        return 0;
    open_init_list(br_region_chain_ptr, WM_GUIDE, INIT_LIST_EVENT_INIT);
    ui_switch_screen(epg_handler, 1);
    return 1;
}

void epg_list_init(ui_init_list *list, uint8_t event)
{
    STOSD_EnableDisplay(0);
    drv_subt_hide();
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("epg_list_init: unknown event %d\n", event);
        return;
    }
    list->title = TITLE_EPG;
    list->help1 = LEGEND_GUIDE_1;
    list->help2 = LEGEND_GUIDE_2;
    const uint16_t current = get_cur_ch_index();
    // From the main menu the current channel is started again; it skips the PIN check only when
    // it needs none now, as live TV's restart after a missing stream does.
    if (epg_state.mode == 1 && current != 0xFFFF) {
        if (livetv_may_skip_pin(current))
            livetv_change_channel_ex(current, 1);
        else
            livetv_change_channel(current);
    }
    chlist_set_epg_page_fill(page_fill);
    // The screen comes before the page, since the fetch at the end of load_page does nothing while
    // epg_ctx is null.
    epg_screen_create();
    load_page(list, EPG_LINES, false);
    epg_request_ui_notify();
    epg_state.preview_idle = 1;
    // Relies on the row that load_page has just focused. Marking its channel as previewed keeps
    // flush_preview from tuning it once more.
    epg_state.last_previewed = focused_channel();
    // Capture is restarted only if the mode was off; leave_to_live_tv switches it back.
    if (si_get_eit_capture_mode() == 0) {
        si_set_eit_capture_mode(1);
        restart_eit();
    }
}

namespace
{

/// Loads the page; `list_open` when the menu list exists already (not during its opening).
void load_page(ui_init_list *list, uint8_t rows, bool list_open)
{
    ui_switch_screen(epg_handler, 0);
    // The arrays below hold EPG_LINES entries, so a larger request is cut before the page is read
    // into them.
    if (rows > EPG_LINES)
        rows = EPG_LINES;
    build_view_of(db_access_index);
    const uint8_t sort = UI_global_display_mode.sort;
    db_get_list_position(sort, get_cur_ch_index(), rows, &chlist_page.page_start_index,
                         &chlist_page.current_index);
    chlist_page.total_list_number = db_get_list_row_count(sort);
    uint8_t kinds[EPG_LINES] = {}, expanded[EPG_LINES] = {};
    uint16_t items[EPG_LINES];
    // The read may fill fewer rows than asked for. Preset entries keep the rest recognisable as
    // empty, and epg_fetch_events skips them.
    for (uint16_t &item : items)
        item = DB_PAGE_NO_ITEM;
    chlist_page.list_fill_count = static_cast<uint8_t>(
        db_get_list_page(sort, chlist_page.page_start_index, rows, kinds, expanded, items));
    for (int i = 0; i < CHLIST_ROWS; ++i)
        chlist_page.rows[i] = i < rows ? chlist_row{kinds[i], expanded[i], items[i]}
                                       : chlist_row{0, 0, DB_PAGE_NO_ITEM};
    init_osd_scroll_bar(250, 122, 246, EPG_LINES, chlist_page.total_list_number, 10, 254);
    update_osd_scroll_bar(chlist_page.page_start_index);
    // The current index is used only if it lies on a filled row. With five rows filled, index 3
    // gives 3 and index 6 gives 0; an empty page gives EPG_NO_LINE.
    const uint32_t focus =
        chlist_page.list_fill_count > 0 && chlist_page.current_index < chlist_page.list_fill_count
            ? chlist_page.current_index
        : chlist_page.list_fill_count > 0 ? 0
                                          : EPG_NO_LINE;
    if (epg_ctx)
        epg_ctx->current_line = focus;
    list->item_count = rows;
    list->initial_focus = static_cast<uint8_t>(focus);
    chlist_fill_rows(list, chlist_page.list_fill_count, kinds, expanded, items, rows);
    // Done after chlist_fill_rows, so that a skip mark it may have set on a filled row is cleared.
    for (uint8_t i = 0; i < chlist_page.list_fill_count; ++i)
        list->skip[i] = 0;
    if (list_open && list == &init_list && init_list_object) {
        set_list_focus(focus);
        update_init_list(INIT_LIST_UPDATE_ALL);
    }
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES, EPG_FETCH_OPEN);
}

} // namespace

void epg_get_data_at_all_screen_list(ui_init_list *list, uint8_t rows)
{
    load_page(list, rows, true);
}

// ---- Events

void epg_fetch_events(uint8_t rows, const chlist_row *table, uint8_t max_rows, uint8_t reason)
{
    // Rebuilds every grid line from the page table: it places the window if needed, fills each
    // channel row from the event stores, and lets the reason decide which event gets the focus. A
    // null context or table leaves everything as it was.
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx || !table)
        return;
    if (rows > max_rows)
        rows = max_rows;
    if (rows > EPG_LINES)
        rows = EPG_LINES;
    const int16_t offset = epg_local_offset();
    const uint32_t now = time_get_local_packed();
    epg_state.now = now;
    // A window the user has moved is kept unless follow_now is set. Without a clock it becomes 0
    // to 0 and a later fetch tries again. At 20:47 with a step of 30 it runs from 20:30 to 22:00.
    if (ctx->window_start == 0 || epg_state.follow_now) {
        if (now == 0) {
            ctx->window_start = 0;
            ctx->window_end = 0;
        } else {
            ctx->window_start = epg_time_round_down(now, epg_state.step);
            ctx->window_end =
                epg_time_add(ctx->window_start, static_cast<int32_t>(3 * epg_state.step));
            epg_state.follow_now = 0;
        }
    }
    uint16_t tps[EPG_LINES], services[EPG_LINES];
    for (uint32_t r = 0; r < EPG_LINES; ++r) {
        epg_line_rec &line = ctx->lines[r];
        // Lines past the end of the page are emptied too, so no event of the former page stays
        // behind.
        line.count = 0;
        line.focus = -1;
        line.store = 1;
        tps[r] = services[r] = 0xFFFF;
        if (r >= rows || table[r].kind != 0 || table[r].item == DB_PAGE_NO_ITEM || !line.events)
            continue;
        const uint16_t channel = table[r].item;
        const uint16_t tp = db_get_channel_tp_index(channel);
        const uint16_t service = db_get_channel_service_id(channel);
        tps[r] = tp;
        services[r] = service;
        // Tested only after the row's transponder and service are noted, so
        // epg_set_wanted_services gets them even while there is no window.
        if (ctx->window_start == 0)
            continue;
        uint16_t found = 0;
        // Store 1 is asked first, and store 0 only when it has nothing for this window; a line
        // never mixes the two. An event number has to be used together with line.store, as
        // epg_ext_open does.
        const uint16_t *events = epg_get_events_in_window(1, tp, service, ctx->window_start,
                                                          ctx->window_end, offset, &found);
        uint8_t store = 1;
        if (!events || found == 0) {
            events = epg_get_events_in_window(0, tp, service, ctx->window_start, ctx->window_end,
                                              offset, &found);
            if (events && found > 0)
                store = 0;
            else
                found = 0;
        }
        line.store = store;
        bool some_invalid = false;
        // The count grows only after both checks pass, so events, starts, ends and marks stay
        // packed under one index. Five found events with one invalid fill entries 0 to 3, if the
        // line has room.
        for (uint16_t k = 0; k < found && line.count < EPG_LINE_EVENTS; ++k) {
            if (!epg_is_event_valid(store, events[k])) {
                some_invalid = true;
                continue;
            }
            uint32_t start = 0, end = 0;
            if (epg_get_event_time(store, events[k], &start, &end, offset) != 0)
                continue;
            const uint16_t i = line.count++;
            line.events[i] = events[k];
            line.starts[i] = start;
            line.ends[i] = end;
            line.marks[i] = reserved_rec_find_index(channel, start, end) != RR_NONE ? 1 : 0;
        }
        if (store == 0 && some_invalid) {
            epg_toggle_eit_capture();
            epg_dump_event_db(0, 0);
            epg_toggle_eit_capture();
        }
        if (line.count == 0)
            continue;
        const bool current = r == ctx->current_line;
        auto find = [&](uint16_t event) -> int16_t {
            for (int16_t i = 0; i < static_cast<int16_t>(line.count); ++i)
                if (line.events[i] == event)
                    return i;
            return -1;
        };
        switch (reason) {
        case EPG_FETCH_OPEN:
        case EPG_FETCH_PAGE:
            line.focus = 0;
            // Focuses the running event, or the first one if none is running. Both ends count, so
            // when one event ends at the very minute the next begins, the earlier one wins.
            for (int16_t i = 0; i < static_cast<int16_t>(line.count); ++i)
                if (line.starts[i] <= now && now <= line.ends[i]) {
                    line.focus = i;
                    break;
                }
            break;
        case EPG_FETCH_STEP_CHANGE:
            // Only the current line gets a focus here. The others keep -1 even with events
            // present, until up_down_key moves onto them, so code reading events[focus] has to
            // test the focus as well as the count.
            if (current) {
                const int16_t at = find(epg_state.remembered);
                line.focus = at >= 0 ? at : static_cast<int16_t>(line.count - 1);
            }
            break;
        default:
            if (current) {
                const int16_t at = find(epg_state.remembered);
                line.focus = at >= 0 ? at : 0;
            }
            break;
        }
    }
    // Reported after each fetch because the page or the window may have changed; rows without a
    // channel are passed as 0xFFFF.
    epg_set_wanted_services(tps, services, rows, ctx->window_start, ctx->window_end, offset);
}

const chlist_row *epg_current_row()
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx || ctx->current_line >= EPG_LINES || ctx->current_line >= chlist_page.list_fill_count)
        return nullptr;
    return &chlist_page.rows[ctx->current_line];
}

uint16_t epg_line_channel(uint32_t line)
{
    if (line >= EPG_LINES || line >= chlist_page.list_fill_count)
        return EPG_NO_CHANNEL;
    const chlist_row &row = chlist_page.rows[line];
    return row.kind == 0 && row.item != DB_PAGE_NO_ITEM ? row.item : EPG_NO_CHANNEL;
}

void epg_redraw_all()
{
    epg_screen_ctx *ctx = epg_ctx;
    if (!ctx)
        return;
    if (init_list_object) {
        update_init_list(INIT_LIST_UPDATE_ALL);
        const int32_t focus = init_list_object->focus;
        // The focused row is left out of this loop and drawn last, as the only one with the final
        // argument 1.
        for (int32_t i = 0; i < init_list_row_count && i < EPG_LINES; ++i)
            if (i != focus)
                Vela_List_Draw_Row(init_list_object, i, 0);
        if (focus >= 0 && focus < init_list_row_count)
            Vela_List_Draw_Row(init_list_object, focus, 1);
    }
    // Cleared before drawing, since the new window can hold fewer or shorter boxes than the old
    // one.
    epg_clear_event_lines(ctx);
    epg_redraw_lines();
}

// ---- Key actions

uint8_t act_epg_LR_key(epg_screen_ctx *ctx, uint8_t key)
{
    if (!ctx || ctx->current_line >= EPG_LINES || ctx->window_start == 0)
        return EPG_REDRAW_NONE;
    epg_line_rec &line = ctx->lines[ctx->current_line];
    // Inside the line only the focus moves. With three events and focus 2, RC_RIGHT finds no next
    // event and moves the window instead; an empty line does so at once.
    if (key == RC_LEFT && line.count > 0 && line.focus > 0) {
        --line.focus;
        return EPG_REDRAW_LINE;
    }
    if (key == RC_RIGHT && line.count > 0 && line.focus >= 0 &&
        line.focus < static_cast<int16_t>(line.count - 1)) {
        ++line.focus;
        return EPG_REDRAW_LINE;
    }
    // An event long enough to reach into the new window keeps the focus there; otherwise the first
    // event takes it.
    epg_state.remembered =
        line.count > 0 && line.focus >= 0 ? line.events[line.focus] : EPG_NO_EVENT;
    const bool back = key == RC_LEFT;
    determine_window_time(ctx, back ? EPG_WINDOW_BACK : EPG_WINDOW_FORWARD, epg_state.step);
    epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES,
                     back ? EPG_FETCH_BACK : EPG_FETCH_FORWARD);
    return EPG_REDRAW_ALL;
}

uint8_t epg_refresh_page()
{
    // The page is placed around the current channel, not around the row focused before, so the
    // focus can change here.
    epg_get_data_at_all_screen_list(&init_list, EPG_LINES);
    epg_request_ui_notify();
    // Drops a follow-up preview that belonged to the page before the reload.
    epg_state.preview_idle = 1;
    if (epg_ctx)
        set_list_focus(epg_ctx->current_line);
    return EPG_REDRAW_ALL;
}

void epg_tune_channel(uint16_t channel)
{
    if (channel == EPG_NO_CHANNEL)
        return;
    // The channel's own lock counts only while the general channel lock is on.
    const bool locked = db_get_channel_lock(channel) && get_channel_lock();
    // Leaves last_previewed alone, because the channel is not yet released; pin_answer completes
    // the change after a correct PIN.
    if (locked && !livetv_get_channel_unlocked(channel)) {
        set_cur_ch_index_temp(channel);
        livetv_change_channel(channel);
        return;
    }
    // Moving to an unlocked channel withdraws the release an earlier PIN gave, so the locked
    // channel asks again next time.
    if (!locked)
        livetv_set_channel_unlocked(0, 0xFFFF);
    set_cur_ch_index_temp(channel);
    livetv_change_channel_ex(channel, 1);
    epg_state.last_previewed = channel;
    if (epg_ctx && epg_ctx->current_line < EPG_LINES)
        chlist_set_current_from_row(static_cast<uint8_t>(epg_ctx->current_line), db_access_index);
    fp_show_channel(db_get_channel_number(channel));
}

void epg_preview_channel(uint16_t channel)
{
    const chlist_row *row = epg_current_row();
    if (!row || row->kind != 0)
        return;
    if (ui_channel_tunable(channel) != 1) {
        epg_state.preview_idle = 1;
        return;
    }
    // The first request is tuned at once and leaves a follow-up pending. Further requests
    // meanwhile only restart the count, so quick changes do not each retune.
    if (channel != EPG_NO_CHANNEL) {
        epg_state.preview_counter = 0;
        if (epg_state.preview_idle) {
            epg_state.preview_idle = 0;
            select_focused_group();
            epg_tune_channel(channel);
        }
        return;
    }
    if (epg_state.preview_idle)
        return;
    // Counts 1 to 14 return here and 15 goes on. flush_preview then takes the row focused at that
    // moment, not the channel first asked for.
    if (++epg_state.preview_counter < PREVIEW_FOLLOW_UP_CALLS)
        return;
    flush_preview();
}

uint8_t epg_digit_key(uint8_t key)
{
    if (key <= 9) {
        epg_state.digit_active = 1;
        // Digits 1, 2, 3, 4 build 1234. A further 5 would give 12345, which is over DIGIT_MAX, so
        // the entry starts again as 5.
        uint32_t number = epg_state.digit_number * 10u + key;
        if (number > DIGIT_MAX)
            number = key;
        epg_state.digit_number = static_cast<uint16_t>(number);
        epg_state.digit_channel = db_find_list_channel_by_number(epg_state.digit_number);
        epg_state.digit_counter = 0;
        epg_draw_title(nullptr, epg_state.digit_number);
        return KEY_NONE;
    }
    if (!epg_state.digit_active)
        return KEY_NONE;
    if (key == KEY_NONE) {
        // The equality test queues the confirming key once per pause. epg_handler calls this
        // before it looks at the ring, so the key can be taken in the same run.
        if (++epg_state.digit_counter == DIGIT_IDLE_CALLS)
            ui_ring_put_key(RC_INFO);
        return KEY_NONE;
    }
    if (key != RC_INFO)
        return KEY_NONE;
    const uint16_t channel = epg_state.digit_channel;
    epg_state.digit_active = 0;
    epg_state.digit_number = 0;
    epg_state.digit_channel = 0xFFFF;
    epg_state.digit_counter = 0;
    // No listed channel has this number. The title goes back to the focused row's number, read
    // from the list text, and KEY_NONE tells info_key that the page has not changed.
    if (channel == 0xFFFF) {
        const uint16_t focus = list_focus();
        const int number = focus < INIT_LIST_ITEMS ? std::atoi(init_list.value[focus][0]) : 0;
        if (number > 0)
            epg_draw_title(nullptr, static_cast<uint16_t>(number));
        else
            epg_draw_title(" ", 0xFFFF);
        return KEY_NONE;
    }
    // Channel and group are set before the reload, because load_page places the page by the
    // current channel.
    set_cur_ch_index_temp(channel);
    set_cur_list_group(db_get_found_list_group());
    epg_get_data_at_all_screen_list(&init_list, EPG_LINES);
    // With a follow-up still pending, the call below would only restart the count instead of
    // tuning.
    epg_state.preview_idle = 1;
    epg_preview_channel(channel);
    epg_request_ui_notify();
    update_init_list(INIT_LIST_UPDATE_ALL);
    epg_draw_title(" ", 0xFFFF);
    return 0;
}

int epg_toggle_tv_radio()
{
    const uint16_t current = get_cur_ch_index();
    // Stored under the old mode before the switch, so that switching back can return to this
    // channel.
    if (current != 0xFFFF) {
        if (db_access_index == 1)
            db_set_last_tv_ch(current);
        else
            db_set_last_radio_ch(current);
    }
    const uint8_t old = db_access_index;
    db_access_index = old ? 0 : 1;
    build_view_of(db_access_index);
    // The other list is empty. Both the index and the view are put back, because build_view_of has
    // already replaced the shared display mode.
    if (db_get_list_count() == 0) {
        db_access_index = old;
        build_view_of(old);
        return 0;
    }
    uint16_t channel = db_access_index == 1 ? db_get_last_tv_ch() : db_get_last_radio_ch();
    // The remembered channel may be missing from the view just built; then the first listed
    // channel is used.
    if (channel == 0xFFFF || !db_is_in_list_view(channel))
        channel = db_get_first_list_channel();
    set_cur_ch_index_temp(channel);
    livetv_change_channel(channel);
    fp_show_channel(db_get_channel_number(channel));
    epg_refresh_page();
    return 1;
}

// ---- The handler

void epg_handler()
{
    osd_aspect_marker_show(0);
    // Both counters have to advance on runs without a message too, so these calls come before the
    // empty-ring return.
    epg_preview_channel(EPG_NO_CHANNEL);
    epg_digit_key(KEY_NONE);
    if (ui_ring_count() == 0)
        return;
    ui_msg message{};
    ui_ring_get(&message);
    uint8_t key = KEY_NONE;
    uint8_t code = EPG_REDRAW_NONE;
    uint32_t p2 = 0;
    switch (message.code) {
    case MSG_UI_KEY:
        key = static_cast<uint8_t>(message.p1 & 0xFF);
        p2 = message.p2;
        break;
    case MSG_UI_RTM_ADDED:
    case MSG_UI_RTM_ADD_REFUSED:
    case MSG_UI_RTM_LIST_FULL:
    case MSG_UI_RTM_DELETED:
        epg_reserve_answer(message.code, &code);
        break;
    case MSG_UI_REC_DURATION:
        // Hands the message on as a key press, which a later run passes to epg_record_key.
        ui_ring_put_key(RC_RECORD);
        return;
    case MSG_UI_REC_REPLAY:
        ui_ring_put_key(RC_RECORD);
        break;
    case MSG_UI_POPUP_LIST_ANSWER:
        redraw_current_line();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        epg_request_ui_notify();
        return;
    case MSG_UI_POPUP_ANSWER:
        if (!pin_answer(message.p1, message.p2, &key))
            return;
        break;
    case MSG_UI_CHANNEL_LOCK_REQUEST:
        epg_state.pin_state = EPG_PIN_CHANNEL;
        epg_state.pending_channel = static_cast<uint16_t>(message.p1 & 0xFFFF);
        epg_popup(EPG_POPUP_CHANNEL_PIN);
        return;
    case MSG_UI_NO_STREAM:
        return;
    case MSG_UI_SI_EVENT_CAPTURE_NOTIFY: {
        const epg_line_rec *line = current_line_rec();
        // New data can shift positions within the line, so the focus is kept by event number. If
        // the event is gone, the first one takes over.
        epg_state.remembered =
            line && line->count > 0 && line->focus >= 0 ? line->events[line->focus] : EPG_NO_EVENT;
        epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES,
                         EPG_FETCH_CHANGED);
        epg_clear_event_lines(epg_ctx);
        epg_redraw_lines();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        epg_request_ui_notify();
        return;
    }
    case MSG_UI_STREAM_TIME:
        // Stream time matters only while the window is waiting to be placed on the clock; a window
        // the user chose is not moved.
        if (!epg_state.follow_now)
            return;
        epg_fetch_events(chlist_page.list_fill_count, chlist_page.rows, EPG_LINES, EPG_FETCH_OPEN);
        code = EPG_REDRAW_ALL;
        break;
    case MSG_UI_TIME_UPDATE:
        if (!clock_step()) {
            // clock_step has drawn the new time even though the window stayed, so the screen still
            // needs its update.
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            return;
        }
        code = EPG_REDRAW_ALL;
        break;
    case MSG_UI_CHM_UPDATE_CHANNEL:
        chlist_page_refresh(&init_list, EPG_MENU_ID, EPG_LINES);
        update_init_list(INIT_LIST_UPDATE_ALL);
        code = EPG_REDRAW_ALL;
        break;
    case MSG_UI_REC_STARTED:
    case MSG_UI_REC_STOPPED:
        code = EPG_REDRAW_ALL;
        break;
    case MSG_UI_REC_LIST_CHANGED:
        code = epg_refresh_page();
        break;
    default:
        return;
    }
    key_step(key, code, p2);
}

// ---- Closing

void epg_close_all()
{
    epg_grid_destroy();
    // The shared region chain is taken apart inside the critical section, so no other task runs
    // between the removals and meets it half dismantled.
    const int lock = os_enter_critical();
    close_init_list(br_region_chain_ptr);
    epg_frame_delete(br_region_chain_ptr);
    chlist_delete_info_boxes(br_region_chain_ptr);
    delete_osd_scroll_bar();
    os_exit_critical(lock);
    epg_cancel_ui_notify();
    epg_state.digit_active = 0;
    // Back to 0, so the next opening is not taken for one from the main menu; a caller wanting
    // mode 1 has to set it again before opening.
    epg_state.mode = 0;
}
