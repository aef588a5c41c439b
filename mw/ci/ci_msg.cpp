// The Common Interface stack's mailboxes, routes, receive operations, timers and heap.
#include "mw/ci/ci_msg.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/ci/ci_upper.h"
#include "platform/cpu/cpu.h"

namespace
{

// Static storage starts the states at 0, which is neither value. A sender skips only SLOT_TAKEN
// and a receiver accepts only SLOT_TAKEN, so a slot never used counts as free.
constexpr uint8_t SLOT_FREE = 1;
constexpr uint8_t SLOT_TAKEN = 2;
constexpr int MAILBOX_COUNT = 8;
constexpr int MAILBOX_NONE = -1;
/// 16 for posts to the application layer; a driver request has another byte 0.
constexpr uint8_t APPL_POST = 16;

struct mailbox_slot {
    uint8_t state;
    ci_layer_msg msg;
};

// The first index comes from the route, the second travels in byte 4 of the post that announces
// the message.
mailbox_slot mailboxes[MAILBOX_COUNT][CI_MAILBOX_SLOTS];
// Counts messages given up because the mailbox stayed full or the post could not be queued. A
// route without a mailbox isn't counted.
uint32_t send_losses = 0;

// An entry stays active after it has expired and keeps its place in the table until ci_timer_stop
// clears it.
struct ci_timer_entry {
    uint8_t active;
    uint16_t id;
    uint16_t countdown;
    uint8_t expired;
};

ci_timer_entry timers[CI_TIMER_COUNT];

os_queue_id queues[6] = {};
os_sem_id send_sem = 0;
os_sem_id appl_sem = 0;

/// The mailbox of a route: 0x21, 0x12, 0x32, 0x23, 0x43, 0x34, 0x54 and everything to layer 5.
int mailbox_of(uint8_t route)
{
    // Tested before the exact routes, so that all senders to the application layer share one
    // mailbox, 0x15 as well as 0x45.
    if ((route & 0x0F) == CI_LAYER_APPL)
        return 7;
    switch (route) {
    case 0x21:
        return 0;
    case 0x12:
        return 1;
    case 0x32:
        return 2;
    case 0x23:
        return 3;
    case 0x43:
        return 4;
    case 0x34:
        return 5;
    case 0x54:
        return 6;
    default:
        return MAILBOX_NONE;
    }
}

/// Copies the message of a kind-1 post out of its mailbox and frees the slot. False when the post
/// names no mailbox slot.
bool take_message(uint8_t route, const ci_post &post, ci_layer_msg *msg)
{
    const int box = mailbox_of(route);
    const uint8_t index = post.bytes[4];
    if (box == MAILBOX_NONE || index >= CI_MAILBOX_SLOTS)
        return false;
    mailbox_slot &slot = mailboxes[box][index];
    // A post whose slot was already emptied, for instance by ci_mailbox_reset while the post was
    // still queued, delivers nothing.
    if (slot.state != SLOT_TAKEN)
        return false;
    *msg = slot.msg;
    // Freed only after the copy, because a sender may fill the slot again as soon as it is free.
    slot.state = SLOT_FREE;
    return true;
}

/// Receives one post; false when nothing came.
bool receive_post(uint8_t layer, ci_post *post, int timeout_ms)
{
    // Only a post of the full size counts; a timeout, an error or a shorter one gives false.
    return os_receive_msg(ci_task_queue(layer), post, sizeof(post->bytes), timeout_ms) ==
           int(sizeof(post->bytes));
}

// Bytes 3 and 4 hold the timer's id, high byte first, as ci_timer_pass writes them.
uint16_t post_timer(const ci_post &post)
{
    return uint16_t(post.bytes[3] << 8 | post.bytes[4]);
}

} // namespace

os_queue_id ci_task_queue(uint8_t layer)
{
    return layer >= 1 && layer <= 5 ? queues[layer] : 0;
}

// Gives the place itself, so that whoever creates a layer's queue can store its id there; null for
// a layer outside 1 to 5.
os_queue_id *ci_task_queue_slot(uint8_t layer)
{
    return layer >= 1 && layer <= 5 ? &queues[layer] : nullptr;
}

os_sem_id ci_send_sem()
{
    return send_sem;
}

