// The Common Interface stack's messaging: the message the layers hand to each other, its
// mailboxes and routes, the posts on the tasks' queues, the stack's timers and heap, and the module
// bookkeeping kept for the UI and the driver API.
//
// Layers: 1 physical, 2 link, 3 transport, 4 session, 5 application. A route is (source << 4) |
// destination. A heap pointer in a message hands the buffer over: the receiver frees it or passes
// it on. Each mailbox has one writing and one reading task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drv/common/os/os.h"

constexpr uint8_t CI_LAYER_PHYS = 1;
constexpr uint8_t CI_LAYER_LINK = 2;
constexpr uint8_t CI_LAYER_TRANS = 3;
constexpr uint8_t CI_LAYER_SESS = 4;
constexpr uint8_t CI_LAYER_APPL = 5;

constexpr int CI_MAILBOX_SLOTS = 6;
constexpr int CI_TIMER_COUNT = 80;
/// What ci_timer_start() returns when the table is full.
constexpr uint16_t CI_TIMER_NONE = 65535;
/// The queue of a layer's task (1-5), or 0 before the stack starts; the semaphore around a send,
/// and the one the session layer signals when it takes a message from the application layer.
os_queue_id ci_task_queue(uint8_t layer);
os_sem_id ci_send_sem();
os_sem_id ci_appl_sem();
/// For the start: where a layer's (1-5) queue id is stored, and the two semaphores.
os_queue_id *ci_task_queue_slot(uint8_t layer);
void ci_set_semaphores(os_sem_id send, os_sem_id appl);

/// The longest a sender waits for a free mailbox slot, and ci_notify_ui for the UI queue.
constexpr int CI_SEND_WAIT_MS = 1000;

/// 16 bytes, multi-byte fields big-endian: 0 route, 1 primitive code, 2-3 parameter length,
/// 4-15 parameters (slot id at 4-5; tcid at 4 or 6; heap pointer at 8-11, its length at 12-13,
/// or for the physical layer's primitives a length at 6-7 and the pointer at 8-11).
struct ci_layer_msg {
    uint8_t bytes[16];
};
static_assert(sizeof(ci_layer_msg) == 16);

/// Builds a message with the route, code and parameter length; the parameters zero.
ci_layer_msg ci_msg_make(uint8_t route, uint8_t code, uint16_t parameter_length);
inline uint16_t ci_msg_slot(const ci_layer_msg &msg)
{
    return uint16_t(msg.bytes[4] << 8 | msg.bytes[5]);
}
inline void ci_msg_set_slot(ci_layer_msg &msg, uint16_t slot)
{
    msg.bytes[4] = uint8_t(slot >> 8);
    msg.bytes[5] = uint8_t(slot);
}
/// The 32-bit heap pointer at bytes 8-11.
uint8_t *ci_msg_data(const ci_layer_msg &msg);
void ci_msg_set_data(ci_layer_msg &msg, const void *data);
uint16_t ci_msg_u16(const ci_layer_msg &msg, int at);
void ci_msg_set_u16(ci_layer_msg &msg, int at, uint16_t value);

/// 16 bytes on a task's queue. Kind 1: a message waits in mailbox slot [4] from layer [3]; kind 2:
/// timer [3-4] expired.
struct ci_post {
    uint8_t bytes[16];
};
constexpr uint8_t CI_POST_MESSAGE = 1;
constexpr uint8_t CI_POST_TIMER = 2;

// ---- Sending and receiving

/// Copies `msg` into a free slot of the route's mailbox and posts to the destination. 1 when sent,
/// also for a route without a mailbox (nothing is sent); 0 when no slot came free within
/// CI_SEND_WAIT_MS or the post failed (the loss is counted). Blocks in 10 ms sleeps meanwhile.
int ci_layer_send(uint8_t route, const ci_layer_msg &msg);
/// What every layer sends through: the send semaphore around ci_layer_send(msg[0], msg).
int ci_send(const ci_layer_msg &msg);
/// Messages lost to full mailboxes or failed posts.
uint32_t ci_send_losses();
/// All mailbox slots free and the send semaphore given once; the physical layer's first step.
void ci_mailbox_reset();

