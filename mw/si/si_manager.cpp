// The task SI_manager: the section filters of the live transport and their results; the filters'
// callbacks are in si_manager_notify.cpp.
#include "mw/si/si_manager.h"

#include "drv/common/msg/msg.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "mw/channel/channel.h"
#include "mw/epg/epg.h"
#include "mw/ota/ota.h"
#include "mw/si/si.h"
#include "mw/si/si_manager_internal.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

os_sem_id si_semaphore;
os_task_id si_manager_task_id;
os_task_id si_parser_task_id;

namespace si_mgr
{

namespace
{

manager_state make_state()
{
    manager_state initial{};
    initial.current_tp = NO_TP;
    initial.request_mode = -1;
    initial.wanted_program = 0xFFFF;
    return initial;
}

} // namespace

manager_state state = make_state();

void trace(bool on, const char *line)
{
    if (on)
        kernel::printf("%s", line);
}

} // namespace si_mgr

using namespace si_mgr;

namespace
{

// ---- PMT blocks

bool in_block(uint16_t program)
{
    for (int i = 0; i < state.pmt_block_count; ++i) {
        if (state.pmt_block_programs[i] == program)
            return true;
    }
    return false;
}

bool program_parsed(uint16_t program)
{
    for (int i = 0; i < si_store.program_count; ++i) {
        const pid_table_rec &rec = si_store.programs[i];
        if (rec.program_number == program && rec.flags & SI_FLAG_VALID)
            return true;
    }
    return false;
}

/// The start of the next block; -1 when none is left.
int si_pmt_next_block(bool continuing)
{
    if (!continuing) {
        state.pmt_block_cursor = 0;
        state.pmt_priority_block = NO_BLOCK;
        state.pmt_block_count = 0;
    }
    const uint16_t wanted = state.wanted_program;
    const uint16_t index = si_find_program(wanted);
    // The live service's block goes first, once a round.
    if (state.pmt_priority_block == NO_BLOCK && !in_block(wanted) && !program_parsed(wanted) &&
        state.request_mode != 1 && index != 0xFFFF && index < si_store.program_count) {
        state.pmt_priority_block = static_cast<uint8_t>(index / PMT_BLOCK * PMT_BLOCK);
        return state.pmt_priority_block;
    }
    if (state.pmt_block_cursor == state.pmt_priority_block) {
        if (state.debug_level >= 2)
            kernel::printf("this block already captured.\n");
        state.pmt_block_cursor += PMT_BLOCK;
    }
    if (state.pmt_block_cursor >= si_store.program_count)
        return -1;
    const int start = state.pmt_block_cursor;
    state.pmt_block_cursor += PMT_BLOCK;
    return start;
}

/// Starts the PMT filter for the next block that holds a usable program; -1 when none is left.
int si_pmt_start_block(uint16_t tp, bool continuing)
{
    for (;;) {
        si_reset_pmt_slots();
        const int start = si_pmt_next_block(continuing);
        continuing = true;
        if (start < 0)
            return -1;
        const int left = si_store.program_count - start;
        const int n = left < PMT_BLOCK ? left : PMT_BLOCK;
        state.pmt_block_start = static_cast<uint16_t>(start);
        state.pmt_block_count = 0;
        for (int i = start; i < start + n; ++i) {
            const pid_table_rec &rec = si_store.programs[i];
            if (rec.program_number == 0 || rec.program_number == 0xFFFF ||
                rec.pmt_pid == SI_NO_PID || rec.pmt_pid == 0x0010) {
                continue;
            }
            state.pmt_block_pids[state.pmt_block_count] = rec.pmt_pid;
            state.pmt_block_programs[state.pmt_block_count] = rec.program_number;
            ++state.pmt_block_count;
        }
        if (state.debug_level >= 2) {
            kernel::printf(" find next pmt (%d, %d)\n", start, n);
            kernel::printf("CurPmtStartIndex = %d\n", start);
            kernel::printf("si_manager() PMT Start PID & pgnum (%d, %d)\n    PID(", start,
                           state.pmt_block_count);
            for (int i = 0; i < state.pmt_block_count; ++i)
                kernel::printf("0x%03x,", state.pmt_block_pids[i]);
            kernel::printf(")\n    pgnum(");
            for (int i = 0; i < state.pmt_block_count; ++i)
                kernel::printf("0x%02x,", state.pmt_block_programs[i]);
            kernel::printf(")\n");
        }
        if (state.pmt_block_count == 0) {
            // A block of nothing but the network entry and unknown PIDs: the next one follows.
            kernel::printf("si_manager() MultiPmtSectionStart error\n");
            continue;
        }
        drv_demux_stop_pmt(LIVE, 0);
        drv_demux_start_pmt(LIVE, 0, tp, state.pmt_block_pids, state.pmt_block_programs,
                            static_cast<uint8_t>(state.pmt_block_count), 0, PMT_TIMEOUT_MS,
                            si_pmt_notify);
        return 0;
    }
}

bool block_holds_wanted()
{
    return in_block(state.wanted_program);
}

// ---- Relays

void queue_relay(uint32_t code, uint32_t status, uint16_t tp = 0)
{
    if (state.relay_count < MAX_RELAYS)
        state.relays[state.relay_count++] = {code, status, tp};
}

void send_relays()
{
    for (int i = 0; i < state.relay_count; ++i) {
        const relay &r = state.relays[i];
        switch (r.code) {
        case MSG_CHM_RESULT_PAT:
            zel_channel_notify_pat(0, r.status);
            break;
        case MSG_CHM_RESULT_PMT:
            zel_channel_notify_pmt(0, r.status);
            break;
        case MSG_CHM_RESULT_NIT:
            zel_channel_notify_nit(0, r.status, r.tp);
            break;
        case MSG_CHM_RESULT_SDT:
            zel_channel_notify_sdt(0, r.status, r.tp);
            break;
        case MSG_CHM_RESULT_TDT:
            zel_channel_notify_tdt(0, r.status);
            break;
        case MSG_CHM_RESULT_EIT:
            zel_channel_notify_eit(0, r.status);
            break;
        case MSG_CHM_RESULT_BAT:
            zel_channel_notify_bat(0, r.status);
            break;
        default:
            break;
        }
    }
    state.relay_count = 0;
}

uint32_t relayed(uint32_t status)
{
    return status == 1 ? 0 : 1;
}

void invalid_tp(const char *name, uint16_t tp, bool always = false)
{
    if (always || state.debug_level >= 1) {
        kernel::printf("si_manager() MSG_SIM_PARSE_%s : invalid TP_INDEX (%d, %d)", name,
                       state.current_tp, tp);
    }
}

// ---- Requests

void all_init()
{
    if (state.debug_level >= 1)
        kernel::printf("(manager) MSG_SIM_ALL_INIT\n");
    // Callbacks that come between the stops are turned away by their request id.
    state.current_tp = NO_TP;
    drv_demux_stop_pat(LIVE);
    drv_demux_stop_pmt(LIVE, 0);
    drv_demux_stop_sdt(LIVE);
    drv_demux_stop_nit(LIVE);
    drv_demux_stop_bat(LIVE);
    drv_demux_stop_eit(LIVE);
    ota_check_resume();
    si_reset_store();
    si_reset_program_table();
}

void start_pat(uint16_t tp, uint32_t mode)
{
    state.current_tp = tp;
    state.request_mode = static_cast<int32_t>(mode);
    if (state.debug_level >= 1)
        kernel::printf("(manager) MSG_SIM_START_PAT(%d,%d)\n", tp, state.request_mode);
    state.table_complete[T_PAT] = 0;
    drv_demux_stop_pat(LIVE);
    drv_demux_start_pat(LIVE, PAT_TAG, tp, PAT_TIMEOUT_MS, si_pat_notify);
}

void first_block(uint16_t tp, const char *error)
{
    state.pmt_reported = 0;
    if (!si_store.pat_parsed) {
        kernel::printf("si_manager() PAT invalid");
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
    } else if (si_pmt_start_block(tp, false) != 0) {
        if (state.debug_level >= 1)
            kernel::printf("%s", error);
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
    }
}

void start_pmt(uint16_t tp, uint32_t mode, uint16_t program)
{
    state.current_tp = tp;
    if (state.debug_level >= 1) {
        kernel::printf("si_manager() MSG_SIM_START_PMT(%d,%d,%d,%d)\n", tp, state.request_mode,
                       static_cast<int>(mode), program);
    }
    state.table_complete[T_PMT] = 0;
    if (state.request_mode == 1) {
        first_block(tp, "si_manager() MSG_SIM_START_PMT error 2\n");
        return;
    }
    if (state.request_mode != 0) {
        kernel::printf("si_manager() SectionRequest Mode fail (%x)", state.request_mode);
        return;
    }
    state.wanted_program = program;
    switch (mode) {
    case 1:
        if (program_parsed(program)) {
            queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_ALL_CAPTURED);
            state.pmt_reported = 1;
        } else {
            state.pmt_reported = 0;
        }
        break;
    case 0:
        first_block(tp, "si_manager() MSG_SIM_START_PMT error 1\n");
        break;
    case 3: {
        kernel::printf(" PMT_VERSION CHECK STOP\n");
        drv_demux_stop_pmt(LIVE, 0);
        si_reset_pmt_slots();
        const pid_table_rec *rec = si_valid_record(si_find_program(program));
        state.pmt_block_count = 1;
        state.pmt_block_pids[0] = rec ? rec->pmt_pid : SI_NO_PID;
        state.pmt_block_programs[0] = program;
        kernel::printf(" PMT_VERSION_CHECK_MODE pid = 0x%x, pgnum = 0x%x\n",
                       state.pmt_block_pids[0], program);
        drv_demux_start_pmt(LIVE, 0, tp, state.pmt_block_pids, state.pmt_block_programs, 1, 0,
                            PMT_TIMEOUT_MS, si_pmt_version_notify);
        break;
    }
    default:
        kernel::printf("si_manager() PmtRequestModefail (%x)", static_cast<unsigned>(mode));
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
        break;
    }
}

