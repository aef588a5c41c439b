// The SI manager's section callbacks: each table's sections into their lists, the trackers that
// find a table complete, and the notices to the parser.
//
// The callbacks run in the demultiplexer's task (time-outs in the timer task). They read
// current_tp and the table_complete flags, keep their trackers inside the critical section,
// append each section to its list and post short notices to the parser without waiting.
#include "drv/common/msg/msg.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_manager_internal.h"
#include "platform/kernel/kernel.h"

namespace si_mgr
{

namespace
{

table_kind completion_table(uint32_t code)
{
    switch (code) {
    case 0x30101:
        return T_PAT;
    case 0x30102:
        return T_PMT;
    case 0x30104:
        return T_NIT;
    case 0x30105:
        return T_SDT;
    case 0x30106:
        return T_TDT;
    case 0x30108:
        return T_BAT;
    default:
        return T_COUNT;
    }
}

/// The table counts as complete only once its completion notice is in the parser's queue;
/// otherwise the next section or time-out posts it again.
void si_post_to_parser(uint32_t code, uint32_t status, uint16_t tp)
{
    // A non-zero return means that the notice was not queued. The flag below then stays clear, so
    // accept() goes on letting sections through and a later one can post again.
    if (zel_send_msg_to_parser_manager(code, status, tp & 0xFFFF, 0, 0) != 0) {
        ++si_path_counters.notices_lost;
        return;
    }
    const table_kind table = completion_table(code);
    // A time-out (status 0) closes the other tables as well, and accept() then turns late sections
    // away. The TDT's flag waits for a section that has really come.
    if (table != T_COUNT && (table != T_TDT || status == 1))
        state.table_complete[table] = 1;
}

uint32_t list_code(si_list_id list)
{
    return SI_LIST_CODE + list;
}

uint32_t complete_code(si_list_id list)
{
    return SI_COMPLETE_CODE + list;
}

/// Appends the section and announces a list that was empty; false when the heap refused it.
bool append(si_list_id list, const uint8_t *section, uint32_t length, uint16_t tp)
{
    // Read before the section is added, because afterwards the list is not empty in either case.
    // While the parser has not emptied the list, further sections join it without a notice.
    const bool was_empty = si_list_is_empty(list);
    if (make_si_section_list(list, section, length) != 0)
        return false;
    if (was_empty)
        si_post_to_parser(list_code(list), 1, tp);
    return true;
}

/// Guards common to the table callbacks; false when the call is to be ignored.
bool accept(table_kind table, uint16_t request_id)
{
    // Once the completion notice is queued, the table's repetitions are dropped here, so the list
    // stops growing.
    if (state.table_complete[table])
        return false;
    // Requests carry the transponder as their id. A section or time-out that is still on its way
    // from a request for transponder 4 is dropped when current_tp is already 5.
    if (request_id != state.current_tp) {
        if (state.notify_trace)
            kernel::printf("si_notify sync error,  (%d, %d)\n", request_id, state.current_tp);
        return false;
    }
    return true;
}

// Takes one section of a cycle that may be joined anywhere. Joined at section 1 of a table
// numbered 0 to 2, it lists 1, 2 and 0; when 1 comes again, the completion is posted and 1 is not
// listed twice.
void cycle_section(cycle_tracker &t, si_list_id list, const uint8_t *section, uint32_t length,
                   uint16_t tp)
{
    // Bytes 6 and 7, the section's number and the last number, are read below, so 8 bytes must be
    // there.
    if (length < 8)
        return;
    const uint8_t number = section[6];
    if (t.first_section >= 0 && t.first_section == number)
        t.wrapped = true;
    if (t.first_section < 0) {
        t.first_section = number;
        t.wrapped = false;
        t.last_section_number = section[7];
    }
    // Tested before the wrap: a lone section 0 completes the table at its first arrival. If the
    // heap refuses it, first_section stays 0 and the next repetition sets wrapped, yet this branch
    // still wins and lists the section before it posts the completion.
    if (t.last_section_number == 0 && number == 0) {
        trace(state.notify_trace, "single section\n");
        if (!append(list, section, length, tp))
            return;
        si_post_to_parser(complete_code(list), 1, tp);
        t.first_section = -1;
    } else if (t.wrapped) {
        trace(state.notify_trace, "all sections capture completed.\n");
        si_post_to_parser(complete_code(list), 1, tp);
        // Back to no section, so that a completion notice which found no room is followed by a new
        // round that posts it again at its end.
        t.wrapped = false;
        t.first_section = -1;
    } else {
        trace(state.notify_trace, si_list_is_empty(list) ? "new list\n" : "added\n");
        append(list, section, length, tp);
    }
}

/// The guards and the time-out that every tracked table shares; `on_section` does the rest. A
/// `name` ("PAT", "NIT") heads the traces of the section or time-out.
template <typename F>
void table_notify(table_kind table, si_list_id list, uint16_t request_id, uint32_t status,
                  F on_section, const char *name = nullptr)
{
    // Taken before accept(), so that a time-out cannot close the table between the test of its
    // flag and the work on its tracker.
    critical lock;
    if (!accept(table, request_id))
        return;
    if (name && state.notify_trace)
        kernel::printf(status == SI_STATUS_TIMEOUT ? "%s time out\n" : "%s section captured.\n",
                       name);
    if (status == SI_STATUS_TIMEOUT)
        si_post_to_parser(complete_code(list), 0, request_id);
    else
        on_section();
}

void cycle_notify(table_kind table, cycle_tracker &t, si_list_id list, const char *name,
                  uint16_t request_id, uint32_t status, const uint8_t *section, uint32_t length)
{
    table_notify(
        table, list, request_id, status,
        [&] { cycle_section(t, list, section, length, request_id); }, name);
}

void pmt_trace(const char *line)
{
    if (state.notify_trace)
        si_trace_append(line);
}

sub_table *find_sub_table(sub_tracker &t, uint16_t id)
{
    for (int i = 0; i < t.count; ++i) {
        if (t.tables[i].id == id)
            return &t.tables[i];
    }
    return nullptr;
}

// Each sub-table has its own cycle. With A of two sections and B of one: A0 and A1 are listed, B0
// is listed and done at once, and the return of A0 marks A done, finds all done and posts the
// completion.
void sub_table_section(sub_tracker &t, si_list_id list, const uint8_t *section, uint32_t length,
                       uint16_t tp)
{
    if (length < 8)
        return;
    if (t.count == 0) {
        // The table is on the air: its time-out counts from now.
        if (list == SI_LIST_BAT)
            drv_demux_restart_bat_timeout(BAT_TIMEOUT_MS);
        else
            drv_demux_restart_sdt_timeout(section[0] == SDT_ACTUAL ? SDT_ACTUAL_TIMEOUT_MS
                                                                   : SDT_OTHER_TIMEOUT_MS);
        if (state.notify_trace)
            kernel::printf("at least 1 section is exist. %x, %x, %d\n", section[0], section[3], tp);
    }
    if (t.all_done)
        return;
    const uint16_t id = static_cast<uint16_t>(section[3] << 8 | section[4]);
    const uint8_t number = section[6];
    sub_table *sub = find_sub_table(t, id);
    bool complete = false;
    if (sub && state.notify_trace)
        kernel::printf("sdt1 <table=%x, tsid=%x, section=%d, table_idx=%d>\n", section[0], id,
                       number, int(sub - t.tables));
    if (sub) {
        if (sub->done) {
            if (state.notify_trace)
                kernel::printf("sdt2 this section is not need. table_index=%d\n",
                               int(sub - t.tables));
            // If the other sub-tables are done too, this repetition posts the completion. That is
            // also how a notice that was lost gets another try.
            t.all_done = all_done(t);
            complete = t.all_done;
        } else if (sub->first_section == number) {
            if (state.notify_trace)
                kernel::printf("<%x service_id looped>\n", id);
            sub->done = true;
        }
    } else {
        // Sections of sub-tables beyond the tracker's room are dropped; those it holds still
        // complete the table.
        if (t.count >= MAX_SUB_TABLES)
            return;
        if (state.notify_trace)
            kernel::printf("<start, table=%x, tsid=%x, section=%d, table_num=%d>\n", section[0], id,
                           number, t.count);
        // first_section takes this section's number whatever it is, so a sub-table can be joined
        // in mid-cycle. count is 8 bits wide and stops at 253, so it does not wrap.
        sub = &t.tables[t.count++];
        *sub = {id, number, section[7], false};
    }
    if (!complete) {
        // One section is the whole sub-table, so it need not return to be done. The completion
        // still waits for a later section, because other sub-tables may follow.
        if (sub->last_section_number == 0 && number == 0) {
            if (append(list, section, length, tp))
                sub->done = true;
            return;
        }
        if (!sub->done) {
            append(list, section, length, tp);
            return;
        }
        t.all_done = all_done(t);
        if (!t.all_done)
            return;
    }
    if (state.notify_trace)
        kernel::printf("<%x table_id looped> \n", section[0]);
    si_post_to_parser(complete_code(list), 1, tp);
    // Cleared whether or not the notice was queued. If it was, table_complete keeps further
    // sections out; if not, the next section must get past the test of all_done above to post
    // again.
    t.all_done = false;
}

void sub_table_notify(table_kind table, sub_tracker &t, si_list_id list, uint16_t request_id,
                      uint32_t status, const uint8_t *section, uint32_t length)
{
    table_notify(table, list, request_id, status,
                 [&] { sub_table_section(t, list, section, length, request_id); });
}

} // namespace

void si_pat_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    trace(state.notify_trace, "si_pat_notify()\n");
    cycle_notify(T_PAT, state.pat, SI_LIST_PAT, "PAT", request_id, status, section, length);
}

