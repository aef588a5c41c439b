// Ordering and grouping the entries of the list view.
#pragma once

#include <cstdint>

/// The groups of SORT_CA_SYSTEM: free, scrambled by an unknown system, then one per CA mask bit.
constexpr unsigned DB_CA_GROUPS = 16;
constexpr unsigned DB_CA_GROUP_FREE = 0;
constexpr unsigned DB_CA_GROUP_UNKNOWN = 1;
constexpr unsigned DB_CA_GROUP_FIRST_SYSTEM = 2;

/// The groups' keys; the last two groups have no system yet.
inline constexpr uint16_t db_ca_key_table[DB_CA_GROUPS] = {
    0x1000, 0x2000, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020,
    0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800, 0x0000, 0x0000,
};

/// The groups of SORT_LETTER are A to Z and this one for every other name.
constexpr uint16_t DB_LETTER_GROUP_OTHER = 26;
uint16_t db_letter_group(uint16_t ch);

/// Sorts the entries by name, in place.
void db_sort_list_by_name(bool ascending);

/// Lays the entries out in the folded groups of a grouped sort, keeping their order within a group
/// and dropping those that belong to none. Returns the new count; 0 without work memory.
uint16_t db_group_list(uint8_t sort);
