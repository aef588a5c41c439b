// The time line of a recording-conflict list: where each entry records, counted in minutes from the
// requested recording's start, and at which minutes the entries exceed the record limits. The
// conflict check and the conflict pop-up's time bars both read it, so they cannot disagree.
#pragma once

#include <cstdint>

#include "mw/rec_timer/rec_timer.h"

/// Minutes 0 to 260 from the request's start: the columns of the time bars and of the check.
constexpr int REC_OVERLAP_COLUMNS = 261;

/// An entry's minutes on the time line: it records at every minute c with
/// offset <= c <= offset + length; no minute when length is negative.
struct rec_overlap_bar {
    int32_t offset;
    int32_t length;
};

/// The bar of entry `i` of `entries` (entry 0 the requested recording, type 1). Times carry their
/// dates: an entry begun before the request counts from the request's start with what is left of
/// it, and one on the next day lies 1440 minutes further on. A reserved recording's bar is cut at
/// minute 260. Types other than 1, 4 and 5 have no bar.
rec_overlap_bar rec_overlap_place(const rec_overlap_entry *entries, int i);

/// 1 when the entries recording at once on the transponders `tps` (k of them, one per entry) are
/// more than the record buckets take: more than two transponders, more than two entries on one of
/// two transponders, or more than four entries.
uint8_t rec_overlap_limits_exceeded(int k, const uint16_t *tps);

/// 1 when at minute `column` the entries whose bars cover it exceed the limits. `bars` holds the
/// n entries' bars (rec_overlap_place); n at most RR_OVERLAP_LIST_ENTRIES.
uint8_t rec_overlap_minute_conflict(int n, const rec_overlap_entry *entries,
                                    const rec_overlap_bar *bars, int column);