void si_nit_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    trace(state.notify_trace, "si_nit_notify()\n");
    cycle_notify(T_NIT, state.nit, SI_LIST_NIT, "NIT", request_id, status, section, length);
}

// Works on a block of programs: pmt[j] is the tracker of pmt_block_programs[j]. A program counts
// when its single section is listed or when its first section returns, and the completion is for
// the whole block.
void si_pmt_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    critical lock;
    pmt_trace("si_pmt_notify()\r\n");
    if (!accept(T_PMT, request_id))
        return;
    if (status == SI_STATUS_TIMEOUT) {
        si_post_to_parser(complete_code(SI_LIST_PMT), 0, request_id);
        return;
    }
    if (length < 8)
        return;
    const uint16_t program = static_cast<uint16_t>(section[3] << 8 | section[4]);
    int j = 0;
    while (j < state.pmt_block_count && state.pmt_block_programs[j] != program)
        ++j;
    if (j == state.pmt_block_count)
        return;
    pmt_tracker &t = state.pmt[j];
    // A finished program's repetitions end here, which keeps them out of the list and keeps
    // pmt_complete_count from counting the program twice.
    if (t.captured) {
        pmt_trace("exist\r\n");
        return;
    }
    const uint8_t number = section[6];
    bool came_back = false;
    if (t.first_section >= 0 && t.first_section == number) {
        t.captured = true;
        came_back = true;
    }
    if (t.first_section < 0) {
        t.first_section = number;
        t.last_section_number = section[7];
        t.captured = false;
    }
    if (t.last_section_number == 0 && number == 0)
        t.single = true;
    if (t.single) {
        if (!append(SI_LIST_PMT, section, length, request_id))
            return;
        t.captured = true;
        came_back = true;
    } else if (!came_back) {
        append(SI_LIST_PMT, section, length, request_id);
        return;
    }
    // In a block of two programs the first to finish makes the count 1 and posts nothing; the
    // second makes it 2 and posts the completion.
    if (came_back && ++state.pmt_complete_count >= state.pmt_block_count) {
        pmt_trace("all sections capture completed.\r\n");
        si_post_to_parser(complete_code(SI_LIST_PMT), 1, request_id);
    }
}

