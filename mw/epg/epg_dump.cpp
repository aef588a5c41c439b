// The EPG store on the console: its parameters, pre-header and records, the trace switches and
// the counts.
#include "mw/epg/epg.h"
#include "mw/epg/epg_internal.h"
#include "mw/epg/epg_store_internal.h"
#include "platform/kernel/kernel.h"

using epg::for_each_entry;
using epg::next_of;
using epg::prev_of;
using epg::sch;
using epg::sid_of;
using epg::text;
using epg::tp_of;
using epg::valid;

// Prints the EPG store and its counters through kernel::printf and flips the two trace switches,
// changing no record. dump_record writes the line of one event for both record dumps.
// epg_dump_event_db reaches records by array index, while epg_dump_schedule_reverse follows the
// links from each pre-header entry, so comparing the two shows events that no chain reaches.
void epg_dump_para()
{
    kernel::printf("saved_event_num_of_now_next = %d\n", saved_event_num_of_now_next);
    kernel::printf("saved_event_num_of_schedule = %d[%d]\n", saved_event_num_of_schedule,
                   discard_eit_sche_db_index_count);
    kernel::printf("allocated_schedule_memory = %d\n", static_cast<int>(allocated_schedule_memory));
}

void epg_dump_pre_header()
{
    kernel::printf("pre_link_num = %d, saved_event_num_of_schedule = %d, mem = %d\n",
                   num_of_pre_header_link, saved_event_num_of_schedule,
                   static_cast<int>(allocated_schedule_memory));
    if (!pre_header)
        return;
    for_each_entry([](uint16_t slot) {
        const epg_pre_header_rec &e = pre_header[slot];
        kernel::printf("i=%d, TP=%x, pgm=%x, first=%4d\n", slot, be16(e.tp), be16(e.service_id),
                       be16(e.first));
        return true;
    });
}

namespace
{

// The start is printed raw first, the MJD in hex and the UTC hour and minute in decimal, then as a
// calendar date. MJD 58849 prints as e5e1 and gives yp 119, mp 14, day 1 and k 1, thus 2020/1/1.
void dump_record(uint8_t store, uint16_t i, const epg_event_rec &r, int detail)
{
    const uint16_t mjd = be16(r.start);
    // The date from the MJD (EN 300 468 annex C).
    const int yp = static_cast<int>((mjd - 15078.2) / 365.25);
    const int mp = static_cast<int>((mjd - 14956.1 - static_cast<int>(yp * 365.25)) / 30.6001);
    const int day = mjd - 14956 - static_cast<int>(yp * 365.25) - static_cast<int>(mp * 30.6001);
    // The formula counts January and February as months 14 and 15 of the year before; k moves them
    // into the next year.
    const int k = mp == 14 || mp == 15 ? 1 : 0;
    kernel::printf("i=%4d TP=%3x pgm=%4x", i, tp_of(r), sid_of(r));
    kernel::printf(", s=");
    kernel::printf("%02x%02x", r.start[0], r.start[1]);
    kernel::printf("%02d%02d", r.start[2], r.start[3]);
    kernel::printf("%4d", be16(r.duration));
    kernel::printf(" %4d/%2d/%2d", 1900 + yp + k, mp - 1 - k * 12, day);
    kernel::printf(", n=%4d p=%4d", next_of(r), prev_of(r));
    kernel::printf(", %c%c%c", r.language[0], r.language[1], r.language[2]);
    kernel::printf(", %d", r.rating);
    if (store == 0)
        kernel::printf(", %d, %x", r.status >> 5, be16(r.event_id));
    kernel::printf("\n");
    if (detail == 1) {
        // An absent text is a null pointer, printed as an empty line so that each event keeps its
        // two lines.
        const char *t = text(r.title);
        const char *d = text(r.description);
        kernel::printf("%s\n", t ? t : "");
        kernel::printf("%s\n", d ? d : "");
    }
}

} // namespace

void epg_dump_event_db(int store, int detail)
{
    uint16_t limit;
    epg_event_rec *records = epg::store(static_cast<uint8_t>(store), &limit);
    if (!records)
        return;
    int count = 0;
    // Deleted records can lie between valid ones, so the whole array is scanned instead of
    // stopping at the first gap.
    for (uint16_t i = 1; i <= limit; ++i) {
        if (!valid(records[i]))
            continue;
        dump_record(static_cast<uint8_t>(store), i, records[i], detail);
        ++count;
    }
    if (store == 0)
        kernel::printf("actual count is %d\n", count);
    else
        kernel::printf("\n total schedule = %d", count);
}

void epg_dump_schedule_reverse()
{
    if (!pre_header)
        return;
    for_each_entry([](uint16_t slot) {
        uint16_t i = be16(pre_header[slot].first);
        // Finds the tail first: with the chain 5, 9, 2 this loop ends on 2 and the next one prints
        // 2, 9, 5. The step limit ends a chain that loops, and the range check must come before
        // sch(i) reads the record.
        for (uint32_t steps = 0; steps < EPG_SCHEDULE_RECORDS && i != 0 && i <= EPG_MAX_SCHEDULE &&
                                 next_of(sch(i)) != 0;
             ++steps)
            i = next_of(sch(i));
        for (uint32_t steps = 0; steps < EPG_SCHEDULE_RECORDS && i != 0 && i <= EPG_MAX_SCHEDULE;
             ++steps) {
            dump_record(1, i, sch(i), 0);
            i = prev_of(sch(i));
        }
        return true;
    });
}

int epg_toggle_db_print()
{
    epg_db_print = epg_db_print ? 0 : 1;
    return static_cast<int>(epg_db_print);
}

int epg_toggle_manage_print()
{
    epg_manage_print = epg_manage_print ? 0 : 1;
    return static_cast<int>(epg_manage_print);
}

int epg_get_schedule_count()
{
    return static_cast<int>(eit_schedule_count);
}

int epg_get_saved_schedule_count()
{
    return saved_event_num_of_schedule;
}

void epg_dump_sch1() {}
void epg_dump_sch2() {}
void epg_dump_sch3() {}
