// Loading and saving the system data: the settings in the EEPROM, the service database in flash.
//
// All other code works on RAM mirrors. EEPROM blocks are written through by their setters; edits of
// the database are lost at a restart unless db_save_to_flash() follows them. Nothing in mw/db takes
// a lock: it runs in the calling task.
#pragma once

#include <cstdint>

/// Reads every mirror, finishes what an interrupted save left, and replaces a bad table block by
/// its backup, or everything by the defaults when that is bad too. Clears the power timer's slots.
/// Returns 0, or -1 when a repair cannot be stored or the EEPROM cannot be read. Without the
/// EEPROM the receiver runs on default settings and stores nothing until a load succeeds.
int db_load_system_data();

/// Validates the mirrors and writes the 64 KB blocks that differ from the flash; the whole system
/// stands still while a block is written. Returns 0, or -1 when there is no memory for the table
/// block, a block fails twice or nothing may be stored.
int db_save_to_flash();

/// Disables the records whose values are out of range, erased ones included.
void db_validate();

/// On the first start of a unit: stores the defaults and the factory-test set and sets the front
/// panel's clock. Call it once, after the first load.
void db_check_first_boot();

/// Builds the list view from the saved view of the channel's kind.
void db_init_channel_list_view(uint16_t ch);

/// Whether the factory-test set is loaded, and whether its FIFO test channel is the current one.
bool db_is_factory_test_db();
bool db_is_cpld_test_channel();

/// Drops the deleted channels, saves, makes channel 0 current and rebuilds the list view.
void db_compress_and_save();
