// Writing the database's mirrors to the flash so that a power cut is survived, and the repairs.
#include "mw/db/flash_store.h"

#include "drv/common/util/util.h"
#include "drv/minta/flash/flash.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/repair.h"
#include "mw/db/save_mark.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

static_assert(DB_BLOCK_BYTES == FLASH_BLOCK_SIZE);

namespace
{

constexpr int WRITE_ATTEMPTS = 2;
/// The record that lies in both channel blocks.
constexpr uint16_t SEAM_CHANNEL = DB_BLOCK_BYTES / sizeof(db_channel_rec);
constexpr size_t SOUNDNESS_BYTES = 4;

bool flash_holds(uint32_t address, const void *data, size_t size)
{
    return std::memcmp(pointer_to(address), data, size) == 0;
}

uint32_t crc_of(const db_channel_rec &rec)
{
    return crc32_mpeg(rec.bytes, sizeof rec.bytes);
}

/// Writes a block under a mark for the regions `torn`, which the caller takes back afterwards.
int write_block(uint32_t address, const uint8_t *source, uint8_t torn)
{
    db_save_mark_set(torn);
    for (int attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt) {
        if (flash_write_block(address, source) == 0 && flash_holds(address, source, DB_BLOCK_BYTES))
            return 0;
    }
    kernel::printf("ERROR: the database block at 0x%08x cannot be written\n", address);
    return -1;
}

uint8_t *allocate_block()
{
    auto *block = static_cast<uint8_t *>(kernel::malloc(DB_BLOCK_BYTES));
    if (!block)
        kernel::printf("ERROR: no memory for the database's table block\n");
    return block;
}

int write_channel_blocks()
{
    const auto &stored = *pointer_to<const db_channel_blocks>(DB_CHANNEL_ADDRESS);
    db_save_mark_note_seam(crc_of(stored.records[SEAM_CHANNEL]),
                           crc_of(db_channels.records[SEAM_CHANNEL]));

    const auto *mirror = reinterpret_cast<const uint8_t *>(&db_channels);
    const uint8_t torn = db_save_mark_regions() | DB_REGION_CHANNELS;
    for (uint32_t offset = 0; offset < sizeof db_channels; offset += DB_BLOCK_BYTES) {
        const uint32_t address = DB_CHANNEL_ADDRESS + offset;
        if (!flash_holds(address, mirror + offset, DB_BLOCK_BYTES) &&
            write_block(address, mirror + offset, torn) != 0)
            return -1;
    }
    return 0;
}

/// `torn` has the regions that an earlier save left unfinished.
int write_table_blocks(uint8_t torn)
{
    const bool changed = !flash_holds(DB_TABLE_ADDRESS, &db_tables, sizeof db_tables);
    if (!changed && torn == 0) {
        db_save_mark_set(0);
        return 0;
    }

    uint8_t *block = allocate_block();
    if (!block) {
        db_save_mark_set(torn);
        return -1;
    }
    std::memset(block, DB_ERASED, DB_BLOCK_BYTES);
    std::memcpy(block, &db_tables, sizeof db_tables);

    // The backup is not touched until the table block is known to be whole.
    int result = changed ? write_block(DB_TABLE_ADDRESS, block, torn | DB_REGION_TABLE) : 0;
    if (result == 0 && !flash_holds(DB_BACKUP_ADDRESS, block, DB_BLOCK_BYTES))
        result = write_block(DB_BACKUP_ADDRESS, block, DB_REGION_BACKUP);
    kernel::free(block);
    if (result == 0)
        db_save_mark_set(0);
    return result;
}

/// Every save disables the erased records behind the table. So such a record is the table's true
/// end, while one that is merely erased may be part of a gap.
bool is_saved_end(const db_channel_rec &rec)
{
    return db_is_end_marker(rec) && !rec.get(db_ch::IN_USE) && rec.get(db_ch::SAT) != DB_CABLE_SAT;
}

/// An erase that was cut short spoils a record's first word, programming its last.
bool is_whole(uint16_t ch)
{
    const db_channel_rec &rec = db_channels.records[ch];
    return rec.get(db_ch::SAT) == DB_CABLE_SAT && rec.get(db_ch::NAME_END) == 0 &&
           !db_is_end_marker(rec) && (ch != SEAM_CHANNEL || db_save_mark_knows_seam(crc_of(rec)));
}

/// Bridges the gaps with deleted records, so that the whole ones behind them stay in the table
/// under the indexes that the favourites and the settings know.
void salvage_channels()
{
    uint16_t count = 0;
    for (uint16_t ch = 0; ch < DB_CHANNEL_CAPACITY && !is_saved_end(db_channel(ch)); ++ch) {
        if (is_whole(ch))
            count = ch + 1;
    }

    int kept = 0;
    for (uint16_t ch = 0; ch < DB_CHANNEL_CAPACITY; ++ch) {
        db_channel_rec &rec = db_channels.records[ch];
        if (ch >= count) {
            if (!is_saved_end(rec))
                rec.fill(DB_ERASED);
        } else if (is_whole(ch)) {
            kept += rec.get(db_ch::IN_USE);
        } else {
            rec.fill(0);
            rec.set(db_ch::SAT, DB_CABLE_SAT);
            rec.set(db_ch::PROGRAM, DB_NO_PID);
        }
    }
    kernel::printf("Warning: channels may be lost; %d whole channel records are kept\n", kept);

    const auto exists = [count](uint16_t ch) {
        return ch < count && db_channel(ch).get(db_ch::IN_USE);
    };
    if (get_cur_ch_index() != DB_NONE && !exists(get_cur_ch_index()))
        set_cur_ch_index_only(db_find_index(count, exists));
}

void load_backup()
{
    kernel::printf("Warning: the database's table block is replaced by its backup\n");
    db_load_tables(DB_BACKUP_ADDRESS);
}

} // namespace