void start_nit(uint16_t tp, uint32_t mode)
{
    state.current_tp = tp;
    if (state.debug_level >= 1)
        kernel::printf("si_manager() MSG_SIM_START_NIT(%d,%d)\n", tp, state.request_mode);
    state.table_complete[T_NIT] = 0;
    drv_demux_stop_nit(LIVE);
    if (mode <= 1)
        drv_demux_start_nit(LIVE, tp, NIT_TIMEOUT_MS[mode], si_nit_notify);
}

void start_sdt(uint8_t table_id, uint32_t stop_only)
{
    if (state.debug_level >= 1)
        kernel::printf("si_manager() MSG_SIM_START_SDT(%d,%d)\n", state.current_tp, table_id);
    state.table_complete[T_SDT] = 0;
    drv_demux_stop_sdt(LIVE);
    si_reset_sdt_tracker();
    if (stop_only != 0)
        return;
    if (table_id == SDT_ACTUAL) {
        si_reset_sdt_tables(1);
        drv_demux_start_sdt(LIVE, state.current_tp, table_id, SDT_ACTUAL_TIMEOUT_MS, si_sdt_notify);
    } else {
        drv_demux_start_sdt(LIVE, state.current_tp, table_id, SDT_OTHER_TIMEOUT_MS, si_sdt_notify);
    }
}

