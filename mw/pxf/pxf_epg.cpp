// The recording volume's small stores: EPG slots and the reserved-recording sectors; and its
// console views.
#include <cstring>

#include "drv/common/util/util.h"
#include "drv/minta/ata/ata.h"
#include "mw/pxf/pxf_internal.h"

namespace
{

constexpr uint32_t SECTOR = 512;
// One bit per slot, so the table covers 4000 slots, and its 500 bytes fit in a single 512-byte
// sector.
constexpr uint32_t EPG_FAT_BYTES = 500;
constexpr uint32_t EPG_SLOT_BYTES = PXF_EPG_SLOT_SECTORS * SECTOR;

uint8_t EPG_FAT_TABLE[EPG_FAT_BYTES];
// Transfer buffers in the heap, where the disk's DMA reaches.
uint8_t *epg_buffer;
// Both buffers are shared by the EPG functions below, so a transfer overwrites what the previous
// one left in them.
uint8_t *epg_fat_sector;

// Allocates on first use and keeps the buffers from then on. If one allocation fails, the next
// call retries just the missing one.
bool have_buffers()
{
    if (!epg_buffer)
        epg_buffer = pxf_alloc(EPG_SLOT_BYTES);
    if (!epg_fat_sector)
        epg_fat_sector = pxf_alloc(SECTOR);
    return epg_buffer && epg_fat_sector;
}

uint32_t epg_lba(uint16_t slot)
{
    return PXF_EPG_SLOT_LBA + PXF_EPG_SLOT_SECTORS * slot;
}

} // namespace

// A failed read leaves the table in memory as it was, since the copy happens after a successful
// transfer.
void file_load_epg_fat()
{
    if (!have_buffers())
        return;
    if (pxf_io(0, 1, epg_fat_sector, PXF_EPG_FAT_LBA) == 0)
        std::memcpy(EPG_FAT_TABLE, epg_fat_sector, EPG_FAT_BYTES);
}

void file_save_epg_fat()
{
    if (!have_buffers())
        return;
    // The table fills 500 of the 512 bytes; clearing first means the last 12 go to disk as zeros
    // rather than leftovers.
    std::memset(epg_fat_sector, 0, SECTOR);
    std::memcpy(epg_fat_sector, EPG_FAT_TABLE, EPG_FAT_BYTES);
    pxf_io(1, 1, epg_fat_sector, PXF_EPG_FAT_LBA);
}

void file_clear_epg_fat()
{
    std::memset(EPG_FAT_TABLE, 0, EPG_FAT_BYTES);
    file_save_epg_fat();
}

// First fit from slot 1. Slot 0 is never handed out, and the functions that take a slot refuse it.
// The bit is set in memory alone: the caller has to follow with file_save_epg_fat, or the slot is
// free again after the next load.
uint16_t file_alloc_epg_slot()
{
    for (uint16_t slot = 1; slot < PXF_EPG_SLOTS; ++slot) {
        if (!bitmap_test_bit(slot, EPG_FAT_TABLE)) {
            bitmap_set_bit(slot, EPG_FAT_TABLE);
            return slot;
        }
    }
    return 0xFFFF;
}

// Stores the data in a new slot and returns its number, or 0xFFFF. The length is not stored with
// it, so the caller has to keep it for file_load_epg_data.
uint16_t file_save_epg_data(const void *buffer, uint16_t length)
{
    if (length > PXF_EPG_MAX_BYTES)
        length = PXF_EPG_MAX_BYTES;
    // Checked before a slot is allocated, so running out of memory does not leave a bit set for a
    // slot without data.
    if (!have_buffers())
        return 0xFFFF;
    std::memcpy(epg_buffer, buffer, length);
    const uint16_t slot = file_alloc_epg_slot();
    if (slot == 0xFFFF) {
        kernel::printf("no empty epg space\n");
        return 0xFFFF;
    }
    file_save_epg_fat();
    // The sector count is the length divided by 512, plus one: 0 to 511 bytes take 1 sector, 512
    // take 2, 1300 take 3.
    pxf_io(1, (length >> 9) + 1u, epg_buffer, epg_lba(slot));
    return slot;
}