const db_table_block &db_backup_tables()
{
    return *pointer_to<const db_table_block>(DB_BACKUP_ADDRESS);
}

void db_load_tables(uint32_t address)
{
    db_tables = *pointer_to<const db_table_block>(address);
}

bool db_tables_are_sound(const db_table_block &tables)
{
    const uint8_t *favourites = tables.favourites[0][0].bytes;
    return std::memcmp(tables.network_names[0].bytes, DB_NO_NETWORK_NAME, SOUNDNESS_BYTES) == 0 &&
           std::count(favourites, favourites + SOUNDNESS_BYTES, DB_ERASED) != SOUNDNESS_BYTES;
}

int db_write_changed_blocks()
{
    if (write_channel_blocks() != 0)
        return -1;
    return write_table_blocks(db_save_mark_regions() & ~DB_REGION_CHANNELS);
}

int db_restore_table_block()
{
    load_backup();
    if (db_storage_is_read_only())
        return 0;

    uint8_t *block = allocate_block();
    if (!block)
        return -1;
    std::memcpy(block, pointer_to(DB_BACKUP_ADDRESS), DB_BLOCK_BYTES);
    const uint8_t torn = db_save_mark_regions();
    const int result = write_block(DB_TABLE_ADDRESS, block, torn | DB_REGION_TABLE);
    kernel::free(block);
    if (result == 0)
        db_save_mark_set(torn);
    return result;
}

int db_repair_interrupted_save()
{
    if (!db_save_was_interrupted())
        return 0;

    kernel::printf("Warning: the last save of the service database was interrupted\n");
    const uint8_t torn = db_save_mark_regions();
    if (torn & DB_REGION_CHANNELS)
        salvage_channels();
    if ((torn & DB_REGION_TABLE) && !(torn & DB_REGION_BACKUP) &&
        db_tables_are_sound(*pointer_to<const db_table_block>(DB_BACKUP_ADDRESS)))
        load_backup();
    db_make_parts_agree();
    return db_write_changed_blocks();
}
