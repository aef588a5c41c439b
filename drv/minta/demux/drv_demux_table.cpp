// The table API: for each table, the caller's request and its time-out.
#include "drv/minta/demux/drv_demux_table.h"

#include <array>
#include <utility>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/table_reception.h"
#include "drv/minta/demux/table_request.h"
#include "drv/minta/xp/xp_defs.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t REQUEST_ID_STOPPED = 0xFFFF;
/// Of the tables whose start takes none.
constexpr uint16_t NO_REQUEST_ID = 0;

struct timeout_kind {
    const char *timer_name;
    const char *label; ///< in the line that reports a missing timer
    uint16_t demux;    ///< what the time-out call names
    uint8_t section_type;
};

/// By table_request_slot.
constexpr timeout_kind TIMEOUTS[] = {
    {"drv_demux_pat_time_out_notify0", "pat0 sec", 0, 0},
    {"drv_demux_pat_time_out_notify1", "pat1 sec", 1, 0},
    {"drv_demux_pat_time_out_notify2", "pat2 sec", 2, 0},
    {"drv_demux_pmt_time_out_notify", "pmt0 sec", 0, 0},
    {"drv_demux_pmt_time_out_notify", "pmt1 sec", 1, 0},
    {"drv_demux_pmt_time_out_notify", "pmt2 sec", 1, 1},
    {"drv_demux_pmt_time_out_notify", "pmt3 sec", 2, 2},
    {"drv_demux_pmt_time_out_notify", "pmt4 sec", 2, 3},
    {"drv_demux_sdt_time_out_notify", "sdt sec", 0, 0},
    {"drv_demux_tdt_time_out_notify", "tdt", 0, 0},
    {"drv_demux_bat_time_out_notify", "bat sec", 0, 0},
    {"drv_demux_eit_time_out_notify", "eit sec", 0, 0},
    {"drv_demux_nit_time_out_notify", "nit sec", 0, 0},
    {"drv_demux_ota_time_out_notify", "ota sec", 0, 0},
    {"drv_demux_gen_time_out_notify", "gen sec", 0, 0},
};
constexpr int TIMER_COUNT = std::size(TIMEOUTS);
static_assert(TIMER_COUNT == REQUEST_GEN + 1);

timer_handle timers[TIMER_COUNT];

void notify_timeout(int slot)
{
    const table_request request = drv_demux_table_request(slot);
    if (request.callback) {
        request.callback(TIMEOUTS[slot].demux, TIMEOUTS[slot].section_type, request.id,
                         SI_STATUS_TIMEOUT, nullptr, 0);
    }
}

/// A timer's callback takes no argument, so each slot has a function of its own.
template <int... SLOTS>
constexpr std::array<timer_callback, TIMER_COUNT>
timer_callbacks(std::integer_sequence<int, SLOTS...>)
{
    return {[] { notify_timeout(SLOTS); }...};
}

void open_request(int slot, uint16_t request_id, si_section_callback callback)
{
    table_request_set(slot, {callback, request_id});
}

void open_timed_request(int slot, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    open_request(slot, request_id, callback);
    os_timer_start(timers[slot], timeout_ms);
}

void close_request(int slot)
{
    table_request_set(slot, {nullptr, REQUEST_ID_STOPPED});
    if (slot < TIMER_COUNT)
        os_timer_stop(timers[slot]);
}

int restart_timeout(int slot, uint32_t timeout_ms)
{
    if (!drv_demux_table_request(slot).callback)
        return -1;
    os_timer_start(timers[slot], timeout_ms);
    return 0;
}

/// With the callback gone the table is stopped for its caller, whatever becomes of the channel.
int stop_table(int slot, int (*stop_reception)(uint16_t), uint16_t demux)
{
    close_request(slot);
    stop_reception(demux);
    return 0;
}

} // namespace

void drv_demux_timer_init()
{
    constexpr auto CALLBACKS = timer_callbacks(std::make_integer_sequence<int, TIMER_COUNT>());
    for (int slot = 0; slot < TIMER_COUNT; ++slot) {
        const timeout_kind &kind = TIMEOUTS[slot];
        if (os_timer_create(&timers[slot], TIMER_ONE_SHOT, CALLBACKS[slot], kind.timer_name) != 0) {
            kernel::printf("%s timer_create fail (%p)\r\n", kind.label,
                           reinterpret_cast<void *>(drv_demux_table_request(slot).callback));
        }
    }
}

int drv_demux_start_pat(uint16_t demux, uint8_t tag, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    if (drv_demux_stop_pat(demux) != 0)
        kernel::printf("pat stop fail\n");
    if (demux < XP_CORE_COUNT)
        open_timed_request(REQUEST_PAT + demux, request_id, timeout_ms, callback);
    return start_pat_reception(demux, tag);
}

int drv_demux_stop_pat(uint16_t demux)
{
    return demux < XP_CORE_COUNT ? stop_table(REQUEST_PAT + demux, stop_pat_reception, demux) : -1;
}