void si_pmt_version_notify(uint16_t demux, uint8_t, uint16_t request_id, uint32_t status,
                           const uint8_t *section, uint32_t length)
{
    if (demux != 0) {
        kernel::printf("version check notify demux num ERROR: demux = %d\n", demux);
        return;
    }
    bool changed = false;
    {
        critical lock;
        if (status == SI_STATUS_TIMEOUT) {
            // A report sets this flag, which holds back further ones while the new version goes
            // on; a time-out clears it, and the next difference is reported again.
            state.version_reported = 0;
            trace(state.version_trace, " version check enable\n");
            return;
        }
        if (length < 8)
            return;
        const uint16_t index = si_find_program(state.wanted_program);
        const pid_table_rec *rec = si_valid_record(index);
        // The version is the five bits above the lowest one: 0xC3 gives 0x61 after the shift and 1
        // after the mask.
        const uint8_t version = (section[5] >> 1) & 0x1F;
        const uint16_t program = static_cast<uint16_t>(section[3] << 8 | section[4]);
        if (state.version_trace && state.version_sections++ % 21 == 0) {
            kernel::printf("Current Prog[%d], prog[%d]\n", state.wanted_program, program);
            kernel::printf(" old ver = 0x%x, cur ver = 0x%x\n", rec ? rec->pmt_version : 255,
                           version);
        }
        // A five-bit version is at most 31, so a stored 255 is no version to compare with and must
        // not pass for a change.
        if (rec && rec->pmt_version < 255 && rec->pmt_version != version &&
            program == state.wanted_program && state.version_reported != 1) {
            kernel::printf("\n VERSION CHANGED[OLD: %x, NEW: %x]\n", rec->pmt_version, version);
            state.version_reported = 1;
            changed = true;
        }
    }
    // Outside the critical section: this post may wait for room.
    if (changed)
        si_post_parse_pmt(1, request_id, 0, 1);
}

