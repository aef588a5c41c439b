// The local time offsets of a TOT, as the parser collects them for one section.
#pragma once

#include <cstdint>

/// When an offset changes: MJD and BCD hour, minute and second.
struct si_time_of_change {
    uint16_t mjd;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

/// One entry of a local_time_offset_descriptor.
struct si_local_time_offset {
    char country_code[3];       ///< upper-cased
    uint8_t region_polarity;    ///< region id in bits 2-7, polarity in bit 0
    uint16_t local_time_offset; ///< BCD hhmm
    si_time_of_change time_of_change;
    uint8_t spare;
    uint16_t next_time_offset; ///< BCD hhmm
    uint8_t valid;
};

/// Of two entries of one country and region, true to keep the first: the one whose change is
/// now, else the later of two past changes, else the earlier.
bool si_tot_pick_entry(const si_time_of_change &a, const si_time_of_change &b);
/// Drops the entries that another of the same country and region outweighs and hands each
/// remaining one's offset in force at the stored time to the time manager.
void si_tot_apply_offsets(si_local_time_offset *entries, uint16_t n);
