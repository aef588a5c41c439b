// The Common Interface session layer (task ci_sess).
#include "mw/ci/ci_sess.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_trans.h"

namespace
{

// Record states.
constexpr uint8_t ST_FREE = CI_SESS_FREE;
constexpr uint8_t ST_CLOSED = 2;
constexpr uint8_t ST_OPEN_REQUESTED = 3;
constexpr uint8_t ST_ACTIVE = 4;
constexpr uint8_t ST_CREATING = 5;
constexpr uint8_t ST_CLOSING = 6;
constexpr uint8_t ST_REQUESTER_GONE = 7;
constexpr uint8_t ST_CLOSING_REMAINING = 8;

enum class event_kind {
    OpenRequest,    // open_session_request from a module
    OpenResponse,   // 0x43 from the application
    SessionNumber,  // session_number from a module
    ApduRequest,    // 0x45 from the application
    CloseByHost,    // 0x46 from the application
    CloseRequest,   // close_session_request from a module
    CloseResponse,  // close_session_response from a module
    CreateResponse, // create_session_response from a module
    ConnectionClosed,
    TimeOut,
};

struct sess_event {
    event_kind kind;
    uint8_t tcid;    // the module an SPDU came from, or the closed connection
    uint16_t number; // the SPDU's session number
    uint8_t *spdu;   // the received SPDU (ours until passed on) or the application's APDU
    uint16_t length;
    ci_spdu_params params;
    uint8_t routed_tcid; // OpenResponse
};

ci_sess_entry records[CI_SESS_RECORDS];
int in_use = 0;
/// The record index that holds each timer slot, or -1.
int timer_slots[CI_SESS_TIMERS];

// ---- Sending

bool send_to(uint8_t route, ci_layer_msg &msg)
{
    msg.bytes[0] = route;
    return ci_send(msg) == 1;
}

/// Hands an SPDU to the transport layer for the connection; on failure the buffer is freed.
bool send_spdu(uint8_t tcid, uint8_t *spdu, uint16_t length)
{
    ci_layer_msg msg = ci_msg_make(0x43, CI_TR_SPDU, 12);
    msg.bytes[4] = tcid;
    ci_msg_set_data(msg, spdu);
    ci_msg_set_u16(msg, 12, length);
    if (send_to(0x43, msg))
        return true;
    ci_mem_free(spdu);
    return false;
}

/// Builds an SPDU of the host into `reuse` when it fits (the received SPDU's buffer, of
/// `reuse_length` bytes), else into a new buffer, and sends it. `reuse` is consumed either way.
bool build_and_send(uint8_t tcid, uint8_t tag, uint16_t number, const ci_spdu_params &params,
                    uint8_t *reuse = nullptr, uint16_t reuse_length = 0)
{
    const uint16_t needed = tag == CI_SPDU_SESSION_NUMBER ? uint16_t(params.apdu_length + 4) : 9;
    uint8_t *buffer = reuse;
    if (!buffer || reuse_length < needed) {
        buffer = static_cast<uint8_t *>(ci_mem_grow(reuse, reuse_length, needed));
        if (!buffer) {
            ci_mem_free(reuse);
            return false;
        }
    }
    const int length = ci_spdu_build(tag, number, params, buffer);
    if (length < 0) {
        ci_mem_free(buffer);
        return false;
    }
    return send_spdu(tcid, buffer, uint16_t(length));
}

bool send_open_response(const ci_sess_entry &entry, uint8_t status, uint32_t resource)
{
    return build_and_send(entry.tcid_a, CI_SPDU_OPEN_RESPONSE, entry.number_a,
                          {status, resource, nullptr, 0});
}

bool send_to_application(uint8_t code, uint16_t parameter_length, uint16_t number, uint8_t tcid,
                         int tcid_at, uint32_t resource = 0)
{
    ci_layer_msg msg = ci_msg_make(0x45, code, parameter_length);
    if (tcid_at == 4) {
        msg.bytes[4] = tcid;
        ci_msg_set_u16(msg, 6, number);
        put_be32(&msg.bytes[8], resource);
    } else {
        ci_msg_set_u16(msg, 4, number);
        msg.bytes[6] = tcid;
    }
    return send_to(0x45, msg);
}

/// Forwards a received SPDU, renumbered, to a module. The number follows the status in
/// close_session_response.
bool forward(uint8_t tcid, uint16_t number, uint8_t *spdu, uint16_t length)
{
    put_be16(&spdu[spdu[0] == CI_SPDU_CLOSE_RESPONSE ? 3 : 2], number);
    return send_spdu(tcid, spdu, length);
}

// ---- Timers

void stop_timer(ci_sess_entry &entry)
{
    if (entry.timer == 0)
        return;
    ci_timer_stop(entry.timer);
    timer_slots[entry.timer - CI_SESS_TIMER_ID] = -1;
    entry.timer = 0;
}

/// Without a free slot, or with the timer table full, the session runs without a time-out.
void start_timer(ci_sess_entry &entry)
{
    stop_timer(entry);
    for (int slot = 0; slot < CI_SESS_TIMERS; ++slot) {
        if (timer_slots[slot] >= 0)
            continue;
        const uint16_t id = uint16_t(CI_SESS_TIMER_ID + slot);
        if (ci_timer_start(id, CI_SESS_TIMEOUT_MS) == CI_TIMER_NONE)
            return;
        timer_slots[slot] = int(&entry - records);
        entry.timer = id;
        return;
    }
}

// ---- Records

int index_of(const ci_sess_entry &entry)
{
    return int(&entry - records);
}

bool routed(const ci_sess_entry &entry)
{
    return entry.number_b != 0;
}

/// The record that holds the session number on the module's side; null when none.
ci_sess_entry *find_module_session(uint8_t tcid, uint16_t number)
{
    for (ci_sess_entry &entry : records) {
        if (entry.state == ST_FREE)
            continue;
        if ((entry.number_a == number && entry.tcid_a == tcid) ||
            (routed(entry) && entry.number_b == number && entry.tcid_b == tcid))
            return &entry;
    }
    return nullptr;
}

/// The record of a host-served session number (side A), for the application's requests.
ci_sess_entry *find_host_session(uint16_t number)
{
    for (ci_sess_entry &entry : records) {
        if (entry.state != ST_FREE && entry.number_a == number)
            return &entry;
    }
    return nullptr;
}

ci_sess_entry *allocate(uint8_t tcid)
{
    if (in_use >= CI_SESS_RECORDS)
        return nullptr;
    for (ci_sess_entry &entry : records) {
        if (entry.state != ST_FREE)
            continue;
        const int i = index_of(entry);
        entry = {ST_CLOSED, tcid, uint16_t(2 * i + 1), 0, 0, 0, 0};
        ++in_use;
        return &entry;
    }
    return nullptr;
}

void release_if_closed(ci_sess_entry &entry)
{
    if (entry.state != ST_CLOSED)
        return;
    stop_timer(entry);
    entry = {};
    entry.state = ST_FREE;
    --in_use;
}

/// Moves to `next` when `sent` held; a failed send leaves the state as it was.
void move(ci_sess_entry &entry, bool sent, uint8_t next)
{
    if (!sent)
        return;
    if (next != entry.state)
        stop_timer(entry);
    entry.state = next;
}

void move_with_timer(ci_sess_entry &entry, bool sent, uint8_t next)
{
    if (!sent)
        return;
    entry.state = next;
    start_timer(entry);
}

// ---- The state machine

/// Returns true when the event's buffer was passed on or freed.
bool on_active(ci_sess_entry &entry, sess_event &event)
{
    switch (event.kind) {
    case event_kind::SessionNumber:
        if (!routed(entry)) {
            const uint16_t length = event.params.apdu_length;
            auto *apdu = static_cast<uint8_t *>(ci_mem_alloc(length ? length : 1));
            if (apdu) {
                std::memcpy(apdu, event.params.apdu, length);
                ci_layer_msg msg = ci_msg_make(0x45, CI_SP_APDU, 12);
                ci_msg_set_u16(msg, 4, entry.number_a);
                ci_msg_set_data(msg, apdu);
                ci_msg_set_u16(msg, 12, length);
                if (!send_to(0x45, msg))
                    ci_mem_free(apdu);
            }
            return false;
        }
        if (event.tcid == entry.tcid_a && event.number == entry.number_a)
            forward(entry.tcid_b, entry.number_b, event.spdu, event.length);
        else
            forward(entry.tcid_a, entry.number_a, event.spdu, event.length);
        return true;
    case event_kind::ApduRequest:
        build_and_send(entry.tcid_a, CI_SPDU_SESSION_NUMBER, entry.number_a,
                       {0, 0, event.spdu, event.length});
        return false; // the application's APDU is freed by the caller
    case event_kind::CloseByHost:
        move_with_timer(entry,
                        build_and_send(entry.tcid_a, CI_SPDU_CLOSE_REQUEST, entry.number_a, {}),
                        ST_CLOSING);
        return false;
    case event_kind::CloseRequest:
        if (!routed(entry)) {
            // The answer is built into the received request, grown to 5 bytes.
            const bool sent = build_and_send(entry.tcid_a, CI_SPDU_CLOSE_RESPONSE, entry.number_a,
                                             {CI_SS_OK, 0, nullptr, 0}, event.spdu, event.length);
            if (sent)
                send_to_application(CI_SP_CLOSED, 4, entry.number_a, 0, 6);
            move(entry, sent, ST_CLOSED);
            return true;
        }
        if (event.tcid == entry.tcid_a && event.number == entry.number_a) {
            move_with_timer(entry, forward(entry.tcid_b, entry.number_b, event.spdu, event.length),
                            ST_CLOSING);
        } else {
            const bool sent = forward(entry.tcid_a, entry.number_a, event.spdu, event.length);
            // Side A is the closing module from now on.
            const uint8_t tcid = entry.tcid_a;
            const uint16_t number = entry.number_a;
            entry.tcid_a = entry.tcid_b;
            entry.number_a = entry.number_b;
            entry.tcid_b = tcid;
            entry.number_b = number;
            move_with_timer(entry, sent, ST_CLOSING);
        }
        return true;
    case event_kind::ConnectionClosed:
        if (!routed(entry) || entry.tcid_a == entry.tcid_b) {
            move(entry, true, ST_CLOSED);
        } else if (event.tcid == entry.tcid_b) {
            move_with_timer(entry,
                            build_and_send(entry.tcid_a, CI_SPDU_CLOSE_REQUEST, entry.number_a, {}),
                            ST_CLOSING_REMAINING);
        } else {
            move_with_timer(entry,
                            build_and_send(entry.tcid_b, CI_SPDU_CLOSE_REQUEST, entry.number_b, {}),
                            ST_CLOSING_REMAINING);
        }
        return false;
    default:
        return false;
    }
}

bool on_creating(ci_sess_entry &entry, sess_event &event)
{
    switch (event.kind) {
    case event_kind::CreateResponse:
        if (event.tcid != entry.tcid_b || event.number != entry.number_b)
            return false; // dropped
        if (entry.state == ST_REQUESTER_GONE) {
            if (event.params.status == CI_SS_OK) {
                move_with_timer(entry,
                                build_and_send(entry.tcid_b, CI_SPDU_CLOSE_REQUEST, entry.number_b,
                                               {}, event.spdu, event.length),
                                ST_CLOSING_REMAINING);
                return true;
            }
            // A refusal releases the record, as the time-out does; else it stays taken for good.
            move(entry, true, ST_CLOSED);
            return false;
        }
        if (event.params.status == CI_SS_OK) {
            entry.resource = event.params.resource;
            move(entry, send_open_response(entry, CI_SS_OK, entry.resource), ST_ACTIVE);
        } else {
            move(entry, send_open_response(entry, event.params.status, entry.resource), ST_CLOSED);
        }
        return false;
    case event_kind::TimeOut:
        move(entry, send_open_response(entry, CI_SS_NOT_AVAILABLE, entry.resource), ST_CLOSED);
        return false;
    case event_kind::ConnectionClosed:
        if (entry.state == ST_REQUESTER_GONE)
            return false;
        if (event.tcid == entry.tcid_a) {
            // Both sides on the one connection: nothing is left to answer.
            move(entry, true, entry.tcid_a == entry.tcid_b ? ST_CLOSED : ST_REQUESTER_GONE);
            if (entry.state == ST_REQUESTER_GONE)
                start_timer(entry);
        } else {
            move(entry, send_open_response(entry, CI_SS_NOT_AVAILABLE, entry.resource), ST_CLOSED);
        }
        return false;
    default:
        return false;
    }
}

bool on_closing(ci_sess_entry &entry, sess_event &event)
{
    switch (event.kind) {
    case event_kind::CloseResponse:
        if (!routed(entry)) {
            move(entry, send_to_application(CI_SP_CLOSED, 4, entry.number_a, 0, 6), ST_CLOSED);
            return false;
        }
        if (event.tcid == entry.tcid_b && event.number == entry.number_b)
            forward(entry.tcid_a, entry.number_a, event.spdu, event.length);
        else
            forward(entry.tcid_b, entry.number_b, event.spdu, event.length);
        move(entry, true, ST_CLOSED);
        return true;
    case event_kind::TimeOut:
        if (!routed(entry))
            move(entry, send_to_application(CI_SP_CLOSED, 4, entry.number_a, 0, 6), ST_CLOSED);
        else
            move(entry,
                 build_and_send(entry.tcid_a, CI_SPDU_CLOSE_RESPONSE, entry.number_a,
                                {CI_SS_OK, 0, nullptr, 0}),
                 ST_CLOSED);
        return false;
    case event_kind::ConnectionClosed:
        if (!routed(entry)) {
            move(entry, send_to_application(CI_SP_CLOSED, 4, entry.number_a, 0, 6), ST_CLOSED);
        } else if (entry.tcid_a == entry.tcid_b) {
            move(entry, true, ST_CLOSED);
        } else if (event.tcid == entry.tcid_a) {
            move_with_timer(entry, true, ST_CLOSING_REMAINING);
        } else {
            move(entry,
                 build_and_send(entry.tcid_a, CI_SPDU_CLOSE_RESPONSE, entry.number_a,
                                {CI_SS_OK, 0, nullptr, 0}),
                 ST_CLOSED);
        }
        return false;
    default:
        return false;
    }
}

/// Gives one event to a record. The event's buffer is freed unless the record passed it on.
void handle(ci_sess_entry &entry, sess_event &event)
{
    bool consumed = false;
    switch (entry.state) {
    case ST_CLOSED:
        if (event.kind == event_kind::OpenRequest) {
            entry.resource = event.params.resource;
            move(entry,
                 send_to_application(CI_SP_OPEN_IND, 8, entry.number_a, entry.tcid_a, 4,
                                     entry.resource),
                 ST_OPEN_REQUESTED);
        }
        break;
    case ST_OPEN_REQUESTED:
        if (event.kind == event_kind::OpenResponse) {
            const uint8_t status = event.params.status;
            if (event.routed_tcid != 0) {
                entry.tcid_b = event.routed_tcid;
                entry.number_b = uint16_t(2 * index_of(entry) + 2);
                move_with_timer(entry,
                                build_and_send(entry.tcid_b, CI_SPDU_CREATE, entry.number_b,
                                               {0, entry.resource, nullptr, 0}),
                                ST_CREATING);
                if (entry.state != ST_CREATING) {
                    entry.tcid_b = 0;
                    entry.number_b = 0;
                }
            } else if (status == CI_SS_OK) {
                entry.resource = event.params.resource;
                const bool sent = send_open_response(entry, CI_SS_OK, entry.resource);
                if (sent)
                    send_to_application(CI_SP_OPENED, 4, entry.number_a, entry.tcid_a, 6);
                move(entry, sent, ST_ACTIVE);
            } else {
                move(entry, send_open_response(entry, status, entry.resource), ST_CLOSED);
            }
        } else if (event.kind == event_kind::ConnectionClosed) {
            move(entry, true, ST_CLOSED);
        }
        break;
    case ST_ACTIVE:
        consumed = on_active(entry, event);
        break;
    case ST_CREATING:
    case ST_REQUESTER_GONE:
        consumed = on_creating(entry, event);
        break;
    case ST_CLOSING:
        consumed = on_closing(entry, event);
        break;
    case ST_CLOSING_REMAINING:
        if (event.kind == event_kind::CloseResponse || event.kind == event_kind::TimeOut ||
            event.kind == event_kind::ConnectionClosed)
            move(entry, true, ST_CLOSED);
        break;
    default:
        break;
    }
    if (!consumed && event.spdu)
        ci_mem_free(event.spdu);
    release_if_closed(entry);
}

// ---- Input

void from_transport(const ci_layer_msg &msg)
{
    const uint8_t tcid = msg.bytes[4];
    switch (msg.bytes[1]) {
    case CI_TR_OPEN:
        send_to_application(CI_SP_TC_UP, 1, 0, tcid, 4);
        return;
    case CI_TR_CLOSED:
        for (ci_sess_entry &entry : records) {
            if (entry.state == ST_FREE ||
                (entry.tcid_a != tcid && !(routed(entry) && entry.tcid_b == tcid)))
                continue;
            sess_event event{event_kind::ConnectionClosed, tcid, 0, nullptr, 0, {}, 0};
            handle(entry, event);
        }
        send_to_application(CI_SP_TC_GONE, 1, 0, tcid, 4);
        return;
    case CI_TR_SPDU:
        break;
    default:
        return;
    }
    uint8_t *spdu = ci_msg_data(msg);
    const uint16_t length = ci_msg_u16(msg, 12);
    sess_event event{event_kind::SessionNumber, tcid, 0, spdu, length, {}, 0};
    uint8_t tag = 0;
    if (!spdu || ci_spdu_parse(spdu, length, &tag, &event.number, &event.params) < 0) {
        ci_mem_free(spdu);
        return;
    }
    if (tag == CI_SPDU_OPEN_REQUEST) {
        ci_sess_entry *entry = allocate(tcid);
        if (!entry) {
            build_and_send(tcid, CI_SPDU_OPEN_RESPONSE, 0,
                           {CI_SS_NOT_AVAILABLE, event.params.resource, nullptr, 0}, spdu, length);
            return;
        }
        event.kind = event_kind::OpenRequest;
        handle(*entry, event);
        return;
    }
    switch (tag) {
    case CI_SPDU_CREATE_RESPONSE:
        event.kind = event_kind::CreateResponse;
        break;
    case CI_SPDU_CLOSE_REQUEST:
        event.kind = event_kind::CloseRequest;
        break;
    case CI_SPDU_CLOSE_RESPONSE:
        event.kind = event_kind::CloseResponse;
        break;
    default:
        break;
    }
    ci_sess_entry *entry = find_module_session(tcid, event.number);
    if (!entry) {
        ci_mem_free(spdu);
        return;
    }
    handle(*entry, event);
}

void from_application(const ci_layer_msg &msg)
{
    if (msg.bytes[1] == CI_SP_DELETE_TC) {
        ci_layer_msg request = ci_msg_make(0x43, CI_TR_DELETE, 1);
        request.bytes[4] = msg.bytes[4];
        send_to(0x43, request);
        return;
    }
    const uint16_t number = ci_msg_u16(msg, 4);
    sess_event event{event_kind::OpenResponse, 0, number, nullptr, 0, {}, 0};
    switch (msg.bytes[1]) {
    case CI_SP_OPEN_RSP:
        event.params.status = msg.bytes[6];
        event.routed_tcid = msg.bytes[7];
        event.params.resource = be32(&msg.bytes[8]);
        break;
    case CI_SP_APDU:
        event.kind = event_kind::ApduRequest;
        event.spdu = ci_msg_data(msg);
        event.length = ci_msg_u16(msg, 12);
        break;
    case CI_SP_CLOSE_REQ:
        event.kind = event_kind::CloseByHost;
        break;
    default:
        return;
    }
    ci_sess_entry *entry = find_host_session(number);
    if (!entry) {
        ci_mem_free(event.spdu);
        return;
    }
    handle(*entry, event);
}

void timer_expired(uint16_t id)
{
    if (id < CI_SESS_TIMER_ID || id >= CI_SESS_TIMER_ID + CI_SESS_TIMERS)
        return;
    const int slot = id - CI_SESS_TIMER_ID;
    const int index = timer_slots[slot];
    if (index < 0 || records[index].timer != id)
        return;
    ci_timer_stop(id);
    timer_slots[slot] = -1;
    ci_sess_entry &entry = records[index];
    entry.timer = 0;
    sess_event event{event_kind::TimeOut, 0, 0, nullptr, 0, {}, 0};
    handle(entry, event);
}

} // namespace

