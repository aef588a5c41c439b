// What the EPG store's files share: the records' links, the pre-header entries, the deletes and
// the traces. Callers hold the SI semaphore.
#pragma once

#include <cstdint>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/epg/epg.h"
#include "platform/kernel/kernel.h"

namespace epg
{

/// Prints while the store's trace (epg_db_print) or the trimming's (epg_manage_print) is on.
template <typename... A>
void db_trace(const char *format, A... args)
{
    if (epg_db_print)
        kernel::printf(format, args...);
}

template <typename... A>
void manage_trace(const char *format, A... args)
{
    if (epg_manage_print)
        kernel::printf(format, args...);
}

/// The now/next and the schedule record of an index, 1 to the store's highest.
inline epg_event_rec &nn(uint16_t i)
{
    return epg_mem_now_next[i];
}

inline epg_event_rec &sch(uint16_t i)
{
    return epg_mem_schedule[i];
}

/// A record's links and keys.
inline uint16_t prev_of(const epg_event_rec &r)
{
    return be16(r.prev);
}

inline uint16_t next_of(const epg_event_rec &r)
{
    return be16(r.next);
}

inline uint16_t tp_of(const epg_event_rec &r)
{
    return be16(r.tp);
}

inline uint16_t sid_of(const epg_event_rec &r)
{
    return be16(r.service_id);
}

/// A pre-header entry: in use, the record last touched (its bits 15-1), freed.
inline bool in_use(const epg_pre_header_rec &e)
{
    return (be16(e.last_in_use) & 1) != 0;
}

inline uint16_t last_touched(const epg_pre_header_rec &e)
{
    return static_cast<uint16_t>(be16(e.last_in_use) >> 1);
}

inline void set_last_touched(epg_pre_header_rec &e, uint16_t index)
{
    put_be16(e.last_in_use, static_cast<uint16_t>(index << 1 | 1));
}

inline void free_entry(epg_pre_header_rec &e)
{
    std::memset(&e, 0, sizeof e);
    if (num_of_pre_header_link)
        --num_of_pre_header_link;
}

/// Pre-header entries in use, in order, until `num_of_pre_header_link` of them were met.
template <typename F>
void for_each_entry(F each)
{
    uint16_t met = 0;
    for (uint16_t slot = 0; slot < EPG_PRE_HEADER_ENTRIES && met < num_of_pre_header_link; ++slot) {
        if (!in_use(pre_header[slot]))
            continue;
        ++met;
        if (!each(slot))
            return;
    }
}

struct current_channel {
    uint16_t tp;
    uint16_t service_id;
    uint8_t sat;
};

/// Frees a schedule record: its texts, its slot back on the free stack (`stack_error` printed
/// when the stack is full) and its count.
void delete_schedule_record(uint16_t i, const char *stack_error);
/// A record and those after it in its chain.
void delete_now_next_from(uint16_t i, const char *who);
/// A schedule service's whole chain and its pre-header entry.
void delete_schedule_service(uint16_t slot, const char *stack_error);
/// The current channel's transponder, service and satellite; 0xFFFF, 0xFFFF, 255 without one.
current_channel current();
/// The transponder of the entry's first schedule record, or the entry's own.
uint16_t first_tp(const epg_pre_header_rec &e);
/// Today's MJD, local or GMT as the settings say; false (traced) when the clock is not known.
bool today(uint16_t *mjd);
/// The stores, the pre-header and the free stack exist.
bool store_ready();

} // namespace epg
