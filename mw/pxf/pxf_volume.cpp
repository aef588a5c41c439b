// The recording volume's frame: label, main header, space bitmaps, format, mount and check.
#include <cstring>

#include "drv/minta/ata/ata.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf_internal.h"

uint32_t file_system_mounted;
uint8_t *main_header;
uint8_t *main_bitmap;
file_fast_info_entry *file_fast_info;
pxf_volume_state pxf_volume;

namespace
{

constexpr uint32_t SECTOR = 512;
constexpr uint32_t LABEL_BYTES = sizeof PXF_VOLUME_LABEL; // 17 characters and the zero
constexpr uint32_t PRINTED_LABEL_BYTES = 32;
constexpr int MAX_REPAIRS = 20;

/// The label as the mount prints it: at most 32 bytes, anything unprintable escaped.
void escape_label(const uint8_t *sector, char *out)
{
    size_t at = 0;
    for (uint32_t i = 0; i < PRINTED_LABEL_BYTES && sector[i] != 0; ++i) {
        const uint8_t c = sector[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out[at++] = static_cast<char>(c);
        } else {
            static const char HEX[] = "0123456789abcdef";
            out[at++] = '\\';
            out[at++] = 'x';
            out[at++] = HEX[c >> 4];
            out[at++] = HEX[c & 15];
        }
    }
    out[at] = '\0';
}

bool has_label(const uint8_t *sector)
{
    return std::memcmp(sector, PXF_VOLUME_LABEL, LABEL_BYTES) == 0;
}

uint32_t file_bitmap_lba(uint32_t file_index)
{
    return PXF_BITMAP_LBA + pxf_volume.bitmap_sectors + pxf_volume.bitmap_sectors * file_index;
}

} // namespace

// ---- Shared helpers

int pxf_io(int direction, uint32_t count, void *buffer, uint32_t lba)
{
    return hdd_simple_io(direction, count, buffer, lba);
}

uint8_t *pxf_alloc(uint32_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::malloc(bytes + 32 + sizeof(void *)));
    if (!raw)
        return nullptr;
    const uint32_t start = (address_of(raw) + sizeof(void *) + 31) & ~31u;
    uint8_t *aligned = pointer_to<uint8_t>(start);
    std::memcpy(aligned - sizeof(void *), &raw, sizeof raw);
    std::memset(aligned, 0, bytes);
    return aligned;
}

void pxf_free(void *block)
{
    if (!block)
        return;
    void *raw;
    std::memcpy(&raw, static_cast<uint8_t *>(block) - sizeof(void *), sizeof raw);
    kernel::free(raw);
}

bool pxf_disk_fits()
{
    return hdd && hdd->total_blocks >= PXF_MIN_DISK_SECTORS;
}

void pxf_derive_layout()
{
    if (!pxf_disk_fits()) {
        pxf_volume.bitmap_sectors = pxf_volume.bitmap_sectors ? pxf_volume.bitmap_sectors : 1;
        pxf_volume.blocks = 0;
        return;
    }
    const uint32_t total = hdd->total_blocks;
    pxf_volume.bitmap_sectors =
        (total - PXF_BITMAP_LBA) / (PXF_BLOCK_SECTORS * PXF_BLOCKS_PER_BITMAP_SECTOR) + 1;
    pxf_volume.blocks = (total - pxf_block_area_lba()) / PXF_BLOCK_SECTORS;
}

uint32_t pxf_bitmap_sectors()
{
    return pxf_volume.bitmap_sectors;
}

uint32_t pxf_block_count()
{
    return pxf_volume.blocks;
}

uint32_t pxf_block_area_lba()
{
    return PXF_BITMAP_LBA + 2001 * pxf_volume.bitmap_sectors;
}

void pxf_set_remain(uint32_t sectors)
{
    put_be32(main_header + MH_REMAIN_SECTORS, sectors);
    put_be32(main_header + MH_REMAIN_SECONDS, sectors / PXF_SECONDS_DIVISOR);
}

void pxf_recount_remain()
{
    pxf_set_remain(bitmap_free_sectors(main_bitmap));
}

