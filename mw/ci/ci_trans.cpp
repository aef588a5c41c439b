// The Common Interface transport layer: TPDU coding and the task ci_trans.
#include "mw/ci/ci_trans.h"

#include <cstring>

#include "mw/ci/ci_link.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_start.h"

namespace
{

constexpr uint8_t REC_FREE = 1;
constexpr uint8_t REC_NEW = 2;
constexpr uint8_t REC_CREATING = 3;
constexpr uint8_t REC_ACTIVE = 4;
constexpr uint8_t REC_POLLED = 5;
constexpr uint8_t REC_SENDING = 6;
constexpr uint8_t REC_RECEIVING = 7;
constexpr uint8_t REC_DELETING = 8;

struct queued_request {
    uint8_t code;
    uint8_t *spdu;
    uint16_t length;
};

struct ci_trans_conn {
    uint16_t slot;
    uint8_t state;
    uint8_t tcid;
    uint16_t poll_timer;
    uint16_t answer_timer;
    uint8_t *start;
    uint8_t *position;
    uint16_t remaining;
    uint8_t *reassembly;
    uint16_t reassembled;
    uint8_t module_request;
    queued_request queue[CI_TRANS_QUEUE];
    uint8_t queue_read;
    uint8_t queue_count;
};

ci_trans_conn records[CI_TRANS_CONNECTIONS];
int records_in_use = 0;

enum class event_kind { LinkUp, LinkDown, Tpdu, Spdu, Delete, PollTime };

struct event {
    event_kind kind;
    uint8_t tag;
    ci_tpdu_info info;
    uint8_t *spdu; ///< Spdu: handed over to the record
    uint16_t length;
};

void append_length(uint8_t *buffer, int *position, uint16_t value)
{
    if (value < 0x80) {
        buffer[(*position)++] = uint8_t(value);
    } else if (value < 0x100) {
        buffer[(*position)++] = 0x81;
        buffer[(*position)++] = uint8_t(value);
    } else {
        buffer[(*position)++] = 0x82;
        buffer[(*position)++] = uint8_t(value >> 8);
        buffer[(*position)++] = uint8_t(value);
    }
}

// ---- Records

ci_trans_conn *find_record(uint8_t tcid)
{
    for (ci_trans_conn &record : records) {
        if (record.state != REC_FREE && record.tcid == tcid)
            return &record;
    }
    return nullptr;
}

/// A free record with the lowest free tcid, in state 2, or null.
ci_trans_conn *new_record(uint16_t slot)
{
    uint8_t tcid = 0;
    for (uint8_t candidate = 1; candidate <= CI_TRANS_CONNECTIONS && tcid == 0; ++candidate) {
        if (!find_record(candidate))
            tcid = candidate;
    }
    if (tcid == 0)
        return nullptr;
    for (ci_trans_conn &record : records) {
        if (record.state != REC_FREE)
            continue;
        record = {};
        record.state = REC_NEW;
        record.slot = slot;
        record.tcid = tcid;
        ++records_in_use;
        return &record;
    }
    return nullptr;
}

void stop_timer(uint16_t &timer)
{
    if (timer != 0) {
        ci_timer_stop(timer);
        timer = 0;
    }
}

void release(ci_trans_conn &record)
{
    stop_timer(record.poll_timer);
    stop_timer(record.answer_timer);
    ci_mem_free(record.start);
    ci_mem_free(record.reassembly);
    while (record.queue_count > 0) {
        ci_mem_free(record.queue[record.queue_read].spdu);
        record.queue_read = uint8_t((record.queue_read + 1) % CI_TRANS_QUEUE);
        --record.queue_count;
    }
    record = {};
    record.state = REC_FREE;
    --records_in_use;
}

// ---- Sending

void send_to_session(uint8_t code, uint8_t tcid, uint8_t *data = nullptr, uint16_t length = 0)
{
    ci_layer_msg msg = ci_msg_make(0x34, code, data ? 12 : 1);
    msg.bytes[4] = tcid;
    if (data) {
        ci_msg_set_data(msg, data);
        ci_msg_set_u16(msg, 12, length);
    }
    if (!ci_send(msg))
        ci_mem_free(data);
}

void restart_answer_timer(ci_trans_conn &record)
{
    stop_timer(record.answer_timer);
    record.answer_timer =
        ci_timer_start(uint16_t(CI_TRANS_ANSWER_TIMER + record.tcid), CI_TRANS_ANSWER_MS);
}

/// Hands a TPDU to the link layer and waits for the module's answer at most CI_TRANS_ANSWER_MS.
void send_tpdu(ci_trans_conn &record, uint8_t tag, const ci_tpdu_info &info = {})
{
    auto *tpdu = static_cast<uint8_t *>(ci_mem_alloc(uint16_t(info.length + 10)));
    if (!tpdu)
        return;
    const int length = ci_tpdu_build(tag, record.tcid, info, tpdu);
    ci_layer_msg msg = ci_msg_make(0x32, CI_LN_TPDU, 12);
    ci_msg_set_slot(msg, record.slot);
    msg.bytes[6] = record.tcid;
    ci_msg_set_data(msg, tpdu);
    ci_msg_set_u16(msg, 12, uint16_t(length));
    if (!ci_send(msg))
        ci_mem_free(tpdu);
    restart_answer_timer(record);
}

void arm_poll(ci_trans_conn &record)
{
    stop_timer(record.answer_timer);
    stop_timer(record.poll_timer);
    record.poll_timer =
        ci_timer_start(uint16_t(CI_TRANS_POLL_TIMER + record.tcid), CI_TRANS_POLL_MS);
}

/// Sends the next piece of the SPDU being sent: state 5 after the last, else 6.
void send_piece(ci_trans_conn &record)
{
    const bool last = record.remaining <= CI_TRANS_PIECE;
    const uint16_t piece = last ? record.remaining : uint16_t(CI_TRANS_PIECE - 1);
    send_tpdu(record, last ? CI_T_DATA_LAST : CI_T_DATA_MORE, {0, record.position, piece});
    record.position += piece;
    record.remaining = uint16_t(record.remaining - piece);
    if (last) {
        ci_mem_free(record.start);
        record.start = record.position = nullptr;
        record.state = REC_POLLED;
    } else {
        record.state = REC_SENDING;
    }
}

void send_spdu(ci_trans_conn &record, uint8_t *spdu, uint16_t length)
{
    stop_timer(record.poll_timer);
    record.start = record.position = spdu;
    record.remaining = length;
    send_piece(record);
}

void queue_request(ci_trans_conn &record, uint8_t code, uint8_t *spdu, uint16_t length)
{
    if (record.queue_count == CI_TRANS_QUEUE) {
        ci_mem_free(spdu);
        return;
    }
    record.queue[(record.queue_read + record.queue_count) % CI_TRANS_QUEUE] = {code, spdu, length};
    ++record.queue_count;
}

void closed(ci_trans_conn &record)
{
    send_to_session(CI_TR_CLOSED, record.tcid);
    record.state = REC_NEW;
}

void delete_connection(ci_trans_conn &record)
{
    stop_timer(record.poll_timer);
    send_tpdu(record, CI_T_DELETE_T_C);
    record.state = REC_DELETING;
}

/// Appends received data; false when the SPDU would pass 65535 bytes (it is dropped).
bool append(ci_trans_conn &record, const ci_tpdu_info &info)
{
    if (uint32_t(record.reassembled) + info.length > 65535) {
        ci_mem_free(record.reassembly);
        record.reassembly = nullptr;
        record.reassembled = 0;
        return false;
    }
    auto *grown = static_cast<uint8_t *>(ci_mem_grow(record.reassembly, record.reassembled,
                                                     uint16_t(record.reassembled + info.length)));
    if (!grown)
        return true;
    std::memcpy(grown + record.reassembled, info.data, info.length);
    record.reassembly = grown;
    record.reassembled = uint16_t(record.reassembled + info.length);
    return true;
}

void handle(ci_trans_conn &record, const event &input);

/// The events shared by states 5, 6 and 7. False when the event is not one of them.
bool handle_waiting(ci_trans_conn &record, const event &input)
{
    switch (input.kind) {
    case event_kind::Tpdu:
        if (input.tag != CI_T_DELETE_T_C)
            return false;
        record.module_request = CI_T_DELETE_T_C;
        send_tpdu(record, CI_T_D_T_C_REPLY);
        closed(record);
        return true;
    case event_kind::LinkDown:
        closed(record);
        return true;
    case event_kind::Spdu:
        queue_request(record, CI_TR_SPDU, input.spdu, input.length);
        return true;
    case event_kind::Delete:
        queue_request(record, CI_TR_DELETE, nullptr, 0);
        return true;
    default:
        return false;
    }
}

void request_connection(ci_trans_conn &record)
{
    record.module_request = CI_T_REQUEST_T_C;
    ci_trans_conn *added = new_record(record.slot);
    if (!added) {
        send_tpdu(record, CI_T_T_C_ERROR, {1, nullptr, 0});
        return;
    }
    send_tpdu(record, CI_T_NEW_T_C, {added->tcid, nullptr, 0});
    send_tpdu(*added, CI_T_CREATE_T_C);
    added->state = REC_CREATING;
}

void handle(ci_trans_conn &record, const event &input)
{
    const bool tpdu = input.kind == event_kind::Tpdu;
    const bool sb = tpdu && input.tag == CI_T_SB;
    const bool da = sb && input.info.byte != 0;
    switch (record.state) {
    case REC_NEW:
        if (input.kind == event_kind::LinkUp) {
            send_tpdu(record, CI_T_CREATE_T_C);
            record.state = REC_CREATING;
        }
        break;
    case REC_CREATING:
        if (tpdu && input.tag == CI_T_C_T_C_REPLY) {
            send_to_session(CI_TR_OPEN, record.tcid);
        } else if (da) {
            send_tpdu(record, CI_T_RCV);
            record.state = REC_RECEIVING;
        } else if (sb) {
            send_tpdu(record, CI_T_DATA_LAST);
            record.state = REC_POLLED;
        } else if (tpdu && input.tag == CI_T_DELETE_T_C) {
            send_tpdu(record, CI_T_D_T_C_REPLY);
            record.state = REC_NEW;
        } else if (input.kind == event_kind::LinkDown) {
            record.state = REC_NEW;
        } else if (input.kind == event_kind::Spdu) {
            ci_mem_free(input.spdu);
        }
        break;
    case REC_ACTIVE:
        switch (input.kind) {
        case event_kind::Spdu:
            send_spdu(record, input.spdu, input.length);
            break;
        case event_kind::PollTime:
            send_tpdu(record, CI_T_DATA_LAST);
            record.state = REC_POLLED;
            break;
        case event_kind::Delete:
            delete_connection(record);
            break;
        case event_kind::LinkDown:
            stop_timer(record.poll_timer);
            closed(record);
            break;
        case event_kind::Tpdu:
            delete_connection(record);
            break;
        default:
            break;
        }
        break;
    case REC_POLLED:
        if (sb && !da) {
            if (record.remaining > 0)
                send_piece(record);
            else if (record.module_request)
                record.module_request = 0;
            else {
                arm_poll(record);
                record.state = REC_ACTIVE;
            }
        } else if (da) {
            send_tpdu(record, CI_T_RCV);
            record.state = REC_RECEIVING;
        } else if (tpdu && input.tag == CI_T_REQUEST_T_C) {
            request_connection(record);
        } else if (input.kind == event_kind::PollTime) {
        } else if (!handle_waiting(record, input) && tpdu) {
            delete_connection(record);
        }
        break;
    case REC_SENDING:
        if (sb) {
            send_piece(record);
        } else if (!handle_waiting(record, input) && tpdu) {
            delete_connection(record);
        }
        break;
    case REC_RECEIVING:
        if (tpdu && (input.tag == CI_T_DATA_MORE || input.tag == CI_T_DATA_LAST)) {
            if (!append(record, input.info)) {
                // An SPDU longer than 65535 bytes cannot be handed on: the connection goes.
                kernel::printf("ci: connection %u: SPDU of more than 65535 bytes, deleted\n",
                               unsigned(record.tcid));
                delete_connection(record);
            } else if (input.tag == CI_T_DATA_LAST) {
                uint8_t *spdu = record.reassembly;
                const uint16_t length = record.reassembled;
                record.reassembly = nullptr;
                record.reassembled = 0;
                if (spdu)
                    send_to_session(CI_TR_SPDU, record.tcid, spdu, length);
            }
        } else if (da) {
            send_tpdu(record, CI_T_RCV);
        } else if (sb) {
            if (record.module_request) {
                record.module_request = 0;
            } else {
                arm_poll(record);
                record.state = REC_ACTIVE;
            }
        } else if (!handle_waiting(record, input) && tpdu) {
            delete_connection(record);
        }
        break;
    case REC_DELETING:
        if ((tpdu && input.tag == CI_T_D_T_C_REPLY) || input.kind == event_kind::LinkDown) {
            closed(record);
        } else if (input.kind == event_kind::Spdu) {
            ci_mem_free(input.spdu);
        }
        break;
    default:
        break;
    }
}

/// Runs an event, then a queued session request when the event left the record active.
void run(ci_trans_conn &record, const event &input)
{
    const uint8_t before = record.state;
    handle(record, input);
    if ((before == REC_POLLED || before == REC_SENDING || before == REC_RECEIVING) &&
        record.state == REC_ACTIVE && record.queue_count > 0) {
        const queued_request next = record.queue[record.queue_read];
        record.queue_read = uint8_t((record.queue_read + 1) % CI_TRANS_QUEUE);
        --record.queue_count;
        event queued{};
        queued.kind = next.code == CI_TR_SPDU ? event_kind::Spdu : event_kind::Delete;
        queued.spdu = next.spdu;
        queued.length = next.length;
        handle(record, queued);
    }
    if (record.state == REC_NEW) {
        release(record);
        return;
    }
    // The module's answer is waited for at most CI_TRANS_ANSWER_MS from the last exchange.
    if (record.state == REC_ACTIVE)
        stop_timer(record.answer_timer);
    else if (input.kind == event_kind::Tpdu)
        restart_answer_timer(record);
}

void tpdu_received(const ci_layer_msg &msg)
{
    uint8_t *unit = ci_msg_data(msg);
    const int length = ci_msg_u16(msg, 12);
    const uint16_t slot = ci_msg_slot(msg);
    // A response and the T_SB behind it; what follows is dropped.
    int offset = 0;
    for (int taken = 0; taken < 2 && offset < length; ++taken) {
        event input{};
        input.kind = event_kind::Tpdu;
        const int used =
            ci_tpdu_parse(unit + offset, length - offset, msg.bytes[6], &input.tag, &input.info);
        ci_trans_conn *record = used > 0 ? find_record(msg.bytes[6]) : nullptr;
        if (!record || record->slot != slot)
            break;
        run(*record, input);
        offset += used;
    }
    ci_mem_free(unit);
}

void timer_expired(uint16_t id)
{
    ci_timer_stop(id);
    for (ci_trans_conn &record : records) {
        if (record.state == REC_FREE)
            continue;
        if (record.poll_timer == id && id == CI_TRANS_POLL_TIMER + record.tcid) {
            record.poll_timer = 0;
            run(record, {event_kind::PollTime, 0, {}, nullptr, 0});
            return;
        }
        if (record.answer_timer == id && id == CI_TRANS_ANSWER_TIMER + record.tcid) {
            record.answer_timer = 0;
            kernel::printf("ci: slot %u: the module does not answer on connection %u\n",
                           unsigned(record.slot), unsigned(record.tcid));
            ci_layer_msg msg = ci_msg_make(0x32, CI_LN_NOT_ANSWERING, 2);
            ci_msg_set_slot(msg, record.slot);
            ci_send(msg);
            return;
        }
    }
}

void dispatch(const ci_layer_msg &msg)
{
    const uint8_t source = msg.bytes[0] >> 4;
    const uint16_t slot = ci_msg_slot(msg);
    if (source == CI_LAYER_LINK) {
        switch (msg.bytes[1]) {
        case CI_LN_LINK_UP:
            if (ci_trans_conn *record = new_record(slot))
                run(*record, {event_kind::LinkUp, 0, {}, nullptr, 0});
            return;
        case CI_LN_LINK_DOWN:
            for (ci_trans_conn &record : records) {
                if (record.state != REC_FREE && record.slot == slot)
                    run(record, {event_kind::LinkDown, 0, {}, nullptr, 0});
            }
            return;
        case CI_LN_TPDU:
            tpdu_received(msg);
            return;
        default:
            return;
        }
    }
    ci_trans_conn *record = find_record(msg.bytes[4]);
    uint8_t *spdu = msg.bytes[1] == CI_TR_SPDU ? ci_msg_data(msg) : nullptr;
    if (!record) {
        ci_mem_free(spdu);
        return;
    }
    if (msg.bytes[1] == CI_TR_SPDU)
        run(*record, {event_kind::Spdu, 0, {}, spdu, ci_msg_u16(msg, 12)});
    else if (msg.bytes[1] == CI_TR_DELETE)
        run(*record, {event_kind::Delete, 0, {}, nullptr, 0});
}

} // namespace

