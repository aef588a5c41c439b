// Writing the database's mirrors to the flash so that a power cut is survived, and the repairs.
//
// Task level. Each block is compared with its source after it was written, and gets one retry.
#pragma once

#include "mw/db/flash_records.h"

/// Copies the table block, or its backup, from the flash into the mirror.
void db_load_tables(uint32_t address);
/// False when the network names do not begin with "None" or the favourites begin erased.
bool db_tables_are_sound(const db_table_block &tables);

/// Writes the channel blocks that differ from the mirror, then the table block if it does, then its
/// backup. Returns 0, or -1 at the first block that fails and when there is no memory.
int db_write_changed_blocks();

/// The backup of the table block, as the flash holds it.
const db_table_block &db_backup_tables();

/// Loads the tables from the backup and copies it over the table block, unless the storage is
/// read-only. Returns 0, or -1 when the copy fails or gets no memory; the tables are loaded anyway.
int db_restore_table_block();

/// After the mirrors were loaded, and the EEPROM blocks that the save kept were put back: reports a
/// save that did not finish, keeps the channel records that are whole, at their indexes, makes the
/// table block and its backup whole and equal, and the parts of the database agree (repair.h).
/// Call it inside a save. Returns 0, also when there was no such save, or -1 when the repair
/// cannot be stored.
int db_repair_interrupted_save();
