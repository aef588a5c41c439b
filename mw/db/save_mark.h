// The mark in the EEPROM that tells the next load that a save did not finish, and what it had done.
//
// A save is all that lies between db_save_begin() and db_save_end(): flash blocks and EEPROM
// blocks alike. The mark is stored before its first write and taken back after its last, so that
// the next load either finds nothing to do or knows to finish the save's work. Before a save first
// overwrites an EEPROM block, the block's old contents are kept in the EEPROM beside the mark; an
// interrupted save gets them back, so that the EEPROM is as before it. The flash blocks that may be
// torn are named in the mark.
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

/// The flash regions that may be torn; 0 when there is no mark.
uint8_t db_save_mark_regions();
/// Stores them, or removes them from the mark for 0. A failure is reported, and the save goes on
/// without.
void db_save_mark_set(uint8_t regions);
/// Whether the mark says that a save did not finish, whatever it had written.
bool db_save_was_interrupted();
/// Notes in the mark that the open save is a reset to the factory settings, before its first
/// write: one cut short is done again at the next load rather than undone, since the flash
/// blocks it overwrote are gone.
void db_save_mark_reset();
/// Whether the mark says that an unfinished save was such a reset.
bool db_save_was_reset();

/// The channel record on the seam of the two channel blocks could be left half old and half new, so
/// the mark carries the CRCs of both its versions. They are stored by the next db_save_mark_set().
void db_save_mark_note_seam(uint32_t old_crc, uint32_t new_crc);
bool db_save_mark_knows_seam(uint32_t crc);

/// Opens and closes a save; they nest, and the outermost pair counts. Closing it takes the mark
/// back. Task level; one task saves at a time.
void db_save_begin();
void db_save_end();
/// Whether a save is open in this boot. A load inside one must not take its mark for an
/// interrupted save.
bool db_save_is_open();

/// Before the EEPROM range from `address` is overwritten inside an open save: keeps the old
/// contents of the blocks that it touches, once for each block and save. 0, or -1 when they cannot
/// be kept.
int db_save_keep_eeprom(uint16_t address, uint16_t length);
/// After an interrupted save: writes the kept blocks back. The mark stays until a save closes, so a
/// cut meanwhile brings back the same contents again. 0 or -1.
int db_save_restore_eeprom();
