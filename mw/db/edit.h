// Editing the channel table and the favourite groups, in the mirrors only.
//
// A channel is in a favourite group of its kind when its mask has the group's bit and the group's
// list holds its index; these operations keep the two in step.
#pragma once

#include <span>

#include "mw/db/flash_records.h"

/// Moves a record to just before record `to`; the favourite lists follow. The caller sees to the
/// current channel and the list view. -1 for an index beyond the table, else 0.
int db_move_channel(uint16_t from, uint16_t to);

/// Drops the deleted records and closes the gaps. The favourite lists and the current and last
/// channels follow their services; a reference to a dropped one is removed or becomes DB_NONE.
/// The caller saves the database and rebuilds the list view.
void db_compress();

/// Tells another keeper of channel indexes how db_compress() changed them: the new index of every
/// old one, DB_NONE for a dropped channel.
using db_remap_hook = void (*)(std::span<const uint16_t> new_index);
/// There is one hook; null removes it.
void db_set_remap_hook(db_remap_hook hook);

/// Null for a kind above 3 or a group above 7.
db_fav_group *db_get_fav_group(uint8_t kind, uint8_t group);
/// Stores at most 15 characters.
void db_set_fav_group_name(uint8_t kind, uint8_t group, const char *name);

/// Moves `ch_from` to just before `ch_to` in the group whose bit is given. -1 when either is not in
/// the list, else 0, also when `group_bit` is not a single bit and nothing is done.
int db_move_fav_channel(uint8_t kind, uint8_t group_bit, uint16_t ch_from, uint16_t ch_to);

uint8_t db_get_channel_fav_mask(uint16_t ch);
/// Joins and leaves groups, from group 0 up, until the membership equals `mask`. Returns 0, or -1
/// at the first group that is full and for an index beyond the table.
int db_set_channel_fav_mask(uint16_t ch, uint8_t mask);

/// Stores at most 25 characters.
void db_rename_channel(uint16_t ch, const char *name);

uint8_t db_get_channel_skip(uint16_t ch);
void db_set_channel_skip(uint16_t ch, uint8_t on);
uint8_t db_get_channel_lock(uint16_t ch);
void db_set_channel_lock(uint16_t ch, uint8_t on);
/// The in-use flag: clearing it deletes the channel.
uint8_t db_get_channel_valid(uint8_t unused, uint16_t ch);
void db_set_channel_valid(uint8_t unused, uint16_t ch, uint8_t on);

inline void db_stub_void(uint16_t /*ch*/) {}
