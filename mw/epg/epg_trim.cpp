// The EPG store's trimming: the records of other satellites, transponders and services, the
// schedule days gone by, and the thresholds of records, memory and pre-header entries that start
// it. The SI manager trims holding the SI semaphore.
#include "mw/db/fields.h"
#include "mw/epg/epg.h"
#include "mw/epg/epg_internal.h"
#include "mw/epg/epg_store_internal.h"
#include "platform/kernel/kernel.h"

using epg::current;
using epg::current_channel;
using epg::delete_now_next_from;
using epg::delete_schedule_record;
using epg::delete_schedule_service;
using epg::first_tp;
using epg::for_each_entry;
using epg::free_entry;
using epg::manage_trace;
using epg::next_of;
using epg::nn;
using epg::sch;
using epg::set_last_touched;
using epg::sid_of;
using epg::store_ready;
using epg::today;
using epg::tp_of;
using epg::valid;

namespace
{

// Each pair is a start and a stop mark: trimming begins at the high one and aims for the low one,
// so a pass frees some room instead of running again at the next record. The now/next pass starts
// above 750, at 751, while the pre-header pass starts at 851 itself.
constexpr uint16_t NOW_NEXT_HIGH = 750;
constexpr uint16_t NOW_NEXT_LOW = 500;
constexpr uint16_t SCHEDULE_HIGH = 17000;
constexpr uint16_t SCHEDULE_LOW = 15000;
constexpr uint32_t MEMORY_HIGH = 2048000;
constexpr uint32_t MEMORY_LOW = 1536000;
constexpr uint16_t PRE_HEADER_HIGH = 851;
constexpr uint16_t PRE_HEADER_LOW = 750;
// Added for each schedule record to the measured text memory: 15000 records count as 120000 on top
// of their texts.
constexpr uint32_t RECORD_MEASURE = 8;
constexpr int DAYS_KEPT = 2;

} // namespace

// Mode 0 goes through the now/next records, mode 1 through the schedule services; another mode
// deletes nothing and gives -1. Unlike the two functions for other transponders and services, it
// deletes all it finds in one call and does not consult the wanted list.
int delete_other_SAT_event(uint8_t mode)
{
    const current_channel c = current();
    bool deleted = false;
    if (mode == 0) {
        for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
            // Validity is tested afresh at each index, because a deletion also takes the records
            // after the one found, and these may lie at indexes still to come.
            if (valid(nn(i)) && db_get_tp_sat_index(tp_of(nn(i))) != c.sat) {
                delete_now_next_from(i, "other sat");
                deleted = true;
            }
        }
    } else if (mode == 1) {
        for_each_entry([&](uint16_t slot) {
            if (db_get_tp_sat_index(first_tp(pre_header[slot])) != c.sat) {
                delete_schedule_service(slot, " error delete schedule1\n");
                deleted = true;
            }
            return true;
        });
    }
    return deleted ? 0 : -1;
}

namespace
{

/// Deletes the first service that `goes` picks: a now/next record and those after it, or a
/// schedule service whole. 0, or -1 when none was picked.
template <typename F>
int delete_first_service(uint8_t mode, F goes, const char *who, const char *stack_error)
{
    // Record indexes start at 1, since 0 in a link means the end of a chain.
    if (mode == 0) {
        for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
            const epg_event_rec &r = nn(i);
            if (valid(r) && goes(tp_of(r), sid_of(r), true)) {
                delete_now_next_from(i, who);
                return 0;
            }
        }
        return -1;
    }
    if (mode != 1)
        return -1;
    int result = -1;
    for_each_entry([&](uint16_t slot) {
        const epg_pre_header_rec &e = pre_header[slot];
        if (!goes(first_tp(e), be16(e.service_id), false))
            return true;
        delete_schedule_service(slot, stack_error);
        result = 0;
        // Ends the walk after one service, so that the threshold loops can look at their counts
        // again before the next deletion.
        return false;
    });
    return result;
}

} // namespace

// Deletes at most one service a call and gives -1 when none is left to pick, which is what ends
// the callers' loops. The satellite is not compared here: a transponder other than the current one
// is enough, unless the service is wanted.
int delete_cur_SAT_other_TP_ch(uint8_t mode)
{
    const current_channel c = current();
    return delete_first_service(
        mode,
        [&](uint16_t tp, uint16_t service_id, bool) {
            return tp != c.tp && !epg_is_wanted_service(tp, service_id);
        },
        "other tp", " error delete schedule3\n");
}

// Compares the service id alone; the transponder matters just for the wanted lookup of now/next
// records.
int delete_cur_TP_other_ch(uint8_t mode)
{
    const current_channel c = current();
    // The schedule's variant does not consult the wanted list.
    return delete_first_service(
        mode,
        [&](uint16_t tp, uint16_t service_id, bool now_next) {
            return service_id != c.service_id &&
                   !(now_next && epg_is_wanted_service(tp, service_id));
        },
        "other ch", " error delete schedule4\n");
}

