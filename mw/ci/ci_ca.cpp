// The Common Interface conditional access support resource: ca_info, the CA PMT request (which
// module gets descriptors and the stream) and the supervision of the picture that follows.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/av/av.h"
#include "drv/minta/ci/ci_slot.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_ca.h"
#include "mw/ci/ci_trans.h"
#include "mw/ci/ci_upper.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"

namespace
{

// Time a module has to answer ca_info_enq before its session is asked to close.
constexpr uint16_t CA_INFO_WAIT_MS = 15000;
constexpr int MODULE_SYSTEMS = 16;
// Fields of the slot (the record's bytes 34-65 and 66).
constexpr int IDS = 28;
constexpr int ID_COUNT = 60;
// The budget limits how often supervision acts for a module while no picture comes; at 0 its
// countdown is switched off.
constexpr uint8_t BUDGET_SLOT1 = 3;
constexpr uint8_t BUDGET_SLOT2 = 1;
constexpr uint32_t WATCHDOG_REQUEST_MS = 24000;
constexpr uint32_t WATCHDOG_RESET_MS = 12000;

// Kept apart from the slots because it belongs to module slots 1 and 2, at index slot - 1, and
// outlives single sessions.
struct ca_state {
    uint8_t budget[2] = {BUDGET_SLOT1, BUDGET_SLOT2};
    uint8_t reset_request[2] = {0, 0};
    uint8_t ca_info_count = 0;
    uint16_t last_channel = 0xFFFF;
    uint8_t first_request = 1;
    // Used up by the first decision about a module with the single id 0x0100, whichever slot it is
    // in; nothing here sets it again.
    uint8_t first_decision = 1;
    uint8_t dvr_mode = 0;
};
ca_state ca;

/// The source as ci_appl builds from it: copied out of the shared record per request.
ca_pmt_source job;

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_CA).slots[slot];
}

// `slot` is the module slot and must be 1 or 2, as it indexes the book directly. The value counts
// calls of ci_ca_pmt_supervise(), or is CA_PERIOD_OFF.
uint16_t &period_of(uint16_t slot)
{
    return ci_get_book().module[slot - 1].ca_pmt_countdown[0];
}

bool running(uint16_t slot)
{
    return period_of(slot) != CA_PERIOD_OFF;
}

void clear_ids(int slot)
{
    // 33 bytes: the 32 of the ids and the count right behind them.
    std::memset(&slot_of(slot).fields[IDS], 0, 2 * MODULE_SYSTEMS + 1);
}

// A session still opening does not count: its ca_info_enq has not gone out.
bool open_slot(int slot)
{
    return slot_of(slot).state == CI_SLOT_OPEN;
}

/// The module slot (1 or 2) of a CA session.
uint16_t module_slot(int slot)
{
    return ci_trans_conn_slot(slot_of(slot).tcid);
}

// Rates the module's ids against the systems in `job`, so `job` must have been refreshed first.
// The callers take 0 as no match.
int module_class(int slot)
{
    uint16_t ids[MODULE_SYSTEMS];
    const int count = ci_ca_module_systems(slot, ids);
    return ca_module_class(ids, count, job.systems, job.system_count);
}

// Besides the fingerprint model, a module whose only id is 0x0500 gets the empty CA PMT first.
bool gets_empty_first(int slot)
{
    uint16_t ids[MODULE_SYSTEMS];
    const int count = ci_ca_module_systems(slot, ids);
    // The fingerprint model: first id 0x0601, sixteenth 0x0628.
    const bool fingerprint = count == MODULE_SYSTEMS && ids[0] == 0x0601 && ids[15] == 0x0628;
    return fingerprint || ci_ca_single_system(slot, 0x0500);
}

/// Sends `length` bytes of `pmt` on the session as a new APDU block; 1 sent.
int send_copy(int slot, const uint8_t *pmt, int length)
{
    return ci_appl_send_bytes(slot_of(slot).session, pmt, uint16_t(length));
}

