// The recording volume: file headers, tails, space bitmaps, blocks and positions.
#include <cstring>

#include "drv/minta/ata/ata.h"
#include "mw/pxf/pxf_internal.h"

namespace
{

constexpr uint32_t SECTOR = 512;

// A file's header lies in a fixed slot chosen by its file index, with the tail in the sectors
// right after the header.
uint32_t header_lba(uint16_t file_index)
{
    return PXF_FILE_HEADER_LBA + PXF_HEADER_SLOT_SECTORS * file_index;
}

uint32_t tail_sectors(uint32_t length)
{
    // Rounds up to whole sectors: 0 bytes give 0, 512 give 1, 513 give 2.
    const uint32_t sectors = (length + SECTOR - 1) / SECTOR;
    return sectors > PXF_TAIL_SECTORS ? PXF_TAIL_SECTORS : sectors;
}

/// The k-th set bit of the handle's bitmap from first_block, counted from 0; -1 when the bitmap
/// ends first (with the bit reached in `reached`).
int32_t find_kth_block(const pxf_file_handle *handle, uint32_t k, uint32_t *reached)
{
    const uint32_t blocks = pxf_volume.blocks;
    uint32_t bit = handle->first_block;
    uint32_t left = k + 1;
    while (bit < blocks) {
        // A full byte is skipped in one step only while more than 8 bits are wanted, so the wanted
        // bit is never inside it. With all bits set from block 0 and k = 10, left starts at 11,
        // byte 0 brings it to 3, and bits 8, 9 and 10 bring it to 0: the result is 10.
        if (bit % 8 == 0 && handle->bitmap[bit / 8] == 0xFF && left > 8 && bit + 8 <= blocks) {
            left -= 8;
            bit += 8;
            continue;
        }
        if (bitmap_test_bit(bit, handle->bitmap) && --left == 0)
            return static_cast<int32_t>(bit);
        ++bit;
    }
    if (reached)
        *reached = bit;
    return -1;
}

// Counts the bits in state `set` from `from` up to but not including `to`.
uint32_t count_bits(const uint8_t *bitmap, uint32_t from, uint32_t to, bool set)
{
    if (to > pxf_volume.blocks)
        to = pxf_volume.blocks; // bits past the last block mean nothing
    uint32_t count = 0;
    for (uint32_t bit = from; bit < to; ++bit) {
        if (bit % 8 == 0 && bit + 8 <= to && (bitmap[bit / 8] == 0xFF || bitmap[bit / 8] == 0)) {
            if ((bitmap[bit / 8] == 0xFF) == set)
                count += 8;
            // The loop's own increment adds the eighth bit of the byte just counted.
            bit += 7;
            continue;
        }
        if (bitmap_test_bit(bit, bitmap) == set)
            ++count;
    }
    return count;
}

} // namespace

// The results differ in meaning: -1 is an unused header slot, which find_free_header looks for,
// and -2 is a bad index, a failed read or a damaged header.
int file_read_header(uint8_t *buffer, uint16_t file_index)
{
    if (file_index >= PXF_MAX_FILES)
        return -2;
    if (pxf_io(0, PXF_HEADER_SECTORS, buffer, header_lba(file_index)) != 0)
        return -2;
    const uint16_t index = be16(buffer + FH_HEADER_INDEX);
    if (index == 0xFFFF)
        return -1;
    if (index >= PXF_MAX_FILES) {
        kernel::printf(" file_read_header err(header index: 0x%04x, file_index: 0x%04x)\n", index,
                       file_index);
        return -2;
    }
    // Disk values are bounded before use.
    buffer[FH_FILE_NAME + PXF_NAME_MAX] = 0;
    // The tail length later sizes a read into a buffer of PXF_TAIL_BYTES, so a larger value would
    // run past its end.
    if (be16(buffer + FH_TAIL_LENGTH) > PXF_TAIL_BYTES)
        put_be16(buffer + FH_TAIL_LENGTH, PXF_TAIL_BYTES);
    // Writers compute the sectors used as PXF_BLOCK_SECTORS minus this room, which would wrap if
    // the room were larger than a block.
    if (be32(buffer + FH_LAST_BLOCK_ROOM) > PXF_BLOCK_SECTORS)
        put_be32(buffer + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS);
    return 0;
}

int file_write_header(const uint8_t *buffer, uint16_t file_index)
{
    if (file_index >= PXF_MAX_FILES)
        return -1;
    return pxf_io(1, PXF_HEADER_SECTORS, const_cast<uint8_t *>(buffer), header_lba(file_index));
}