void start_tdt()
{
    if (state.debug_level >= 1)
        kernel::printf("si_manager() MSG_SIM_START_TDT(%d)\n", state.current_tp);
    si_store.time_received = 0;
    si_store.tot_received = 0;
    state.table_complete[T_TDT] = 0;
    drv_demux_stop_tdt(LIVE);
    drv_demux_start_tdt(LIVE, TDT_AND_TOT, TDT_TIMEOUT_MS, si_tdt_notify);
}

void start_eit(uint16_t tp, uint16_t mode, uint16_t service_id)
{
    if (state.eit_capture_off == 1)
        return;
    state.current_tp = tp;
    drv_demux_stop_eit(LIVE);
    if (state.debug_level >= 1)
        kernel::printf(" \nResetPmtRestartStatus\n\n");
    drv_demux_start_eit(LIVE, tp, mode, service_id, EIT_UNUSED_MS, si_eit_notify);
}

void start_bat()
{
    if (state.debug_level >= 1)
        kernel::printf("si_manager() MSG_SIM_START_BAT(%d,%d)\n", state.current_tp,
                       state.request_mode);
    state.table_complete[T_BAT] = 0;
    drv_demux_start_bat(LIVE, state.current_tp, BAT_TIMEOUT_MS, si_bat_notify);
}

// ---- Results