/// Builds and sends the CA PMT of the job to one session, with or without the module's
/// descriptors; 1 sent. The CA PMT buffer is a new heap block each time.
int send_pmt(int slot, bool with)
{
    auto *pmt = static_cast<uint8_t *>(ci_mem_alloc(CA_PMT_BYTES));
    if (!pmt)
        return 0;
    uint16_t ids[MODULE_SYSTEMS];
    const int count = ci_ca_module_systems(slot, ids);
    const int length = ca_pmt_build(job, 3, 1, with, ids, count, pmt);
    const int sent = send_copy(slot, pmt, length);
    // ci_appl_send_bytes() sent a copy, so this block is freed whether or not the send worked.
    ci_mem_free(pmt);
    return sent;
}

int send_empty(int slot)
{
    uint8_t pmt[16];
    return send_copy(slot, pmt, ca_pmt_build_empty(pmt));
}

/// The CA PMT without descriptors to every open CA session in turn, up to the first failed send.
void send_clear_to_all()
{
    auto *pmt = static_cast<uint8_t *>(ci_mem_alloc(CA_PMT_BYTES));
    if (!pmt)
        return;
    // Built once, as without descriptors the bytes are the same for every session.
    const int length = ca_pmt_build(job, 3, 1, false, nullptr, 0, pmt);
    for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
        if (open_slot(s) && !send_copy(s, pmt, length))
            break;
    }
    ci_mem_free(pmt);
}

// Clearing the mark also means that take_stream() will not pick this slot again until the mark has
// been set anew.
void route_through(uint16_t slot)
{
    ci_slot_clear_bypass_mark(slot);
    ci_line_state line{CI_LINE_TS_ROUTE, 0};
    ci_slot_control(slot, CI_SLOT_SET_LINE, &line);
}

// Applies to exactly 14 reported ids, and only while the book says ca_info was received. The delay
// holds up the whole ci_appl task.
void pause_for_14_systems(int slot)
{
    uint16_t ids[MODULE_SYSTEMS];
    if (ci_get_book().ca_info_received && ci_ca_module_systems(slot, ids) == 14)
        os_task_delay(250);
}

/// The empty CA PMT before the real one for the modules that need it, unless the module that
/// reported last was a single 0x0500 one (then only its flag is cleared).
void empty_first(int slot)
{
    if (!gets_empty_first(slot))
        return;
    ci_book &book = ci_get_book();
    if (book.ca_1280) {
        book.ca_1280 = 0;
        return;
    }
    send_empty(slot);
    os_task_delay(10);
}

/// Step 4 of the request: one matching module gets the period of its class and the stream.
/// Returns true when the first-request rule set the period to 1.
bool take_stream(int slot, int module_class_value)
{
    // The module gets a period only if its slot still carries the bypass mark. Otherwise both
    // periods stay as they are, and the caller sends the CA PMT all the same.
    const uint16_t k = module_slot(slot);
    bool first_rule = false;
    if (k == 1 && ci_slot_bypass_mark(1)) {
        period_of(1) = ca_class_period(module_class_value);
        period_of(2) = CA_PERIOD_OFF;
        route_through(1);
    } else if (k == 2 && ci_slot_bypass_mark(2)) {
        // Slot 2 has its own lengths: 230 passes for class 3 and 130 for the others.
        period_of(2) = module_class_value == 3 ? 230 : 130;
        period_of(1) = CA_PERIOD_OFF;
        route_through(2);
    } else {
        return false;
    }
    // On the very first request, a module with the single id 0x0100 gets a period of 1, so the
    // next counted supervision pass already acts on it.
    if (ca.first_request && ci_ca_single_system(slot, 0x0100)) {
        period_of(k) = 1;
        first_rule = true;
    }
    return first_rule;
}