// Reads whole sectors, so the buffer must have room for the length rounded up to 512. A failed
// sector does not stop the loop; the results are combined, and any failure makes the total
// non-zero.
int file_read_header_tail(uint8_t *buffer, uint32_t length, uint16_t file_index)
{
    if (file_index >= PXF_MAX_FILES)
        return -1;
    int result = 0;
    for (uint32_t i = 0; i < tail_sectors(length); ++i)
        result |=
            pxf_io(0, 1, buffer + i * SECTOR, header_lba(file_index) + PXF_HEADER_SECTORS + i);
    return result;
}

int file_write_header_tail(const uint8_t *buffer, uint32_t length, uint16_t file_index)
{
    if (file_index >= PXF_MAX_FILES)
        return -1;
    int result = 0;
    for (uint32_t i = 0; i < tail_sectors(length); ++i)
        result |= pxf_io(1, 1, const_cast<uint8_t *>(buffer) + i * SECTOR,
                         header_lba(file_index) + PXF_HEADER_SECTORS + i);
    return result;
}

// The highest bit of a byte is its lowest block: block 10 is mask 0x20 in byte 1. The range is not
// checked here, so the caller has to keep the block within the bitmap.
void bitmap_set_bit(uint32_t block, uint8_t *bitmap)
{
    bitmap[block / 8] = static_cast<uint8_t>(bitmap[block / 8] | 0x80 >> (block % 8));
}

void bitmap_clear_bit(uint32_t block, uint8_t *bitmap)
{
    bitmap[block / 8] = static_cast<uint8_t>(bitmap[block / 8] & ~(0x80 >> (block % 8)));
}

bool bitmap_test_bit(uint32_t block, const uint8_t *bitmap)
{
    return bitmap[block / 8] & 0x80 >> (block % 8);
}

// Takes the first free block above `previous` and does not wrap round to lower ones. A file has no
// block list: its k-th block is the k-th set bit of its bitmap, so a block added below the last
// would change the file's order.
int32_t file_alloc_block(int32_t previous)
{
    const uint32_t blocks = pxf_volume.blocks;
    uint32_t block = previous < 1 ? 0 : static_cast<uint32_t>(previous) + 1;
    bool skipping = false;
    while (block < blocks) {
        skipping = block % 8 == 0 && main_bitmap[block / 8] == 0xFF;
        if (skipping) {
            block += 8;
            continue;
        }
        if (!bitmap_test_bit(block, main_bitmap))
            break;
        ++block;
    }
    // Both values mean that no block was found: -1 when the search ended on a full byte, -2
    // otherwise. Callers test for a negative result.
    if (block >= blocks)
        return skipping ? -1 : -2;
    bitmap_set_bit(block, main_bitmap);
    const uint32_t remain = pxf_remain_sectors();
    // The header's counter follows the bitmap and stops at 0, as a plain subtraction could wrap.
    pxf_set_remain(remain >= PXF_BLOCK_SECTORS ? remain - PXF_BLOCK_SECTORS : 0);
    file_write_main_header();
    file_write_main_bitmap();
    return static_cast<int32_t>(block);
}

// Turns a sector position in the file into a disk address and makes its block the handle's
// cur_block. A position equal to the size is accepted, but gives -3 when the last block is full
// and no further one was taken.
int32_t file_find_physical_sector(pxf_file_handle *handle, uint32_t position)
{
    const uint32_t size = be32(handle->header + FH_FILE_SIZE);
    if (position > size) {
        kernel::printf(" Error: file_find_physical_sector 1 : offset = %d, size = %d\n",
                       static_cast<int>(position), static_cast<int>(size));
        return -2;
    }
    uint32_t reached = 0;
    const int32_t block = find_kth_block(handle, position / PXF_BLOCK_SECTORS, &reached);
    if (block < 0) {
        kernel::printf(" Error: file_find_physical_sector 2 : total block = %d, count = %d\n",
                       static_cast<int>(pxf_volume.blocks), static_cast<int>(reached));
        return -3;
    }
    handle->cur_block = static_cast<uint32_t>(block);
    return static_cast<int32_t>(pxf_block_area_lba() + PXF_BLOCK_SECTORS * block +
                                position % PXF_BLOCK_SECTORS);
}

// Gives the block number without comparing the position with the file size, and leaves cur_block
// alone, so the caller has to update it.
int32_t file_find_block(pxf_file_handle *handle, uint32_t position)
{
    return find_kth_block(handle, position / PXF_BLOCK_SECTORS, nullptr);
}

