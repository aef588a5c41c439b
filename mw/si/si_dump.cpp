// The SI store's dump for the console, the trace buffer and the parser's trace switches.
#include <cstdlib>
#include <cstring>

#include "drv/common/util/cmd_text.h"
#include "mw/epg/epg.h"
#include "mw/si/si.h"
#include "mw/si/si_eit.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

uint32_t debug_pat_printf;
uint32_t debug_pmt_printf;
uint32_t debug_nit_printf;
uint32_t debug_sdt_printf;
uint32_t debug_tdt_printf;
uint32_t debug_eit_printf;
uint32_t debug_bat_printf;
uint32_t eit_parse_off;
uint32_t eit_descriptor_print;

namespace
{

constexpr int TRACE_BYTES = 1024;
constexpr int TRACE_LAST_CHARACTER = 1021;
constexpr int TRACE_LAST_NEWLINE = 1022;

char *trace_buffer;
int trace_position;

constexpr const char *EIT_HELP[] = {
    "clear   : clear all EPG data base       capture : toggle EIT capture           \n",
    "notify  : toggle EIT section notify     parse   : toggle EIT section parsing   \n",
    "desc    : toggle EIT descriptor print   db      : toggle EPG data base print   \n",
    "manage  : toggle database manage print  pre     : display EPG pre header       \n",
    "now_list: display now/next event list   sch_list: display schedule event list  \n",
    "now_desc: display now/next event detail sch_desc: display schedule event detail\n",
};

void print_ca_slot(const char *label, int slot, const si_ca_block &block)
{
    if (block.length[slot] == 0 || !block.descriptors[slot])
        return;
    kernel::printf("   %s[%d]:Length = %d:", label, slot, block.length[slot]);
    for (int i = 0; i < block.length[slot]; ++i)
        kernel::printf("%02x ", block.descriptors[slot][i]);
    kernel::printf("\n");
}

uint16_t first(const uint16_t *list)
{
    return list ? list[0] : SI_NO_PID;
}

void print_record(int index, const pid_table_rec &rec)
{
    kernel::printf("%3d p=%04x v(%d)=%04x a(%d)=%04x Txt=%04x pcr=%04x ac3=%04x cas=%04x "
                   "dvbsubt=%04x, ",
                   index, rec.program_number, rec.video_count, first(rec.video_pids),
                   rec.audio_count, first(rec.audio_pids), rec.teletext_pid, rec.pcr_pid,
                   rec.ac3_pids[0], rec.ca_system_mask, first(rec.dvb_subtitle_pids));
    kernel::printf("\n** MULTI AUDIO PID NUM= %d\n", rec.audio_count);
    for (int i = 0; i < rec.audio_count && rec.audio_pids && rec.audio_lang_pairs; ++i) {
        const si_lang_pair &pair = rec.audio_lang_pairs[i];
        kernel::printf("\r%d th mutiaudio pid = 0x%x, L = %.3s, R = %.3s\n", i, rec.audio_pids[i],
                       pair.left, pair.right);
    }
    kernel::printf("%s\n", rec.service_name ? rec.service_name : "");
    kernel::printf("%s\n", rec.provider_name ? rec.provider_name : "");
    if (rec.ttx_count > 0 && rec.ttx_subtitle_entries) {
        // The entries are binary: only their language letters are text.
        kernel::printf("SUBTITLE ");
        for (int i = 0; i < rec.ttx_count; ++i) {
            kernel::printf(i + 1 < rec.ttx_count ? "%.3s " : "%.3s",
                           rec.ttx_subtitle_entries[i].language);
        }
        kernel::printf("\n");
    }
    for (int slot = 0; slot < SI_CA_SLOTS; ++slot) {
        print_ca_slot("PCS", slot, rec.program_ca);
        print_ca_slot("VCS", slot, rec.video_ca);
        for (int a = 0; a < rec.audio_count && rec.audio_ca; ++a) {
            const si_ca_block &block = rec.audio_ca[a];
            if (block.length[slot] == 0 || !block.descriptors[slot])
                continue;
            kernel::printf("   ACS[%d][%d]:Length = %d:", a, slot, block.length[slot]);
            for (int i = 0; i < block.length[slot]; ++i)
                kernel::printf("%02x ", block.descriptors[slot][i]);
            kernel::printf("\n");
        }
        print_ca_slot("TCS", slot, rec.teletext_ca);
    }
}

void toggle(uint32_t &flag, const char *format)
{
    flag = flag ? 0 : 1;
    kernel::printf(format, static_cast<int>(flag));
}

} // namespace

void si_show_cur_tp_info()
{
    si_store_lock lock;
    const si_ts_ids &ids = si_store.ts_ids;
    kernel::printf(" cur_tp_info tpindex = %d, nid=%x, tsid=%x, onid = %x, bid=%x\n",
                   si_get_current_tp(), ids.network_id, ids.transport_stream_id,
                   ids.original_network_id, ids.bouquet_id);
    for (int i = 0; i < SI_MAX_PROGRAMS; ++i) {
        const pid_table_rec &rec = si_store.programs[i];
        if (!(rec.flags & SI_FLAG_VALID))
            continue;
        if (rec.program_number == 0 && first(rec.video_pids) == SI_NO_PID &&
            first(rec.audio_pids) == SI_NO_PID) {
            continue;
        }
        print_record(i, rec);
    }
    kernel::printf("\n");
    for (int i = 0; i < SI_MAX_PROGRAMS; ++i) {
        const pid_table_rec &rec = si_store.programs[i];
        if (!(rec.flags & SI_FLAG_VALID) || (rec.program_number == 0 && rec.pmt_pid == SI_NO_PID))
            continue;
        kernel::printf("i=%3d valid=%d pgnum=%4x pmtPid=%4x\n", i, 1, rec.program_number,
                       rec.pmt_pid);
    }
}