// ---- SPDU coding

int ci_spdu_build(uint8_t tag, uint16_t session, const ci_spdu_params &params, uint8_t *buffer)
{
    buffer[0] = tag;
    switch (tag) {
    case CI_SPDU_SESSION_NUMBER:
        buffer[1] = 2;
        put_be16(&buffer[2], session);
        if (params.apdu_length)
            std::memmove(&buffer[4], params.apdu, params.apdu_length);
        return params.apdu_length + 4;
    case CI_SPDU_OPEN_RESPONSE:
        buffer[1] = 7;
        buffer[2] = params.status;
        put_be32(&buffer[3], params.resource);
        put_be16(&buffer[7], session);
        return 9;
    case CI_SPDU_CREATE:
        buffer[1] = 6;
        put_be32(&buffer[2], params.resource);
        put_be16(&buffer[6], session);
        return 8;
    case CI_SPDU_CLOSE_REQUEST:
        buffer[1] = 2;
        put_be16(&buffer[2], session);
        return 4;
    case CI_SPDU_CLOSE_RESPONSE:
        buffer[1] = 3;
        buffer[2] = params.status;
        put_be16(&buffer[3], session);
        return 5;
    default:
        return -1;
    }
}

int ci_spdu_parse(const uint8_t *spdu, int length, uint8_t *tag, uint16_t *session,
                  ci_spdu_params *params)
{
    *params = {};
    *session = 0;
    if (length < 1)
        return -2;
    *tag = spdu[0];
    int length_byte = 0;
    int total = 0;
    switch (*tag) {
    case CI_SPDU_SESSION_NUMBER:
        length_byte = 2;
        total = length; // the APDU follows
        if (total < 4)
            return -2;
        break;
    case CI_SPDU_OPEN_REQUEST:
        length_byte = 4;
        total = 6;
        break;
    case CI_SPDU_CREATE_RESPONSE:
        length_byte = 7;
        total = 9;
        break;
    case CI_SPDU_CLOSE_REQUEST:
        length_byte = 2;
        total = 4;
        break;
    case CI_SPDU_CLOSE_RESPONSE:
        length_byte = 3;
        total = 5;
        break;
    default:
        return -1;
    }
    if (length != total || spdu[1] != length_byte)
        return -2;
    switch (*tag) {
    case CI_SPDU_SESSION_NUMBER:
        *session = be16(&spdu[2]);
        params->apdu = &spdu[4];
        params->apdu_length = uint16_t(length - 4);
        break;
    case CI_SPDU_OPEN_REQUEST:
        params->resource = be32(&spdu[2]);
        break;
    case CI_SPDU_CREATE_RESPONSE:
        params->status = spdu[2];
        params->resource = be32(&spdu[3]);
        *session = be16(&spdu[7]);
        break;
    case CI_SPDU_CLOSE_REQUEST:
        *session = be16(&spdu[2]);
        break;
    default: // close_session_response
        params->status = spdu[2];
        *session = be16(&spdu[3]);
        break;
    }
    return total;
}

const ci_sess_entry &ci_sess_record(int index)
{
    return records[index];
}

int ci_sess_in_use()
{
    return in_use;
}

int ci_sess_timers_in_use()
{
    int count = 0;
    for (const int slot : timer_slots)
        count += slot >= 0;
    return count;
}

void ci_sess_task(uint32_t)
{
    for (ci_sess_entry &entry : records) {
        entry = {};
        entry.state = ST_FREE;
    }
    in_use = 0;
    for (int &slot : timer_slots)
        slot = -1;
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        uint16_t timer = 0;
        ci_sess_receive(&kind, &msg, &timer);
        if (kind == CI_POST_TIMER) {
            timer_expired(timer);
        } else if (kind == CI_POST_MESSAGE) {
            if (msg.bytes[0] == 0x34)
                from_transport(msg);
            else if (msg.bytes[0] == 0x54)
                from_application(msg);
        }
    }
}