int drv_demux_start_pmt(uint16_t demux, uint8_t index, uint16_t request_id, const uint16_t *pids,
                        const uint16_t *program_numbers, uint8_t count, uint16_t match_program,
                        uint32_t timeout_ms, si_section_callback callback)
{
    const int slot = pmt_request_slot(demux, index);
    if (slot == NO_REQUEST) {
        kernel::printf("#Warning : drv demux pmt start error: %d, %d\n", demux, index);
        return -1;
    }
    open_timed_request(slot, request_id, timeout_ms, callback);
    if (slot == REQUEST_LIVE_PMT)
        return start_pmt_reception(pids, program_numbers, count, match_program);
    return hdd_start_pmt_reception(demux, index, pids[0], program_numbers[0], count, match_program);
}

int drv_demux_stop_pmt(uint16_t demux, uint8_t index)
{
    const int slot = pmt_request_slot(demux, index);
    if (slot == NO_REQUEST)
        return -1;
    close_request(slot);
    return slot == REQUEST_LIVE_PMT ? stop_pmt_reception(demux)
                                    : hdd_stop_pmt_reception(demux, index);
}

int drv_demux_start_sdt(uint16_t demux, uint16_t request_id, uint8_t table_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    open_timed_request(REQUEST_SDT, request_id, timeout_ms, callback);
    return start_sdt_reception(demux, table_id);
}

int drv_demux_stop_sdt(uint16_t demux)
{
    return stop_table(REQUEST_SDT, stop_sdt_reception, demux);
}

int drv_demux_start_bat(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    open_timed_request(REQUEST_BAT, request_id, timeout_ms, callback);
    return start_bat_reception(demux);
}

int drv_demux_stop_bat(uint16_t demux)
{
    return stop_table(REQUEST_BAT, stop_bat_reception, demux);
}

int drv_demux_start_cat(uint16_t demux, uint16_t request_id, uint32_t, si_section_callback callback)
{
    open_request(REQUEST_CAT, request_id, callback);
    return start_cat_reception(demux);
}

int drv_demux_stop_cat(uint16_t demux)
{
    return stop_table(REQUEST_CAT, stop_cat_reception, demux);
}

int drv_demux_start_tdt(uint16_t demux, uint8_t table_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    open_timed_request(REQUEST_TDT, NO_REQUEST_ID, timeout_ms, callback);
    return start_tdt_reception(demux, table_id);
}

int drv_demux_stop_tdt(uint16_t demux)
{
    return stop_table(REQUEST_TDT, stop_tdt_reception, demux);
}

int drv_demux_start_eit(uint16_t demux, uint16_t request_id, uint16_t flag, uint16_t parameter,
                        uint32_t, si_section_callback callback)
{
    open_request(REQUEST_EIT, request_id, callback);
    return start_eit_reception(demux, flag ? 0 : -1, parameter);
}

int drv_demux_stop_eit(uint16_t demux)
{
    return stop_table(REQUEST_EIT, stop_eit_reception, demux);
}

int drv_demux_start_nit(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback)
{
    open_timed_request(REQUEST_NIT, request_id, timeout_ms, callback);
    return start_nit_reception(demux);
}

int drv_demux_stop_nit(uint16_t demux)
{
    return stop_table(REQUEST_NIT, stop_nit_reception, demux);
}

int drv_demux_start_ota(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback, uint16_t pid)
{
    open_timed_request(REQUEST_OTA, request_id, timeout_ms, callback);
    return start_ota_reception(demux, pid);
}

int drv_demux_stop_ota(uint16_t demux)
{
    return stop_table(REQUEST_OTA, stop_ota_reception, demux);
}

int drv_demux_start_gen(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback, uint16_t pid, uint32_t filter_size,
                        const uint8_t *match, const uint8_t *mask)
{
    open_timed_request(REQUEST_GEN, request_id, timeout_ms, callback);
    return start_gen_reception(demux, pid, filter_size, match, mask);
}

int drv_demux_stop_gen(uint16_t demux)
{
    return stop_table(REQUEST_GEN, stop_gen_reception, demux);
}

int drv_demux_start_ecm(uint16_t demux, uint8_t index, uint8_t table_id,
                        si_section_callback callback, uint16_t pid, uint8_t kind)
{
    if (demux >= XP_CORE_COUNT || index >= ECM_INDEX_COUNT)
        return -1;
    open_request(REQUEST_ECM + demux, NO_REQUEST_ID, callback);
    stop_ecm0_reception(demux, index);
    return start_ecm0_reception(demux, index, pid, table_id, ecm_tag(index, kind));
}

int drv_demux_stop_ecm(uint16_t demux, uint8_t index)
{
    stop_ecm0_reception(demux, index);
    return 0;
}

int drv_demux_start_emm(uint16_t demux, uint16_t pid, si_section_callback callback,
                        const uint8_t *enable, const uint8_t *first_addresses,
                        const uint8_t *second_addresses)
{
    open_request(REQUEST_EMM, NO_REQUEST_ID, callback);
    return start_emm_reception(demux, pid, enable, first_addresses, second_addresses);
}

int drv_demux_stop_emm(uint16_t demux)
{
    return stop_table(REQUEST_EMM, stop_emm_reception, demux);
}

int drv_demux_restart_sdt_timeout(uint32_t timeout_ms)
{
    return restart_timeout(REQUEST_SDT, timeout_ms);
}

int drv_demux_restart_bat_timeout(uint32_t timeout_ms)
{
    return restart_timeout(REQUEST_BAT, timeout_ms);
}

int drv_demux_restart_ota_timeout(uint32_t timeout_ms)
{
    return restart_timeout(REQUEST_OTA, timeout_ms);
}