void pmt_result(uint32_t status, uint16_t tp, uint32_t version_changed)
{
    drv_demux_stop_pmt(LIVE, 0);
    si_reset_pmt_slots();
    if (version_changed == 1) {
        kernel::printf("si_manager() pmt version changed\n");
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_VERSION_CHANGED);
        return;
    }
    if (tp != state.current_tp) {
        invalid_tp("PMT", tp, true);
        return;
    }
    const bool captured = status == 1;
    if (!captured && block_holds_wanted() && state.request_mode == 0 && !state.pmt_reported) {
        state.pmt_reported = 1;
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
    }
    if (state.debug_level >= 2)
        kernel::printf(captured ? "PMT block captured.\n" : "PMT block not captured.\n");
    if (si_pmt_start_block(tp, true) == 0)
        return;
    if (state.debug_level >= 1)
        kernel::printf("si_manager() PMT all complete\n");
    if (captured) {
        if (state.request_mode == 1 || !state.pmt_reported)
            queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_ALL_CAPTURED);
    } else if (state.request_mode == 1) {
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
    } else if (!state.pmt_reported) {
        state.pmt_reported = 1;
        queue_relay(MSG_CHM_RESULT_PMT, CHM_PMT_NOT_CAPTURED);
    }
}

void result_trace(const char *name, const manager_msg &m)
{
    if (state.debug_level >= 1)
        kernel::printf("si_manager() MSG_SIM_PARSE_%s(%d,%d)\n", name, m.p1, m.p2);
}

void handle(const manager_msg &m)
{
    const auto tp = static_cast<uint16_t>(m.p1 & 0xFFFF);
    const auto result_tp = static_cast<uint16_t>(m.p2);
    switch (m.code) {
    case MSG_SIM_ALL_INIT:
        all_init();
        break;
    case MSG_SIM_START_PAT:
        start_pat(tp, m.p2);
        break;
    case MSG_SIM_START_PMT:
        start_pmt(tp, m.p2, static_cast<uint16_t>(m.p3));
        break;
    case MSG_SIM_START_NIT:
        start_nit(tp, m.p2);
        break;
    case MSG_SIM_START_SDT:
        start_sdt(static_cast<uint8_t>(m.p2), m.p3);
        break;
    case MSG_SIM_START_TDT:
        start_tdt();
        break;
    case MSG_SIM_START_EIT:
        start_eit(tp, static_cast<uint16_t>(m.p2), static_cast<uint16_t>(m.p3));
        break;
    case MSG_SIM_START_BAT:
        start_bat();
        break;
    case MSG_SIM_START_OTA:
        if (state.debug_level >= 1) {
            kernel::printf("si_manager() MSG_SIM_START_OTA(%d,%d,%x)\n", tp, state.request_mode,
                           m.p2);
        }
        drv_demux_start_ota(LIVE, tp, OTA_TIMEOUT_MS, si_ota_notify, static_cast<uint16_t>(m.p2));
        break;
    case MSG_SIM_STOP_OTA:
        if (state.debug_level >= 1)
            kernel::printf("si_manager() MSG_SIM_STOP_OTA(%d,%d)\n", tp, state.request_mode);
        drv_demux_stop_ota(LIVE);
        break;
    case MSG_SIM_PARSE_PAT:
        result_trace("PAT", m);
        drv_demux_stop_pat(LIVE);
        si_manager_reset_pat_tracker();
        if (result_tp == state.current_tp)
            queue_relay(MSG_CHM_RESULT_PAT, relayed(m.p1));
        else
            invalid_tp("PAT", result_tp);
        break;
    case MSG_SIM_PARSE_PMT:
        pmt_result(m.p1, result_tp, m.p4);
        break;
    case MSG_SIM_PARSE_NIT:
        result_trace("NIT", m);
        drv_demux_stop_nit(LIVE);
        if (result_tp == state.current_tp)
            queue_relay(MSG_CHM_RESULT_NIT, relayed(m.p1), result_tp);
        else
            invalid_tp("NIT", result_tp);
        break;
    case MSG_SIM_PARSE_SDT:
        result_trace("SDT", m);
        drv_demux_stop_sdt(LIVE);
        if (m.p4 == 0 && result_tp == state.current_tp)
            queue_relay(MSG_CHM_RESULT_SDT, relayed(m.p1), result_tp);
        else if (m.p4 == 0)
            invalid_tp("SDT", result_tp);
        break;
    case MSG_SIM_PARSE_TDT:
        result_trace("TDT", m);
        drv_demux_stop_tdt(LIVE);
        if (m.p1 == 1) {
            if (!si_store.tot_received) {
                state.table_complete[T_TDT] = 0;
                drv_demux_start_tdt(LIVE, TOT_ONLY, TOT_TIMEOUT_MS, si_tdt_notify);
            }
            queue_relay(MSG_CHM_RESULT_TDT, 0);
        } else if (!si_store.time_received) {
            queue_relay(MSG_CHM_RESULT_TDT, 1);
        }
        break;
    case MSG_SIM_PARSE_EIT:
        if (state.debug_level != 0 || debug_eit_printf)
            kernel::printf("MSG_SIM_PARSE_EIT\n");
        if (state.eit_capture_off == 1)
            break;
        if (result_tp == state.current_tp) {
            epg_manage_database();
            queue_relay(MSG_CHM_RESULT_EIT, relayed(m.p1));
        } else {
            invalid_tp("EIT", result_tp);
        }
        break;
    case MSG_SIM_PARSE_BAT:
        result_trace("BAT", m);
        drv_demux_stop_bat(LIVE);
        if (result_tp == state.current_tp)
            queue_relay(MSG_CHM_RESULT_BAT, relayed(m.p1));
        else
            invalid_tp("BAT", result_tp);
        break;
    default:
        break; // taken and ignored
    }
}

