// The Common Interface MMI resource: display_control, menus and lists into the store, enquiries,
// close_mmi with its delay, and the answers of the user.
#include "mw/ci/ci_mmi.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_upper.h"

namespace
{

ci_mmi_store store{};
/// The answer text kept for the next answ; swapped under the critical section.
uint8_t *kept_answer = nullptr;

constexpr int CLOSE_DELAY = 0; ///< slot field: seconds of a close_mmi delay still to run
constexpr uint16_t LONGEST_TIMER_S = 60;
constexpr uint8_t CI_SLOT_CLOSING = 5;
constexpr uint8_t KEY_EXIT = 28;

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_MMI).slots[slot];
}

/// A new text block {u16 length, bytes}; null without memory.
uint8_t *text_block(const uint8_t *text, int length)
{
    auto *block = static_cast<uint8_t *>(ci_mem_alloc(uint16_t(2 + length)));
    if (!block)
        return nullptr;
    block[0] = uint8_t(length >> 8);
    block[1] = uint8_t(length);
    if (length > 0)
        std::memcpy(block + 2, text, size_t(length));
    return block;
}

uint16_t block_length(const uint8_t *block)
{
    return block ? uint16_t(block[0] << 8 | block[1]) : 0;
}

void replace(uint8_t *&field, uint8_t *block)
{
    ci_mem_free(field);
    field = block;
}

/// The text objects of a body, one after another.
struct TextReader {
    const uint8_t *at;
    const uint8_t *end;
    bool failed = false;
    /// The next text; false at the end or on a text that does not parse (then `failed`).
    bool next(const uint8_t **text, int *length)
    {
        if (at >= end)
            return false;
        int header = 0;
        if (ci_mmi_parse_text(at, int(end - at), &header, length) != 0) {
            failed = true;
            return false;
        }
        *text = at + header;
        at += header + *length;
        return true;
    }
};

/// Appends texts to the items block; false without memory.
bool append_items(TextReader &reader, int limit)
{
    const uint8_t *text = nullptr;
    int length = 0;
    int added = 0;
    while ((limit < 0 || added < limit) && reader.next(&text, &length)) {
        // At most 255 items, and the block's size in 16 bits: what does not fit is not shown.
        if (store.item_count == 255 || store.items_bytes + 2 + length > 0xFFFF)
            continue;
        const uint16_t size = uint16_t(store.items_bytes + 2 + length);
        auto *grown = static_cast<uint8_t *>(ci_mem_grow(store.items, store.items_bytes, size));
        if (!grown)
            return false;
        grown[store.items_bytes] = uint8_t(length >> 8);
        grown[store.items_bytes + 1] = uint8_t(length);
        std::memcpy(grown + store.items_bytes + 2, text, size_t(length));
        store.items = grown;
        store.items_bytes = size;
        ++store.item_count;
        ++added;
    }
    return !reader.failed && (limit < 0 || added == limit);
}

/// menu_last or list_last with no continuation pending.
bool parse_last(const uint8_t *body, int length)
{
    if (length < 1)
        return false;
    const uint8_t choice_nb = body[0];
    TextReader reader{body + 1, body + length};
    uint8_t **headers[3] = {&store.title, &store.subtitle, &store.bottom};
    for (uint8_t **field : headers) {
        const uint8_t *text = nullptr;
        int text_length = 0;
        if (!reader.next(&text, &text_length))
            return false;
        uint8_t *block = text_block(text, text_length);
        if (!block)
            return false;
        replace(*field, block);
    }
    replace(store.items, nullptr);
    store.items_bytes = 0;
    store.item_count = 0;
    if (!append_items(reader, choice_nb == 255 ? -1 : choice_nb))
        return false;
    store.items_present = 1;
    return true;
}

/// A _more part, or the _last after one.
bool parse_more(const uint8_t *body, int length)
{
    if (length < 1)
        return false;
    const bool first = !store.continuation;
    store.continuation = 1;
    TextReader reader{body + 1, body + length};
    if (first) {
        replace(store.items, nullptr);
        store.items_bytes = 0;
        store.item_count = 0;
    }
    uint8_t **headers[3] = {&store.title, &store.subtitle, &store.bottom};
    for (uint8_t **field : headers) {
        const uint8_t *text = nullptr;
        int text_length = 0;
        if (!reader.next(&text, &text_length))
            return !reader.failed; // the body may end after its headers
        // Later parts give a header only where none is stored, or an empty one was.
        if (!first && *field && (block_length(*field) != 0 || text_length == 0))
            continue;
        uint8_t *block = text_block(text, text_length);
        if (!block)
            return false;
        replace(*field, block);
    }
    if (!append_items(reader, -1))
        return false;
    store.items_present = 1;
    return true;
}