os_sem_id ci_appl_sem()
{
    return appl_sem;
}

void ci_set_semaphores(os_sem_id send, os_sem_id appl)
{
    send_sem = send;
    appl_sem = appl;
}

// ---- Messages

ci_layer_msg ci_msg_make(uint8_t route, uint8_t code, uint16_t parameter_length)
{
    ci_layer_msg msg{};
    // Bytes 0 and 1 are the route and code, 2 and 3 the parameter length; the rest stay zero until
    // the setters below fill them.
    msg.bytes[0] = route;
    msg.bytes[1] = code;
    put_be16(&msg.bytes[2], parameter_length);
    return msg;
}

// The message carries only a 32-bit address, in bytes 8 to 11. Copying a message through a mailbox
// therefore doesn't copy the data, which must stay valid until the receiver has finished with it.
uint8_t *ci_msg_data(const ci_layer_msg &msg)
{
    return pointer_to(be32(&msg.bytes[8]));
}

void ci_msg_set_data(ci_layer_msg &msg, const void *data)
{
    put_be32(&msg.bytes[8], address_of(data));
}

uint16_t ci_msg_u16(const ci_layer_msg &msg, int at)
{
    return be16(&msg.bytes[at]);
}

void ci_msg_set_u16(ci_layer_msg &msg, int at, uint16_t value)
{
    put_be16(&msg.bytes[at], value);
}

// ---- Sending

void ci_mailbox_reset()
{
    for (auto &box : mailboxes) {
        for (mailbox_slot &slot : box)
            slot.state = SLOT_FREE;
    }
    os_signal_semaphore(ci_send_sem());
    for (ci_module_book &module : ci_get_book().module)
        module.state = 0;
}

// Returns 0 only for a message that was lost and counted. A route with no destination or no
// mailbox returns 1 although nothing was sent.
int ci_layer_send(uint8_t route, const ci_layer_msg &msg)
{
    // The high half of the route is the sender and the low half the receiver: 0x34 goes from layer
    // 3 to layer 4.
    const uint8_t destination = route & 0x0F;
    const uint8_t source = route >> 4;
    if (destination == 0 || destination > CI_LAYER_APPL)
        return 1;
    const int box = mailbox_of(route);
    if (box == MAILBOX_NONE)
        return 1;
    // A full mailbox is waited for in 10 ms sleeps, for at most CI_SEND_WAIT_MS: a receiver that
    // stopped reading must not stop its sender for ever.
    for (int waited = 0;; waited += 10) {
        for (uint8_t index = 0; index < CI_MAILBOX_SLOTS; ++index) {
            mailbox_slot &slot = mailboxes[box][index];
            if (slot.state == SLOT_TAKEN)
                continue;
            // The slot is filled before the post is queued, since the receiver reads it as soon as
            // the post arrives.
            slot.state = SLOT_TAKEN;
            slot.msg = msg;
            ci_post post{};
            // For layer 5 this gives 11 + 5 = 16, the APPL_POST value by which ci_appl_receive
            // tells a layer message from a driver request.
            post.bytes[0] = post.bytes[1] = uint8_t(11 + destination);
            post.bytes[2] = CI_POST_MESSAGE;
            post.bytes[3] = source;
            post.bytes[4] = index;
            if (os_send_msg(ci_task_queue(destination), post.bytes, sizeof(post.bytes),
                            OS_WAIT_FOREVER, 0) != 0) {
                ++send_losses;
                return 0;
            }
            return 1;
        }
        // Checked after a scan of all slots, so the last sleep is still followed by one more try.
        if (waited >= CI_SEND_WAIT_MS) {
            ++send_losses;
            return 0;
        }
        os_delay(10);
    }
}

int ci_send(const ci_layer_msg &msg)
{
    os_sem_take(ci_send_sem(), OS_NO_WAIT);
    const int result = ci_layer_send(msg.bytes[0], msg);
    os_signal_semaphore(ci_send_sem());
    return result;
}

uint32_t ci_send_losses()
{
    return send_losses;
}

// ---- Receiving

