// The Common Interface application layer (task ci_appl): dispatch, session slots, application
// timers and the APDU codec.
#include "mw/ci/ci_appl.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_upper.h"

namespace
{

// The fixed part of a table entry, which ci_appl_init() copies into `resources`.
struct host_resource {
    uint32_t resource;
    uint8_t sessions_allowed;
};

// Rows must stay in the order of the CI_RES_ constants, because `resources` is filled by position
// and handlers are picked by that index.
const host_resource HOST_RESOURCES[CI_RESOURCES] = {
    {CI_RID_RM, 255}, {CI_RID_AI, 255}, {CI_RID_CA, 255}, {CI_RID_DT, 255}, {CI_RID_MMI, 1},
};

ci_resource_entry resources[CI_RESOURCES];
ci_module_resource module_resources[CI_MODULE_RESOURCES];
// Changed only together with a module entry: one up in ci_rm_add_module_resource(), one down in
// ci_rm_remove_module_resource().
uint8_t profile_count = CI_RESOURCES;
// Entry i holds 0 while free and its own id, 128 + i, while taken.
uint16_t timers[CI_APPL_TIMERS];
// One buffer serves both directions, so a handler has to take what it needs from the received
// message before it sends: preparing an outgoing message overwrites it.
ci_layer_msg message;

// The low six bits hold the version: 0x00010041 gives 1.
uint8_t version_of(uint32_t resource)
{
    return uint8_t(resource & 0x3F);
}

} // namespace

// The index is not checked; callers pass a CI_RES_ constant or a loop index below CI_RESOURCES.
ci_resource_entry &ci_appl_resource(int index)
{
    return resources[index];
}

const ci_module_resource &ci_appl_module_resource(int index)
{
    return module_resources[index];
}

uint8_t ci_appl_profile_count()
{
    return profile_count;
}

ci_layer_msg &ci_appl_msg()
{
    return message;
}

int ci_appl_timers_in_use()
{
    int count = 0;
    for (const uint16_t id : timers)
        count += id != 0;
    return count;
}

// ---- Start and dispatch

void ci_appl_init()
{
    for (int i = 0; i < CI_RESOURCES; ++i) {
        resources[i] = {};
        resources[i].resource = HOST_RESOURCES[i].resource;
        resources[i].sessions_allowed = HOST_RESOURCES[i].sessions_allowed;
    }
    for (ci_module_resource &entry : module_resources)
        entry = {};
    profile_count = CI_RESOURCES;
    for (uint16_t &id : timers)
        id = 0;
    ci_dt_reset();
    ci_ca_init();
    os_signal_semaphore(ci_appl_sem());
}

// The slot goes through unchecked, since the CA PMT request passes 255, which is no slot; each
// handler tests its own range.
void ci_appl_call_resource(int resource, int slot, uint8_t code)
{
    switch (resource) {
    case CI_RES_RM:
        ci_rm_handler(slot, code);
        break;
    case CI_RES_AI:
        ci_ai_handler(slot, code);
        break;
    case CI_RES_CA:
        ci_ca_handler(slot, code);
        break;
    case CI_RES_DT:
        ci_dt_handler(slot, code);
        break;
    case CI_RES_MMI:
        ci_mmi_handler(slot, code);
        break;
    default:
        break;
    }
}

