// What the store's and the queries' sources share: field access of the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/epg/epg.h"

namespace epg
{

inline char *text(const uint8_t *field)
{
    return reinterpret_cast<char *>(static_cast<uintptr_t>(be32(field)));
}

inline void set_text(uint8_t *field, char *value)
{
    put_be32(field, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}

/// The length of a stored text: a leading three-byte 0x10 character-table selector, whose second
/// byte is 0, counts whole.
inline size_t text_length(const char *t)
{
    if (!t)
        return 0;
    if (static_cast<uint8_t>(t[0]) == 0x10 && t[1] == 0)
        return t[2] == 0 ? 2 : 3 + std::strlen(t + 3);
    return std::strlen(t);
}

/// The start compared: MJD, hour and minute as one number.
inline uint32_t start_key(const uint8_t *start)
{
    return be32(start);
}

inline bool valid(const epg_event_rec &r)
{
    return (r.flags & EPG_FLAG_VALID) != 0;
}

/// The store of `mode`, null for another mode; `limit` its highest index.
inline epg_event_rec *store(uint8_t mode, uint16_t *limit)
{
    if (mode == 0) {
        *limit = EPG_MAX_NOW_NEXT;
        return epg_mem_now_next;
    }
    if (mode == 1) {
        *limit = EPG_MAX_SCHEDULE;
        return epg_mem_schedule;
    }
    *limit = 0;
    return nullptr;
}

/// The record of `index` when it is in range and the store exists, else null.
inline epg_event_rec *record(uint8_t mode, uint16_t index)
{
    uint16_t limit;
    epg_event_rec *records = store(mode, &limit);
    if (!records || index == 0 || index > limit)
        return nullptr;
    return &records[index];
}

/// The same when the record is valid.
inline epg_event_rec *valid_record(uint8_t mode, uint16_t index)
{
    epg_event_rec *r = record(mode, index);
    return r && valid(*r) ? r : nullptr;
}

/// The pre-header lookup: the entry of the service, 0xFFFF when none.
uint16_t find_pre_header(uint16_t tp, uint16_t service_id, int cursor);
/// The wanted list's window checks and notice, reset with the store's creation.
void reset_notice();

} // namespace epg