void si_manager(uint32_t)
{
    for (;;) {
        manager_msg message;
        if (os_receive_msg(qid_si_manager, &message, sizeof message, OS_WAIT_FOREVER) < 0)
            continue;
        if (state.debug_level >= 5)
            kernel::printf("[si] si wait semaphore\n");
        os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER);
        handle(message);
        os_signal_semaphore(si_semaphore);
        if (state.debug_level >= 5)
            kernel::printf("[si] si signal semaphore\n");
        send_relays();
    }
}

} // namespace

// ---- Shared with the store

void si_manager_reset_requests(bool full)
{
    critical lock;
    state.pmt_block_start = 0;
    state.wanted_program = 0xFFFF;
    state.request_mode = -1;
    state.table_complete[T_PAT] = 0;
    state.table_complete[T_PMT] = 0;
    if (full) {
        for (volatile uint32_t &flag : state.table_complete)
            flag = 0;
    }
}

void si_manager_reset_pat_tracker()
{
    critical lock;
    state.pat = {-1, 0, false};
}

void si_manager_reset_nit_tracker()
{
    critical lock;
    state.nit = {-1, 0, false};
}

void si_reset_pmt_slots()
{
    critical lock;
    for (pmt_tracker &t : state.pmt)
        t = {-1, 0, false, false};
    state.pmt_complete_count = 0;
    state.table_complete[T_PMT] = 0;
}

void si_reset_sdt_tracker()
{
    critical lock;
    state.sdt.count = 0;
    state.sdt.all_done = false;
}

void si_reset_bat_tracker()
{
    critical lock;
    state.bat.count = 0;
    state.bat.all_done = false;
}

void si_manager_reset_all_trackers()
{
    si_manager_reset_pat_tracker();
    si_manager_reset_nit_tracker();
    for (pmt_tracker &t : state.pmt)
        t = {-1, 0, false, false};
    state.pmt_complete_count = 0;
    si_reset_sdt_tracker();
    si_reset_bat_tracker();
}

void si_toggle_eit_notify()
{
    state.eit_notify_off = state.eit_notify_off ? 0 : 1;
    kernel::printf(state.eit_notify_off ? "From now on, Skip notify EIT section.\n"
                                        : "From now on, Notify EIT section.\n");
}

void si_manager_set_traces(uint8_t level, uint32_t notify)
{
    state.debug_level = level;
    state.notify_trace = notify;
}

uint32_t si_manager_eit_capture_off()
{
    return state.eit_capture_off;
}

void si_manager_set_eit_capture_off(uint32_t off)
{
    state.eit_capture_off = off;
}

uint16_t si_get_current_tp()
{
    return state.current_tp;
}

int si_get_request_mode()
{
    return state.request_mode;
}

si_store_lock::si_store_lock() : held_(false)
{
    const os_task_id self = os_task_self();
    if (si_semaphore && self != si_manager_task_id && self != si_parser_task_id) {
        os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER);
        held_ = true;
    }
}

si_store_lock::~si_store_lock()
{
    if (held_)
        os_signal_semaphore(si_semaphore);
}

uint32_t si_manager_init()
{
    si_reset_store();
    drv_demux_timer_init();
    si_manager_task_id =
        os_create_task("SI_manager", si_manager, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_si_manager);
    si_parser_init();
    si_semaphore = os_create_semaphore(1);
    return si_semaphore;
}