// Drops schedule records that began `day_num` or more days ago. With today 60000 and `day_num` 2,
// a record of day 59998 goes and one of 59999 stays. Returns -1 when the day is not known or no
// record was deleted; an entry freed for lack of records does not count as a deletion.
int delete_time_over_schedule_event(int day_num)
{
    uint16_t now_mjd;
    if (!today(&now_mjd))
        return -1;
    bool deleted = false;
    for_each_entry([&](uint16_t slot) {
        epg_pre_header_rec &e = pre_header[slot];
        uint16_t i = be16(e.first);
        if (i == 0 || i > EPG_MAX_SCHEDULE) {
            free_entry(e);
            return true;
        }
        // Chains run in order of start, so the walk can stop at the first record that is young
        // enough. The difference is signed: a record of tomorrow gives -1 and stays.
        while (i != 0 && i <= EPG_MAX_SCHEDULE && valid(sch(i)) &&
               static_cast<int>(now_mjd) - static_cast<int>(be16(sch(i).start)) >= day_num) {
            // The link is read first, because it lies in the record about to be deleted.
            const uint16_t n = next_of(sch(i));
            delete_schedule_record(i, " error delete schedule7\n");
            deleted = true;
            i = n;
        }
        if (i == 0 || i > EPG_MAX_SCHEDULE || !valid(sch(i))) {
            free_entry(e);
        } else {
            // The first surviving record becomes the head of the chain, so its back link has to be
            // 0 and the entry must no longer refer to a deleted record.
            put_be16(e.first, i);
            set_last_touched(e, i);
            put_be16(sch(i).prev, 0);
        }
        return true;
    });
    return deleted ? 0 : -1;
}

// Other satellites' schedules go at once, whatever number that frees; after that services of other
// transponders go one at a time until 750 entries are left. The count can stay above 750 when the
// remaining services are wanted or on the current transponder.
void manage_pre_header_threshold()
{
    manage_trace("Start pre header manage.\n");
    if (num_of_pre_header_link < PRE_HEADER_HIGH)
        return;
    delete_other_SAT_event(1);
    while (num_of_pre_header_link > PRE_HEADER_LOW && delete_cur_SAT_other_TP_ch(1) == 0) {
    }
}

void manage_now_next_threshold()
{
    manage_trace("Start now/next manage.\n");
    manage_trace("saved_event_num_of_now_next = %d, high_threshold = %d\n",
                 saved_event_num_of_now_next, NOW_NEXT_HIGH);
    if (saved_event_num_of_now_next > NOW_NEXT_HIGH) {
        delete_other_SAT_event(0);
        // The deletion happens in the condition. The count is tested first, so nothing more is
        // deleted once 500 is reached, and -1 ends the loop when no candidate is left.
        while (saved_event_num_of_now_next > NOW_NEXT_LOW && delete_cur_SAT_other_TP_ch(0) == 0) {
        }
        while (saved_event_num_of_now_next > NOW_NEXT_LOW && delete_cur_TP_other_ch(0) == 0) {
        }
    }
    manage_trace("end of manage_now_next_threshold = %d\n", saved_event_num_of_now_next);
}

void manage_schedule_threshold()
{
    manage_trace("Start schedule manage.\n");
    // Kept to tell at the end whether this pass removed anything; the notice goes out just when
    // the count has changed.
    const uint16_t on_entry = saved_event_num_of_schedule;
    const auto memory = [] {
        return allocated_schedule_memory + RECORD_MEASURE * saved_event_num_of_schedule;
    };
    manage_trace("saved_event_num_of_schedule = %d, high_threshold = %d\n",
                 saved_event_num_of_schedule, SCHEDULE_HIGH);
    manage_trace("allocated_schedule_memory = %d, high_threshold = %d\n",
                 static_cast<int>(memory()), static_cast<int>(MEMORY_HIGH));
    if (saved_event_num_of_schedule > SCHEDULE_HIGH || memory() > MEMORY_HIGH) {
        manage_trace("call delete_time_over_schedule_event().\n");
        delete_time_over_schedule_event(DAYS_KEPT);
        // Both measures must come down: 14000 records with 1500000 of text measure 1612000, which
        // is still over the low mark for memory.
        const auto over = [&] {
            return saved_event_num_of_schedule > SCHEDULE_LOW || memory() > MEMORY_LOW;
        };
        bool other_tp_done = false;
        while (over()) {
            if (!other_tp_done) {
                manage_trace("call delete_cur_SAT_other_TP_ch().\n");
                if (delete_cur_SAT_other_TP_ch(1) == 0)
                    continue;
                // Once no service of another transponder qualifies, that search is not repeated,
                // and the loop turns to the other services of the current one.
                other_tp_done = true;
            }
            manage_trace("call delete_cur_TP_other_ch().\n");
            // Without this exit the loop would spin for ever when what remains cannot be deleted
            // but is still over a low mark.
            if (delete_cur_TP_other_ch(1) != 0)
                break;
        }
    }
    if (saved_event_num_of_schedule != on_entry)
        epg_send_trim_notice();
}

// The pre-header pass deletes whole schedule services, so it comes before the schedule pass, which
// then measures what is left. Returns -1, with nothing trimmed, when the store is not ready.
int epg_manage_database()
{
    if (!store_ready())
        return -1;
    manage_pre_header_threshold();
    manage_now_next_threshold();
    manage_schedule_threshold();
    epg_dump_sch1();
    epg_dump_sch2();
    epg_dump_sch3();
    return 0;
}
