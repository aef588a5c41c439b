// Demultiplexer section filters: 64 on each core, built from its 64 four-byte filter blocks.
//
// A pattern's byte i applies to the section's byte i; bytes 1 and 2, the length field, are never
// compared. Task level only; the calls hold the core's driver lock. Those that take a channel fail
// with the errors of xp_channel_valid(), those that take a filter with XP_ERR_BAD_FILTER or
// XP_ERR_FILTER_FREE, besides those named.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

constexpr uint16_t XP_FILTER_COUNT = 64;

/// The indexes of a channel's counters of the software match.
enum xp_filter_stat {
    XP_FILTER_STAT_SHORT,       ///< sections shorter than a filter that matched them (kept)
    XP_FILTER_STAT_DISABLED,    ///< matches of filters that are not enabled
    XP_FILTER_STAT_FREE_SLOT,   ///< matches of free slots
    XP_FILTER_STAT_MISMATCH,    ///< matches that a changed pattern no longer gives
    XP_FILTER_STAT_BEYOND_LIST, ///< sections with matches beyond the channel's slots
    XP_FILTER_STAT_COUNT
};

/// Clears the core's filter tables; part of its initialisation, before any filter exists.
void xp_filter_init(uint16_t xp);

/// Returns a filter for patterns of `length` bytes. XP_ERR_FILTER_LENGTH for 0, XP_ERR_NO_FILTER,
/// XP_ERR_INTERNAL.
int xp_filter_allocate(uint16_t xp, uint16_t length);
/// Frees a filter that is not associated (else XP_ERR_FILTER_ASSOCIATED); when its removal is still
/// pending, it is freed together with that.
int xp_filter_free(uint16_t xp, uint16_t filter);
/// The free filters divided by the blocks that this length needs; XP_ERR_FILTER_LENGTH for 0.
int xp_filter_count_available(uint16_t xp, uint16_t length);

/// Loads a pattern, also while the filter is associated or enabled. `length` is the allocated one
/// or 0; a null `mask` compares every bit; `negation` may be null and has no effect on matching.
/// XP_ERR_NO_MATCH_BYTES, XP_ERR_FILTER_LENGTH, XP_ERR_FILTER_PENDING, XP_ERR_INTERNAL.
int xp_filter_set(uint16_t xp, uint16_t filter, uint16_t length, const uint8_t *match,
                  const uint8_t *mask, const uint8_t *negation);

/// Attaches the filter, disabled, and returns its slot (0-31) on the channel.
/// XP_ERR_FILTER_NOT_SET, XP_ERR_FILTER_ASSOCIATED, XP_ERR_FILTER_PENDING, XP_ERR_TOO_MANY_FILTERS,
/// XP_ERR_INTERNAL.
int xp_filter_associate(uint16_t xp, uint16_t channel, uint16_t filter);
/// XP_ENABLE or XP_DISABLE, else XP_ERR_INTERNAL. XP_ERR_FILTER_NOT_ASSOCIATED.
int xp_filter_control(uint16_t xp, uint16_t filter, uint32_t command);
/// Detaches the filter. On a running channel its removal from the hardware stays pending, and it
/// cannot be associated again, until the channel next delivers or is disabled.
/// XP_ERR_FILTER_PENDING, XP_ERR_FILTER_NOT_SET, XP_ERR_FILTER_NOT_ASSOCIATED.
int xp_filter_dissociate(uint16_t xp, uint16_t channel, uint16_t filter);

/// Carries out the channel's pending removals.
int xp_filter_process_pending(uint16_t xp, uint16_t channel);
/// Dissociates and frees every filter of the channel.
int xp_channel_free_filters(uint16_t xp, uint16_t channel);

/// These two take no lock.
int xp_filter_get_stats(uint16_t xp, uint16_t channel, uint16_t stats[XP_FILTER_STAT_COUNT]);
int xp_filter_clear_stats(uint16_t xp, uint16_t channel);

struct xp_filter_request {
    uint32_t filter; ///< out
    uint16_t length;
    const uint8_t *match;
    const uint8_t *mask;
    const uint8_t *negation;
    uint32_t command;
};

/// Allocates, sets and associates a filter and applies the command. When only the command fails the
/// filter stays associated; after any other failure it is freed.
int xp_filter_open(uint16_t xp, uint16_t channel, xp_filter_request *request);

/// The software match of a section in a queue: returns `match_word` without the bits of filters
/// that are gone, disabled or changed since the hardware matched them. The caller holds the lock.
uint32_t xp_filter_check_match(const xp_queue_data_record *section, uint32_t queue_start,
                               uint32_t queue_end);
