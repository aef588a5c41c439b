// The user-interface manager: UI_mgr's loop, the UI ring, screen switching and the global table.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/subtitle/subtitle.h"
#include "mw/tuner/tuner.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/guide/guide.h"
#include "ui/live/live.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/teletext/ttxt_screen.h"
#include "ui/vela/vela_screen.h"

// Receives the messages other tasks send to OsdRequestQueue, copies them into a small ring and
// calls the current screen's handler, which reads them from there. Vela_Osd_Mgr() is the loop: it
// acts on a few codes itself and passes the rest through take_message(), where the global table
// may open a pop-up, take a message back out or replace it before the screen sees it. Switching
// screens just changes the handler pointer the loop calls next. ui_init() must build the ring, the
// texts and the region chain before the task starts, because the loop uses them at once.
uint8_t ui_popup_question = 0;
uint32_t ui_global_popup_state = UI_GLOBAL_POPUP_NONE;

namespace
{

constexpr int UI_PRIORITY = 18;
constexpr int UI_STACK_BYTES = 40960;
constexpr int UI_RECEIVE_MS = 20;

// Commands for the DVR manager, sent when the user answers the reserved-record prompt with No or
// Yes.
constexpr int DVR_DECLINE_RESERVED_RECORD = 0x1010601;
constexpr int DVR_START_RESERVED_RECORD = 0x1010602;

constexpr int32_t RESERVED_RECORD_TIMEOUT_MS = 10000;
constexpr int32_t RESERVED_RECORD_DEPTH = 230;
// Two minutes, against ten seconds for the reserved-record prompt and three for the tuning notice.
constexpr int32_t MOVING_TIMEOUT_MS = 120000;
constexpr int32_t MOVING_DEPTH = 500;
constexpr int32_t NOTICE_DEPTH = 200;
constexpr int32_t TUNING_FAILED_TIMEOUT_MS = 3000;

// Up, down, left, right, volume down, volume up, channel up, channel down: repeating in live TV.
constexpr remote_key_code LIVE_REPEAT_KEYS[] = {RC_UP,         RC_DOWN,        RC_LEFT,
                                                RC_RIGHT,      RC_VOLUME_DOWN, RC_VOLUME_UP,
                                                RC_CHANNEL_UP, RC_CHANNEL_DOWN};

// The ring and the screens, in one place. The ring's fields are read and written under its
// semaphore; the rest belongs to UI_mgr.
struct ui_manager {
    // A plain circular buffer: read is the next slot to take, write the next to fill, and equal
    // indexes mean empty. One slot therefore stays unused, or a full ring could not be told from
    // an empty one.
    ui_msg ring[UI_RING_SLOTS];
    int32_t read;
    int32_t write;
    os_sem_id ring_semaphore;
    uint32_t dropped;

    ui_screen_handler current;
    // Null until a switch asks to remember the screen it leaves. A later switch without that
    // request keeps the older value.
    ui_screen_handler previous;
    ui_screen_handler saved; // null: none
    uint8_t screen_class;
    uint8_t state;
};

// The task that runs the screens; 0 until it runs.
os_task_id ui_task = 0;

// The semaphore is 0 here, so ui_ring_init() has to run before the first ring operation.
ui_manager ui = {.ring = {},
                 .read = 0,
                 .write = 0,
                 .ring_semaphore = 0,
                 .dropped = 0,
                 .current = livetv_handler,
                 .previous = nullptr,
                 .saved = nullptr,
                 .screen_class = UI_CLASS_LIVE,
                 .state = UI_STATE_LIVE};

// Holds the ring's semaphore for the enclosing scope, so early returns release it too. The
// semaphore is created with a count of 1: a function holding the lock must not call another that
// takes it.
struct ring_lock {
    ring_lock() { os_wait_semaphore(ui.ring_semaphore, OS_WAIT_FOREVER); }
    ~ring_lock() { os_signal_semaphore(ui.ring_semaphore); }
};

int unread()
{
    // Adding the slot count keeps the difference positive after write has wrapped: with read 18
    // and write 2 it is (2 - 18 + 20) % 20 = 4. Takes no lock itself; its callers already hold it.
    return (ui.write - ui.read + UI_RING_SLOTS) % UI_RING_SLOTS;
}

void register_live_repeat_keys()
{
    // The remote's repeat set has to be registered again whenever live TV becomes current, so each
    // path that can lead there calls this: switch, back and restore.
    drv_front_register_repeat_keys(LIVE_REPEAT_KEYS, static_cast<int>(std::size(LIVE_REPEAT_KEYS)));
}

// Takes the oldest message out of the ring and drops it.
void consume()
{
    ui_msg dropped;
    ui_ring_get(&dropped);
}

// The pop-up is opened with the current handler and on the main chain. text2 counts only for two
// lines or more; with one line a null is passed instead.
void open_notice(uint32_t kind, int32_t timeout_ms, int32_t depth, uint32_t lines, uint16_t text1,
                 uint16_t text2 = 0, uint8_t key = 0)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(ui.current), timeout_ms, br_region_chain_ptr,
                   depth, lines, ui_text_table(text1), lines > 1 ? ui_text_table(text2) : nullptr,
                   key, VELA_POPUP_CENTRED);
}

