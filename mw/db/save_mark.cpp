// The mark in the EEPROM that tells the next load that a save did not finish, and what it had done.
#include "mw/db/save_mark.h"

#include <array>
#include <optional>

#include "drv/minta/eeprom/eeprom.h"
#include "mw/db/eeprom_blocks.h"
#include "platform/kernel/kernel.h"

namespace
{

/// Marks of the first kind were written before the kept blocks were added, and carry none.
constexpr uint16_t SIGNATURE_WITHOUT_KEPT = 0x5356;
constexpr uint16_t SIGNATURE = 0x534B;

constexpr uint8_t FLASH_REGIONS = DB_REGION_CHANNELS | DB_REGION_TABLE | DB_REGION_BACKUP;
/// A save has begun to write and has not closed.
constexpr uint8_t SAVE_OPEN = 8;
/// The save resets the database and the settings to the factory's: cut short, it is done again.
constexpr uint8_t RESET_TO_DEFAULTS = 0x10;
constexpr uint8_t ALL_REGIONS = FLASH_REGIONS | SAVE_OPEN | RESET_TO_DEFAULTS;

/// The EEPROM blocks of the map that a save keeps, each with its own bit in the mark.
struct kept_block {
    uint16_t address, length;
};

constexpr uint16_t FIRST_KEPT = offsetof(db_eeprom_map, ota);

constexpr auto KEPT_BLOCKS = [] {
    std::array<kept_block, 6 + DB_DISPLAY_MODES> blocks{};
    size_t n = 0;
    blocks[n++] = {offsetof(db_eeprom_map, ota), sizeof(ota_info_block)};
    blocks[n++] = {offsetof(db_eeprom_map, settings), sizeof(settings_block)};
    blocks[n++] = {offsetof(db_eeprom_map, sat_numbers), sizeof(db_eeprom_map::sat_numbers)};
    for (uint16_t mode = 0; mode < DB_DISPLAY_MODES; ++mode) {
        blocks[n++] = {static_cast<uint16_t>(offsetof(db_eeprom_map, display_modes) +
                                             mode * sizeof(db_stored_display_mode)),
                       sizeof(db_stored_display_mode)};
    }
    blocks[n++] = {offsetof(db_eeprom_map, sat_selections), sizeof(db_eeprom_map::sat_selections)};
    blocks[n++] = {offsetof(db_eeprom_map, search), sizeof(search_param_block)};
    blocks[n++] = {offsetof(db_eeprom_map, ref_tps), sizeof(db_eeprom_map::ref_tps)};
    return blocks;
}();

constexpr uint16_t ALL_KEPT = (1u << KEPT_BLOCKS.size()) - 1;
constexpr size_t LARGEST_KEPT = sizeof(db_stored_display_mode) * DB_DISPLAY_MODES;

static_assert(KEPT_BLOCKS.size() <= 16);

uint32_t old_seam_crc;
uint32_t new_seam_crc;
/// What the mark's bytes held before the save; unknown when the load found a mark there.
std::optional<db_stored_save_mark> idle_bytes;
bool mark_read;
int open_saves;
/// Likewise what the places of the kept blocks held before this save used them, for the blocks
/// whose bits are set in `idle_kept`.
uint8_t idle_kept_bytes[sizeof(db_eeprom_map::kept_blocks)];
uint16_t idle_kept;

uint16_t kept_address(const kept_block &block)
{
    return static_cast<uint16_t>(offsetof(db_eeprom_map, kept_blocks) + block.address - FIRST_KEPT);
}

bool is_mark(const db_stored_save_mark &mark)
{
    const uint16_t signature = mark.get(db_mark::SIGNATURE);
    if (signature == SIGNATURE_WITHOUT_KEPT)
        return (mark.get(db_mark::REGIONS) & ~FLASH_REGIONS) == 0;
    return signature == SIGNATURE && (mark.get(db_mark::REGIONS) & ~ALL_REGIONS) == 0 &&
           (mark.get(db_mark::KEPT) & ~ALL_KEPT) == 0;
}

uint8_t stored_regions()
{
    const db_stored_save_mark &mark = db_eeprom.save_mark;
    return is_mark(mark) ? mark.get(db_mark::REGIONS) : 0;
}

uint16_t stored_kept()
{
    const db_stored_save_mark &mark = db_eeprom.save_mark;
    return is_mark(mark) && mark.get(db_mark::SIGNATURE) == SIGNATURE ? mark.get(db_mark::KEPT) : 0;
}

db_stored_save_mark make_mark(uint8_t regions, uint16_t kept)
{
    db_stored_save_mark mark;
    mark.fill(DB_ERASED);
    if (regions == 0 && kept == 0)
        return idle_bytes.value_or(mark);
    mark.set(db_mark::REGIONS, regions);
    mark.set(db_mark::OLD_SEAM_CRC, old_seam_crc);
    mark.set(db_mark::NEW_SEAM_CRC, new_seam_crc);
    mark.set(db_mark::SIGNATURE, SIGNATURE);
    mark.set(db_mark::KEPT, kept);
    return mark;
}

int store(uint8_t regions, uint16_t kept)
{
    if (regions == 0 && kept == 0 && stored_regions() == 0 && stored_kept() == 0)
        return 0;
    if (!mark_read) {
        // A save before the first load: what is stored is the idle contents, unless it is a mark.
        db_stored_save_mark stored;
        mark_read =
            eeprom_read(offsetof(db_eeprom_map, save_mark), stored.bytes, sizeof stored.bytes) == 0;
        if (mark_read && !is_mark(stored))
            idle_bytes = stored;
    }
    db_eeprom.save_mark = make_mark(regions, kept);
    if (db_eeprom_save(db_eeprom.save_mark) != 0) {
        kernel::printf("Warning: the state of the database save cannot be noted in the EEPROM\n");
        return -1;
    }
    return 0;
}

/// Copies `length` bytes inside the EEPROM.
int copy_eeprom(uint16_t from, uint16_t to, uint16_t length)
{
    uint8_t bytes[LARGEST_KEPT];
    if (eeprom_read(from, bytes, length) != 0 || eeprom_write(to, bytes, length) != 0)
        return -1;
    return 0;
}

} // namespace