// Picks the modules for the current programme: all get a CA PMT without descriptors if nothing is
// scrambled or nothing matches, otherwise the matching ones get their descriptors and a countdown
// that ci_ca_pmt_supervise() runs down.
void ca_pmt_request()
{
    // Everything below works on this copy, so one request is built from one state of the source.
    ca_pmt_source_copy(&job);
    ci_book &book = ci_get_book();
    ci_op_close(1);
    const uint16_t channel = get_cur_ch_index();
    // The budgets are refilled only on a change of channel; repeated requests on the same channel
    // go on with what is left.
    if (channel != ca.last_channel) {
        ca.budget[0] = BUDGET_SLOT1;
        ca.budget[1] = BUDGET_SLOT2;
        ca.last_channel = channel;
    }
    // Both start switched off, so a module that is not chosen below is not supervised.
    period_of(1) = period_of(2) = CA_PERIOD_OFF;
    bool first_rule = false;
    int sessions[CI_RESOURCE_SLOTS];
    int open = 0;
    for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
        if (open_slot(s))
            sessions[open++] = s;
    }
    if (job.system_count == 0) {
        send_clear_to_all();
    } else if (open == 1) {
        const int s = sessions[0];
        pause_for_14_systems(s);
        const int c = module_class(s);
        // A module that does not match is still told about the programme, but gets neither stream
        // nor period.
        if (c == 0) {
            send_pmt(s, false);
        } else {
            first_rule = take_stream(s, c);
            send_pmt(s, true);
        }
    } else if (open > 1) {
        int matching[CI_RESOURCE_SLOTS];
        int classes[CI_RESOURCE_SLOTS];
        int matches = 0;
        // Only the last session without a match is remembered; it gets the CA PMT without
        // descriptors after the matching module has been served.
        int last_other = -1;
        for (int i = 0; i < open; ++i) {
            pause_for_14_systems(sessions[i]);
            const int c = module_class(sessions[i]);
            if (c == 0) {
                last_other = sessions[i];
            } else {
                classes[matches] = c;
                matching[matches++] = sessions[i];
            }
        }
        if (matches == 0) {
            send_clear_to_all();
        } else if (matches == 1) {
            const int m = matching[0];
            empty_first(m);
            first_rule = take_stream(m, classes[0]);
            send_pmt(m, true);
            if (last_other >= 0)
                send_pmt(last_other, false);
        } else {
            // With several matches both slots are routed whatever their marks, and each matching
            // module gets its own period.
            route_through(1);
            route_through(2);
            for (int i = 0; i < matches; ++i) {
                const uint16_t k = module_slot(matching[i]);
                if (k == 1)
                    period_of(1) = ca_class_period(classes[i]);
                else if (k == 2)
                    period_of(2) = classes[i] == 3 ? 230 : classes[i] == 4 ? 180 : 130;
                empty_first(matching[i]);
                send_pmt(matching[i], true);
            }
        }
    }
    // Extra passes for a newly inserted module, by slot. In slot 2 a class 3 module gets 230 + 520
    // = 750.
    static const uint16_t NEW_MODULE_EXTRA[2] = {130, 520};
    for (uint16_t k = 1; k <= 2; ++k) {
        ci_module_book &module = book.module[k - 1];
        if (!module.new_module)
            continue;
        // With the budget spent the flag stays set, so a later request still treats the module as
        // new.
        if (ca.budget[k - 1] != 0)
            module.new_module = 0;
        // Skipped under the first-request rule, whose period of 1 would otherwise lose its effect.
        if (running(k) && !first_rule)
            period_of(k) = uint16_t(period_of(k) + NEW_MODULE_EXTRA[k - 1]);
    }
    // Started only when a module is being supervised; with both periods off this request leaves
    // the watchdog alone.
    if (running(1) || running(2))
        av_start_video_watchdog(WATCHDOG_REQUEST_MS);
    // Cleared by any request, even one for a programme without systems.
    ca.first_request = 0;
}

void on_apdu(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    const ci_received_apdu in = ci_appl_received_apdu();
    ci_appl_timer_stop(CI_RES_CA, slot);
    // ca_info of 1-16 ids; ca_pmt_reply is received and not evaluated.
    if (in.parsed && in.tag == CI_TAG_CA_INFO && in.body.length >= 2 &&
        in.body.length <= 2 * MODULE_SYSTEMS) {
        // Two bytes per id; an odd last byte is dropped, so 5 bytes give 2 ids.
        const int count = in.body.length / 2;
        clear_ids(slot);
        std::memcpy(&entry.fields[IDS], in.body.body, size_t(2 * count));
        const bool first = entry.fields[ID_COUNT] == 0;
        entry.fields[ID_COUNT] = uint8_t(count);
        // A module that reports again counts once.
        if (first)
            ++ca.ca_info_count;
        if (ca.ca_info_count >= ci_appl_resource(CI_RES_CA).sessions_open)
            ci_notify_ui(17, uint16_t(slot), nullptr);
    }
    ci_mem_free(in.apdu);
}

/// A session that reported its systems no longer counts.
void forget(int slot)
{
    // The count has to be read before clear_ids() zeroes it.
    if (slot_of(slot).fields[ID_COUNT] != 0 && ca.ca_info_count > 0)
        --ca.ca_info_count;
    clear_ids(slot);
}