bool all_done(const sub_tracker &t)
{
    for (int i = 0; i < t.count; ++i) {
        if (!t.tables[i].done)
            return false;
    }
    return true;
}

void si_sdt_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    sub_table_notify(T_SDT, state.sdt, SI_LIST_SDT, request_id, status, section, length);
}

void si_bat_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    sub_table_notify(T_BAT, state.bat, SI_LIST_BAT, request_id, status, section, length);
}

// Takes no account of the request's transponder and posts 0 for it. The TDT flag alone does not
// stop it: sections are taken until tot_received is set as well.
void si_tdt_notify(uint16_t, uint8_t, uint16_t, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    critical lock;
    if (state.table_complete[T_TDT] && si_store.tot_received)
        return;
    if (status == SI_STATUS_TIMEOUT) {
        trace(state.notify_trace, "TDT time out\n");
        si_post_to_parser(complete_code(SI_LIST_TDT), 0, 0);
        return;
    }
    trace(state.notify_trace, "TDT section captured.\n");
    if (make_si_section_list(SI_LIST_TDT, section, length) != 0)
        return;
    si_post_to_parser(list_code(SI_LIST_TDT), 1, 0);
    si_post_to_parser(complete_code(SI_LIST_TDT), 1, 0);
}

void si_eit_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    critical lock;
    if (state.eit_notify_off == 1 || request_id != state.current_tp ||
        status == SI_STATUS_TIMEOUT || length < 3) {
        return;
    }
    if (section[0] < 0x4E || section[0] > 0x6F) {
        if (state.notify_trace)
            kernel::printf("table_id(0x%x) is not eit table_id\n", section[0]);
        return;
    }
    // The 12-bit length counts the bytes after itself: 11 of EIT header and 4 of CRC make 15, so a
    // section of that length holds no event. 0xF0 0x0F is dropped, 0xF0 0x10 is taken.
    if (((section[1] & 0x0F) << 8 | section[2]) <= 15)
        return;
    append(SI_LIST_EIT, section, length, request_id);
}

void si_ota_notify(uint16_t, uint8_t, uint16_t request_id, uint32_t status, const uint8_t *section,
                   uint32_t length)
{
    critical lock;
    if (request_id != state.current_tp) {
        trace(state.notify_trace, "Different TP ota\n");
        return;
    }
    if (status == SI_STATUS_TIMEOUT)
        return;
    // Each section of the current transponder restarts the time, even one that the heap then
    // refuses. A time-out posts nothing.
    drv_demux_restart_ota_timeout(OTA_TIMEOUT_MS);
    if (make_si_section_list(SI_LIST_OTA, section, length) == 0)
        si_post_to_parser(list_code(SI_LIST_OTA), 1, request_id);
}

} // namespace si_mgr
