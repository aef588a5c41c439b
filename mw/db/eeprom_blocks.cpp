// The RAM mirror of the EEPROM's blocks, and the transfers between the two.
#include "mw/db/eeprom_blocks.h"

#include <cassert>

#include "drv/minta/eeprom/eeprom.h"
#include "platform/cpu/cpu.h"

db_eeprom_map db_eeprom;

static bool storage_read_only;

bool db_storage_is_read_only()
{
    return storage_read_only;
}

void db_storage_set_read_only(bool read_only)
{
    storage_read_only = read_only;
}

uint16_t db_eeprom_address(const void *part)
{
    const uint32_t address = address_of(part) - address_of(&db_eeprom);
    assert(address <= sizeof db_eeprom);
    return static_cast<uint16_t>(address);
}

int db_eeprom_read(void *part, size_t size)
{
    return eeprom_read(db_eeprom_address(part), part, static_cast<uint16_t>(size));
}

int db_eeprom_write(const void *part, const void *source, size_t size)
{
    if (storage_read_only)
        return -1;
    return eeprom_write(db_eeprom_address(part), source, static_cast<uint16_t>(size));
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

int db_save_display_mode_byte(uint8_t n, uint8_t tuner)
{
    if (n >= DB_DISPLAY_MODES)
        return -1;
    return db_eeprom_write(&db_eeprom.display_modes[n].bytes[db_mode::TUNER.offset], &tuner, 1);
}