int ci_phys_receive(int timeout_ms, uint8_t *kind, ci_post *post, ci_layer_msg *msg)
{
    *kind = 0;
    // The result is 1 in every case; the caller must look at the kind, where 0 means that no
    // message was taken. The post itself is handed back too, even when the kind is 0.
    if (!receive_post(CI_LAYER_PHYS, post, timeout_ms))
        return 1;
    if (post->bytes[2] == CI_POST_MESSAGE && post->bytes[3] == CI_LAYER_LINK &&
        take_message(0x21, *post, msg))
        *kind = CI_POST_MESSAGE;
    return 1;
}

int ci_link_receive(uint8_t *kind, ci_layer_msg *msg)
{
    ci_post post{};
    *kind = 0;
    if (!receive_post(CI_LAYER_LINK, &post, OS_WAIT_FOREVER))
        return 1;
    const uint8_t source = post.bytes[3];
    // The sender's layer rebuilds the route and so picks the mailbox: 1 gives 0x12 and 3 gives
    // 0x32.
    if (post.bytes[2] == CI_POST_MESSAGE && (source == CI_LAYER_PHYS || source == CI_LAYER_TRANS) &&
        take_message(uint8_t(source << 4 | CI_LAYER_LINK), post, msg))
        *kind = CI_POST_MESSAGE;
    return 1;
}

int ci_trans_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer)
{
    ci_post post{};
    *kind = 0;
    if (!receive_post(CI_LAYER_TRANS, &post, OS_WAIT_FOREVER))
        return 1;
    const uint8_t source = post.bytes[3];
    // The timer is written only for a timer post and the message only for a message, so the caller
    // may use just the one that the kind names.
    if (post.bytes[2] == CI_POST_MESSAGE) {
        if ((source == CI_LAYER_LINK || source == CI_LAYER_SESS) &&
            take_message(uint8_t(source << 4 | CI_LAYER_TRANS), post, msg))
            *kind = CI_POST_MESSAGE;
    } else if (post.bytes[2] == CI_POST_TIMER) {
        *timer = post_timer(post);
        *kind = CI_POST_TIMER;
    }
    return 1;
}

int ci_sess_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer)
{
    ci_post post{};
    *kind = 0;
    if (!receive_post(CI_LAYER_SESS, &post, OS_WAIT_FOREVER))
        return 1;
    const uint8_t source = post.bytes[3];
    if (post.bytes[2] == CI_POST_MESSAGE) {
        if (source == CI_LAYER_TRANS && take_message(0x34, post, msg)) {
            *kind = CI_POST_MESSAGE;
        } else if (source == CI_LAYER_APPL && take_message(0x54, post, msg)) {
            *kind = CI_POST_MESSAGE;
            // Signalled only after the application layer's message has been copied out and its
            // slot freed.
            os_signal_semaphore(ci_appl_sem());
        }
    } else {
        *timer = post_timer(post);
        *kind = post.bytes[2];
    }
    return 1;
}

int ci_appl_receive(uint8_t *kind, ci_layer_msg *msg, uint16_t *timer, ci_appl_request *request)
{
    ci_post post{};
    *kind = 0;
    *request = {};
    if (!receive_post(CI_LAYER_APPL, &post, OS_WAIT_FOREVER))
        return 1;
    // A driver request is also reported as CI_POST_MESSAGE, but it leaves the message untouched
    // and fills in the request. For a layer message the request stays zeroed, so its code tells
    // the two apart.
    if (post.bytes[0] != APPL_POST) {
        *kind = CI_POST_MESSAGE;
        request->code = post.bytes[2];
        switch (request->code) {
        case CI_REQUEST_CA_PMT:
            ci_get_book().not_u = post.bytes[3] != 'U';
            break;
        case CI_REQUEST_ENTER_MENU:
            ci_menu_enter_start();
            request->key = post.bytes[3];
            break;
        case CI_REQUEST_MENU_ANSWER:
        case CI_REQUEST_ENQ_ANSWER:
            // Byte 3 is the high byte: 1 and 2 give 258.
            request->value = uint16_t(post.bytes[3] * 256 + post.bytes[4]);
            request->key = post.bytes[5];
            // Answering a menu drops the stored menu before the caller sees the request; an
            // enquiry answer leaves the store alone.
            if (request->code == CI_REQUEST_MENU_ANSWER)
                ci_mmi_store_clear();
            break;
        default:
            break;
        }
        return 1;
    }
    *kind = post.bytes[2];
    if (*kind == CI_POST_MESSAGE) {
        if (!take_message(uint8_t(post.bytes[3] << 4 | CI_LAYER_APPL), post, msg))
            *kind = 0;
    } else {
        *timer = post_timer(post);
    }
    return 1;
}