// Sorts timer expiries, driver requests and session layer primitives. A request code of 0 marks a
// message from the session layer, whose primitive is then read from the shared buffer.
void ci_appl_dispatch(uint8_t kind, uint16_t timer, const ci_appl_request &request)
{
    if (kind == CI_POST_TIMER) {
        if (timer >= CI_APPL_TIMER_ID && timer < CI_APPL_TIMER_ID + CI_APPL_TIMERS)
            ci_appl_timer_expired(timer);
        return;
    }
    if (kind != CI_POST_MESSAGE)
        return;
    switch (request.code) {
    case 0:
        break;
    case CI_REQUEST_CA_PMT:
        // The request concerns every CA session, so no slot is named; ci_ca_handler() tests this
        // code before it looks at the slot.
        ci_appl_call_resource(CI_RES_CA, 255, CI_REQUEST_CA_PMT);
        return;
    case CI_REQUEST_ENTER_MENU:
        ci_appl_call_resource(CI_RES_AI, request.key, CI_REQUEST_ENTER_MENU);
        return;
    case CI_REQUEST_MENU_ANSWER:
    case CI_REQUEST_ENQ_ANSWER:
        // `value` packs two numbers: 0x0203 is passed on as 2 and 3.
        ci_mmi_answer(request.value >> 8, request.code, uint8_t(request.value), request.key);
        return;
    default:
        return;
    }
    const uint8_t code = message.bytes[1];
    switch (code) {
    case CI_SP_OPEN_IND:
        ci_appl_open_session(message.bytes[4], ci_msg_u16(message, 6), be32(&message.bytes[8]));
        return;
    case CI_SP_OPENED:
    case CI_SP_APDU:
    case CI_SP_CLOSED: {
        int resource = 0;
        int slot = 0;
        // A session number that no slot holds is ignored, apart from freeing the block an APDU
        // brought.
        if (ci_appl_find_session(ci_msg_u16(message, 4), &resource, &slot))
            ci_appl_call_resource(resource, slot, code);
        else if (code == CI_SP_APDU)
            ci_mem_free(ci_msg_data(message)); // handed to us all the same
        return;
    }
    case CI_SP_TC_GONE:
        ci_appl_tc_gone(message.bytes[4]);
        return;
    default:
        return;
    }
}

int ci_appl_find_session(uint16_t session, int *resource, int *slot)
{
    for (int r = 0; r < CI_RESOURCES; ++r) {
        for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
            const ci_session_slot &entry = resources[r].slots[s];
            // The state has to be tested too: a released slot keeps session 0 and would otherwise
            // match that number.
            if (entry.state != CI_SLOT_FREE && entry.session == session) {
                *resource = r;
                *slot = s;
                return 1;
            }
        }
    }
    return 0;
}

// ---- Sending

void ci_appl_prepare()
{
    os_sem_take(ci_appl_sem(), OS_NO_WAIT);
}

int ci_appl_send()
{
    message.bytes[0] = 0x54;
    return ci_send(message);
}

// Takes over `apdu` in every case: after success the session layer owns it, after a failure it is
// freed here, so the caller must not touch it again.
int ci_appl_send_apdu(uint16_t session, uint8_t *apdu, uint16_t length)
{
    ci_appl_prepare();
    message = ci_msg_make(0x54, CI_SP_APDU, 12);
    ci_msg_set_u16(message, 4, session);
    ci_msg_set_data(message, apdu);
    ci_msg_set_u16(message, 12, length);
    if (ci_appl_send() == 1)
        return 1;
    ci_mem_free(apdu);
    return 0;
}

int ci_appl_send_object(uint16_t session, uint32_t tag, int argument)
{
    // A profile needs 3 tag bytes, up to 3 length bytes and 4 per identifier: 26 for five
    // resources. The other objects built take 4 bytes, so 9 is ample.
    const uint16_t size = tag == CI_TAG_PROFILE ? uint16_t(6 + 4 * argument) : 9;
    auto *apdu = static_cast<uint8_t *>(ci_mem_alloc(size));
    if (!apdu)
        return 0;
    const int length = ci_apdu_build(tag, argument, apdu);
    // A tag that ci_apdu_build() does not know ends here, before anything is sent, so the block
    // must be freed on this path.
    if (length <= 0) {
        ci_mem_free(apdu);
        return 0;
    }
    return ci_appl_send_apdu(session, apdu, uint16_t(length));
}

// The caller keeps its own buffer, which may be on the stack or freed straight after the call.
int ci_appl_send_bytes(uint16_t session, const uint8_t *bytes, uint16_t length)
{
    auto *apdu = static_cast<uint8_t *>(ci_mem_alloc(length));
    if (!apdu)
        return 0;
    std::memcpy(apdu, bytes, length);
    return ci_appl_send_apdu(session, apdu, length);
}

// Only asks for the close. The slot remains in use until the session layer reports CI_SP_CLOSED or
// the connection is gone.
int ci_appl_send_close(uint16_t session)
{
    ci_appl_prepare();
    message = ci_msg_make(0x54, CI_SP_CLOSE_REQ, 2);
    ci_msg_set_u16(message, 4, session);
    return ci_appl_send();
}

// ---- Timers

