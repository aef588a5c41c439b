// The texts of the list view's rows.
//
// `out` has room for DB_LABEL_BYTES. Each call returns 0, or -1 with nothing written for a key out
// of range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mw/db/list_sort.h"

constexpr size_t DB_LABEL_BYTES = 26;

extern const char db_ca_name_table[DB_CA_GROUPS][16];

/// The text of a page row with that kind and item: for the sorts from SORT_TP on the group's name,
/// for the satellite sorts nothing, else the name of channel `key`.
int db_get_list_group_label(uint8_t sort, uint16_t key, char *out);

/// The same for the headers of the sorts from SORT_SAT on. For a channel row, the name of the group
/// it has in the view's sort, if that sort names its groups; `row_key` is the page row's key.
int db_get_list_item_label(uint8_t sort, uint16_t key, char *out, uint16_t row_key);

/// The name of a CA group key; empty for an unknown one.
int db_get_ca_key_name(uint16_t key, char *out);
