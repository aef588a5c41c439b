// The task SI_parser: walks the section lists that the callbacks fill and reports each table.
//
// A list is taken whole inside the critical section and parsed outside it, under the SI
// semaphore; results and the live-PMT notice go out after the semaphore is given back.
#include <cstdio>

#include "drv/common/msg/msg.h"
#include "mw/channel/channel.h"
#include "mw/epg/epg.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

bool si_live_pmt_parsed;

namespace
{

constexpr int TASK_PRIORITY = 18;
constexpr int STACK_BYTES = 15360;
constexpr uint32_t FIRST_LIST_CODE = SI_LIST_CODE;
constexpr uint32_t LAST_LIST_CODE = SI_LIST_CODE + SI_LIST_OTA;
constexpr uint32_t FIRST_COMPLETE_CODE = SI_COMPLETE_CODE;
constexpr uint32_t LAST_COMPLETE_CODE = SI_COMPLETE_CODE + SI_LIST_BAT;
/// Dropped sections are reported on the console up to this many times.
constexpr uint32_t REPORTED_DROPS = 10;

uint32_t dropped_sections;

/// A result waiting for the semaphore to be given back.
struct pending_result {
    bool due;
    uint32_t code;
    uint32_t status;
    uint16_t tp;
    uint8_t demux;
};

pending_result pending;

constexpr uint32_t TICKS_PER_SECOND = 100;
bool trimmed_once;
uint32_t last_trim_tick;

/// After a walk of the EIT list, at most once a second: the EPG store is trimmed, while EIT is
/// captured and the list is of the transponder in hand.
void trim_after_eit(uint16_t tp)
{
    if (si_manager_eit_capture_off() == 1 || tp != si_get_current_tp())
        return;
    const uint32_t now = tickGet();
    if (trimmed_once && now - last_trim_tick < TICKS_PER_SECOND)
        return;
    trimmed_once = true;
    last_trim_tick = now;
    epg_manage_database();
}

bool section_intact(const si_section_node &node, si_section *section)
{
    *section = si_section_view(node.section, node.length);
    const char *fault = nullptr;
    if (section->length < 3)
        fault = "cut short";
    else if (node.section[1] & 0x80 &&
             (section->length < 7 || si_crc32(node.section, section->length) != 0))
        fault = "CRC error";
    if (!fault)
        return true;
    if (dropped_sections++ < REPORTED_DROPS) {
        kernel::printf("si: section of table 0x%02x dropped: %s\n",
                       node.length ? node.section[0] : 0, fault);
    }
    return false;
}

void walk(si_list_id list, uint16_t tp)
{
    si_section_node *head = si_detach_list(list);
    for (si_section_node *node = head; node; node = node->next) {
        ++si_path_counters.walked[list];
        if (node->demux != 0 && (list == SI_LIST_PAT || list == SI_LIST_PMT)) {
            kernel::printf(list == SI_LIST_PAT ? "\n PAT demux_num error(%d)"
                                               : " PMT demux_num error(%d)\n",
                           static_cast<int>(node->demux));
            continue;
        }
        si_section section;
        if (!section_intact(*node, &section))
            continue;
        switch (list) {
        case SI_LIST_PAT:
            parse_pat_section(section);
            break;
        case SI_LIST_PMT:
            parse_pmt_section(section);
            break;
        case SI_LIST_NIT:
            parse_nit_section(tp, section);
            break;
        case SI_LIST_SDT:
            parse_sdt_section(section);
            break;
        case SI_LIST_TDT:
            parse_tdt_section(section);
            break;
        case SI_LIST_EIT:
            parse_eit_section(tp, section);
            break;
        case SI_LIST_BAT:
            parse_bat_section(section);
            break;
        case SI_LIST_OTA:
            parse_ota_section(section);
            break;
        default:
            break;
        }
    }
    si_free_nodes(head);
    if (list == SI_LIST_EIT)
        trim_after_eit(tp);
}

/// The walker of the list.
void parse_list(si_list_id list, uint16_t tp)
{
    switch (list) {
    case SI_LIST_PAT:
        return si_parse_pat_list(0);
    case SI_LIST_PMT:
        return si_parse_pmt_list(0);
    case SI_LIST_NIT:
        return si_parse_nit_list(0, tp);
    case SI_LIST_SDT:
        return si_parse_sdt_list(0);
    case SI_LIST_TDT:
        return si_parse_tdt_list(0);
    case SI_LIST_EIT:
        return si_parse_eit_list(0, tp);
    case SI_LIST_BAT:
        return si_parse_bat_list(0);
    case SI_LIST_OTA:
        return si_parse_ota_list(0);
    default:
        return walk(list, tp);
    }
}

void pmt_trace(const char *format, int value)
{
    if (!debug_pmt_printf)
        return;
    char line[100];
    std::snprintf(line, sizeof line, format, value);
    si_trace_append(line);
}

void list_created(si_list_id list)
{
    switch (list) {
    case SI_LIST_PAT:
        if (debug_pat_printf)
            kernel::printf("PAT list created.\n");
        break;
    case SI_LIST_PMT:
        pmt_trace("PMT list created.\r\n", 0);
        break;
    case SI_LIST_NIT:
        if (debug_nit_printf)
            kernel::printf("NIT list created.\n");
        break;
    case SI_LIST_SDT:
        if (debug_sdt_printf)
            kernel::printf("SDT list created.\n");
        break;
    case SI_LIST_TDT:
        if (debug_tdt_printf)
            kernel::printf("TDT list created.\n");
        break;
    case SI_LIST_BAT:
        if (debug_bat_printf)
            kernel::printf("BAT list created.\n");
        break;
    default:
        break;
    }
}

void complete(const manager_msg &m)
{
    const auto list = static_cast<si_list_id>(m.code - SI_COMPLETE_CODE);
    const auto tp = static_cast<uint16_t>(m.p2);
    parse_list(list, tp);
    uint32_t status = m.p1;
    uint32_t code = 0;
    switch (list) {
    case SI_LIST_PAT:
        si_store.pat_parsed = 1;
        code = MSG_SIM_PARSE_PAT;
        if (debug_pat_printf && status == 1) {
            kernel::printf("PAT capture completed.\n");
            kernel::printf("\nsend MSG_SIM_PARSE_PAT to channel manager. %d\r\n", 1);
        }
        break;
    case SI_LIST_PMT:
        code = MSG_SIM_PARSE_PMT;
        pmt_trace("PMT capture completed. %d\r\n", static_cast<int>(status));
        pmt_trace("send MSG_SIM_PARSE_PMT to channel manager.\n", 0);
        break;
    case SI_LIST_NIT:
        si_store.nit_parsed = 1;
        code = MSG_SIM_PARSE_NIT;
        if (debug_nit_printf) {
            kernel::printf("NIT capture completed. %d\n", static_cast<int>(status));
            kernel::printf("send MSG_SIM_PARSE_NIT to channel manager.\r\n");
        }
        break;
    case SI_LIST_SDT:
        code = MSG_SIM_PARSE_SDT;
        if (debug_sdt_printf) {
            kernel::printf("SDT capture completed. p1=%d, p2=%d\n", static_cast<int>(status),
                           static_cast<int>(m.p3));
            kernel::printf("send MSG_SIM_PARSE_SDT to channel manager.\r\n");
        }
        break;
    case SI_LIST_TDT:
        code = MSG_SIM_PARSE_TDT;
        if (status == 1 && !si_store.time_carried)
            status = 0;
        if (debug_tdt_printf) {
            kernel::printf("TDT capture completed. %d\n", static_cast<int>(status));
            kernel::printf("send MSG_SIM_PARSE_TDT to channel manager.\r\n");
        }
        break;
    case SI_LIST_EIT:
        code = MSG_SIM_PARSE_EIT;
        if (debug_eit_printf) {
            kernel::printf("parser, EIT capture completed. %d, ", static_cast<int>(status));
            kernel::printf(status == 1 ? "captured.\n" : "not captured.\n");
        }
        break;
    case SI_LIST_BAT:
        code = MSG_SIM_PARSE_BAT;
        if (debug_bat_printf)
            kernel::printf("BAT capture completed. %d\n", static_cast<int>(status));
        if (status == 1)
            kernel::printf("send MSG_SIM_PARSE_BAT to channel manager.\r\n");
        break;
    default:
        return;
    }
    if (m.p1 <= 1)
        pending = {true, code, status, tp, static_cast<uint8_t>(m.p3)};
}

void post_pending()
{
    if (!pending.due)
        return;
    pending.due = false;
    si_post_parse_result(pending.code, pending.status, pending.tp, pending.demux, 0);
}

void handle(const manager_msg &m)
{
    if (m.code >= FIRST_LIST_CODE && m.code <= LAST_LIST_CODE &&
        m.code != SI_LIST_CODE + SI_LIST_CAT) {
        const auto list = static_cast<si_list_id>(m.code - SI_LIST_CODE);
        list_created(list);
        parse_list(list, static_cast<uint16_t>(m.p2));
    } else if (m.code >= FIRST_COMPLETE_CODE && m.code <= LAST_COMPLETE_CODE &&
               m.code != SI_COMPLETE_CODE + SI_LIST_CAT) {
        complete(m);
    }
}

void si_parser(uint32_t)
{
    for (;;) {
        manager_msg message;
        // A failed receive is no message: the turn is skipped.
        if (os_receive_msg(qid_si_parser, &message, sizeof message, OS_WAIT_FOREVER) < 0)
            continue;
        os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER);
        handle(message);
        const bool live_pmt = si_live_pmt_parsed;
        si_live_pmt_parsed = false;
        os_signal_semaphore(si_semaphore);
        if (live_pmt)
            zel_channel_notify_pmt(0, CHM_PMT_LIVE_PARSED);
        post_pending();
    }
}

} // namespace

int si_parser_init()
{
    epg_init();
    si_parser_task_id = os_create_task("SI_parser", si_parser, 0, TASK_PRIORITY, STACK_BYTES,
                                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_si_parser);
    return si_parser_task_id != 0 ? 0 : -1;
}

void si_parse_pat_list(int)
{
    walk(SI_LIST_PAT, 0);
}

void si_parse_pmt_list(int)
{
    walk(SI_LIST_PMT, 0);
}

void si_parse_nit_list(int, uint16_t tp)
{
    walk(SI_LIST_NIT, tp);
}

void si_parse_sdt_list(int)
{
    walk(SI_LIST_SDT, 0);
}

void si_parse_tdt_list(int)
{
    walk(SI_LIST_TDT, 0);
}

void si_parse_eit_list(int, uint16_t tp)
{
    walk(SI_LIST_EIT, tp);
}

void si_parse_bat_list(int)
{
    walk(SI_LIST_BAT, 0);
}

void si_parse_ota_list(int)
{
    walk(SI_LIST_OTA, 0);
}