/// Sends a small object on the session; 1 sent.
int send_bytes(uint16_t session, const uint8_t *bytes, int length)
{
    return ci_appl_send_bytes(session, bytes, uint16_t(length));
}

void send_close_mmi(uint16_t session)
{
    static const uint8_t CLOSE[5] = {0x9F, 0x88, 0x00, 0x01, 0x00};
    send_bytes(session, CLOSE, sizeof CLOSE);
}

/// A close_mmi delay: timers of at most 60 s one after another, the seconds left in the slot.
void run_close_delay(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    uint8_t &left = entry.fields[CLOSE_DELAY];
    const uint8_t step = left > LONGEST_TIMER_S ? uint8_t(LONGEST_TIMER_S) : left;
    left = uint8_t(left - step);
    entry.timer = ci_appl_timer_start(uint16_t(step * 1000));
}

void on_apdu(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    ci_appl_timer_stop(CI_RES_MMI, slot);
    const ci_received_apdu in = ci_appl_received_apdu();
    uint32_t tag = 0;
    ci_mmi_object object{};
    if (ci_mmi_apdu_parse(in.apdu, in.length, &tag, &object) == 0) {
        switch (tag) {
        case CI_TAG_CLOSE_MMI:
            if (object.command == 1 && object.value > 0) {
                entry.fields[CLOSE_DELAY] = object.value;
                entry.state = CI_SLOT_CLOSING;
                run_close_delay(slot);
            } else {
                ci_appl_send_close(entry.session);
            }
            ci_notify_ui(16, uint16_t(slot), nullptr);
            break;
        case CI_TAG_DISPLAY_CONTROL:
            if (object.command == 1 && object.value == 1) {
                static const uint8_t ACK[6] = {0x9F, 0x88, 0x02, 0x02, 0x01, 0x01};
                send_bytes(entry.session, ACK, sizeof ACK);
            } else {
                const uint8_t reply[5] = {0x9F, 0x88, 0x02, 0x01,
                                          uint8_t(object.command == 1 ? 0xF1 : 0xF0)};
                send_bytes(entry.session, reply, sizeof reply);
            }
            break;
        case CI_TAG_ENQ: {
            const ci_enquiry_args args{object.blind, object.answer_length,
                                       reinterpret_cast<const char *>(object.text),
                                       object.text_length};
            ci_notify_ui(13, uint16_t(slot), &args);
            break;
        }
        case CI_TAG_MENU_LAST:
            ci_notify_ui(10, uint16_t(slot), nullptr);
            break;
        case CI_TAG_LIST_LAST:
            ci_notify_ui(11, uint16_t(slot), nullptr);
            break;
        default:
            break;
        }
    }
    ci_mem_free(in.apdu);
}

/// Driver request 12: exit closes the MMI, anything else is menu_answ with the choice.
void menu_answer(int slot, uint8_t choice, uint8_t key)
{
    const uint16_t session = slot_of(slot).session;
    if (choice == 255 || key == KEY_EXIT) {
        send_close_mmi(session);
        return;
    }
    const uint8_t answ[5] = {0x9F, 0x88, 0x0B, 0x01, choice};
    send_bytes(session, answ, sizeof answ);
}

/// Driver request 14: exit closes the MMI; answ_id 1 sends the kept text, 0 cancels.
void enq_answer(int slot, uint8_t answ_id, uint8_t key)
{
    const uint16_t session = slot_of(slot).session;
    const int key_lock = os_enter_critical();
    uint8_t *text = kept_answer;
    kept_answer = nullptr;
    os_exit_critical(key_lock);
    if (answ_id == 255 || key == KEY_EXIT) {
        ci_mem_free(text);
        send_close_mmi(session);
        return;
    }
    const int length = answ_id == 1 && text ? text[1] : 0;
    uint8_t apdu[3 + 3 + 1 + 255] = {0x9F, 0x88, 0x08};
    int size = 0;
    ci_length_field_encode(&apdu[3], uint16_t(1 + length), &size);
    apdu[3 + size] = answ_id == 1 ? 1 : 0;
    if (length > 0)
        std::memcpy(&apdu[4 + size], text + 2, size_t(length));
    ci_mem_free(text);
    send_bytes(session, apdu, 4 + size + length);
}

} // namespace