int db_save_mark_load()
{
    if (db_eeprom_load(db_eeprom.save_mark) != 0)
        return -1;
    mark_read = true;
    if (stored_regions() == 0 && stored_kept() == 0)
        idle_bytes = db_eeprom.save_mark;
    db_save_mark_note_seam(db_eeprom.save_mark.get(db_mark::OLD_SEAM_CRC),
                           db_eeprom.save_mark.get(db_mark::NEW_SEAM_CRC));
    return 0;
}

uint8_t db_save_mark_regions()
{
    return stored_regions() & FLASH_REGIONS;
}

void db_save_mark_set(uint8_t regions)
{
    uint8_t bits = (regions & FLASH_REGIONS) | (stored_regions() & RESET_TO_DEFAULTS);
    if (open_saves > 0 && (bits != 0 || (stored_regions() & SAVE_OPEN) || stored_kept() != 0))
        bits |= SAVE_OPEN; // the save has written something, and stays marked until it closes
    store(bits, stored_kept());
}

bool db_save_was_interrupted()
{
    return stored_regions() != 0 || stored_kept() != 0;
}

void db_save_mark_reset()
{
    if (open_saves > 0)
        store(stored_regions() | SAVE_OPEN | RESET_TO_DEFAULTS, stored_kept());
}

bool db_save_was_reset()
{
    return (stored_regions() & RESET_TO_DEFAULTS) != 0;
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

void db_save_begin()
{
    ++open_saves;
}

void db_save_end()
{
    if (--open_saves > 0)
        return;
    // Flash blocks that failed stay named until a later save writes them. A reset that closes has
    // done its work.
    store(db_save_mark_regions(), 0);
    for (size_t n = 0; n < KEPT_BLOCKS.size(); ++n) {
        const kept_block &block = KEPT_BLOCKS[n];
        const uint16_t offset = kept_address(block) - offsetof(db_eeprom_map, kept_blocks);
        if (idle_kept & (1u << n))
            eeprom_write(kept_address(block), idle_kept_bytes + offset, block.length);
    }
    idle_kept = 0;
}

bool db_save_is_open()
{
    return open_saves > 0;
}

int db_save_keep_eeprom(uint16_t address, uint16_t length)
{
    if (open_saves == 0)
        return 0;
    int result = 0;
    for (size_t n = 0; n < KEPT_BLOCKS.size(); ++n) {
        const kept_block &block = KEPT_BLOCKS[n];
        const uint16_t bit = 1u << n;
        if ((stored_kept() & bit) || address >= block.address + block.length ||
            block.address >= address + length)
            continue;
        // The block's bit is stored only once its copy is whole.
        const uint16_t offset = kept_address(block) - offsetof(db_eeprom_map, kept_blocks);
        if (eeprom_read(kept_address(block), idle_kept_bytes + offset, block.length) == 0)
            idle_kept |= bit;
        if (copy_eeprom(block.address, kept_address(block), block.length) != 0 ||
            store(stored_regions() | SAVE_OPEN, stored_kept() | bit) != 0) {
            kernel::printf("Warning: the EEPROM block at %d cannot be kept during the save\n",
                           block.address);
            result = -1;
        }
    }
    return result;
}

int db_save_restore_eeprom()
{
    const uint16_t kept = stored_kept();
    int result = 0;
    for (size_t n = 0; n < KEPT_BLOCKS.size(); ++n) {
        const kept_block &block = KEPT_BLOCKS[n];
        if ((kept & (1u << n)) &&
            copy_eeprom(kept_address(block), block.address, block.length) != 0)
            result = -1;
    }
    return result;
}