/// The receive operations of the tasks. Each takes one post, for kind 1 copies the message out of
/// its mailbox slot and frees the slot, reports the kind (0 when nothing came) and returns 1.
int ci_phys_receive(int timeout_ms, uint8_t *kind, ci_post *post, ci_layer_msg *msg);
int ci_link_receive(uint8_t *kind, ci_layer_msg *msg);
/// Kind 2 stores the timer id in `*timer`.
int ci_trans_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer);
int ci_sess_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer);
/// A driver request on the application queue (a post whose byte 0 is not 16; byte 2 the code).
struct ci_appl_request {
    uint8_t code; ///< 0 for a layer message or a timer
    uint16_t value;
    uint8_t key;
};
constexpr uint8_t CI_REQUEST_CA_PMT = 3;
constexpr uint8_t CI_REQUEST_ENTER_MENU = 9;
constexpr uint8_t CI_REQUEST_MENU_ANSWER = 12;
constexpr uint8_t CI_REQUEST_ENQ_ANSWER = 14;
/// A driver request is reported as kind 1 with `request` filled (codes 3, 9 and 12 act here: the
/// not-'U' flag, the menu-enter timer, the stored menu cleared); a layer message as kind 1 with
/// `msg`, a timer as kind 2 with `*timer`.
int ci_appl_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer, ci_appl_request *request);

// ---- Timers: countdowns of the task ci_timer, one pass each 10 ms at least

/// The id, or CI_TIMER_NONE when all 80 entries are in use. Countdown ms / 20 + ms / 210, at
/// least 1: the expiry is posted on pass countdown + 1. Ids 80-111 go to ci_trans, 112-127 to
/// ci_sess, the others to ci_appl. Any task.
uint16_t ci_timer_start(uint16_t id, uint16_t ms);
/// A pass of ci_timer when nothing holds it up: its sleep, os_delay(10), lasts 10 / 10 + 1 ticks.
constexpr uint32_t CI_TIMER_PASS_MS = 20;
/// As ci_timer_start, with the expiry posted on pass `passes` (at least 1) after arming: for a
/// resource that keeps its own time and wants the pass nearest to it.
uint16_t ci_timer_start_passes(uint16_t id, uint16_t passes);
/// 1 when the first active entry with the id was found and cleared, else 0. Any task.
int ci_timer_stop(uint16_t id);
/// One pass of the timer task (without its sleep).
void ci_timer_pass();

// ---- Heap with 16-bit sizes

void *ci_mem_alloc(uint16_t size);
int ci_mem_free(void *p);
/// A new block of `size` bytes with the old one's first `old_size` bytes; the old block freed.
/// Null on failure, the old block untouched.
void *ci_mem_grow(void *old, uint16_t old_size, uint16_t size);

// ---- Module bookkeeping for the UI and the driver API; slots 1 and 2

struct ci_module_book {
    uint8_t state;        ///< 0 none, 1 inserted, 2 application information received
    uint8_t initialising; ///< set when the buffer negotiation succeeded
    uint8_t new_module;
    uint8_t menu_requested;
    uint8_t ai_session;
    uint16_t ca_pmt_countdown[2]; ///< 65535 idle
};

struct ci_book {
    ci_module_book module[2];
    uint8_t menu_enter_pending;
    uint8_t awaiting_ca_info;
    uint8_t forced_reinit;
    uint8_t restart;          ///< the driver API's restart pending flag
    uint8_t ca_info_received; ///< the module's CA information arrived
    uint8_t ca_1280;          ///< its CA system list holds 1280
    char *text;               ///< the CI text buffer, NUL-terminated, or null
    uint8_t not_u;
};

/// The bookkeeping; read and written without a lock by the stack's tasks and the driver API.
ci_book &ci_get_book();

/// Codes of ci_notify_ui.
constexpr int CI_NOTIFY_INSERTED = 4;
constexpr int CI_NOTIFY_REMOVED = 5;

/// The arguments of code 13.
struct ci_enquiry_args {
    uint8_t blind;
    uint8_t answer_length;
    const char *text;
    uint16_t text_length;
};

/// The stack's notices to the UI manager (see ci_notify.cpp). Waits at most CI_SEND_WAIT_MS for
/// room in the UI queue (not at all from the menu-enter timer); losses are counted. Returns 1.
int ci_notify_ui(int code, uint16_t slot, const void *args);
uint32_t ci_notify_losses();
/// Starts the 10 s menu-enter timer and sets the pending flag (driver request 9).
void ci_menu_enter_start();
/// The menu-enter timer's callback (task "timer"): gives the menu up. Never waits.
void ci_menu_enter_timer_notify();