void pxf_put_name(uint8_t *field, const char *name)
{
    std::memset(field, 0, PXF_NAME_MAX + 1);
    for (uint32_t i = 0; name && i < PXF_NAME_MAX && name[i]; ++i)
        field[i] = static_cast<uint8_t>(name[i]);
}

void pxf_remove_entry(uint32_t table_index)
{
    const uint16_t count = pxf_file_num();
    if (table_index >= count)
        return;
    std::memmove(pxf_fat(table_index), pxf_fat(table_index + 1),
                 MH_FAT_ENTRY_BYTES * (count - 1 - table_index));
    std::memmove(&file_fast_info[table_index], &file_fast_info[table_index + 1],
                 sizeof(file_fast_info_entry) * (count - 1 - table_index));
    pxf_set_file_num(static_cast<uint16_t>(count - 1));
    std::memset(pxf_fat(count - 1), 0, MH_FAT_ENTRY_BYTES);
    std::memset(&file_fast_info[count - 1], 0, sizeof(file_fast_info_entry));
}

void pxf_fill_fast_info(uint32_t table_index, const uint8_t *header)
{
    if (table_index >= PXF_MAX_FILES)
        return;
    file_fast_info_entry &entry = file_fast_info[table_index];
    entry.start_mjd = be32(header + FH_START_MJD);
    entry.start_time = be32(header + FH_START_TIME);
    entry.duration_ms = be32(header + FH_DURATION_MS);
    entry.lock_info = header[FH_LOCK_INFO];
    entry.scramble = header[FH_SCRAMBLE];
}

bool pxf_update_scramble(uint8_t *header)
{
    const uint8_t scramble = be32(header + FH_SCRAMBLE_BLOCK_NUM) != 0 ? 1 : 0;
    if (header[FH_SCRAMBLE] == scramble)
        return false;
    header[FH_SCRAMBLE] = scramble;
    return true;
}

int32_t pxf_first_block(const uint8_t *header)
{
    const uint32_t block = be32(header + FH_FIRST_BLOCK);
    return block < pxf_volume.blocks ? static_cast<int32_t>(block) : -1;
}

// ---- Main header and bitmap

int file_read_main_header()
{
    const int result = pxf_io(0, PXF_MAIN_HEADER_SECTORS, main_header, PXF_MAIN_HEADER_LBA);
    // Disk values are bounded before anyone uses them.
    if (pxf_file_num() > PXF_MAX_FILES) {
        kernel::printf("Error: file_system_check 01: file_num = %d\n", pxf_file_num());
        pxf_set_file_num(PXF_MAX_FILES);
    }
    for (uint32_t t = 0; t < PXF_MAX_FILES; ++t)
        pxf_fat(t)[FAT_FILE_NAME + PXF_NAME_MAX] = 0;
    return result;
}

int file_write_main_header()
{
    return pxf_io(1, PXF_MAIN_HEADER_SECTORS, main_header, PXF_MAIN_HEADER_LBA);
}

int file_read_main_bitmap()
{
    return pxf_io(0, pxf_volume.bitmap_sectors, main_bitmap, PXF_BITMAP_LBA);
}

int file_write_main_bitmap()
{
    return pxf_io(1, pxf_volume.bitmap_sectors, main_bitmap, PXF_BITMAP_LBA);
}

int file_read_file_bitmap(uint16_t file_index, uint8_t *buffer)
{
    if (file_index >= PXF_MAX_FILES)
        return -1;
    return pxf_io(0, pxf_volume.bitmap_sectors, buffer, file_bitmap_lba(file_index));
}

int file_write_file_bitmap(const uint8_t *buffer, uint16_t file_index)
{
    if (file_index >= PXF_MAX_FILES)
        return -1;
    return pxf_io(1, pxf_volume.bitmap_sectors, const_cast<uint8_t *>(buffer),
                  file_bitmap_lba(file_index));
}

// ---- Tables