/// The open CA session of a module slot, or -1.
int session_of_module(uint16_t k)
{
    for (int s = 0; s < CI_RESOURCE_SLOTS; ++s) {
        if (open_slot(s) && module_slot(s) == k)
            return s;
    }
    return -1;
}

// Does nothing without an open session for the module slot. Otherwise it refreshes `job`, restarts
// the countdown from the module's class and sends the descriptors again.
void resend(uint16_t k)
{
    const int s = session_of_module(k);
    if (s < 0)
        return;
    ca_pmt_source_copy(&job);
    period_of(k) = ca_class_period(module_class(s));
    send_pmt(s, true);
}

/// 0 reset the module, 1 resend, 2 resend and lower the budget.
int decision(uint16_t k)
{
    const int s = session_of_module(k);
    if (s < 0)
        return 0;
    // The first time the answer is a reset, afterwards a plain resend.
    if (ci_ca_single_system(s, 0x0100)) {
        if (ca.first_decision) {
            ca.first_decision = 0;
            return 0;
        }
        return 1;
    }
    // A module with the single id 0x0500 is resent to only if its menu string starts with 'A';
    // otherwise it is reset like the rest.
    if (ci_ca_single_system(s, 0x0500)) {
        const char *menu = drv_ci_get_module_info(ci_get_book().module[k - 1].ai_session);
        if (menu && menu[0] == 'A')
            return 2;
    }
    return 0;
}

void reset_by_decision(uint16_t k, int verdict)
{
    switch (verdict) {
    case 0:
        // Only leaves a request, which ci_ca_take_reset_request() hands out later. The countdown
        // is switched off so that it does not run out again meanwhile.
        ca.reset_request[k - 1] = 1;
        period_of(k) = CA_PERIOD_OFF;
        break;
    case 1:
        resend(k);
        break;
    default:
        resend(k);
        // Slot 1 loses its whole budget at once and slot 2 one step. At 0 the next supervision
        // pass switches off the period that resend() has just set.
        if (k == 1)
            ca.budget[0] = 0;
        else if (ca.budget[1] > 0)
            --ca.budget[1];
        break;
    }
}

} // namespace

void ci_ca_handler(int slot, uint8_t code)
{
    // Must come before the slot test, because this request arrives with slot 255.
    if (code == CI_REQUEST_CA_PMT) {
        ca_pmt_request();
        return;
    }
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    ci_session_slot &entry = slot_of(slot);
    switch (code) {
    case CI_SP_OPENED:
        clear_ids(slot);
        // The session counts as open only once the enquiry has gone out; after a failed send it
        // gets no CA PMT.
        if (ci_appl_send_object(entry.session, CI_TAG_CA_INFO_ENQ)) {
            entry.state = CI_SLOT_OPEN;
            entry.timer = ci_appl_timer_start(CA_INFO_WAIT_MS);
        }
        break;
    case CI_SP_APDU:
        on_apdu(slot);
        break;
    case CI_SP_CLOSED:
        forget(slot);
        ci_appl_release_slot(CI_RES_CA, slot);
        break;
    case CI_APPL_TIMEOUT:
        if (entry.state == CI_SLOT_OPEN)
            ci_appl_send_close(entry.session);
        break;
    default:
        break;
    }
}

// Has to be called while the slot still holds its tcid. Setting the mark again lets the next
// module in that slot take the stream.
void ci_ca_tc_gone(int slot)
{
    const uint16_t k = module_slot(slot);
    forget(slot);
    if (k == 1 || k == 2)
        ci_slot_set_bypass_mark(k);
}

int ci_ca_session_count()
{
    int count = 0;
    for (int s = 0; s < CI_RESOURCE_SLOTS; ++s)
        count += open_slot(s);
    return count;
}

// `systems` must have room for 16 ids. A stored count above 16 is taken as none, and the slot
// index is not checked.
int ci_ca_module_systems(int slot, uint16_t *systems)
{
    const ci_session_slot &entry = slot_of(slot);
    const int count = entry.fields[ID_COUNT] <= MODULE_SYSTEMS ? entry.fields[ID_COUNT] : 0;
    for (int i = 0; i < count; ++i)
        systems[i] = be16(&entry.fields[IDS + 2 * i]);
    return count;
}

