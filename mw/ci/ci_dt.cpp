// The Common Interface date-time resource (resource 3): date_time on a module's enquiry and every
// response_interval seconds after it.
#include <cstring>

#include "mw/ci/ci_appl.h"
#include "mw/time/time_manager.h"

namespace
{

// Fields of the slot: the response interval in seconds at the record's byte 67; beside it the
// seconds still to run in a chain of timers, and the flag of an answer waiting for a valid time.
constexpr int INTERVAL = 61;
constexpr int CHAIN_HIGH = 0;
constexpr int CHAIN_LOW = 1;
constexpr int WAITING = 2;

/// Timers are 16-bit milliseconds: a longer interval runs as a chain of these.
constexpr uint16_t CHAIN_SECONDS = 60;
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

uint8_t bcd(uint8_t value)
{
    return uint8_t((value / 10) << 4 | value % 10);
}

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_DT).slots[slot];
}

uint16_t chain_left(const ci_session_slot &entry)
{
    return uint16_t(entry.fields[CHAIN_HIGH] << 8 | entry.fields[CHAIN_LOW]);
}

void set_chain_left(ci_session_slot &entry, uint16_t seconds)
{
    entry.fields[CHAIN_HIGH] = uint8_t(seconds >> 8);
    entry.fields[CHAIN_LOW] = uint8_t(seconds);
}

/// Runs the next link of the chain: at most CHAIN_SECONDS of `seconds`.
void run_chain(int slot, uint16_t seconds)
{
    ci_session_slot &entry = slot_of(slot);
    const uint16_t link = seconds < CHAIN_SECONDS ? seconds : CHAIN_SECONDS;
    set_chain_left(entry, uint16_t(seconds - link));
    entry.timer = ci_appl_timer_start(uint16_t(link * 1000));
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
    if (entry.fields[INTERVAL] != 0)
        run_chain(slot, entry.fields[INTERVAL]);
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
        set_chain_left(entry, 0);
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
    } else if (chain_left(entry) != 0) {
        run_chain(slot, chain_left(entry));
    } else if (entry.fields[INTERVAL] != 0) {
        ci_dt_send_time(entry.session);
        run_chain(slot, entry.fields[INTERVAL]);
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
    set_chain_left(entry, 0);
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