namespace
{

/// An entry of the application timers, armed by `start` with its id.
template <typename Start>
uint16_t start_appl_timer(Start start)
{
    // The first free entry decides the id: with entries 0 to 2 taken the new id is 131. The entry
    // is marked only after the timer has started, so a failed start leaves it free.
    for (int i = 0; i < CI_APPL_TIMERS; ++i) {
        if (timers[i] != 0)
            continue;
        const uint16_t id = uint16_t(CI_APPL_TIMER_ID + i);
        // A full timer table gives the entry back: the session runs without a time-out.
        if (start(id) == CI_TIMER_NONE)
            return 0;
        timers[i] = id;
        return id;
    }
    return 0;
}

} // namespace

uint16_t ci_appl_timer_start(uint16_t ms)
{
    return start_appl_timer([ms](uint16_t id) { return ci_timer_start(id, ms); });
}

uint16_t ci_appl_timer_start_passes(uint16_t passes)
{
    return start_appl_timer([passes](uint16_t id) { return ci_timer_start_passes(id, passes); });
}

// Does nothing for a slot without a timer, so handlers may call it on each APDU. Otherwise it
// frees both the table entry and the slot's reference; leaving either would lose the entry or let
// a reused id reach the wrong session.
void ci_appl_timer_stop(int resource, int slot)
{
    ci_session_slot &entry = resources[resource].slots[slot];
    if (entry.timer == 0)
        return;
    ci_timer_stop(entry.timer);
    // Guards the index into `timers`: ids 128 to 159 map to entries 0 to 31.
    if (entry.timer >= CI_APPL_TIMER_ID && entry.timer < CI_APPL_TIMER_ID + CI_APPL_TIMERS)
        timers[entry.timer - CI_APPL_TIMER_ID] = 0;
    entry.timer = 0;
}

// Finds the owner by its stored id. An expiry whose timer has been stopped meanwhile matches no
// slot and is dropped.
void ci_appl_timer_expired(uint16_t id)
{
    for (int r = 0; r < CI_RESOURCES; ++r) {
        for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
            if (resources[r].slots[s].timer != id)
                continue;
            // Cleared before the handler runs, so the handler can start a new timer without having
            // it wiped afterwards.
            ci_appl_timer_stop(r, s);
            ci_appl_call_resource(r, s, CI_APPL_TIMEOUT);
            return;
        }
    }
}

// ---- Sessions

bool ci_resource_id_match(uint32_t a, uint32_t b)
{
    // Masks the six version bits: 0x00010041 and 0x00010042 match, 0x00020041 does not.
    return (a & 0xFFFFFFC0u) == (b & 0xFFFFFFC0u);
}

int ci_appl_free_slot(int resource)
{
    for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
        if (resources[resource].slots[s].state == CI_SLOT_FREE)
            return s;
    }
    return -1;
}

void ci_appl_release_slot(int resource, int slot)
{
    // Must come before the fields are cleared, as it needs `entry.timer` to find what to stop. The
    // resource's own `fields` are left for the resource to clear.
    ci_appl_timer_stop(resource, slot);
    ci_session_slot &entry = resources[resource].slots[slot];
    entry.state = CI_SLOT_FREE;
    entry.tcid = 0;
    entry.session = 0;
    entry.timer = 0;
    // The test keeps the unsigned count from wrapping to 255.
    if (resources[resource].sessions_open > 0)
        --resources[resource].sessions_open;
}