int file_memory_allocate()
{
    if (pxf_volume.tables_exist)
        return -1;
    main_header = pxf_alloc(PXF_MAIN_HEADER_BYTES);
    if (!main_header) {
        kernel::printf("file_memory_allocate: malloc fail.\n");
        return -2;
    }
    if (file_system_mounted)
        file_read_main_header();
    main_bitmap = pxf_alloc(pxf_volume.bitmap_sectors * SECTOR);
    if (!main_bitmap) {
        kernel::printf("malloc fail.\n");
        return -4;
    }
    if (file_system_mounted)
        file_read_main_bitmap();
    file_fast_info = reinterpret_cast<file_fast_info_entry *>(
        pxf_alloc(PXF_FAST_INFO_ENTRIES * sizeof(file_fast_info_entry)));
    if (!file_fast_info) {
        kernel::printf("file_fast_info malloc fail.\n");
        return -6;
    }
    pxf_volume.sem = os_create_semaphore(1);
    if (!pxf_volume.sem) {
        kernel::printf("dvr_fs_sem os_create_semaphore failed");
        return -5;
    }
    file_load_epg_fat();
    pxf_volume.tables_exist = true;
    return 0;
}

int file_system_mount()
{
    file_init_open_files();
    pxf_derive_layout();
    uint8_t *labels = pxf_alloc(2 * SECTOR);
    if (!labels) {
        kernel::printf("file_system_mount err: malloc fail.\n");
        return -1;
    }
    bool found = false;
    if (!pxf_disk_fits()) {
        // Smaller than the volume's frame: nothing on it can be the volume.
        kernel::printf("FILE SYSTEM mounting failure, please format HDD for recording\n");
    } else {
        pxf_io(0, 2, labels, PXF_LABEL_FIRST);
        found = has_label(labels) && has_label(labels + SECTOR);
        if (!found) {
            char first[4 * PRINTED_LABEL_BYTES + 1];
            char second[4 * PRINTED_LABEL_BYTES + 1];
            escape_label(labels, first);
            escape_label(labels + SECTOR, second);
            kernel::printf("FILE SYSTEM mounting failure, please format HDD for recording\n");
            kernel::printf("HDD Volume ID = [%s],[%s]\n", first, second);
        }
    }
    pxf_free(labels);
    file_system_mounted = found ? 1 : 0;
    const bool first_mount = !pxf_volume.tables_exist;
    if (first_mount && file_memory_allocate() != 0)
        return -1;
    if (!first_mount && found) {
        file_read_main_header();
        file_read_main_bitmap();
        file_load_epg_fat();
    }
    if (!found)
        return -1;
    file_system_check();
    return 0;
}

