// The user-interface manager: the task UI_mgr, the UI ring, the current screen and the state bytes
// that other subsystems test.
//
// Every screen is a ui_screen_handler that UI_mgr calls after each message it receives and after
// each receive time-out; the handler takes its messages from the ring. Screens, regions, pop-ups
// and the ring's readers run in UI_mgr only; other tasks reach the UI by sending to
// OsdRequestQueue (zel_send_msg_to_ui_manager). The state bytes are read by any task unlocked.
#pragma once

#include <cstdint>

#include "drv/minta/front/front_key.h"

// The notices that other subsystems send to UI_mgr are in the sender's own header: the key
// (MSG_UI_KEY, drv/minta/front/front_key.h), the video size (drv/minta/mpeg_v/mpeg_v.h), the
// tuner's lock (mw/tuner/tuner.h), the channel manager's (mw/channel/channel.h), the DVR manager's
// (mw/dvr/dvr_msg.h) and the time manager's (mw/time/time_manager.h).
enum : uint32_t {
    MSG_UI_MOVING = 0x50003,
    MSG_UI_CI_STATUS_FIRST = 0x50501,
    MSG_UI_CI_STATUS_LAST = 0x50531,
    MSG_UI_RESERVED_REC_REPROMPT = 0x51501,
    MSG_UI_POPUP_ANSWER = 0x60001,      ///< p1: an osd_popup_answer, p2: a key where stated
    MSG_UI_POPUP_LIST_ANSWER = 0x60002, ///< of the selection list
    MSG_UI_TEXT_ENTRY_ANSWER = 0x60003, ///< of the on-screen keyboard
    MSG_UI_CALENDAR_ANSWER = 0x60004,
    /// The pop-up's timer ran out; p1: the pop-up's opening number. UI_mgr acts on it itself.
    MSG_UI_POPUP_TIMEOUT = 0x60101,
    /// Another task asks for an update of the main chain. UI_mgr acts on it itself.
    MSG_UI_UPDATE_MAIN_SCREEN = 0x60102,
    /// Another task asks for a DVR message pop-up (p1 kind, p2 argument). UI_mgr opens it itself.
    MSG_UI_PVR_POPUP = 0x60103,
};

/// A message as UI_mgr receives it and the ring holds it: code, p1-p4, and a word that is copied
/// but carries nothing.
struct ui_msg {
    uint32_t code;
    uint32_t p1, p2, p3, p4, p5;
};
static_assert(sizeof(ui_msg) == 24);

/// A screen: called by UI_mgr after each message and each 20 ms receive time-out.
using ui_screen_handler = void (*)();

/// Slots of the ring; it holds at most one less.
constexpr int UI_RING_SLOTS = 20;
/// What ui_ring_get() gives for an empty ring: code 0 with this p1.
constexpr uint32_t UI_RING_EMPTY_KEY = 255;

/// Values of ui_state.
constexpr uint8_t UI_STATE_LIVE = 2;
constexpr uint8_t UI_STATE_CI_MENU = 5;
constexpr uint8_t UI_STATE_MAIN_MENU = 58;
constexpr uint8_t UI_STATE_SEARCH = 79;

/// Values of ui_screen_class.
enum : uint8_t {
    UI_CLASS_LIVE,
    UI_CLASS_MAIN_MENU,
    UI_CLASS_CHANNEL_LIST,
    UI_CLASS_PVR_LIST,
    UI_CLASS_EPG,
    UI_CLASS_REC_TIMER_LIST,
    UI_CLASS_REC_OVERLAP,
};

/// Values of ui_global_popup_state.
constexpr uint32_t UI_GLOBAL_POPUP_NONE = 0;
constexpr uint32_t UI_GLOBAL_POPUP_MOVING = 2;

/// The question of the open yes/no pop-up: set by its opener, read by the screen that gets the
/// answer. 27 is the reserved-record prompt.
extern uint8_t ui_popup_question;
constexpr uint8_t UI_QUESTION_RESERVED_RECORD = 27;
extern uint32_t ui_global_popup_state;

// ---- Start-up

/// Creates the ring, the main region chain with the main menu, the cursor region and UI_mgr with
/// OsdRequestQueue; live TV becomes the current screen. 0, or -1 with a console line when the task
/// or its queue cannot be created. Once, by the start-up task.
int ui_init();
/// Creates the ring's semaphore and empties the ring.
void ui_ring_init();
/// The body of UI_mgr.
void Vela_Osd_Mgr(uint32_t argument);

// ---- The ring (each operation takes the ring's semaphore)

/// Copies the message in. A ring that holds 19 unread messages keeps them: the new one is dropped
/// and counted. Never waits for room.
void ui_ring_put(const ui_msg *message);
/// Puts MSG_UI_KEY with the key in p1.
void ui_ring_put_key(uint8_t key);
/// Takes the oldest message into `message` and returns it; code 0 with p1 255 when empty.
ui_msg *ui_ring_get(ui_msg *message);
/// 0..19 unread messages; indexes found out of range empty the ring.
int ui_ring_count();
/// Messages dropped because the ring was full, since start-up.
uint32_t ui_ring_dropped();

/// Posts a message to UI_mgr from the UI task itself without waiting: into OsdRequestQueue when it
/// has room, else straight onto the path of a received message (ring, then UI_mgr's own table).
/// None is lost and UI_mgr never blocks on its own queue. 0.
int ui_post_message(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

// ---- Screens

/// Makes `handler` current, remembering the current one when `remember` is not 0, and applies the
/// handler's side effects (repeat keys, descrambling records, class and state bytes).
void ui_switch_screen(ui_screen_handler handler, int remember);
/// Makes the remembered handler current; registers the repeat keys for live TV.
void ui_back_screen();
void ui_save_screen();
/// 0 when nothing is saved; else makes the saved handler current, forgets it and returns 1.
int ui_restore_screen();
ui_screen_handler ui_get_screen(ui_screen_handler *handler);
ui_screen_handler ui_get_prev_screen(ui_screen_handler *handler);
ui_screen_handler ui_current_screen();
int ui_is_live_screen();
int ui_is_teletext_screen();
uint8_t ui_get_screen_class();
void ui_set_state(uint8_t state);
uint8_t ui_get_state();
/// 1 while the user interface shows live TV (ui_state 2).
int ui_is_live_state();
/// Does nothing.
void ui_empty_hook(uint32_t argument);
/// 1 when the caller is UI_mgr (or UI_mgr does not run yet), else 0.
int ui_is_ui_task();
/// Hands an update of the main chain to UI_mgr. 0, or -1 when the message cannot be sent.
int ui_request_main_screen_update();
/// UI_mgr's own handling of a message it has just ringed.
void ui_handle_global_message(const ui_msg *message);

/// The text with this id in the menu language; null for an id of 1146 and up.
const char *ui_text_table(uint16_t id);