// Looks for the resource among the host's own first and among the modules' only if the host has
// none of that class and type. One response goes out in every case, refusals included.
void ci_appl_open_session(uint8_t tcid, uint16_t session, uint32_t resource)
{
    uint8_t status = CI_SS_NOT_EXISTENT;
    uint8_t provider = 0;
    uint32_t answer = 0;
    const uint8_t requested = version_of(resource);
    bool host = false;
    for (int r = 0; r < CI_RESOURCES && !host; ++r) {
        ci_resource_entry &entry = resources[r];
        if (!ci_resource_id_match(entry.resource, resource))
            continue;
        host = true;
        // A requested version of 0 accepts whatever the host has; asking for 2 where the host has
        // 1 is refused with CI_SS_LOWER_VERSION.
        if (requested != 0 && requested > version_of(entry.resource)) {
            status = CI_SS_LOWER_VERSION;
            break;
        }
        // Counts the session being asked for. With three open it is 4 and the answer is CI_SS_BUSY
        // although a fourth slot exists; the MMI resource, limited to 1, is already busy with one
        // open.
        const int open = entry.sessions_open + 1;
        const int slot = ci_appl_free_slot(r);
        if (open <= CI_APPL_SESSIONS_PER_RESOURCE &&
            (entry.sessions_allowed == 255 || open <= entry.sessions_allowed) && slot >= 0) {
            status = CI_SS_OK;
            answer = entry.resource;
            ci_session_slot &record = entry.slots[slot];
            // The slot is taken before the response is sent, so the CI_SP_OPENED that follows can
            // be matched by its session number.
            record.state = CI_SLOT_OPENING;
            record.tcid = tcid;
            record.session = session;
            record.timer = 0;
            ++entry.sessions_open;
        } else {
            status = CI_SS_BUSY;
        }
    }
    if (!host) {
        // The search does not stop at a hit, so of several modules offering the resource the last
        // in the table is chosen.
        for (const ci_module_resource &entry : module_resources) {
            if (entry.in_use && ci_resource_id_match(entry.resource, resource) &&
                (requested == 0 || version_of(entry.resource) >= requested)) {
                status = CI_SS_OK;
                // The session is to be served by this module: its connection goes into the
                // response and `answer` stays 0, with no host slot taken.
                provider = entry.tcid;
            }
        }
    }
    ci_appl_prepare();
    message = ci_msg_make(0x54, CI_SP_OPEN_RSP, 8);
    ci_msg_set_u16(message, 4, session);
    message.bytes[6] = status;
    message.bytes[7] = provider;
    put_be32(&message.bytes[8], answer);
    ci_appl_send();
}

// Releases each session of the lost connection, then drops the resources its module had announced.
void ci_appl_tc_gone(uint8_t tcid)
{
    for (int r = 0; r < CI_RESOURCES; ++r) {
        for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
            ci_session_slot &entry = resources[r].slots[s];
            if (entry.state == CI_SLOT_FREE || entry.tcid != tcid)
                continue;
            // Must run before the release, because it finds the module slot through the tcid that
            // ci_appl_release_slot() zeroes.
            if (r == CI_RES_CA)
                ci_ca_tc_gone(s);
            ci_appl_release_slot(r, s);
            if (r == CI_RES_RM)
                entry.fields[0] = 0;
            else if (r == CI_RES_AI)
                ci_ai_clear(s);
            else if (r == CI_RES_DT)
                ci_dt_clear(s);
        }
    }
    // Collects the removals so that the remaining modules get a single profile_changed, however
    // many entries went.
    bool removed = false;
    for (int i = 0; i < CI_MODULE_RESOURCES; ++i) {
        if (module_resources[i].in_use && module_resources[i].tcid == tcid) {
            ci_rm_remove_module_resource(i);
            removed = true;
        }
    }
    if (removed)
        ci_rm_send_profile_changed();
}

// Takes the first free entry and does not look for an equal one already stored, so the caller has
// to decide about duplicates.
int ci_rm_add_module_resource(uint32_t resource, uint8_t tcid)
{
    for (ci_module_resource &entry : module_resources) {
        if (entry.in_use)
            continue;
        entry = {1, resource, tcid};
        ++profile_count;
        return 1;
    }
    return 0;
}

void ci_rm_remove_module_resource(int index)
{
    // Without this test, removing an empty entry would lower profile_count below the number of
    // identifiers held.
    if (!module_resources[index].in_use)
        return;
    module_resources[index] = {};
    --profile_count;
}

// ---- APDUs

void ci_length_field_encode(uint8_t *buffer, uint16_t length, int *size)
{
    // Examples: 20 becomes 14, 200 becomes 81 C8 and 300 becomes 82 01 2C, all in hex.
    if (length < 0x80) {
        buffer[0] = uint8_t(length);
        *size = 1;
    } else if (length < 0x100) {
        buffer[0] = 0x81;
        buffer[1] = uint8_t(length);
        *size = 2;
    } else {
        buffer[0] = 0x82;
        put_be16(&buffer[1], length);
        *size = 3;
    }
}