// A received message, or one the UI task posted to itself when its queue was full.
void take_message(const ui_msg &message)
{
    // The message goes into the ring before the table runs, because the table's consume() takes it
    // from there. Swapping the two would leave a handled message for the screen to read again.
    ui_ring_put(&message);
    if (message.code == MSG_UI_TUNER_LOCKED)
        osd_moving_popup_check();
    // A key from the remote clears the pending flag; other messages leave it set.
    if (message.code == MSG_UI_KEY && get_ac_prepower_pending())
        set_ac_prepower_pending(0);
    ui_handle_global_message(&message);
    if (message.code >= MSG_UI_CI_STATUS_FIRST && message.code <= MSG_UI_CI_STATUS_LAST)
        main_menu_ci_status(message.code, message.p1, message.p2);
}

} // namespace

void ui_ring_init()
{
    // The drop counter is not reset here, so it keeps counting across a second call.
    ui.ring_semaphore = os_create_semaphore(1);
    ui.read = ui.write = 0;
}

void ui_ring_put(const ui_msg *message)
{
    ring_lock lock;
    // A full ring keeps what it holds and drops the new message: moving the write index onto the
    // read index would make the ring look empty and lose all twenty messages.
    if (unread() >= UI_RING_SLOTS - 1) {
        ui.dropped++;
        return;
    }
    // Here at least one slot besides this one is free, so the advanced write index cannot meet
    // read. From slot 19 it wraps to 0.
    ui.ring[ui.write] = *message;
    ui.write = (ui.write + 1) % UI_RING_SLOTS;
}

void ui_ring_put_key(uint8_t key)
{
    const ui_msg message{MSG_UI_KEY, key, 0, 0, 0, 0};
    ui_ring_put(&message);
}

ui_msg *ui_ring_get(ui_msg *message)
{
    ring_lock lock;
    if (ui.read == ui.write) {
        *message = {0, UI_RING_EMPTY_KEY, 0, 0, 0, 0};
        // The caller's own storage is returned in both cases, so the result can be dereferenced
        // without a null check. Code 0 marks the empty ring.
        return message;
    }
    *message = ui.ring[ui.read];
    ui.read = (ui.read + 1) % UI_RING_SLOTS;
    return message;
}

int ui_ring_count()
{
    ring_lock lock;
    // unread() gives a meaningful count just for indexes within 0..19. A write index of 23, say,
    // resets both to 0 and the contents are given up.
    if (ui.read < 0 || ui.read >= UI_RING_SLOTS || ui.write < 0 || ui.write >= UI_RING_SLOTS) {
        ui.read = ui.write = 0;
        return 0;
    }
    return unread();
}

uint32_t ui_ring_dropped()
{
    ring_lock lock;
    return ui.dropped;
}

int ui_post_message(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    const ui_msg message{code, p1, p2, p3, p4, 0};
    // The queue may not exist yet during start-up, hence the first test. Waiting for room is no
    // option: the caller is the task that empties the queue.
    if (OsdRequestQueue &&
        os_send_msg(OsdRequestQueue, &message, sizeof message, OS_NO_WAIT, 0) == 0)
        return 0;
    // This skips the queue, so the message overtakes those still waiting there, and the global
    // table runs inside the caller's own call.
    take_message(message);
    return 0;
}