// Rewrites a slot in place. The slot must already be allocated; as its bit does not change, the
// table is not written again.
uint16_t file_write_epg_data(uint16_t slot, const void *buffer, uint16_t length)
{
    if (slot == 0 || slot >= PXF_EPG_SLOTS || !bitmap_test_bit(slot, EPG_FAT_TABLE) ||
        !have_buffers()) {
        return 0xFFFF;
    }
    if (length > PXF_EPG_MAX_BYTES)
        length = PXF_EPG_MAX_BYTES;
    std::memcpy(epg_buffer, buffer, length);
    pxf_io(1, (length >> 9) + 1u, epg_buffer, epg_lba(slot));
    return slot;
}

// The caller's buffer changes only after a successful read. A refused slot or a failed transfer
// leaves it as it was, with no result to tell.
void file_load_epg_data(uint16_t slot, void *buffer, uint16_t length)
{
    if (slot == 0 || slot >= PXF_EPG_SLOTS || !have_buffers())
        return;
    if (length > PXF_EPG_MAX_BYTES)
        length = PXF_EPG_MAX_BYTES;
    if (pxf_io(0, (length >> 9) + 1u, epg_buffer, epg_lba(slot)) == 0)
        std::memcpy(buffer, epg_buffer, length);
}

// Clears the bit and writes the table; the slot's sectors keep their contents until the slot is
// reused. Freeing a slot twice does no more than write the table again.
void file_free_epg_space(uint16_t slot)
{
    if (slot == 0 || slot >= PXF_EPG_SLOTS)
        return;
    bitmap_clear_bit(slot, EPG_FAT_TABLE);
    file_save_epg_fat();
}

void file_print_epg_fat()
{
    // Ten bytes show slots 0 to 79. The highest bit of a byte is its lowest slot, so the digits
    // read from left to right in slot order.
    for (uint32_t i = 0; i < 10; ++i) {
        kernel::printf("EPG_FAT_TABLE[%d](%d) : ", static_cast<int>(i), EPG_FAT_TABLE[i]);
        for (uint32_t bit = 0; bit < 8; ++bit)
            kernel::printf(EPG_FAT_TABLE[i] & (0x80 >> bit) ? "1 " : "0 ");
        kernel::printf("\n");
    }
}

// Returns 1 for success and 0 for failure, the reverse of pxf_io, where 0 is success.
uint8_t file_write_reserved_rec(const void *buffer)
{
    if (!hdd) {
        kernel::printf("HDD undetected\n");
        return 0;
    }
    // A disk without a volume is not this receiver's to read or write: the list lives in memory
    // until a format makes the volume.
    if (!file_system_mounted)
        return 0;
    uint8_t *copy = pxf_alloc(PXF_RESERVED_BYTES);
    if (!copy) {
        kernel::printf("malloc fail.\n");
        return 0;
    }
    // The transfer runs from an aligned heap copy, so the caller's buffer may lie anywhere but
    // must hold PXF_RESERVED_BYTES.
    std::memcpy(copy, buffer, PXF_RESERVED_BYTES);
    const int result = pxf_io(1, PXF_RESERVED_SECTORS, copy, PXF_RESERVED_LBA);
    pxf_free(copy);
    os_delay(50);
    return result == 0 ? 1 : 0;
}

uint8_t file_read_reserved_rec(void *buffer)
{
    if (!hdd) {
        kernel::printf("HDD undetected\n");
        return 0;
    }
    // A disk without a volume is not this receiver's to read or write: the list lives in memory
    // until a format makes the volume.
    if (!file_system_mounted)
        return 0;
    uint8_t *copy = pxf_alloc(PXF_RESERVED_BYTES);
    if (!copy) {
        kernel::printf("malloc fail.\n");
        return 0;
    }
    const int result = pxf_io(0, PXF_RESERVED_SECTORS, copy, PXF_RESERVED_LBA);
    // The list in memory survives a failed read, because the copy is made after a good transfer
    // only.
    if (result == 0)
        std::memcpy(buffer, copy, PXF_RESERVED_BYTES);
    pxf_free(copy);
    os_delay(100);
    return result == 0 ? 1 : 0;
}

