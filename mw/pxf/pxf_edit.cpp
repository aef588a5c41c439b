// The recording volume: delete, cut, paste (a copy that shares blocks), rename and move.
#include <cstring>
#include <initializer_list>

#include "mw/pxf/pxf_internal.h"

namespace
{

constexpr uint32_t SECTOR = 512;
constexpr uint32_t GROUP = 3; ///< cuts and copies work on groups of three blocks
// At 1040 sectors a block this is 31,200 sectors, just under 16 MB.
constexpr uint32_t MIN_COPY_BLOCKS = 30;

// The main bitmap and the file bitmaps share this length and numbering, one bit per block of the
// disk, so they can be combined byte by byte.
uint32_t bitmap_bytes()
{
    return pxf_volume.bitmap_sectors * SECTOR;
}

/// ORs into `out` the file bitmaps of the other members of a share group. False when a member
/// that may belong to the group cannot be read: its blocks must then be taken as held.
bool group_union(uint16_t file_index, uint32_t share_id, uint8_t *out, uint8_t *header,
                 uint8_t *bitmap)
{
    // `header` and `bitmap` are scratch space, overwritten for each member read; `out` must be a
    // separate buffer because it collects bits across the whole loop.
    std::memset(out, 0, bitmap_bytes());
    bool complete = true;
    for (uint16_t t = 0; t < pxf_file_num(); ++t) {
        const uint16_t other = be16(pxf_fat(t) + FAT_FILE_INDEX);
        if (other == file_index || other >= PXF_MAX_FILES || pxf_fat(t)[FAT_TYPE] == 0)
            continue;
        // A free header slot gives a nonzero result too, so a table entry pointing at one also
        // makes the union incomplete. The caller then keeps blocks it might have freed, which
        // costs space but never takes data from a sibling.
        if (file_read_header(header, other) != 0) {
            complete = false;
            continue;
        }
        if (be32(header + FH_SHARE_ID) != share_id)
            continue;
        if (file_read_file_bitmap(other, bitmap) != 0) {
            complete = false;
            continue;
        }
        for (uint32_t i = 0; i < bitmap_bytes(); ++i)
            out[i] |= bitmap[i];
    }
    return complete;
}

/// Whether a member of the share group other than `file_index` holds EPG slot `slot`.
bool group_holds_epg(uint16_t file_index, uint32_t share_id, uint16_t slot, uint8_t *header)
{
    // A copy made by file_paste inherits the EPG slot number with the rest of the header, so
    // several recordings can point at one slot. It may be freed only with the last of them.
    for (uint16_t t = 0; t < pxf_file_num(); ++t) {
        const uint16_t other = be16(pxf_fat(t) + FAT_FILE_INDEX);
        if (other == file_index || other >= PXF_MAX_FILES)
            continue;
        if (file_read_header(header, other) != 0)
            return true; // it may
        if (be32(header + FH_SHARE_ID) == share_id && be16(header + FH_EPG_SLOT) == slot)
            return true;
    }
    return false;
}

uint32_t whole_blocks(uint32_t position)
{
    return position - position % PXF_BLOCK_SECTORS;
}

/// A position rounded down to its block, then up to the start of a group of three blocks.
uint32_t group_start(uint32_t position)
{
    uint32_t s = whole_blocks(position);
    // Example: position 5000 lies in block 4, the second of its group, so s goes from 4160 up by
    // two blocks to 6240, the start of block 6. A position in block 3 stays at 3120.
    const uint32_t s_group = s / PXF_BLOCK_SECTORS % GROUP;
    if (s_group != 0)
        s += (GROUP - s_group) * PXF_BLOCK_SECTORS;
    return s;
}

// Owns the work buffers of one operation, so every early return releases what was allocated up to
// then. It must not be copied: both copies would free the same blocks.
struct buffers {
    uint8_t *header = nullptr;
    uint8_t *bitmap = nullptr;
    uint8_t *sibling_header = nullptr;
    uint8_t *sibling_bitmap = nullptr;
    uint8_t *group = nullptr;
    ~buffers()
    {
        for (uint8_t *block : {header, bitmap, sibling_header, sibling_bitmap, group})
            pxf_free(block);
    }
};

} // namespace