void ui_switch_screen(ui_screen_handler handler, int remember)
{
    // The old handler has to be stored before current is overwritten. Without remember, a later
    // ui_back_screen() goes to whichever screen was remembered before.
    if (remember)
        ui.previous = ui.current;
    ui.current = handler;
    // Handlers outside this chain leave the class as it was; a pop-up or progress screen thus
    // keeps the class of the screen it came from.
    if (handler == livetv_handler) {
        register_live_repeat_keys();
        ui.screen_class = UI_CLASS_LIVE;
    } else if (handler == main_menu_handler) {
        dvr_stop_descramble_records();
        ui.screen_class = UI_CLASS_MAIN_MENU;
    } else if (handler == channel_color_key_real_action) {
        dvr_stop_descramble_records();
        ui.screen_class = UI_CLASS_CHANNEL_LIST;
    } else if (handler == pvr_list_handler) {
        ui.screen_class = UI_CLASS_PVR_LIST;
    } else if (handler == epg_handler) {
        ui.screen_class = UI_CLASS_EPG;
    } else if (handler == rec_timer_list_handler) {
        dvr_stop_descramble_records();
        ui.screen_class = UI_CLASS_REC_TIMER_LIST;
    } else if (handler == rec_overlap_handler) {
        dvr_stop_descramble_records();
        ui.screen_class = UI_CLASS_REC_OVERLAP;
    }
    // State changes for two handlers only. Opening the guide from the main menu keeps 58, and
    // screens with a state of their own set it through ui_set_state().
    if (handler == livetv_handler)
        ui.state = UI_STATE_LIVE;
    else if (handler == main_menu_handler)
        ui.state = UI_STATE_MAIN_MENU;
}

void ui_back_screen()
{
    // Needs an earlier switch with remember set, since previous starts as null. Class and state
    // are not touched: going back from the main menu to live TV leaves state at 58. previous is
    // kept too, so a second call stays on the same screen.
    ui.current = ui.previous;
    if (ui.current == livetv_handler)
        register_live_repeat_keys();
}

void ui_save_screen()
{
    ui.saved = ui.current;
}

int ui_restore_screen()
{
    if (!ui.saved)
        return 0;
    ui.current = ui.saved;
    // One save serves one restore; a second call returns 0 and leaves the screen alone.
    ui.saved = nullptr;
    if (ui.current == livetv_handler)
        register_live_repeat_keys();
    return 1;
}

ui_screen_handler ui_get_screen(ui_screen_handler *handler)
{
    *handler = ui.current;
    return ui.current;
}

ui_screen_handler ui_get_prev_screen(ui_screen_handler *handler)
{
    *handler = ui.previous;
    return ui.previous;
}

ui_screen_handler ui_current_screen()
{
    return ui.current;
}

int ui_is_live_screen()
{
    return ui.current == livetv_handler;
}

int ui_is_teletext_screen()
{
    return ui.current == osd_ttxt_handler;
}

uint8_t ui_get_screen_class()
{
    return ui.screen_class;
}

void ui_set_state(uint8_t state)
{
    ui.state = state;
}

uint8_t ui_get_state()
{
    return ui.state;
}

int ui_is_live_state()
{
    // Asks the state byte, while ui_is_live_screen() compares the handler. The two can differ, for
    // instance after ui_back_screen().
    return ui.state == UI_STATE_LIVE;
}

void ui_empty_hook(uint32_t) {}