void si_clear_trace_buffer()
{
    trace_position = 0;
}

void si_trace_append(const char *line)
{
    if (!trace_buffer) {
        trace_buffer = static_cast<char *>(kernel::malloc(TRACE_BYTES));
        if (!trace_buffer)
            return;
    }
    for (const char *c = line; *c; ++c) {
        const int last = *c == '\n' ? TRACE_LAST_NEWLINE : TRACE_LAST_CHARACTER;
        if (trace_position > last)
            return;
        trace_buffer[trace_position++] = *c;
        if (*c == '\n')
            return;
    }
}

const char *si_trace_text(int *length)
{
    *length = trace_buffer ? trace_position : 0;
    return trace_buffer;
}

void si_toggle_debug_pat_printf()
{
    toggle(debug_pat_printf, "debug_pat_printf = %d\n");
}

void si_toggle_debug_nit_printf()
{
    toggle(debug_nit_printf, "debug_nit_printf = %d\n");
}

void si_toggle_debug_sdt_printf()
{
    toggle(debug_sdt_printf, "debug_sdt_printf = %d\n");
}

void si_toggle_debug_tdt_printf()
{
    toggle(debug_tdt_printf, "debug_tdt_printf = %d\n");
}

void si_toggle_debug_eit_printf()
{
    toggle(debug_eit_printf, "debug_eit_printf = %d\n");
}

void si_toggle_debug_bat_printf()
{
    toggle(debug_bat_printf, "debug_bat_printf = %d\n");
}

void si_toggle_debug_pmt_printf(const char *argument)
{
    char *end = nullptr;
    const long value = argument ? std::strtol(argument, &end, 10) : 0;
    if (argument && end != argument)
        debug_pmt_printf = static_cast<uint32_t>(value);
    else
        debug_pmt_printf = debug_pmt_printf ? 0 : 1;
    kernel::printf("debug_pmt_printf = %d\n", static_cast<int>(debug_pmt_printf));
}

void si_toggle_eit_parse()
{
    eit_parse_off = eit_parse_off ? 0 : 1;
    kernel::printf(eit_parse_off ? "From now on, Skip parsing EIT section.\n"
                                 : "From now on, Parse EIT section.\n");
}

uint8_t si_is_eit_parse_on()
{
    return eit_parse_off ? 0 : 1;
}

namespace
{

void toggle_descriptor_print(const char *)
{
    eit_descriptor_print = eit_descriptor_print ? 0 : 1;
    kernel::printf("print=%d\n", static_cast<int>(eit_descriptor_print));
}

template <int (*toggle)()>
void print_toggled(const char *)
{
    kernel::printf("print=%d\n", toggle());
}

/// The now/next (0) or schedule (1) store's events, with their descriptions (1) or without (0).
template <int store, int detail>
void dump_events(const char *)
{
    epg_dump_event_db(store, detail);
}

void nothing(const char *) {}

void help(const char *)
{
    for (const char *line : EIT_HELP)
        kernel::printf("%s", line);
}

void count(const char *)
{
    kernel::printf("eit_schedule_count : %d saved_event_num_of_schedule : %d\n",
                   epg_get_schedule_count(), epg_get_saved_schedule_count());
}

/// The first match wins: "de" is enough for "desc", "pre" for "pre..."; "h" and "count" are whole
/// lines.
constexpr shell_word EIT_WORDS[] = {
    {"clear", 5, shell_call<epg_db_clear>},
    {"capture", 7, shell_call<si_toggle_eit_capture>},
    {"notify", 6, shell_call<si_toggle_eit_notify>},
    {"parse", 5, shell_call<si_toggle_eit_parse>},
    {"desc", 2, toggle_descriptor_print},
    {"db", 2, print_toggled<epg_toggle_db_print>},
    {"manage", 6, print_toggled<epg_toggle_manage_print>},
    {"para", 4, shell_call<epg_dump_para>},
    {"pre", 3, shell_call<epg_dump_pre_header>},
    {"now_list", 8, dump_events<0, 0>},
    {"sch_list", 8, dump_events<1, 0>},
    {"sch_rev", 7, shell_call<epg_dump_schedule_reverse>},
    {"now_desc", 8, dump_events<0, 1>},
    {"sch_desc", 8, dump_events<1, 1>},
    // Three dump hooks that show nothing.
    {"dump_sch1", 9, nothing},
    {"dump_sch2", 9, nothing},
    {"dump_sch3", 9, nothing},
    {"h", 2, help},
    {"help", 4, help},
    {"count", 6, count},
};

} // namespace

void si_eit_debug_command(const char *word)
{
    if (!shell_run_word(EIT_WORDS, word))
        kernel::printf("Unknown command.\n");
}
