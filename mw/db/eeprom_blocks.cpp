// The RAM mirror of the EEPROM's blocks, and the transfers between the two.
#include "mw/db/eeprom_blocks.h"

#include <cassert>

#include "drv/minta/eeprom/eeprom.h"
#include "mw/db/save_mark.h"
#include "platform/cpu/cpu.h"

// Holds the RAM copy of the EEPROM and moves parts of it to and from the device. The mirror has
// the EEPROM's layout, so a part's offset in it is its address there. The block writers all come
// down to db_eeprom_write(), which refuses while the storage is read-only and ties the write to a
// save.
db_eeprom_map db_eeprom;

// Starts as WRITABLE, the first enumerator, until db_storage_set_state() says otherwise.
static db_storage_state storage_state;

db_storage_state db_storage_get_state()
{
    return storage_state;
}

void db_storage_set_state(db_storage_state state)
{
    storage_state = state;
}

bool db_storage_is_read_only()
{
    return storage_state != db_storage_state::WRITABLE;
}

int db_storage_release()
{
    if (storage_state != db_storage_state::HELD)
        return storage_state == db_storage_state::WRITABLE ? 0 : -1;
    // Must come before the writes, which db_eeprom_write() would otherwise refuse. The save opened
    // next spans all the blocks, so they do not each open their own.
    storage_state = db_storage_state::WRITABLE;
    db_save_begin();
    int result = 0;
    // The list is built in full before the loop looks at it, so every write is tried, in this
    // order, even after one fails.
    for (const int write :
         {ota_block_save(), db_eeprom_save(db_eeprom.settings), db_save_sat_numbers(),
          db_eeprom_save(db_eeprom.display_modes), db_eeprom_save(db_eeprom.sat_selections),
          db_save_search_params(), db_save_ref_tp_block(), eeprom_save_debug_flags()}) {
        if (write != 0)
            result = -1;
    }
    db_save_end();
    return result;
}

uint16_t db_eeprom_address(const void *part)
{
    const uint32_t address = address_of(part) - address_of(&db_eeprom);
    // The difference is unsigned: a pointer below the mirror wraps to a huge value and is caught
    // here too.
    assert(address <= sizeof db_eeprom);
    return static_cast<uint16_t>(address);
}

int db_eeprom_read(void *part, size_t size)
{
    return eeprom_read(db_eeprom_address(part), part, static_cast<uint16_t>(size));
}

int db_eeprom_write(const void *part, const void *source, size_t size)
{
    if (db_storage_is_read_only())
        return -1;
    const uint16_t address = db_eeprom_address(part);
    const auto length = static_cast<uint16_t>(size);
    // Compares the pages of the first and last byte. If a page had 32 bytes, 4 bytes at address 30
    // would touch pages 0 and 1. An empty write has no last byte and must not count.
    const bool several_pages =
        length > 0 && address / EEPROM_PAGE_SIZE != (address + length - 1) / EEPROM_PAGE_SIZE;
    const bool own_save = several_pages && !db_save_is_open();
    if (own_save)
        db_save_begin();
    // Announced before the bytes in the EEPROM change.
    db_save_keep_eeprom(address, length);
    const int result = eeprom_write(address, source, length);
    // Closes only a save opened here, also after a failed write; an outer one is left to its
    // opener.
    if (own_save)
        db_save_end();
    return result;
}

int ota_block_save()
{
    return db_eeprom_save(db_eeprom.ota);
}

int ota_block_write_field(uint16_t offset, uint16_t length)
{
    return db_eeprom_save_range(db_eeprom.ota, offset, length);
}

int db_save_sat_numbers()
{
    return db_eeprom_save(db_eeprom.sat_numbers);
}

int db_save_display_mode_rec(uint8_t n)
{
    return n < DB_DISPLAY_MODES ? db_eeprom_save(db_eeprom.display_modes[n]) : -1;
}

int db_save_sat_select_rec(uint8_t n)
{
    return n < DB_SAT_SELECTIONS ? db_eeprom_save(db_eeprom.sat_selections[n]) : -1;
}

int db_save_search_params()
{
    return db_eeprom_save(db_eeprom.search);
}

int db_save_ref_tp_block()
{
    return db_eeprom_save(db_eeprom.ref_tps);
}

// The mirror serves only to give the address. Until the next load it keeps the old tuner, and
// db_save_display_mode_rec() would write that back.
int db_save_display_mode_byte(uint8_t n, uint8_t tuner)
{
    if (n >= DB_DISPLAY_MODES)
        return -1;
    return db_eeprom_write(&db_eeprom.display_modes[n].bytes[db_mode::TUNER.offset], &tuner, 1);
}
