// The time line of a recording-conflict list: bars from the request's start and the per-minute
// verdict on the record limits.
#include "mw/rec_timer/rec_overlap.h"

#include "mw/rec_timer/rec_timer_internal.h"

namespace
{

constexpr int MINUTES_PER_DAY = 1440;
constexpr int MAX_GROUPS = 8;

/// Minutes since the MJD epoch.
int32_t absolute(uint32_t time)
{
    return static_cast<int32_t>(rr_date(time)) * MINUTES_PER_DAY + rr_minute(time);
}

/// From one minute of the day to another; equal minutes are a whole day.
int32_t span(uint32_t start, uint32_t end)
{
    const int s = rr_minute(start);
    const int e = rr_minute(end);
    return e > s ? e - s : MINUTES_PER_DAY - (s - e);
}

} // namespace

rec_overlap_bar rec_overlap_place(const rec_overlap_entry *entries, int i)
{
    const rec_overlap_entry &entry = entries[i];
    const int32_t from = absolute(entry.start) - absolute(entries[0].start);
    int32_t offset = 0;
    int32_t length = span(entry.start, entry.end);
    switch (entry.type) {
    case RR_OVERLAP_REQUEST:
        return {0, span(entries[0].start, entries[0].end)};
    case RR_OVERLAP_RUNNING:
    case RR_OVERLAP_RESERVED:
        if (from < 0)
            length += from; // only what is left after the request's start
        else
            offset = from;
        if (entry.type == RR_OVERLAP_RESERVED && offset + length > REC_OVERLAP_COLUMNS - 1)
            length = REC_OVERLAP_COLUMNS - 1 - offset;
        return {offset, length};
    default:
        return {0, -1};
    }
}

uint8_t rec_overlap_limits_exceeded(int k, const uint16_t *tps)
{
    uint16_t tp[MAX_GROUPS];
    int count[MAX_GROUPS] = {};
    int groups = 0;
    for (int i = 0; i < k; ++i) {
        int g = 0;
        while (g < groups && tp[g] != tps[i])
            ++g;
        if (g == groups) {
            if (groups == MAX_GROUPS)
                return 1;
            tp[groups++] = tps[i];
        }
        ++count[g];
    }
    if (groups > 2 || k > 4)
        return 1;
    return groups == 2 && (count[0] > 2 || count[1] > 2) ? 1 : 0;
}

uint8_t rec_overlap_minute_conflict(int n, const rec_overlap_entry *entries,
                                    const rec_overlap_bar *bars, int column)
{
    uint16_t tps[RR_OVERLAP_LIST_ENTRIES];
    int k = 0;
    for (int i = 0; i < n && i < RR_OVERLAP_LIST_ENTRIES; ++i) {
        const rec_overlap_bar &bar = bars[i];
        if (bar.length >= 0 && bar.offset <= column && column <= bar.offset + bar.length)
            tps[k++] = entries[i].tp_index;
    }
    return rec_overlap_limits_exceeded(k, tps);
}