// Blocks that a sibling still uses stay taken in the main bitmap. Nothing is changed before the
// header and bitmap have been read and all buffers allocated, so the codes 248 to 255 leave the
// volume as it was.
uint8_t file_delete(uint16_t table_index)
{
    if (table_index >= pxf_file_num())
        return 255;
    uint8_t *entry = pxf_fat(table_index);
    const uint16_t file_index = be16(entry + FAT_FILE_INDEX);
    if (entry[FAT_TYPE] == 0 || file_index >= PXF_MAX_FILES) {
        pxf_remove_entry(table_index);
        file_write_main_header();
        return 0;
    }
    // An open recording is refused, since its handles work on header and bitmap buffers in memory
    // that would outlast the deletion.
    if (pxf_open_header(file_index, nullptr))
        return 254;
    buffers b;
    if (!(b.header = pxf_alloc(PXF_HEADER_BYTES)))
        return 253;
    if (!(b.bitmap = pxf_alloc(bitmap_bytes())))
        return 252;
    // Read with pxf_io and not file_read_header, whose -2 can mean a failed read as well as a bad
    // index. Here the two must part: a failed read keeps the entry, a wrong index word drops it.
    if (pxf_io(0, PXF_HEADER_SECTORS, b.header,
               PXF_FILE_HEADER_LBA + PXF_HEADER_SLOT_SECTORS * file_index) != 0)
        return 248; // unreadable: nothing changes
    if (be16(b.header + FH_HEADER_INDEX) != file_index) {
        // A free or foreign slot: the entry is dropped, as the check drops it.
        pxf_remove_entry(table_index);
        file_write_main_header();
        return 0;
    }
    if (file_read_file_bitmap(file_index, b.bitmap) != 0)
        return 248;
    // Share id 0 means the recording has no copies, so all its blocks are its own and the sibling
    // buffers are not needed.
    const uint32_t share_id = be32(b.header + FH_SHARE_ID);
    bool free_blocks = true;
    if (share_id != 0) {
        if (!(b.sibling_header = pxf_alloc(PXF_HEADER_BYTES)))
            return 251;
        if (!(b.sibling_bitmap = pxf_alloc(bitmap_bytes())))
            return 250;
        if (!(b.group = pxf_alloc(bitmap_bytes())))
            return 249;
        free_blocks =
            group_union(file_index, share_id, b.group, b.sibling_header, b.sibling_bitmap);
        // Leaves only the blocks no sibling holds: own bits 1110 with group bits 0110 give 1000,
        // and just that one block is freed below.
        for (uint32_t i = 0; i < bitmap_bytes(); ++i)
            b.bitmap[i] = static_cast<uint8_t>(b.bitmap[i] & ~b.group[i]);
    }
    // With an unreadable sibling no block is released, not even those that look unshared. The
    // recording still disappears from the table; its blocks stay marked as used.
    if (free_blocks) {
        for (uint32_t block = 0; block < pxf_block_count(); ++block) {
            if (bitmap_test_bit(block, b.bitmap))
                bitmap_clear_bit(block, main_bitmap);
        }
        file_write_main_bitmap();
    }
    const uint16_t epg_slot = be16(b.header + FH_EPG_SLOT);
    if (epg_slot >= 1 && epg_slot < PXF_EPG_SLOTS &&
        !(share_id != 0 && b.sibling_header &&
          group_holds_epg(file_index, share_id, epg_slot, b.sibling_header)))
        file_free_epg_space(epg_slot);
    // 0xFFFF marks the header slot as free. This uses `file_index`, taken from the table entry
    // earlier, because pxf_remove_entry drops that entry next.
    put_be16(b.header + FH_HEADER_INDEX, 0xFFFF);
    file_write_header(b.header, file_index);
    pxf_remove_entry(table_index);
    pxf_recount_remain();
    file_write_main_header();
    return 0;
}