int ci_tpdu_build(uint8_t tag, uint8_t tcid, const ci_tpdu_info &info, uint8_t *buffer)
{
    int position = 0;
    switch (tag) {
    case CI_T_RCV:
    case CI_T_CREATE_T_C:
    case CI_T_DELETE_T_C:
    case CI_T_D_T_C_REPLY:
        buffer[0] = tag;
        buffer[1] = 1;
        buffer[2] = tcid;
        return 3;
    case CI_T_NEW_T_C:
    case CI_T_T_C_ERROR:
        buffer[0] = tag;
        buffer[1] = 2;
        buffer[2] = tcid;
        buffer[3] = info.byte;
        return 4;
    case CI_T_DATA_LAST:
    case CI_T_DATA_MORE:
        buffer[position++] = tag;
        append_length(buffer, &position, uint16_t(info.length + 1));
        buffer[position++] = tcid;
        if (info.length)
            std::memcpy(buffer + position, info.data, info.length);
        return position + info.length;
    default:
        return 0;
    }
}

int ci_tpdu_parse(const uint8_t *buffer, int length, uint8_t expected_tcid, uint8_t *tag,
                  ci_tpdu_info *info)
{
    if (length < 3)
        return -1;
    *tag = buffer[0];
    int position = 1;
    int value = buffer[position++];
    if (value == 0x81) {
        value = buffer[position++];
    } else if (value == 0x82) {
        if (length < 4)
            return -1;
        value = buffer[position] << 8 | buffer[position + 1];
        position += 2;
    } else if (value >= 0x80) {
        return -1;
    }
    // The body holds at least the tcid and lies inside the bytes.
    if (value < 1 || position + value > length || buffer[position] != expected_tcid)
        return -1;
    *info = {};
    switch (*tag) {
    case CI_T_SB:
        if (value < 2)
            return -1;
        info->byte = buffer[position + 1] & 0x80;
        break;
    case CI_T_C_T_C_REPLY:
    case CI_T_DELETE_T_C:
    case CI_T_D_T_C_REPLY:
    case CI_T_REQUEST_T_C:
        break;
    case CI_T_DATA_LAST:
    case CI_T_DATA_MORE:
        info->data = buffer + position + 1;
        info->length = uint16_t(value - 1);
        break;
    default:
        return -1;
    }
    return position + value;
}

uint16_t ci_trans_conn_slot(uint8_t tcid)
{
    for (const ci_trans_conn &record : records) {
        if (record.state != REC_FREE && record.tcid == tcid)
            return record.slot;
    }
    return 256;
}

void ci_trans_task(uint32_t)
{
    for (ci_trans_conn &record : records) {
        record = {};
        record.state = REC_FREE;
    }
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        uint16_t timer = 0;
        ci_trans_receive(&kind, &msg, &timer);
        if (kind == CI_POST_MESSAGE)
            dispatch(msg);
        else if (kind == CI_POST_TIMER)
            timer_expired(timer);
    }
}