// ---- Timers

namespace
{

// Returns CI_TIMER_NONE when the table is full. An id that is already active isn't looked for: it
// takes a second entry, and one ci_timer_stop clears only the first.
uint16_t arm_timer(uint16_t id, uint16_t countdown)
{
    // The table is shared by every task that arms or stops a timer and by ci_timer: an entry is
    // claimed and cleared inside the critical section, so that two tasks never take one entry.
    const int key = os_enter_critical();
    for (ci_timer_entry &entry : timers) {
        if (entry.active)
            continue;
        entry = {1, id, countdown, 0};
        os_exit_critical(key);
        return id;
    }
    os_exit_critical(key);
    return CI_TIMER_NONE;
}

} // namespace

uint16_t ci_timer_start(uint16_t id, uint16_t ms)
{
    // 3000 ms gives 150 + 14 = 164. The largest input gives 3276 + 312 = 3588, so the sum fits,
    // and times under 20 ms give 0 and are raised to 1.
    const auto countdown = uint16_t(ms / 20 + ms / 210);
    return arm_timer(id, countdown == 0 ? 1 : countdown);
}

uint16_t ci_timer_start_passes(uint16_t id, uint16_t passes)
{
    // ci_timer_pass posts on the pass after the countdown has reached 0, hence the one less: 3
    // passes store 2, two passes count down and the third posts. Both 0 and 1 post on the next
    // pass.
    return arm_timer(id, passes > 1 ? uint16_t(passes - 1) : 0);
}

// Returns 1 when an entry was cleared and 0 when none had the id. A timer post already in a queue
// isn't withdrawn, so a layer can still receive the timer after stopping it.
int ci_timer_stop(uint16_t id)
{
    const int key = os_enter_critical();
    for (ci_timer_entry &entry : timers) {
        if (entry.active && entry.id == id) {
            entry = {};
            os_exit_critical(key);
            return 1;
        }
    }
    os_exit_critical(key);
    return 0;
}

void ci_timer_pass()
{
    for (ci_timer_entry &entry : timers) {
        if (!entry.active || entry.id == 0)
            continue;
        if (entry.countdown != 0) {
            --entry.countdown;
            continue;
        }
        // Makes the timer post once, although its entry stays in the table.
        if (entry.expired)
            continue;
        entry.expired = 1;
        ci_post post{};
        uint8_t layer = CI_LAYER_APPL;
        // The id alone decides who is told: 80 to 111 go to the transport layer, 112 to 127 to the
        // session layer and the others to the application layer.
        if (entry.id >= 80 && entry.id <= 111)
            layer = CI_LAYER_TRANS;
        else if (entry.id >= 112 && entry.id <= 127)
            layer = CI_LAYER_SESS;
        // Without this byte ci_appl_receive would take the timer for a driver request.
        if (layer == CI_LAYER_APPL)
            post.bytes[0] = APPL_POST;
        post.bytes[2] = CI_POST_TIMER;
        post.bytes[3] = uint8_t(entry.id >> 8);
        post.bytes[4] = uint8_t(entry.id);
        os_send_msg(ci_task_queue(layer), post.bytes, sizeof(post.bytes), OS_WAIT_FOREVER, 0);
    }
}

// ---- Heap

void *ci_mem_alloc(uint16_t size)
{
    return kernel::malloc(size);
}

int ci_mem_free(void *p)
{
    kernel::free(p);
    return 1;
}

void *ci_mem_grow(void *old, uint16_t old_size, uint16_t size)
{
    // The new block is obtained before the old one is touched, so on failure the caller still owns
    // the old block unchanged. On success the old pointer is no longer valid.
    void *block = kernel::malloc(size);
    if (!block)
        return nullptr;
    if (old) {
        // Copies the smaller of the two sizes, so a block may also shrink: from 10 to 4 keeps the
        // first 4 bytes. Bytes past the old size are not set here.
        std::memcpy(block, old, old_size < size ? old_size : size);
        kernel::free(old);
    }
    return block;
}