// Reads up to three bytes without knowing the buffer's size, so the caller must make sure they are
// there, as ci_apdu_parse() does with `needed`.
int ci_length_field_decode(const uint8_t *buffer, uint16_t *length, int *size)
{
    if (buffer[0] < 0x80) {
        *length = buffer[0];
        *size = 1;
    } else if (buffer[0] == 0x81) {
        *length = buffer[1];
        *size = 2;
    } else if (buffer[0] == 0x82) {
        *length = be16(&buffer[1]);
        *size = 3;
    } else {
        // 0x80 and everything above 0x82 end here, with the outputs left untouched.
        return -1;
    }
    return 0;
}

// `apdu` is handed over even when `parsed` is false, so the caller frees it on both paths; `body`
// points into it and is valid only until then.
ci_received_apdu ci_appl_received_apdu()
{
    ci_received_apdu in{ci_msg_data(message), ci_msg_u16(message, 12), false, 0, {}};
    in.parsed = ci_apdu_parse(in.apdu, in.length, &in.tag, &in.body) == 1;
    return in;
}

int ci_apdu_build(uint32_t tag, int argument, uint8_t *buffer)
{
    buffer[0] = uint8_t(tag >> 16);
    buffer[1] = uint8_t(tag >> 8);
    buffer[2] = uint8_t(tag);
    switch (tag) {
    case CI_TAG_PROFILE_ENQ:
    case CI_TAG_PROFILE_CHANGED:
    case CI_TAG_APPLICATION_INFO_ENQ:
    case CI_TAG_ENTER_MENU:
    case CI_TAG_CA_INFO_ENQ:
        buffer[3] = 0;
        return 4;
    case CI_TAG_PROFILE: {
        int size = 0;
        // The length goes first because its size decides where the identifiers start. Five
        // resources give 20 bytes and a one-byte field, so the APDU is 3 + 1 + 20 = 24 bytes.
        ci_length_field_encode(&buffer[3], uint16_t(argument * 4), &size);
        uint8_t *at = &buffer[3 + size];
        int written = 0;
        // The host's identifiers come first, then those of the modules; both loops stop at
        // `argument`, the number the caller sized the buffer for.
        for (const ci_resource_entry &entry : resources) {
            if (written == argument)
                break;
            put_be32(at, entry.resource);
            at += 4;
            ++written;
        }
        for (const ci_module_resource &entry : module_resources) {
            if (written == argument)
                break;
            if (!entry.in_use)
                continue;
            put_be32(at, entry.resource);
            at += 4;
            ++written;
        }
        // The count and the table agree; should they not, the length tells what was written.
        if (written != argument)
            ci_length_field_encode(&buffer[3], uint16_t(written * 4), &size);
        return 3 + size + 4 * written;
    }
    default:
        return 0;
    }
}

int ci_apdu_parse(const uint8_t *apdu, int length, uint32_t *tag, ci_apdu_body *out)
{
    *out = {};
    if (!apdu || length < 4)
        return -1;
    *tag = uint32_t(apdu[0]) << 16 | uint32_t(apdu[1]) << 8 | apdu[2];
    // Makes sure the length field itself was received before it is decoded: 0x82 is followed by
    // two more bytes, so 3 + 3 are needed. The later test covers the body: with a length of 8, 12
    // received bytes pass and 11 do not.
    const int needed = apdu[3] == 0x81 ? 5 : apdu[3] == 0x82 ? 6 : 4;
    if (length < needed)
        return -1;
    uint16_t body_length = 0;
    int size = 0;
    if (ci_length_field_decode(&apdu[3], &body_length, &size) != 0)
        return -1;
    // An object whose length runs past what was received is refused.
    if (3 + size + body_length > length)
        return -1;
    // Points into the caller's APDU; nothing is copied.
    out->body = &apdu[3 + size];
    out->length = body_length;
    return 1;
}

// ---- The task

void ci_appl_task(uint32_t)
{
    // The tables are set up in the task itself, before the first receive, so no message is handled
    // against unset tables.
    ci_appl_init();
    for (;;) {
        uint8_t kind = 0;
        uint16_t timer = 0;
        ci_appl_request request{};
        // Overwrites the shared buffer, so nothing in it survives from one pass to the next.
        ci_appl_receive(&kind, &message, &timer, &request);
        if (kind == CI_POST_MESSAGE || kind == CI_POST_TIMER)
            ci_appl_dispatch(kind, timer, request);
    }
}