// Removes whole blocks between two positions of an open recording, in the header and bitmap that
// all its handles share. The refusals (251 while it is being written, 255 for an empty range, 252
// to 254 without memory) come before any change. A range too short to hold a block to remove still
// returns 0.
uint8_t file_cut(pxf_file_handle *handle, uint32_t a, uint32_t b_position)
{
    uint8_t writing = 0xFF;
    pxf_open_header(handle->file_index, &writing);
    if (writing == PXF_MODE_WRITE)
        return 251;
    if (a >= b_position)
        return 255;
    uint32_t s = group_start(a);
    uint32_t e = whole_blocks(b_position);
    // Trims the end so that the number of blocks removed is 1, 4, 7 and so on. Example: a = 5000
    // and b = 12000 give s at block 6 and e at block 11, so k = 5; e moves back to block 10 and
    // blocks 6 to 9 go. With k = 6 it moves back two, again leaving 4.
    if (e > s) {
        const uint32_t k = (e - s) / PXF_BLOCK_SECTORS;
        if (k % GROUP == 0)
            e = k >= 2 ? e - 2 * PXF_BLOCK_SECTORS : s;
        else if (k % GROUP == 2)
            e -= PXF_BLOCK_SECTORS;
    }
    uint8_t *header = handle->header;
    buffers bufs;
    const uint32_t share_id = be32(header + FH_SHARE_ID);
    if (!(bufs.header = pxf_alloc(PXF_HEADER_BYTES)))
        return 254;
    if (!(bufs.bitmap = pxf_alloc(bitmap_bytes())))
        return 253;
    if (!(bufs.group = pxf_alloc(bitmap_bytes())))
        return 252;
    // Positions count only the recording's own blocks, so they must be turned into disk block
    // numbers while the bitmap is still uncut.
    const int32_t bs = e > s ? file_find_block(handle, s) : -1;
    const int32_t be = e > s ? file_find_block(handle, e) : -1;
    if (bs >= 0 && be > bs) {
        bool all_known = true;
        if (share_id != 0)
            all_known =
                group_union(handle->file_index, share_id, bufs.group, bufs.header, bufs.bitmap);
        // `be` itself is kept. Blocks of other recordings can lie between the two ends, so only
        // those set in this file's bitmap are touched. Each leaves this recording, but becomes
        // free space only when the whole group is known and no sibling holds it.
        for (int32_t block = bs; block < be; ++block) {
            if (!bitmap_test_bit(static_cast<uint32_t>(block), handle->bitmap))
                continue;
            bitmap_clear_bit(static_cast<uint32_t>(block), handle->bitmap);
            if (all_known && !bitmap_test_bit(static_cast<uint32_t>(block), bufs.group))
                bitmap_clear_bit(static_cast<uint32_t>(block), main_bitmap);
        }
    }
    file_write_main_bitmap();
    file_write_file_bitmap(handle->bitmap, handle->file_index);
    pxf_recount_remain();
    file_write_main_header();
    // Size is counted from the bitmap after the cut, and the duration follows from the size, so
    // this order must stay.
    const uint32_t size = bitmap_used_sectors(handle->bitmap);
    put_be32(header + FH_FILE_SIZE, size);
    put_be32(header + FH_DURATION_MS, file_sectors_to_ms(header, size));
    if (be32(header + FH_RESUME_SECTOR) >= size + 31200) {
        put_be32(header + FH_RESUME_SECTOR, 0);
        put_be32(header + FH_RESUME_MS, 0);
    }
    // The list in memory keeps its own copy of the duration, which would otherwise still show the
    // old length.
    const uint16_t t = file_get_table_index(handle->file_index);
    if (t < PXF_MAX_FILES)
        file_fast_info[t].duration_ms = be32(header + FH_DURATION_MS);
    file_write_header(header, handle->file_index);
    return 0;
}