void file_show_info()
{
    if (!file_system_mounted) {
        kernel::printf("No file system mounted\n");
        return;
    }
    const uint32_t n = pxf_bitmap_sectors();
    const uint32_t start = pxf_block_area_lba();
    const uint32_t total = hdd ? hdd->total_blocks : 0;
    // Without the comparison, a missing disk (total 0) or one smaller than the headers would wrap
    // the unsigned subtraction to a huge count.
    const uint32_t valid = total > start ? total - start : 0;
    kernel::printf("\n----- FILE SYSTEM --------------");
    kernel::printf("\n Main Header Start LBA  : %d, Main Header Size  : %d",
                   static_cast<int>(PXF_MAIN_HEADER_LBA),
                   static_cast<int>(PXF_MAIN_HEADER_SECTORS));
    kernel::printf("\n File Header Start LBA  : %d, File Header Size  : %d",
                   static_cast<int>(PXF_FILE_HEADER_LBA), 68000);
    kernel::printf("\n Main Space Bitmap Start LBA : %d, Main Space Bitmap Size : %d",
                   static_cast<int>(PXF_BITMAP_LBA), static_cast<int>(n));
    kernel::printf("\n File Space Bitmap Start LBA : %d, File Space Bitmap Size : %d",
                   static_cast<int>(PXF_BITMAP_LBA + n), static_cast<int>(2000 * n));
    kernel::printf("\n File Block Start Lba   : %d", static_cast<int>(start));
    kernel::printf("\n Total LBA   : %d, Total Header size : %d Bytes", static_cast<int>(total),
                   static_cast<int>((start - PXF_FILE_HEADER_LBA) * SECTOR));
    // Dividing before multiplying keeps the product within 32 bits and drops the last sectors:
    // 1234567 sectors show as 1234 * 512 = 631808.
    kernel::printf("\n Valid Block : %d, Valid Size : %d KBytes", static_cast<int>(valid),
                   static_cast<int>(valid / 1000 * 512));
    kernel::printf("\n Total Block : %d, One Block Size : %d Bytes",
                   static_cast<int>(pxf_block_count()), 532480);
    kernel::printf("\n BLOCK_BITMAP_BUF_SIZE : %d", static_cast<int>(n * SECTOR));
    kernel::printf("\n--------------------------------\n");
}

// The result is 0 on every path; failures show on the console alone. A dump also writes to the
// disk, since file_close stores the header, tail and bitmaps again.
int file_dump_file(uint16_t table_index)
{
    if (!file_system_mounted) {
        kernel::printf(" file system mount failure\n");
        return 0;
    }
    pxf_file_handle *handle = nullptr;
    const int opened = file_open(&handle, table_index, nullptr, PXF_MODE_READ);
    // file_open returns a slot number on success, which may be above 0, so only a negative value
    // is a failure.
    if (opened < 0) {
        kernel::printf(" file open error : file index = %d, result = %d\n", table_index, opened);
        return 0;
    }
    kernel::printf(" File index %d file size = %d\n", table_index,
                   static_cast<int>(be32(handle->header + FH_FILE_SIZE)));
    kernel::printf("Total file num = %d\n", file_get_total_file_num());
    kernel::printf("\n* read_block(start addr : %p)", static_cast<void *>(handle->bitmap));
    mem_dump(handle->bitmap, 256);
    kernel::printf("\n* main_block(start addr : %p)", static_cast<void *>(main_bitmap));
    mem_dump(main_bitmap, 256);
    kernel::printf("\n");
    const int closed = file_close(handle);
    if (closed != 0)
        kernel::printf(" file close error : file index = %d, result = %d\n", table_index, closed);
    return 0;
}