int file_format()
{
    // The disk in use, wherever it sits on the cable.
    if (!hdd) {
        kernel::printf(" File Format Fail : HDD undetected\n");
        return -1;
    }
    pxf_derive_layout();
    if (!pxf_disk_fits()) {
        kernel::printf(" File Format Fail : HDD too small\n");
        return -1;
    }
    if (!pxf_volume.tables_exist && file_memory_allocate() != 0)
        return -1;
    zel_dvr_hdd_wakeup(0, 1000);
    uint8_t *sector = pxf_alloc(SECTOR);
    if (!sector) {
        kernel::printf("file_format err: malloc fail.\n");
        return -1;
    }
    // The label goes first and comes back last, so that a format cut short by a power cut reads
    // as a disk to be formatted, never as a volume with half of its tables.
    const uint32_t was_mounted = file_system_mounted;
    file_system_mounted = 0;
    int result = pxf_io(1, 1, sector, PXF_LABEL_FIRST);

    std::memset(main_header, 0, PXF_MAIN_HEADER_BYTES);
    std::memset(file_fast_info, 0, PXF_FAST_INFO_ENTRIES * sizeof(file_fast_info_entry));
    // A second format on a larger disk may need a larger bitmap.
    pxf_free(main_bitmap);
    main_bitmap = pxf_alloc(pxf_volume.bitmap_sectors * SECTOR);
    if (!main_bitmap) {
        pxf_free(sector);
        kernel::printf("malloc fail.\n");
        return -1;
    }
    file_init_open_files();
    result |= file_write_main_bitmap();
    pxf_set_remain(pxf_volume.blocks * PXF_BLOCK_SECTORS);
    result |= file_write_main_header();

    uint8_t *header = pxf_alloc(PXF_HEADER_BYTES);
    if (!header) {
        pxf_free(sector);
        kernel::printf("file_format err: malloc fail2.\n");
        return -1;
    }
    put_be16(header + FH_HEADER_INDEX, 0xFFFF);
    for (uint16_t i = 0; i < PXF_MAX_FILES; ++i)
        result |= file_write_header(header, i);
    pxf_free(header);
    file_clear_epg_fat();
    // A disk that held no volume holds no list either: its sectors are emptied before the label
    // makes them count. drv_fs_format then clears the list in memory and writes it once more.
    if (!was_mounted) {
        uint8_t *list = pxf_alloc(PXF_RESERVED_BYTES);
        if (!list) {
            pxf_free(sector);
            kernel::printf("file_format err: malloc fail.\n");
            return -1;
        }
        result |= pxf_io(1, PXF_RESERVED_SECTORS, list, PXF_RESERVED_LBA);
        pxf_free(list);
    }
    if (result == 0) {
        // Sector 16 last: only with it does the mount take the disk for a volume.
        std::memcpy(sector, PXF_VOLUME_LABEL, LABEL_BYTES);
        for (uint32_t lba = PXF_LABEL_FIRST + 1; lba <= PXF_LABEL_LAST; ++lba)
            result |= pxf_io(1, 1, sector, lba);
        if (result == 0)
            result = pxf_io(1, 1, sector, PXF_LABEL_FIRST);
    }
    pxf_free(sector);
    if (result != 0)
        return -1;
    file_system_mounted = 1;
    return 0;
}

int file_system_clear()
{
    uint8_t *zero = pxf_alloc(SECTOR);
    if (!zero) {
        kernel::printf("file_system_clear err: malloc fail.\n");
        return -1;
    }
    int result = 0;
    os_debug_print("volume clear\n");
    for (uint32_t lba = 0; lba <= PXF_LABEL_LAST; ++lba)
        result |= pxf_io(1, 1, zero, lba);
    os_debug_print("main header clear\n");
    for (uint32_t i = 0; i < PXF_MAIN_HEADER_SECTORS; ++i)
        result |= pxf_io(1, 1, zero, PXF_MAIN_HEADER_LBA + i);
    pxf_free(zero);
    return result == 0 ? 0 : -1;
}

