// The one list view: a filtered, ordered and perhaps grouped selection of channels.
#pragma once

#include "mw/db/display_mode.h"
#include "mw/db/flash_records.h"

/// Any other value behaves as SORT_NONE.
enum list_sort_mode : uint8_t {
    SORT_NONE, ///< table order, or the stored order of one favourite group
    SORT_NAME_UP,
    SORT_NAME_DOWN,
    SORT_FREE_FIRST,
    SORT_SCRAMBLED_FIRST,
    SORT_ANALOGUE_FIRST,
    SORT_DIGITAL_FIRST,
    SORT_SAT,
    SORT_SAT_NAME_UP,
    SORT_SAT_NAME_DOWN,
    SORT_SAT_POSITION, ///< the easternmost first
    SORT_TP,
    SORT_NETWORK,
    SORT_CA_SYSTEM, ///< a channel is listed under each of its systems
    SORT_LOCK,
    SORT_LETTER, ///< A to Z and the rest, each by name
};

constexpr bool db_is_grouped_sort(uint8_t sort)
{
    return sort >= SORT_FREE_FIRST && sort <= SORT_LETTER;
}

struct list_group_entry {
    uint16_t first; ///< the position of its first entry
    uint16_t count;
    bool expanded;
};

struct channel_list_view {
    uint16_t entries[DB_CHANNEL_CAPACITY];    ///< channel indexes
    uint16_t group_keys[DB_CHANNEL_CAPACITY]; ///< beside the entries; DB_NONE unless by CA system
    uint16_t count;
    uint8_t sort;
    list_group_entry groups[DB_TP_CAPACITY]; ///< those of the last grouped build
    uint16_t group_count;
};

/// For mw/db itself.
extern channel_list_view db_view;

/// Builds the view, with all groups folded, and returns its count; 0 also when a grouped sort gets
/// no work memory. The filters are those of a display_mode_rec. A kind other than DB_ANY also
/// renumbers the channels.
uint16_t db_make_list_view(uint8_t kind, uint8_t fav, uint8_t tuner, uint8_t digital, uint8_t lock,
                           uint16_t cas, uint8_t sat, uint16_t tp, const char *name_pattern,
                           uint8_t sort);

uint16_t db_get_list_count();
bool db_is_in_list_view(uint16_t ch);
/// The position of the channel's first entry, and the channel at a position; else DB_NONE.
uint16_t db_get_list_index(uint16_t ch);
uint16_t db_get_list_channel(uint16_t position);
/// The key beside an entry; 0 for the position DB_NONE.
uint16_t db_get_list_group_key(uint16_t position);

/// The number that the screens show: from 1 in table order within the kind last built, whatever the
/// filters and the sort. DB_NONE for other channels.
uint16_t db_get_channel_number(uint16_t ch);
/// The view's channel with that number, else DB_NONE. When the saved view is by CA system the entry
/// in the current list group is preferred, and its key becomes the found list group.
uint16_t db_find_list_channel_by_number(uint16_t number);
uint16_t db_get_found_list_group();
void db_set_found_list_group(uint16_t key);

/// The first channel of the same kind from `ch` on, else the nearest before it, else DB_NONE.
uint16_t db_nearest_channel_of_kind(uint16_t ch);

inline void db_list_stub() {}

constexpr int db_list_stub_zero()
{
    return 0;
}
