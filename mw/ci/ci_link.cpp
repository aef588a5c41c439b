// The Common Interface link layer: the task ci_link.
#include "mw/ci/ci_link.h"

#include <cstring>

#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_phys.h"
#include "mw/ci/ci_start.h"

namespace
{

constexpr uint8_t SLOT_FREE = 1;
// Held while link up is being sent, and kept by a slot whose buffer size was refused; no data
// passes in this state.
constexpr uint8_t SLOT_OPENING = 2;
constexpr uint8_t SLOT_IDLE = 3;
constexpr uint8_t SLOT_SENDING = 4;

constexpr uint8_t CONN_FREE = 1;
constexpr uint8_t CONN_USED = 3;

constexpr uint8_t LPDU_MORE = 0x80;

// State of one module slot. The size is that of a whole LPDU, with its two header bytes. last_tcid
// remembers who sent last, so that send_next() can share the slot between connections.
struct ci_link_slot {
    uint16_t slot;
    uint16_t size;
    uint16_t connections;
    uint8_t state;
    uint8_t last_tcid;
    uint8_t sending;
};

// A waiting TPDU; the queue owns the heap block until it is sent or freed.
struct queued_tpdu {
    uint8_t tcid;
    uint8_t *tpdu;
    uint16_t length;
};

// A ring: read is the oldest entry and write the next free one. When the two are equal, count
// tells a full ring from an empty one.
struct ci_link_queue {
    queued_tpdu entries[CI_LINK_QUEUE];
    uint8_t read;
    uint8_t write;
    uint8_t count;
};

// One transport connection, with a TPDU being sent and another being put together. start is kept
// beside position because position moves with each fragment and only start can be freed.
struct ci_link_conn {
    uint16_t slot;
    uint8_t state;
    uint8_t tcid;
    uint8_t *start;
    uint8_t *position;
    uint16_t remaining;
    uint8_t *reassembly;
    uint16_t reassembled;
    uint8_t discarding; ///< a reassembly grew too long: its fragments are dropped to the last
    ci_link_queue queue;
};

// Used only by the ci_link task, so no lock is needed.
ci_link_slot slots[2];
ci_link_conn conns[CI_LINK_CONNECTIONS];

ci_link_slot *find_slot(uint16_t slot)
{
    for (ci_link_slot &entry : slots) {
        if (entry.state != SLOT_FREE && entry.slot == slot)
            return &entry;
    }
    return nullptr;
}

// The tcid alone isn't enough, since both modules may use the same one.
ci_link_conn *find_conn(uint16_t slot, uint8_t tcid)
{
    for (ci_link_conn &conn : conns) {
        if (conn.state == CONN_USED && conn.slot == slot && conn.tcid == tcid)
            return &conn;
    }
    return nullptr;
}

void send_to_transport(uint8_t code, uint16_t slot)
{
    ci_layer_msg msg = ci_msg_make(0x23, code, 2);
    ci_msg_set_slot(msg, slot);
    ci_send(msg);
}

// Frees everything the connection owns, including TPDUs still queued, before the assignment below
// wipes the pointers.
void free_conn(ci_link_conn &conn)
{
    ci_mem_free(conn.start);
    ci_mem_free(conn.reassembly);
    while (conn.queue.count > 0) {
        ci_mem_free(conn.queue.entries[conn.queue.read].tpdu);
        conn.queue.read = uint8_t((conn.queue.read + 1) % CI_LINK_QUEUE);
        --conn.queue.count;
    }
    conn = {};
    conn.state = CONN_FREE;
}

/// Sends the connection's next fragment; false when nothing went (the rest of its TPDU is dropped).
bool send_fragment(ci_link_slot &slot, ci_link_conn &conn)
{
    // With a buffer of 16, a TPDU of 20 bytes goes as 14 bytes marked more and then 6 marked last.
    // One of exactly 14 fits in a single LPDU.
    const bool more = conn.remaining + 2u > slot.size;
    const uint16_t payload = more ? uint16_t(slot.size - 2) : conn.remaining;
    auto *lpdu = static_cast<uint8_t *>(ci_mem_alloc(uint16_t(payload + 2)));
    bool sent = false;
    if (lpdu) {
        lpdu[0] = conn.tcid;
        lpdu[1] = more ? LPDU_MORE : 0x00;
        std::memcpy(lpdu + 2, conn.position, payload);
        ci_layer_msg msg = ci_msg_make(0x21, CI_PH_DATA, 8);
        ci_msg_set_slot(msg, slot.slot);
        ci_msg_set_u16(msg, 6, uint16_t(payload + 2));
        ci_msg_set_data(msg, lpdu);
        sent = ci_send(msg) == 1;
        // A sent LPDU belongs to the physical layer; one that wasn't sent must be freed here.
        if (!sent)
            ci_mem_free(lpdu);
    }
    if (sent) {
        slot.last_tcid = conn.tcid;
        slot.sending = 1;
        conn.position += payload;
        conn.remaining = uint16_t(conn.remaining - payload);
    }
    // Each fragment is a copy, so the TPDU can be freed as soon as its last one is handed over.
    // After a failure it is freed too, as the module could not use a TPDU with a gap.
    if (!sent || conn.remaining == 0) {
        ci_mem_free(conn.start);
        conn.start = conn.position = nullptr;
        conn.remaining = 0;
    }
    return sent;
}

/// Makes a TPDU the connection's and sends its first fragment.
bool start_tpdu(ci_link_slot &slot, ci_link_conn &conn, uint8_t *tpdu, uint16_t length)
{
    // Takes ownership even when the send fails, so callers must not free the TPDU afterwards. The
    // connection must have no other TPDU under way, or its pointer would be lost.
    conn.start = conn.position = tpdu;
    conn.remaining = length;
    return send_fragment(slot, conn);
}

/// Gives the next connection of the slot with something to send its turn; the slot is idle when
/// none has anything.
void send_next(ci_link_slot &slot)
{
    slot.sending = 0;
    int first = 0;
    for (int index = 0; index < CI_LINK_CONNECTIONS; ++index) {
        if (conns[index].state == CONN_USED && conns[index].slot == slot.slot &&
            conns[index].tcid == slot.last_tcid)
            first = slot.connections > 1 ? index + 1 : index;
    }
    for (int look = 0; look < CI_LINK_CONNECTIONS; ++look) {
        ci_link_conn &conn = conns[(first + look) % CI_LINK_CONNECTIONS];
        if (conn.state != CONN_USED || conn.slot != slot.slot)
            continue;
        // The rest of a started TPDU goes before the queue, which keeps the connection's TPDUs in
        // order and whole.
        if (conn.remaining > 0 && send_fragment(slot, conn)) {
            slot.state = SLOT_SENDING;
            return;
        }
        // A TPDU whose first fragment can't be sent has already been freed, so the loop simply
        // tries the next one.
        while (conn.queue.count > 0) {
            const queued_tpdu next = conn.queue.entries[conn.queue.read];
            conn.queue.read = uint8_t((conn.queue.read + 1) % CI_LINK_QUEUE);
            --conn.queue.count;
            if (start_tpdu(slot, conn, next.tpdu, next.length)) {
                slot.state = SLOT_SENDING;
                return;
            }
        }
    }
    slot.state = SLOT_IDLE;
}

void module_ready(const ci_layer_msg &msg)
{
    const uint16_t slot_id = ci_msg_slot(msg);
    // A second ready message for a known slot is ignored, so its connections and queues stay as
    // they are.
    if (msg.bytes[6] != 1 || find_slot(slot_id))
        return;
    for (ci_link_slot &slot : slots) {
        if (slot.state != SLOT_FREE)
            continue;
        slot = {slot_id, ci_msg_u16(msg, 8), 0, SLOT_OPENING, 0, 0};
        // The entry stays taken in the opening state, so TPDUs for this slot are freed until the
        // module is removed.
        if (slot.size < CI_LINK_MIN_BUFFER || slot.size > CI_LINK_MAX_BUFFER) {
            kernel::printf("ci: slot %u: buffer size %u refused\n", unsigned(slot_id),
                           unsigned(slot.size));
            return;
        }
        ci_layer_msg up = ci_msg_make(0x23, CI_LN_LINK_UP, 2);
        ci_msg_set_slot(up, slot_id);
        // If the transport layer could not be told, the entry is given back and a later ready
        // message can use it.
        slot.state = ci_send(up) ? SLOT_IDLE : SLOT_FREE;
        return;
    }
}

void module_removed(ci_link_slot &slot)
{
    // Link down is sent only where link up was sent before.
    if (slot.state == SLOT_IDLE || slot.state == SLOT_SENDING)
        send_to_transport(CI_LN_LINK_DOWN, slot.slot);
    for (ci_link_conn &conn : conns) {
        if (conn.state == CONN_USED && conn.slot == slot.slot)
            free_conn(conn);
    }
    slot = {};
    // The state must be set explicitly: the zero left by the line above isn't SLOT_FREE, and
    // find_slot() would take the entry as used.
    slot.state = SLOT_FREE;
}

/// Takes the TPDU or frees it.
void tpdu_to_send(ci_link_slot *slot, const ci_layer_msg &msg)
{
    uint8_t *tpdu = ci_msg_data(msg);
    const uint16_t length = ci_msg_u16(msg, 12);
    const uint8_t tcid = msg.bytes[6];
    if (!slot || (slot->state != SLOT_IDLE && slot->state != SLOT_SENDING) || length == 0) {
        ci_mem_free(tpdu);
        return;
    }
    // The first TPDU sent with a tcid creates its connection. It then lasts until the module is
    // removed, and the eight entries are shared by both slots.
    ci_link_conn *conn = find_conn(slot->slot, tcid);
    if (!conn) {
        for (ci_link_conn &free : conns) {
            if (free.state != CONN_USED) {
                free = {};
                free.state = CONN_USED;
                free.slot = slot->slot;
                free.tcid = tcid;
                ++slot->connections;
                conn = &free;
                break;
            }
        }
    }
    if (!conn) {
        ci_mem_free(tpdu);
        return;
    }
    // An idle slot sends at once. Otherwise an LPDU is still with the physical layer, and the TPDU
    // waits in the queue for send_next().
    if (slot->state == SLOT_IDLE) {
        if (start_tpdu(*slot, *conn, tpdu, length))
            slot->state = SLOT_SENDING;
        return;
    }
    ci_link_queue &queue = conn->queue;
    // With 30 TPDUs waiting the new one is dropped, and those already queued keep their place.
    if (queue.count == CI_LINK_QUEUE) {
        ci_mem_free(tpdu);
        return;
    }
    queue.entries[queue.write] = {tcid, tpdu, length};
    queue.write = uint8_t((queue.write + 1) % CI_LINK_QUEUE);
    ++queue.count;
}

// Adds a fragment to the connection's reassembly and passes the TPDU up after the last one. The
// payload is copied, so the LPDU itself is freed on every path.
void lpdu_received(ci_link_slot *slot, const ci_layer_msg &msg)
{
    uint8_t *lpdu = ci_msg_data(msg);
    const uint16_t length = ci_msg_u16(msg, 6);
    // An LPDU without its two header bytes names nothing.
    ci_link_conn *conn = nullptr;
    // The length is tested before the tcid is read. A received LPDU never creates a connection; an
    // unknown tcid is dropped.
    if (slot && (slot->state == SLOT_IDLE || slot->state == SLOT_SENDING) && length >= 2)
        conn = find_conn(slot->slot, lpdu[0]);
    if (!conn) {
        ci_mem_free(lpdu);
        return;
    }
    const uint16_t payload = uint16_t(length - 2);
    const bool more = lpdu[1] & LPDU_MORE;
    // Only the last fragment may be shorter than the buffer, so with a size of 16 a 10-byte LPDU
    // marked more is dropped.
    if (more && length != slot->size) {
        ci_mem_free(lpdu);
        return;
    }
    if (conn->discarding) {
        // The last fragment ends the discarding but is dropped as well, since it belongs to the
        // oversized TPDU.
        conn->discarding = more;
        ci_mem_free(lpdu);
        return;
    }
    // The sum is taken in 32 bits: cut to 16, 65400 + 254 would read as 118 and pass. The limit
    // also keeps the 16-bit casts below from losing anything.
    if (uint32_t(conn->reassembled) + payload > CI_TPDU_LIMIT) {
        kernel::printf("ci: slot %u: TPDU of more than %u bytes dropped\n", unsigned(slot->slot),
                       unsigned(CI_TPDU_LIMIT));
        ci_mem_free(conn->reassembly);
        conn->reassembly = nullptr;
        conn->reassembled = 0;
        // If the fragment that passes the limit is also the last, nothing is left to drop and the
        // next TPDU starts afresh.
        conn->discarding = more;
        ci_mem_free(lpdu);
        return;
    }
    if (more || conn->reassembly) {
        auto *grown = static_cast<uint8_t *>(ci_mem_grow(conn->reassembly, conn->reassembled,
                                                         uint16_t(conn->reassembled + payload)));
        if (grown) {
            std::memcpy(grown + conn->reassembled, lpdu + 2, payload);
            conn->reassembly = grown;
            conn->reassembled = uint16_t(conn->reassembled + payload);
        }
    }
    if (!more) {
        uint8_t *tpdu = conn->reassembly;
        uint16_t tpdu_length = conn->reassembled;
        // A TPDU in a single LPDU never had a reassembly and gets a block of its own size. An
        // empty one yields no message.
        if (!tpdu && payload > 0) {
            tpdu = static_cast<uint8_t *>(ci_mem_alloc(payload));
            if (tpdu) {
                std::memcpy(tpdu, lpdu + 2, payload);
                tpdu_length = payload;
            }
        }
        // Cleared before sending, because the block now belongs to the message and a later
        // free_conn() must not free it again.
        conn->reassembly = nullptr;
        conn->reassembled = 0;
        if (tpdu) {
            ci_layer_msg up = ci_msg_make(0x23, CI_LN_TPDU, 12);
            ci_msg_set_slot(up, slot->slot);
            up.bytes[6] = conn->tcid;
            ci_msg_set_data(up, tpdu);
            ci_msg_set_u16(up, 12, tpdu_length);
            if (!ci_send(up))
                ci_mem_free(tpdu);
        }
    }
    ci_mem_free(lpdu);
}

void dispatch(const ci_layer_msg &msg)
{
    // The high half of byte 0 names the sending layer. It must be checked first, as codes are read
    // differently for each sender.
    const uint8_t source = msg.bytes[0] >> 4;
    ci_link_slot *slot = find_slot(ci_msg_slot(msg));
    if (source == CI_LAYER_PHYS) {
        switch (msg.bytes[1]) {
        case CI_PH_MODULE_READY:
            module_ready(msg);
            return;
        case CI_PH_MODULE_REMOVED:
            if (slot)
                module_removed(*slot);
            return;
        case CI_PH_DATA:
            // Data is passed on even when the slot is unknown, so that the handler can free the
            // block; tpdu_to_send() is called the same way.
            lpdu_received(slot, msg);
            return;
        case CI_PH_SEND_DONE:
            // Each completed send starts the next one, which keeps a single LPDU per slot with the
            // physical layer. Outside the sending state the message is ignored.
            if (slot && slot->state == SLOT_SENDING)
                send_next(*slot);
            return;
        default:
            return;
        }
    }
    switch (msg.bytes[1]) {
    case CI_LN_TPDU:
        tpdu_to_send(slot, msg);
        return;
    case CI_LN_NOT_ANSWERING: {
        ci_layer_msg down = ci_msg_make(0x21, CI_PH_REINIT, 2);
        // The slot number comes from the message, so the request goes down even when this layer
        // has no entry for it.
        ci_msg_set_slot(down, ci_msg_slot(msg));
        ci_send(down);
        return;
    }
    default:
        return;
    }
}

} // namespace

void ci_link_task(uint32_t)
{
    // Needed before the first message: zeroed slots would count as used, and no module could be
    // taken in.
    for (ci_link_slot &slot : slots)
        slot = {0, 0, 0, SLOT_FREE, 0, 0};
    for (ci_link_conn &conn : conns) {
        conn = {};
        conn.state = CONN_FREE;
    }
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        ci_link_receive(&kind, &msg);
        if (kind == CI_POST_MESSAGE)
            dispatch(msg);
    }
}