void file_system_check()
{
    int repairs = 0;
    if (pxf_file_num() > PXF_MAX_FILES) {
        kernel::printf("Error: file_system_check 01: file_num = %d\n", pxf_file_num());
        pxf_set_file_num(PXF_MAX_FILES);
    }
    uint8_t *header = pxf_alloc(PXF_HEADER_BYTES);
    if (!header) {
        kernel::printf("Error: file_system_check 02 : malloc fail.\n");
        return;
    }
    uint8_t *bitmap = pxf_alloc(pxf_volume.bitmap_sectors * SECTOR);
    if (!bitmap) {
        pxf_free(header);
        kernel::printf("Error: file_system_check 03 : malloc fail.\n");
        return;
    }
    uint32_t t = 0;
    while (t < pxf_file_num()) {
        uint8_t *entry = pxf_fat(t);
        const uint8_t type = entry[FAT_TYPE];
        const uint16_t file_index = be16(entry + FAT_FILE_INDEX);
        // An index beyond the header slots is as good as none: the entry goes without a disk
        // write.
        const bool indexed = file_index < PXF_MAX_FILES;
        if (type == 1 && indexed) {
            const int valid = file_read_header(header, file_index);
            const uint32_t duration = be32(header + FH_DURATION_MS);
            if (valid == 0 && duration > 19 && pxf_first_block(header) >= 0) {
                if (pxf_update_scramble(header))
                    file_write_header(header, file_index);
                pxf_fill_fast_info(t, header);
                ++t;
                continue;
            }
            kernel::printf("warning :: file system check :: table_index= %d, file_index = %d, "
                           "file_valid = %d, file_size = %d(%ds)\n",
                           static_cast<int>(t), be16(header + FH_HEADER_INDEX), valid,
                           static_cast<int>(be32(header + FH_FILE_SIZE)),
                           static_cast<int>(duration));
            if (valid == 0 && duration < 20) {
                file_read_file_bitmap(file_index, bitmap);
                for (uint32_t block = 0; block < pxf_volume.blocks; ++block) {
                    if (bitmap_test_bit(block, bitmap))
                        bitmap_clear_bit(block, main_bitmap);
                }
                file_write_main_bitmap();
                std::memset(bitmap, 0, pxf_volume.bitmap_sectors * SECTOR);
                file_write_file_bitmap(bitmap, file_index);
                put_be16(header + FH_HEADER_INDEX, 0xFFFF);
                file_write_header(header, file_index);
            }
            entry[FAT_TYPE] = 0;
            put_be16(entry + FAT_FILE_INDEX, 0xFFFF);
        }
        if ((entry[FAT_TYPE] != 1 && entry[FAT_TYPE] != 2) ||
            be16(entry + FAT_FILE_INDEX) >= PXF_MAX_FILES) {
            kernel::printf("warning :: file system check :: fat[%d].type = %d, fat[%d].file_index "
                           "= %d\n",
                           static_cast<int>(t), entry[FAT_TYPE], static_cast<int>(t),
                           be16(entry + FAT_FILE_INDEX));
            pxf_remove_entry(t);
            kernel::printf("remain size = %dMByte\n",
                           static_cast<int>(pxf_remain_sectors() / 1000 * 512 / 1000));
            // Past twenty repairs the volume is kept all the same: the walk goes on and the
            // bitmap is rebuilt from what is left.
            if (++repairs == MAX_REPAIRS + 1)
                kernel::printf("Fatal Error: file_system_check\n");
            continue;
        }
        ++t;
    }
    // The blocks that the files own, against the main bitmap: a block free there but owned by a
    // recording would be handed out again, and a block in use that nobody owns is lost.
    uint8_t *owned = pxf_alloc(pxf_volume.bitmap_sectors * SECTOR);
    if (!owned) {
        pxf_free(bitmap);
        pxf_free(header);
        kernel::printf("Error: file_system_check 03 : malloc fail.\n");
        return;
    }
    for (uint32_t i = 0; i < pxf_file_num(); ++i) {
        const uint16_t file_index = be16(pxf_fat(i) + FAT_FILE_INDEX);
        const uint8_t type = pxf_fat(i)[FAT_TYPE];
        if ((type != 1 && type != 2) || file_index >= PXF_MAX_FILES ||
            file_read_file_bitmap(file_index, bitmap) != 0)
            continue;
        for (uint32_t block = 0; block < pxf_volume.blocks; ++block)
            if (bitmap_test_bit(block, bitmap))
                bitmap_set_bit(block, owned);
    }
    int owned_free = 0;
    int used_unowned = 0;
    for (uint32_t block = 0; block < pxf_volume.blocks; ++block) {
        const bool in_use = bitmap_test_bit(block, main_bitmap);
        if (bitmap_test_bit(block, owned) != in_use)
            ++(in_use ? used_unowned : owned_free);
    }
    if (repairs > 0)
        kernel::printf("i[%d]: bitmap check=%d\n", static_cast<int>(t), repairs);
    else if (owned_free > 0 || used_unowned > 0)
        kernel::printf("bitmap check: %d blocks of files were free, %d blocks of no file in use: "
                       "the bitmap is rebuilt\n",
                       owned_free, used_unowned);
    if (repairs > 0 || owned_free > 0 || used_unowned > 0) {
        std::memcpy(main_bitmap, owned, pxf_volume.bitmap_sectors * SECTOR);
        file_write_main_bitmap();
        pxf_recount_remain();
        if (repairs > 0)
            kernel::printf("after remain size = %dMByte\n",
                           static_cast<int>(pxf_remain_sectors() / 1000 * 512 / 1000));
        file_write_main_header();
    }
    pxf_free(owned);
    pxf_free(bitmap);
    pxf_free(header);
}
