// The mark in the EEPROM that tells the next load which flash blocks a save may have left torn.
#include "mw/db/save_mark.h"

#include <optional>

#include "mw/db/eeprom_blocks.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t SIGNATURE = 0x5356;
constexpr uint8_t ALL_REGIONS = DB_REGION_CHANNELS | DB_REGION_TABLE | DB_REGION_BACKUP;

uint32_t old_seam_crc;
uint32_t new_seam_crc;
/// What the mark's bytes held before the save; unknown when the load found a mark there.
std::optional<db_stored_save_mark> idle_bytes;

db_stored_save_mark make_mark(uint8_t regions)
{
    db_stored_save_mark mark;
    mark.fill(DB_ERASED);
    if (regions == 0)
        return idle_bytes.value_or(mark);
    mark.set(db_mark::REGIONS, regions);
    mark.set(db_mark::OLD_SEAM_CRC, old_seam_crc);
    mark.set(db_mark::NEW_SEAM_CRC, new_seam_crc);
    mark.set(db_mark::SIGNATURE, SIGNATURE);
    return mark;
}

} // namespace

int db_save_mark_load()
{
    if (db_eeprom_load(db_eeprom.save_mark) != 0)
        return -1;
    if (db_save_mark_regions() == 0)
        idle_bytes = db_eeprom.save_mark;
    db_save_mark_note_seam(db_eeprom.save_mark.get(db_mark::OLD_SEAM_CRC),
                           db_eeprom.save_mark.get(db_mark::NEW_SEAM_CRC));
    return 0;
}

uint8_t db_save_mark_regions()
{
    const uint8_t regions = db_eeprom.save_mark.get(db_mark::REGIONS);
    const bool is_mark =
        db_eeprom.save_mark.get(db_mark::SIGNATURE) == SIGNATURE && (regions & ~ALL_REGIONS) == 0;
    return is_mark ? regions : 0;
}

void db_save_mark_set(uint8_t regions)
{
    if (regions == 0 && db_save_mark_regions() == 0)
        return;
    db_eeprom.save_mark = make_mark(regions);
    if (db_eeprom_save(db_eeprom.save_mark) != 0)
        kernel::printf("Warning: the state of the database save cannot be noted in the EEPROM\n");
}

void db_save_mark_note_seam(uint32_t old_crc, uint32_t new_crc)
{
    old_seam_crc = old_crc;
    new_seam_crc = new_crc;
}

bool db_save_mark_knows_seam(uint32_t crc)
{
    return crc == old_seam_crc || crc == new_seam_crc;
}
