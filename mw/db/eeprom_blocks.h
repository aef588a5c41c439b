// The RAM mirror of the EEPROM's blocks, and the transfers between the two.
//
// Task level. Results are 0, or -1 for a failed transfer, a range outside its block, or a write
// while the storage is read-only.
#pragma once

#include "mw/db/eeprom_records.h"

extern db_eeprom_map db_eeprom;

enum class db_storage_state {
    WRITABLE,
    /// The EEPROM cannot be read: the mirrors hold defaults instead of the user's data, so nothing
    /// is written, neither to the EEPROM nor to the flash.
    UNREADABLE,
    /// The EEPROM holds no valid settings: the same, until db_storage_release() at a save.
    HELD,
};

db_storage_state db_storage_get_state();
void db_storage_set_state(db_storage_state state);
/// Whether nothing may be written now.
bool db_storage_is_read_only();
/// For a save that the user asks for. HELD storage becomes writable, and the EEPROM gets every
/// block of the mirror and the debug switches, so that it holds what the receiver runs on.
/// 0, or -1 while the EEPROM cannot be read or a write failed.
int db_storage_release();

/// The EEPROM address of a part of the mirror.
uint16_t db_eeprom_address(const void *part);
/// Fills a part of the mirror from the EEPROM; after a failure it may hold anything.
int db_eeprom_read(void *part, size_t size);
/// Writes `source` to the place of a part of the mirror. A write that takes more than one page is
/// a save of its own, so that it is done whole or not at all (see save_mark.h).
int db_eeprom_write(const void *part, const void *source, size_t size);

template <typename MirrorBlock>
int db_eeprom_load(MirrorBlock &part)
{
    return db_eeprom_read(&part, sizeof part);
}

template <typename MirrorBlock>
int db_eeprom_save(const MirrorBlock &part)
{
    return db_eeprom_write(&part, &part, sizeof part);
}

/// Writes `length` bytes of a record of the mirror.
template <typename Record>
int db_eeprom_save_range(const Record &record, size_t offset, size_t length)
{
    if (offset + length > sizeof record)
        return -1;
    return db_eeprom_write(record.bytes + offset, record.bytes + offset, length);
}

// ---- The block writers. Each writes from the mirror.

int ota_block_save();
int ota_block_write_field(uint16_t offset, uint16_t length);
int db_save_sat_numbers();
int db_save_display_mode_rec(uint8_t n);
int db_save_sat_select_rec(uint8_t n);
int db_save_search_params();
int db_save_ref_tp_block();

/// Writes the tuner of saved view `n` past the mirror, which takes it at the next load.
int db_save_display_mode_byte(uint8_t n, uint8_t tuner);
