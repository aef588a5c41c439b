// The mark in the EEPROM that tells the next load which flash blocks a save may have left torn.
//
// Its bytes hold the mark only during a save, and after one that failed or lost its power. Whatever
// else they hold means "no save in progress" and is put back when the save is done.
#pragma once

#include <cstdint>

// The regions of the flash.
constexpr uint8_t DB_REGION_CHANNELS = 1;
constexpr uint8_t DB_REGION_TABLE = 2;
constexpr uint8_t DB_REGION_BACKUP = 4;

/// Reads the mark. 0 or -1.
int db_save_mark_load();

/// The regions that may be torn; 0 when there is no mark.
uint8_t db_save_mark_regions();
/// Stores them, or removes the mark for 0. A failure is reported, and the save goes on without.
void db_save_mark_set(uint8_t regions);

/// The channel record on the seam of the two channel blocks could be left half old and half new, so
/// the mark carries the CRCs of both its versions. They are stored by the next db_save_mark_set().
void db_save_mark_note_seam(uint32_t old_crc, uint32_t new_crc);
bool db_save_mark_knows_seam(uint32_t crc);