void ui_handle_global_message(const ui_msg *message)
{
    // A time-shift question that the power manager asked over another screen is answered as on
    // the playback screen.
    if (ui.current != pvr_play_handler && pvr_time_shift_message(message)) {
        // The question is settled, so neither the table below nor the current screen gets to see
        // this message.
        consume();
        return;
    }
    switch (message->code) {
    case MSG_UI_DVR_RESERVED_REC_PROMPT:
        if (ui.current == search_progress_handler) {
            consume(); // no prompt during a channel search
        } else if (ui.current == rec_overlap_handler) {
            // The prompt is swapped for a re-prompt code, which the overlap screen finds in the
            // ring when the loop calls it right after.
            consume();
            const ui_msg reprompt{MSG_UI_RESERVED_REC_REPROMPT, 0, 0, 0, 0, 0};
            ui_ring_put(&reprompt);
        } else {
            // Set before the pop-up opens, so that the screen receiving the answer can tell which
            // question was asked. The prompt message itself stays in the ring.
            ui_popup_question = UI_QUESTION_RESERVED_RECORD;
            open_notice(OSD_POPUP_YES_NO_YES, RESERVED_RECORD_TIMEOUT_MS, RESERVED_RECORD_DEPTH, 1,
                        TEXT_START_RESERVED_RECORD);
        }
        break;
    case MSG_UI_PVR_POPUP:
        consume();
        pvr_popup_message(static_cast<int>(message->p1), static_cast<int>(message->p2));
        break;
    case MSG_UI_MOVING:
        if (ui.current != search_progress_handler && ui.current != main_menu_handler) {
            ui_global_popup_state = UI_GLOBAL_POPUP_MOVING;
            open_notice(OSD_POPUP_MESSAGE, MOVING_TIMEOUT_MS, MOVING_DEPTH, 1, TEXT_MOVING);
            osd_set_moving_popup_shown(1);
        }
        // Taken out even when the current screen suppresses the pop-up, so a search or the main
        // menu never reads it.
        consume();
        break;
    case MSG_UI_DVR_HDD_FULL:
        open_notice(OSD_POPUP_KEY, -1, NOTICE_DEPTH, 2, TEXT_HDD_FULL, TEXT_PRESS_OK, RC_OK);
        break;
    case MSG_UI_CHM_TUNE_RESULT:
        // Results 3 to 5 raise the notice, and just while a recording runs outside a search. In
        // other cases the message stays for the screen.
        if (message->p1 >= 3 && message->p1 <= 5 && ui.state != UI_STATE_SEARCH &&
            zel_dvr_is_recording()) {
            open_notice(OSD_POPUP_ICON_MESSAGE, TUNING_FAILED_TIMEOUT_MS, NOTICE_DEPTH, 1,
                        TEXT_TUNING_FAILED_RECORDING_STOPPED);
            consume();
        }
        break;
    case MSG_UI_POPUP_ANSWER:
        // No is consumed here, whereas Yes below stays in the ring for the current screen as well.
        // A No without a reserved-record prompt falls through to the moving pop-up's test.
        if (message->p1 == OSD_ANSWER_NO && dvr_is_reserved_rec_prompt()) {
            zel_send_msg_to_dvr_manager(DVR_DECLINE_RESERVED_RECORD, 0, 0, 0, 0);
            consume();
            ui_global_popup_state = UI_GLOBAL_POPUP_NONE;
        } else if (message->p1 == OSD_ANSWER_YES && dvr_is_reserved_rec_prompt()) {
            zel_send_msg_to_dvr_manager(DVR_START_RESERVED_RECORD, 0, 0, 0, 0);
            ui_global_popup_state = UI_GLOBAL_POPUP_NONE;
            if (get_mute_flag()) {
                osd_tv_screen_restore();
                osd_volume_bar_process(0, RC_MUTE);
            }
        } else if ((message->p1 <= OSD_ANSWER_CANCEL || message->p1 == OSD_ANSWER_TIMEOUT) &&
                   ui_global_popup_state == UI_GLOBAL_POPUP_MOVING) {
            consume();
            ui_global_popup_state = UI_GLOBAL_POPUP_NONE;
        }
        break;
    default:
        break;
    }
}

int ui_is_ui_task()
{
    // Before the loop has stored its id the answer is 1 for any caller, so start-up code counts as
    // the UI task.
    return ui_task == 0 || os_task_self() == ui_task ? 1 : 0;
}

int ui_request_main_screen_update()
{
    // Waits without limit for room in the queue. UI_mgr must not call this itself: with a full
    // queue it would wait for its own loop.
    return zel_send_msg_to_ui_manager(MSG_UI_UPDATE_MAIN_SCREEN, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

void Vela_Osd_Mgr(uint32_t)
{
    ui_task = os_task_self();
    while (true) {
        ui_msg message{};
        // 20 ms are three ticks: with no message the handler runs about 33 times a second.
        if (os_receive_msg(OsdRequestQueue, &message, sizeof message, UI_RECEIVE_MS) <= 0) {
            ui.current();
            continue;
        }
        // Outside the live state Mute is handled here and the screen is not called for it. In the
        // live state it is ringed like other keys.
        if (message.code == MSG_UI_KEY && (message.p1 & 0xFF) == RC_MUTE &&
            ui.state != UI_STATE_LIVE) {
            osd_volume_mute_toggle();
            continue;
        }
        if (message.code == MSG_UI_POPUP_TIMEOUT) {
            // The pop-up's timer only tells UI_mgr, which answers and closes here.
            osd_popup_time_out(message.p1);
            ui.current();
            continue;
        }
        if (message.code == MSG_UI_UPDATE_MAIN_SCREEN) {
            // Asked for by another task: the composition runs here, never beside another.
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            ui.current();
            continue;
        }
        take_message(message);
        // The pointer is read after the table has run, so if handling the message changed the
        // screen, the new one is called.
        ui.current();
    }
}

int ui_init()
{
    ui_ring_init();
    ui_text_select_column(get_menu_language());
    vela_create_main_chain();
    main_menu_create();
    cur_region_create();
    // Has to be set before the task exists, as the loop calls it on the first time-out.
    ui.current = livetv_handler;
    const os_task_id task = os_create_task("UI_mgr", Vela_Osd_Mgr, 0, UI_PRIORITY, UI_STACK_BYTES,
                                           MANAGER_QUEUE_DEPTH, sizeof(ui_msg), &OsdRequestQueue);
    if (!task) {
        kernel::printf("osd task create fail\n");
        return -1;
    }
    if (!OsdRequestQueue) {
        kernel::printf("OsdRequestQueue Create Fail\n");
        return -1;
    }
    main_menu_set_ci_label();
    return 0;
}