// Counts whole blocks, so a partly filled last block counts in full.
uint32_t bitmap_used_sectors(const uint8_t *bitmap)
{
    return count_bits(bitmap, 0, pxf_volume.blocks, true) * PXF_BLOCK_SECTORS;
}

uint32_t bitmap_free_sectors(const uint8_t *bitmap)
{
    return count_bits(bitmap, 0, pxf_volume.blocks, false) * PXF_BLOCK_SECTORS;
}

// The range is relative to the file's first block, whereas bitmap_count_from takes block numbers
// of the volume.
uint32_t bitmap_count_range(pxf_file_handle *handle, uint32_t from, uint32_t to)
{
    return count_bits(handle->bitmap, handle->first_block + from, handle->first_block + to, true);
}

uint32_t bitmap_count_from(const uint8_t *bitmap, uint32_t from, uint32_t to)
{
    return count_bits(bitmap, from, to, true);
}

int32_t bitmap_find_first_used(const uint8_t *bitmap)
{
    for (uint32_t block = 0; block < pxf_volume.blocks; ++block) {
        if (bitmap_test_bit(block, bitmap))
            return static_cast<int32_t>(block);
    }
    return -1;
}

// Counts the bitmap afresh; file_get_remain_space uses the counter kept in the main header
// instead.
uint32_t file_get_free_sectors()
{
    return bitmap_free_sectors(main_bitmap);
}

uint32_t file_get_disk_size()
{
    // Megabytes of a million bytes. Dividing by 1000 first keeps the product within 32 bits:
    // 1953525168 sectors become 1953525 * 512 / 1000 = 1000204.
    return hdd ? hdd->total_blocks / 1000 * 512 / 1000 : 0;
}

uint32_t file_get_total_space()
{
    return pxf_volume.blocks * PXF_BLOCK_SECTORS / 1000 * 512 / 1000;
}

uint32_t file_get_remain_space()
{
    return main_header ? pxf_remain_sectors() / 1000 * 512 / 1000 : 0;
}

uint32_t file_get_remain_time()
{
    return main_header ? pxf_remain_sectors() / PXF_SECONDS_DIVISOR : 0;
}

uint32_t file_get_file_sectors(pxf_file_handle *handle)
{
    return bitmap_used_sectors(handle->bitmap);
}

uint32_t file_get_file_mbytes(pxf_file_handle *handle)
{
    return file_get_file_sectors(handle) / 1000 * 512 / 1000;
}

uint32_t file_get_file_seconds(pxf_file_handle *handle)
{
    return file_get_file_sectors(handle) / PXF_SECONDS_DIVISOR;
}

uint16_t file_get_file_index(uint16_t table_index)
{
    // Entries from file_num on name no file.
    if (!main_header || table_index >= pxf_file_num())
        return 0xFFFF;
    return be16(pxf_fat(table_index) + FAT_FILE_INDEX);
}

// A table index is a place in the fat and shifts when an earlier entry is removed; the file index
// names the header slot and stays. Check for 0xFFFF before passing the result to file_open, which
// takes that value as a request to create a file.
uint16_t file_get_table_index(uint16_t file_index)
{
    if (!main_header)
        return 0xFFFF;
    for (uint16_t t = 0; t < pxf_file_num(); ++t) {
        if (be16(pxf_fat(t) + FAT_FILE_INDEX) == file_index)
            return t;
    }
    return 0xFFFF;
}

uint16_t file_get_total_file_num()
{
    return main_header ? pxf_file_num() : 0;
}

uint32_t file_sectors_to_ms(uint8_t *header, uint32_t sectors)
{
    // A TV recording of 100000 bytes a second or less counts at the default rate. The header
    // keeps its own rate: a finished recording's is the average its stop wrote, which the jumps
    // of the playback need.
    uint32_t rate = be32(header + FH_BYTE_RATE);
    if (header[FH_VIDEO_FLAG] != 0 && rate <= 100000)
        rate = 400000;
    // A rate below 1000 bytes a second (an unfinished radio recording has 0) would divide by
    // zero: it counts as the video default.
    if (rate < 1000)
        rate = 400000;
    // The same as sectors * 512 * 1000 / rate, ordered to stay within 32 bits. At 400000 bytes a
    // second, 8000 sectors give 8000 / 400 * 512 = 10240 ms. The result moves in steps of 512 ms,
    // so fewer than 400 sectors count as 0.
    return sectors / (rate / 1000) * 512;
}