const ci_mmi_store &ci_mmi_get_store()
{
    return store;
}

void ci_mmi_store_clear()
{
    replace(store.title, nullptr);
    replace(store.subtitle, nullptr);
    replace(store.bottom, nullptr);
    replace(store.items, nullptr);
    store = {};
}

int ci_mmi_parse_text(const uint8_t *object, int length, int *header_length, int *text_length)
{
    // A text object is an APDU of its own inside the body: the same tag and length rules.
    uint32_t tag = 0;
    ci_apdu_body body{};
    if (ci_apdu_parse(object, length, &tag, &body) != 1 ||
        (tag != CI_TAG_TEXT_LAST && tag != CI_TAG_TEXT_MORE))
        return -1;
    *header_length = int(body.body - object);
    *text_length = body.length;
    return 0;
}

int ci_mmi_apdu_parse(const uint8_t *apdu, int length, uint32_t *tag, ci_mmi_object *out)
{
    *out = {};
    ci_apdu_body body{};
    if (ci_apdu_parse(apdu, length, tag, &body) != 1)
        return -1;
    const uint8_t *b = body.body;
    switch (*tag) {
    case CI_TAG_CLOSE_MMI:       // command, and the delay for command 1
    case CI_TAG_DISPLAY_CONTROL: // command, and the mode for command 1
        if (body.length < 1)
            return -1;
        out->command = b[0];
        if (out->command == 1) {
            if (body.length < 2)
                return -1;
            out->value = b[1];
        }
        return 0;
    case CI_TAG_ENQ:
        if (body.length < 2)
            return -1;
        out->blind = b[0] & 1;
        out->answer_length = b[1];
        if (body.length > 2) {
            out->text = &b[2];
            out->text_length = uint16_t(body.length - 2);
        }
        return 0;
    case CI_TAG_MENU_LAST:
    case CI_TAG_LIST_LAST: {
        const bool stored =
            store.continuation ? parse_more(b, body.length) : parse_last(b, body.length);
        return stored ? 0 : -1;
    }
    case CI_TAG_MENU_MORE:
    case CI_TAG_LIST_MORE:
        if (parse_more(b, body.length))
            return 0;
        ci_mmi_store_clear();
        return -1;
    default:
        return 0;
    }
}

int ci_mmi_keep_answer(uint8_t length, const uint8_t *text)
{
    auto *block = static_cast<uint8_t *>(ci_mem_alloc(uint16_t(2 + length)));
    if (!block)
        return -1;
    block[0] = 0;
    block[1] = length;
    if (length > 0)
        std::memcpy(block + 2, text, length);
    const int key = os_enter_critical();
    uint8_t *old = kept_answer;
    kept_answer = block;
    os_exit_critical(key);
    ci_mem_free(old);
    return 0;
}

void ci_mmi_handler(int slot, uint8_t code)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    ci_session_slot &entry = slot_of(slot);
    switch (code) {
    case CI_SP_OPENED:
        entry.state = CI_SLOT_OPEN;
        entry.fields[CLOSE_DELAY] = 0;
        ci_mmi_store_clear();
        break;
    case CI_SP_APDU:
        on_apdu(slot);
        break;
    case CI_SP_CLOSED:
        ci_appl_release_slot(CI_RES_MMI, slot);
        ci_mmi_store_clear();
        ci_notify_ui(16, uint16_t(slot), nullptr);
        break;
    case CI_APPL_TIMEOUT:
        if (entry.state != CI_SLOT_CLOSING)
            break;
        if (entry.fields[CLOSE_DELAY] > 0)
            run_close_delay(slot);
        else
            ci_appl_send_close(entry.session);
        break;
    default:
        break;
    }
}

void ci_mmi_answer(int slot, uint8_t code, uint8_t choice, uint8_t key)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    if (code == CI_REQUEST_MENU_ANSWER)
        menu_answer(slot, choice, key);
    else if (code == CI_REQUEST_ENQ_ANSWER)
        enq_answer(slot, choice, key);
}