// True only when `id` is the module's sole system; one that lists it among others does not
// qualify.
int ci_ca_single_system(int slot, uint16_t id)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS)
        return 0;
    uint16_t ids[MODULE_SYSTEMS];
    return ci_ca_module_systems(slot, ids) == 1 && ids[0] == id;
}

void ci_dual_module_hook() {}

// ---- The supervision

void ci_ca_pmt_supervise()
{
    // Each call is one pass of the countdowns. It stops everything once the picture runs, and
    // otherwise acts for a module whose period has reached 0.
    ci_book &book = ci_get_book();
    // A pending restart keeps supervision going even though the stream is running.
    if (av_is_stream_running() && !book.restart) {
        // The picture came: supervision ends.
        ca.budget[0] = BUDGET_SLOT1;
        ca.budget[1] = BUDGET_SLOT2;
        period_of(1) = period_of(2) = CA_PERIOD_OFF;
        ca.reset_request[0] = ca.reset_request[1] = 0;
        return;
    }
    for (uint16_t k = 1; k <= 2; ++k) {
        if (ca.budget[k - 1] == 0)
            period_of(k) = CA_PERIOD_OFF;
    }
    // Paused while a file plays or a recording's stream went to the modules.
    if ((book.module[0].state == 2 && running(1)) || (book.module[1].state == 2 && running(2))) {
        // Leaves the whole function, so both countdowns stand still and go on later from where
        // they were.
        if (zel_dvr_get_play_mode() == 1 || ca.dvr_mode != 0)
            return;
    }
    if (book.module[0].state == 2 && running(1) && --period_of(1) == 0) {
        // With budget 3 the CA PMT is resent and the budget becomes 2; when the period runs out
        // again, decision() chooses. If that leads to a reset, ci_ca_take_reset_request() lowers
        // it to 1, where each further run-out only resends.
        switch (ca.budget[0]) {
        case 3:
            resend(1);
            ca.budget[0] = 2;
            break;
        case 2:
            reset_by_decision(1, decision(1));
            break;
        default:
            resend(1);
            break;
        }
    }
    // Slot 2 has no plain resend stage: each run-out goes straight to decision().
    if (book.module[1].state == 2 && running(2) && --period_of(2) == 0)
        reset_by_decision(2, decision(2));
}

uint8_t ci_ca_budget(uint16_t slot)
{
    return slot == 1 || slot == 2 ? ca.budget[slot - 1] : 0;
}

uint8_t ci_ca_reset_requested(uint16_t slot)
{
    return slot == 1 || slot == 2 ? ca.reset_request[slot - 1] : 0;
}

void ci_ca_set_reset_request(uint16_t slot)
{
    if (slot == 1 || slot == 2)
        ca.reset_request[slot - 1] = 1;
}

// Hands out a reset request once. It returns 1 only if the picture is still missing or a restart
// is pending; a request overtaken by the picture is dropped without cost to the budget.
int ci_ca_take_reset_request(uint16_t slot)
{
    if ((slot != 1 && slot != 2) || !ca.reset_request[slot - 1])
        return 0;
    ci_book &book = ci_get_book();
    ca.reset_request[slot - 1] = 0;
    // Worked out before `restart` is cleared, since that flag alone can justify the reset.
    const bool now = !av_is_stream_running() || book.restart;
    book.restart = 0;
    if (!now)
        return 0;
    // Each reset carried out costs one step: slot 2 starts with 1, so its first reset brings it to
    // 0 and ends its supervision.
    if (ca.budget[slot - 1] != 0)
        --ca.budget[slot - 1];
    av_start_video_watchdog(WATCHDOG_RESET_MS);
    return 1;
}

// Any other slot number reads as switched off, which keeps period_of() from indexing outside the
// book.
uint16_t ci_ca_period(uint16_t slot)
{
    return slot == 1 || slot == 2 ? period_of(slot) : CA_PERIOD_OFF;
}

void ci_ca_set_period(uint16_t slot, uint16_t passes)
{
    if (slot == 1 || slot == 2)
        period_of(slot) = passes;
}

// Any value but 0 pauses the countdowns in ci_ca_pmt_supervise() until it is set back to 0.
void ci_ca_set_dvr_mode(uint8_t mode)
{
    ca.dvr_mode = mode;
}
