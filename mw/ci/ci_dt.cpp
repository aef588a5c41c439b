// The Common Interface date-time resource (resource 3): date_time on a module's enquiry and every
// response_interval seconds after it, on the timer pass nearest each whole interval.
#include <cstring>

#include "drv/minta/sys/timebase.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_msg.h"
#include "mw/time/time_manager.h"

namespace
{

// Fields of the slot: the response interval in seconds at the record's byte 67; beside it the flag
// of an answer waiting for a valid time.
constexpr int INTERVAL = 61;
constexpr int WAITING = 2;

/// While no valid time has been known, an answer is tried again this often.
constexpr uint16_t RETRY_MS = 1000;

int local_clock(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second)
{
    return time_get_local_date_time(mjd, nullptr, nullptr, nullptr, hour, minute, second, nullptr);
}

ci_dt_clock clock_source = local_clock;

/// The last date_time sent (MJD, hour, minute, second in BCD), shared by all sessions; at first
/// a time that cannot occur.
uint8_t cache[5] = {0xFF, 0xFF, 0x95, 0x95, 0x95};
bool time_known = false;

/// When each session's next periodic date_time is due, in counts of the time base. The updates
/// keep to this schedule, not to the timer's passes, whose count of milliseconds runs long.
uint64_t due[CI_RESOURCE_SLOTS];

uint8_t bcd(uint8_t value)
{
    return uint8_t((value / 10) << 4 | value % 10);
}

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_DT).slots[slot];
}

uint64_t now_counts()
{
    i64_hl now{};
    sys_read_timebase(&now);
    return uint64_t(now.high) << 32 | now.low;
}

uint64_t counts_per_ms()
{
    return sys_get_timebase_hz() / 1000;
}

/// The timer runs towards the session's due time: 1 when armed, 0 when that time is within half
/// a pass, so that the update is due now. A pass takes a little longer than its sleep when other
/// tasks hold the timer task up, so the timer runs nine tenths of a long way first, and the last
/// few passes one at a time: the update goes on the pass nearest its time.
bool run_to_due(int slot)
{
    const uint64_t now = now_counts();
    const uint64_t half_pass = CI_TIMER_PASS_MS / 2 * counts_per_ms();
    if (due[slot] <= now + half_pass)
        return false;
    const uint64_t left_ms = (due[slot] - now) / counts_per_ms();
    const uint64_t far_ms = 10 * CI_TIMER_PASS_MS;
    const uint64_t passes = left_ms > far_ms ? left_ms * 9 / 10 / CI_TIMER_PASS_MS : 1;
    slot_of(slot).timer = ci_appl_timer_start_passes(uint16_t(passes > 0xFFFF ? 0xFFFF : passes));
    return true;
}

/// The next update a whole interval after the one due (or sent) last; an update missed by more
/// than an interval is not made up.
void schedule_next(int slot)
{
    const uint64_t interval = uint64_t(slot_of(slot).fields[INTERVAL]) * 1000 * counts_per_ms();
    const uint64_t now = now_counts();
    due[slot] += interval;
    if (due[slot] + interval < now)
        due[slot] = now + interval;
    run_to_due(slot);
}

/// Answers now, or waits for the first valid time; then the periodic updates.
void answer(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    if (!ci_dt_send_time(entry.session) && !time_known) {
        entry.fields[WAITING] = 1;
        entry.timer = ci_appl_timer_start(RETRY_MS);
        return;
    }
    entry.fields[WAITING] = 0;
    if (entry.fields[INTERVAL] != 0) {
        due[slot] = now_counts();
        schedule_next(slot);
    }
}

void on_apdu(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    const ci_received_apdu in = ci_appl_received_apdu();
    if (in.parsed && in.tag == CI_TAG_DATE_TIME_ENQ && in.body.length == 1) {
        const uint8_t interval = in.body.body[0];
        ci_mem_free(in.apdu);
        ci_appl_timer_stop(CI_RES_DT, slot);
        entry.fields[INTERVAL] = interval;
        answer(slot);
        return;
    }
    ci_mem_free(in.apdu);
}

void on_timer(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    if (entry.fields[WAITING]) {
        answer(slot);
    } else if (entry.fields[INTERVAL] != 0 && !run_to_due(slot)) {
        // Due within half a pass (a timer that came early runs on to the due pass).
        ci_dt_send_time(entry.session);
        schedule_next(slot);
    }
}

} // namespace

void ci_dt_reset()
{
    const uint8_t impossible[5] = {0xFF, 0xFF, 0x95, 0x95, 0x95};
    std::memcpy(cache, impossible, sizeof cache);
    time_known = false;
}

void ci_dt_set_clock(ci_dt_clock clock)
{
    clock_source = clock ? clock : local_clock;
}

void ci_dt_clear(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    entry.fields[INTERVAL] = 0;
    entry.fields[WAITING] = 0;
    due[slot] = 0;
}

void ci_dt_handler(int slot, uint8_t code)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    switch (code) {
    case CI_SP_OPENED:
        ci_dt_clear(slot);
        slot_of(slot).state = CI_SLOT_OPEN;
        break;
    case CI_SP_APDU:
        on_apdu(slot);
        break;
    case CI_SP_CLOSED:
        ci_appl_release_slot(CI_RES_DT, slot);
        ci_dt_clear(slot);
        break;
    case CI_APPL_TIMEOUT:
        on_timer(slot);
        break;
    default:
        break;
    }
}

int ci_dt_send_time(uint16_t session)
{
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0, second = 0;
    if (clock_source(&mjd, &hour, &minute, &second) == 0) {
        cache[0] = uint8_t(mjd >> 8);
        cache[1] = uint8_t(mjd);
        cache[2] = bcd(hour);
        cache[3] = bcd(minute);
        cache[4] = bcd(second);
        time_known = true;
    } else if (!time_known) {
        // The cache holds no time yet: the answer waits for one.
        return 0;
    }
    auto *apdu = static_cast<uint8_t *>(ci_mem_alloc(9));
    if (!apdu)
        return 0;
    const uint8_t head[4] = {0x9F, 0x84, 0x41, 5};
    std::memcpy(apdu, head, 4);
    std::memcpy(&apdu[4], cache, 5);
    ci_layer_msg msg = ci_msg_make(0x54, CI_SP_APDU, 12);
    ci_msg_set_u16(msg, 4, session);
    ci_msg_set_data(msg, apdu);
    ci_msg_set_u16(msg, 12, 9);
    if (ci_send(msg) == 1)
        return 1;
    ci_mem_free(apdu);
    return 0;
}