// Makes a new recording with its own header, tail and bitmap, whose bits point at the source's
// blocks; no recorded data is copied. Both then carry the same share id, by which delete and cut
// find out which blocks are still needed.
uint8_t file_paste(pxf_file_handle *source, const char *name, uint32_t a, uint32_t b_position)
{
    uint8_t writing = 0xFF;
    pxf_open_header(source->file_index, &writing);
    if (writing == PXF_MODE_WRITE)
        return 251;
    if (a >= b_position)
        return 255;
    uint32_t s = group_start(a);
    uint32_t e = whole_blocks(b_position);
    if (e < s)
        e = s;
    // Unlike in file_cut, `e` is the last block included, so a distance of 2, 5, 8 and so on gives
    // full groups of three. Example: s at block 6 and e at block 37 make k = 31; e becomes block
    // 38 and the copy has 33 blocks.
    const uint32_t k = (e - s) / PXF_BLOCK_SECTORS;
    if (k % GROUP != 2)
        e = s + (GROUP * (k / GROUP) + 2) * PXF_BLOCK_SECTORS;
    // The copy ends with the source's last whole group of blocks.
    const uint32_t source_blocks = be32(source->header + FH_FILE_SIZE) / PXF_BLOCK_SECTORS;
    // Example: with 35 source blocks, s at 0 and e at block 35, e steps back to block 32, giving
    // 33 blocks.
    while (e >= s + 2 * PXF_BLOCK_SECTORS && e / PXF_BLOCK_SECTORS >= source_blocks)
        e -= GROUP * PXF_BLOCK_SECTORS;
    const uint32_t count = e >= s ? (e - s) / PXF_BLOCK_SECTORS + 1 : 0;
    const int32_t bs = file_find_block(source, s);
    const int32_t be = file_find_block(source, e);
    if (count < MIN_COPY_BLOCKS || bs < 0 || be < bs)
        return 254;
    pxf_file_handle *copy = nullptr;
    if (file_open(&copy, 0xFFFF, name, PXF_MODE_READ) < 0)
        return 253;
    // The new file comes with a first block of its own. The copy uses the source's blocks instead,
    // so this one is given back in both bitmaps; the number must be read before the header is
    // overwritten.
    const uint32_t taken = be32(copy->header + FH_FIRST_BLOCK);
    bitmap_clear_bit(taken, main_bitmap);
    bitmap_clear_bit(taken, copy->bitmap);
    std::memcpy(copy->header, source->header, PXF_HEADER_BYTES);
    std::memcpy(copy->tail, source->tail, be16(source->header + FH_TAIL_LENGTH));
    // The copied header still names the source, so slot index, name and all values that depend on
    // the range are replaced one by one below.
    put_be16(copy->header + FH_HEADER_INDEX, copy->file_index);
    pxf_put_name(copy->header + FH_FILE_NAME, name);
    put_be32(copy->header + FH_FIRST_BLOCK, static_cast<uint32_t>(bs));
    copy->first_block = copy->cur_block = static_cast<uint32_t>(bs);
    // A first copy gives the source its share id; later copies, and copies of copies, reuse it.
    // With the counter at 7 both get 7 and the counter moves to 8, saved at once so the number is
    // not handed out again. 0 is skipped because it means unshared.
    if (be32(source->header + FH_SHARE_ID) == 0) {
        uint32_t next = be32(main_header + MH_NEXT_SHARE_ID);
        if (next == 0)
            next = 1;
        put_be32(source->header + FH_SHARE_ID, next);
        put_be32(main_header + MH_NEXT_SHARE_ID, next + 1);
        file_write_main_header();
    }
    put_be32(copy->header + FH_SHARE_ID, be32(source->header + FH_SHARE_ID));
    put_be32(copy->header + FH_FILE_SIZE, count * PXF_BLOCK_SECTORS);
    put_be32(copy->header + FH_DURATION_MS,
             file_sectors_to_ms(copy->header, count * PXF_BLOCK_SECTORS));
    put_be32(copy->header + FH_RESUME_SECTOR, 0);
    put_be32(copy->header + FH_RESUME_MS, 0);
    put_be32(copy->header + FH_LAST_BLOCK, static_cast<uint32_t>(be));
    put_be32(copy->header + FH_LAST_BLOCK_ROOM, 0);
    // The main bitmap needs no change: these blocks are already taken there by the source.
    for (int32_t block = bs; block <= be; ++block) {
        if (bitmap_test_bit(static_cast<uint32_t>(block), source->bitmap))
            bitmap_set_bit(static_cast<uint32_t>(block), copy->bitmap);
    }
    return file_close(copy) == 0 ? 0 : 252;
}

int file_set_file_name(uint16_t file_index, const char *name)
{
    const uint16_t t = file_get_table_index(file_index);
    pxf_file_handle *handle = nullptr;
    const int opened = t == 0xFFFF ? -2 : file_open(&handle, t, nullptr, PXF_MODE_HEADER);
    if (opened < 0) {
        kernel::printf("file open error : %d\n", opened);
        return -1;
    }
    // The name is kept twice, in the table of files and in the file header, and both must change
    // together. If the close fails, -1 is returned with both already changed in memory.
    pxf_put_name(pxf_fat(t) + FAT_FILE_NAME, name);
    pxf_put_name(handle->header + FH_FILE_NAME, name);
    const int closed = file_close(handle);
    if (closed != 0) {
        kernel::printf("file close error : %d\n", closed);
        return -1;
    }
    return 0;
}

// Changes only the order of the list. File indexes stay with their entries, so headers and bitmaps
// remain where they are, but table indexes held by callers between `from` and `to` no longer fit.
uint8_t file_move_entry(uint16_t from, uint16_t to)
{
    if (from == to)
        return 255;
    if (from >= pxf_file_num() || to >= pxf_file_num())
        return 254;
    uint8_t entry[MH_FAT_ENTRY_BYTES];
    std::memcpy(entry, pxf_fat(from), sizeof entry);
    const file_fast_info_entry info = file_fast_info[from];
    // The entries between close the gap by one place. For A B C D, moving 1 to 3 gives A C D B,
    // and 3 to 1 gives A D B C. The fast info is found by the same table index, so it must shift
    // in step; the ranges overlap, hence memmove.
    if (from < to) {
        std::memmove(pxf_fat(from), pxf_fat(from + 1), MH_FAT_ENTRY_BYTES * (to - from));
        std::memmove(&file_fast_info[from], &file_fast_info[from + 1], sizeof info * (to - from));
    } else {
        std::memmove(pxf_fat(to + 1), pxf_fat(to), MH_FAT_ENTRY_BYTES * (from - to));
        std::memmove(&file_fast_info[to + 1], &file_fast_info[to], sizeof info * (from - to));
    }
    std::memcpy(pxf_fat(to), entry, sizeof entry);
    file_fast_info[to] = info;
    file_write_main_header();
    return 0;
}
