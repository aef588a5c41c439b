// The recording volume: open files, reading and writing.
#include <cstring>

#include "mw/pxf/pxf_internal.h"

namespace
{

constexpr uint32_t SECTOR = 512;
constexpr uint8_t FREE = 0xFF;
constexpr uint32_t MIN_CREATE_SECTORS = 10;
constexpr int DISK_FULL_PAUSE_MS = 200;

// A record in use holds its own index as `number`, which file_close compares with the handle.
struct open_instance {
    uint8_t mode;   ///< FREE when unused
    uint8_t number; ///< FREE when unused
};

// One entry per open file, however many handles it has. The entry owns the header, bitmap and tail
// buffers; the handles borrow them, so what one handle changes the others see at once.
struct open_file {
    bool used;
    uint16_t file_index;
    uint8_t *header;
    uint8_t *bitmap;
    uint8_t *tail;
    uint32_t first_block;
    open_instance instances[PXF_INSTANCES];
    uint8_t instance_count;
};

open_file open_files[PXF_OPEN_SLOTS];

// Depends on the volume's layout, which has to be derived before a file is opened.
uint32_t bitmap_bytes()
{
    return pxf_volume.bitmap_sectors * SECTOR;
}

// Frees what belongs to the handle alone. The header, bitmap and tail stay, as other handles may
// still use them.
void free_handle(pxf_file_handle *handle)
{
    if (!handle)
        return;
    pxf_free(handle->sector_buffer);
    kernel::free(handle);
}

pxf_file_handle *new_handle()
{
    // Zeroed memory, so a new handle starts at sector 0 and time 0.
    auto *handle = static_cast<pxf_file_handle *>(kernel::calloc(1, sizeof(pxf_file_handle)));
    return handle;
}

void release_slot(open_file &slot)
{
    // The buffers go first, because the assignment below wipes the pointers to them.
    pxf_free(slot.header);
    pxf_free(slot.bitmap);
    pxf_free(slot.tail);
    slot = {};
    slot.file_index = 0xFFFF;
    // The wipe leaves every number at 0, which reads as a record in use; without FREE here, a
    // later open_further would find no record for a second handle.
    for (open_instance &instance : slot.instances)
        instance = {FREE, FREE};
}

uint32_t block_lba(uint32_t block)
{
    return pxf_block_area_lba() + PXF_BLOCK_SECTORS * block;
}

// Has to follow a change of the file size, from which the duration is derived.
void update_duration(uint8_t *header)
{
    put_be32(header + FH_DURATION_MS, file_sectors_to_ms(header, be32(header + FH_FILE_SIZE)));
}

// Adds a handle to a file that is already open, sharing the buffers of its slot instead of reading
// the disk again.
int open_further(pxf_file_handle **out, open_file &slot, uint8_t slot_number, uint8_t mode)
{
    // PXF_MODE_READ needs the file to itself. It is refused for a further handle, so it can occur
    // in the first record alone, and looking at that one is enough.
    if (mode == PXF_MODE_READ || slot.instances[0].mode == PXF_MODE_READ)
        return -5;
    pxf_file_handle *handle = new_handle();
    if (!handle)
        return -6;
    handle->sector_buffer = pxf_alloc(SECTOR);
    if (!handle->sector_buffer) {
        kernel::free(handle);
        return -7;
    }
    int free_record = -1;
    for (int i = 0; i < static_cast<int>(PXF_INSTANCES) && free_record < 0; ++i) {
        if (slot.instances[i].number == FREE)
            free_record = i;
    }
    if (free_record < 0) {
        free_handle(handle);
        return -8;
    }
    // The record is taken after everything that can fail, so the error paths above have no record
    // to give back.
    slot.instances[free_record] = {mode, static_cast<uint8_t>(free_record)};
    handle->file_index = slot.file_index;
    // Shared, not copied: a handle playing a file that is being recorded sees the size grow as the
    // writer appends.
    handle->header = slot.header;
    handle->bitmap = slot.bitmap;
    handle->tail = slot.tail;
    handle->first_block = slot.first_block;
    handle->cur_block = be32(slot.header + FH_FIRST_BLOCK);
    handle->open_index = slot_number;
    handle->mode = mode;
    handle->instance = static_cast<uint8_t>(free_record);
    ++slot.instance_count;
    *out = handle;
    // A further handle gets 0 where a first open returns the slot number. The slot is in the
    // handle's open_index in both cases.
    return 0;
}

/// The lowest free header slot: -1 when none. A header that reads as an error is passed over.
int find_free_header(uint8_t *scratch)
{
    // Reads headers from disk one by one until it meets an unused one, so creating a file takes
    // longer the more low slots are occupied.
    for (uint16_t i = 0; i < PXF_MAX_FILES; ++i) {
        if (file_read_header(scratch, i) == -1)
            return i;
    }
    return -1;
}

} // namespace

// Must run before the first file_open. Static memory starts as zeros, and a number of 0 reads as a
// record in use, so a second handle to a file would be refused with -8.
void file_init_open_files()
{
    for (open_file &slot : open_files) {
        // Buffers are released for used slots only; file_open cleans up after its own failures and
        // leaves such a slot unused.
        if (slot.used)
            release_slot(slot);
        slot.used = false;
        slot.file_index = 0xFFFF;
        for (open_instance &instance : slot.instances)
            instance = {FREE, FREE};
        slot.instance_count = 0;
    }
}

// Opens the file at a place in the fat, or creates one when table_index is 0xFFFF; the name
// matters for creation alone. A negative result names the step that failed, and *out is then left
// as it was.
int file_open(pxf_file_handle **out, uint16_t table_index, const char *name, uint8_t mode)
{
    const bool create = table_index == 0xFFFF;
    uint16_t file_index = 0xFFFF;
    if (create) {
        if (pxf_remain_sectors() < MIN_CREATE_SECTORS)
            return -1;
    } else {
        if (table_index >= pxf_file_num())
            return -2;
        if (pxf_fat(table_index)[FAT_TYPE] == 0)
            return -3;
        file_index = be16(pxf_fat(table_index) + FAT_FILE_INDEX);
        if (file_index >= PXF_MAX_FILES)
            return -4;
        // An open file must not get a second slot: two sets of buffers would drift apart, and the
        // one closed last would overwrite the other's changes on disk.
        for (uint8_t s = 0; s < PXF_OPEN_SLOTS; ++s) {
            if (open_files[s].used && open_files[s].file_index == file_index)
                return open_further(out, open_files[s], s, mode);
        }
    }
    int slot_number = -1;
    for (int s = 0; s < static_cast<int>(PXF_OPEN_SLOTS) && slot_number < 0; ++s) {
        if (!open_files[s].used)
            slot_number = s;
    }
    if (slot_number < 0)
        return -9;
    open_file &slot = open_files[slot_number];
    pxf_file_handle *handle = new_handle();
    if (!handle)
        return -10;
    int result = 0;
    slot.header = pxf_alloc(PXF_HEADER_BYTES);
    // Each allocation is tried only if the one before succeeded, so the first null pointer tells
    // which one failed. If the bitmap fails, the tail and the sector buffer stay null and the
    // result is -12.
    slot.bitmap = slot.header ? pxf_alloc(bitmap_bytes()) : nullptr;
    slot.tail = slot.bitmap ? pxf_alloc(PXF_TAIL_BYTES) : nullptr;
    handle->sector_buffer = slot.tail ? pxf_alloc(SECTOR) : nullptr;
    if (!slot.header)
        result = -11;
    else if (!slot.bitmap)
        result = -12;
    else if (!slot.tail)
        result = -13;
    else if (!handle->sector_buffer)
        result = -14;
    int32_t first_block = -1;
    if (result == 0 && !create) {
        if (file_read_header(slot.header, file_index) != 0 ||
            (first_block = pxf_first_block(slot.header)) < 0)
            result = -15;
        else {
            file_read_file_bitmap(file_index, slot.bitmap);
            // file_read_header has already limited the length to PXF_TAIL_BYTES, the size of this
            // buffer.
            file_read_header_tail(slot.tail, be16(slot.header + FH_TAIL_LENGTH), file_index);
            pxf_update_scramble(slot.header);
        }
    }
    if (result == 0 && create) {
        // Everything that can refuse the creation is checked before a block is taken.
        const uint16_t count = pxf_file_num();
        // The new file's header buffer serves as scratch space for the search and afterwards holds
        // the last header read, hence the memset before it is filled.
        const int free_header = count < PXF_MAX_FILES ? find_free_header(slot.header) : -1;
        if (free_header < 0)
            result = -16;
        else if (pxf_fat(count)[FAT_TYPE] != 0)
            result = -18;
        else if ((first_block = file_alloc_block(-1)) < 0)
            result = -17;
        if (result == 0) {
            file_index = static_cast<uint16_t>(free_header);
            std::memset(slot.header, 0, PXF_HEADER_BYTES);
            put_be16(slot.header + FH_HEADER_INDEX, file_index);
            pxf_put_name(slot.header + FH_FILE_NAME, name);
            slot.header[FH_FILE_TYPE] = 0x10;
            put_be32(slot.header + FH_FIRST_BLOCK, static_cast<uint32_t>(first_block));
            put_be32(slot.header + FH_LAST_BLOCK, static_cast<uint32_t>(first_block));
            // The whole block is still free: the file owns one block but has a size of 0.
            put_be32(slot.header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS);
            // No EPG slot yet; file_alloc_epg_slot uses the same value for none.
            put_be16(slot.header + FH_EPG_SLOT, 0xFFFF);
            // Relies on pxf_alloc handing out zeroed memory: this is the file's one and only
            // block.
            bitmap_set_bit(static_cast<uint32_t>(first_block), slot.bitmap);
            file_write_file_bitmap(slot.bitmap, file_index);
            uint8_t *entry = pxf_fat(count);
            std::memset(entry, 0, MH_FAT_ENTRY_BYTES);
            entry[FAT_TYPE] = 1;
            put_be16(entry + FAT_FILE_INDEX, file_index);
            pxf_put_name(entry + FAT_FILE_NAME, name);
            pxf_set_file_num(static_cast<uint16_t>(count + 1));
            file_write_header(slot.header, file_index);
            // Written after the file's bitmap and header, so the fat entry and the raised file
            // count reach the disk once the things they refer to have been sent.
            file_write_main_header();
        }
    }
    if (result != 0) {
        free_handle(handle);
        // Also clears a slot that was filled only in part. It was never marked as used, so it is
        // free for the next open.
        release_slot(slot);
        return result;
    }
    // From here on the slot is live: later opens of this file find it and share its buffers.
    slot.used = true;
    slot.file_index = file_index;
    slot.first_block = static_cast<uint32_t>(first_block);
    slot.instances[0] = {mode, 0};
    slot.instance_count = 1;
    handle->file_index = file_index;
    handle->header = slot.header;
    handle->bitmap = slot.bitmap;
    handle->tail = slot.tail;
    handle->first_block = slot.first_block;
    handle->cur_block = slot.first_block;
    handle->open_index = static_cast<uint8_t>(slot_number);
    handle->mode = mode;
    handle->instance = 0;
    *out = handle;
    return slot_number;
}

// Writes the file's state back and frees the handle, which must not be used after a result of 0.
// With a negative result nothing is written or freed.
int file_close(pxf_file_handle *handle)
{
    if (!handle || handle->file_index >= PXF_MAX_FILES || handle->open_index >= PXF_OPEN_SLOTS)
        return -1;
    open_file &slot = open_files[handle->open_index];
    // Catches a handle whose slot has since been released or given to another file.
    if (!slot.used || slot.file_index != handle->file_index)
        return -5;
    if (handle->instance >= PXF_INSTANCES ||
        slot.instances[handle->instance].number != handle->instance)
        return -2;
    if (slot.instances[handle->instance].mode != handle->mode)
        return -3;
    if (slot.instance_count == 0)
        return -4;
    file_write_main_bitmap();
    uint8_t *header = slot.header;
    if (handle->mode == PXF_MODE_PLAY) {
        // The resume position goes into the header before the header is written below; later it
        // would miss the disk.
        put_be32(header + FH_RESUME_SECTOR, handle->cur_sector);
        put_be32(header + FH_RESUME_MS, handle->cur_ms);
    } else if (handle->mode == PXF_MODE_READ || handle->mode == PXF_MODE_WRITE) {
        const uint16_t t = file_get_table_index(handle->file_index);
        // A file that has left the fat gives 0xFFFF, which this bound keeps out of the list table.
        if (t < PXF_MAX_FILES)
            pxf_fill_fast_info(t, header);
    }
    pxf_update_scramble(header);
    file_write_header(header, slot.file_index);
    file_write_header_tail(slot.tail, be16(header + FH_TAIL_LENGTH), slot.file_index);
    file_write_file_bitmap(slot.bitmap, slot.file_index);
    file_write_main_header();
    // The last handle takes the shared buffers with it. This has to come after the writes above,
    // which still read from them.
    if (slot.instance_count == 1) {
        release_slot(slot);
    } else {
        slot.instances[handle->instance] = {FREE, FREE};
        --slot.instance_count;
    }
    free_handle(handle);
    return 0;
}

int file_read(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer)
{
    uint8_t *header = handle->header;
    // The sum is taken in 64 bits, since a position near the top of 32 bits plus the count would
    // wrap and pass as a small one.
    if (uint64_t{position} + count > be32(header + FH_FILE_SIZE))
        return -1;
    const uint32_t offset = position % PXF_BLOCK_SECTORS;
    int32_t lba;
    // Reading on from where the last transfer ended, inside a block, needs no search of the
    // bitmap. At offset 0 a new block begins while cur_block may still name the one before, so the
    // search is needed.
    if (position == handle->cur_sector && offset != 0 && handle->cur_block < pxf_block_count())
        lba = static_cast<int32_t>(block_lba(handle->cur_block) + offset);
    else
        lba = file_find_physical_sector(handle, position);
    if (lba < 1)
        return -2;
    auto *bytes = static_cast<uint8_t *>(buffer);
    // The read is split at one block boundary, so a count may be at most PXF_BLOCK_SECTORS. With
    // 10 sectors left in the block and a count of 30, the first transfer takes 10 and the second
    // 20.
    if (offset + count > PXF_BLOCK_SECTORS) {
        const uint32_t first = PXF_BLOCK_SECTORS - offset;
        if (pxf_io(0, first, bytes, static_cast<uint32_t>(lba)) != 0)
            return -4;
        // Also moves cur_block to the second block, where a read that follows on will start.
        const int32_t next = file_find_physical_sector(handle, position + first);
        if (next < 1)
            return -5;
        if (pxf_io(0, count - first, bytes + first * SECTOR, static_cast<uint32_t>(next)) != 0)
            return -6;
    } else if (pxf_io(0, count, bytes, static_cast<uint32_t>(lba)) != 0) {
        return -3;
    }
    handle->cur_sector = position + count;
    handle->cur_ms = file_sectors_to_ms(header, handle->cur_sector);
    return 0;
}

namespace
{

// Writes into blocks the file already has and takes no new ones.
int overwrite(pxf_file_handle *handle, uint32_t position, uint16_t count, uint8_t *bytes)
{
    uint8_t *header = handle->header;
    const uint32_t offset = position % PXF_BLOCK_SECTORS;
    int32_t block = position == handle->cur_sector && offset != 0
                        ? static_cast<int32_t>(handle->cur_block)
                        : file_find_block(handle, position);
    if (block < 0 || static_cast<uint32_t>(block) >= pxf_block_count()) {
        kernel::printf("wirte_block 1 = %d\n", static_cast<int>(block));
        return -7;
    }
    if (offset + count <= PXF_BLOCK_SECTORS) {
        if (pxf_io(1, count, bytes, block_lba(static_cast<uint32_t>(block)) + offset) != 0)
            return -8;
    } else {
        const uint32_t first = PXF_BLOCK_SECTORS - offset;
        if (pxf_io(1, first, bytes, block_lba(static_cast<uint32_t>(block)) + offset) != 0)
            return -9;
        // Neighbours in the file need not be neighbours on the disk, so the second part looks up
        // its own block.
        const int32_t next = file_find_block(handle, position + first);
        if (next < 0) {
            kernel::printf("wirte_block 2 = %d\n", static_cast<int>(next));
            return -10;
        }
        const uint32_t rest = count - first;
        if (pxf_io(1, rest, bytes + first * SECTOR, block_lba(static_cast<uint32_t>(next))) != 0)
            return -11;
        const uint32_t written = PXF_BLOCK_SECTORS - be32(header + FH_LAST_BLOCK_ROOM);
        // The second part ran past the end of the data in the last block. If that block held 10
        // sectors and 30 were written, the size grows by 20 and the room becomes the block less
        // 30.
        if (static_cast<uint32_t>(next) == be32(header + FH_LAST_BLOCK) && rest > written) {
            kernel::printf("Warning: file_write: overflow: %d, %d\n", static_cast<int>(rest),
                           static_cast<int>(written));
            put_be32(header + FH_FILE_SIZE, be32(header + FH_FILE_SIZE) + rest - written);
            put_be32(header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS - rest);
            update_duration(header);
            file_write_header(header, handle->file_index);
        }
    }
    const uint32_t end = position + count;
    // Holds too for a write that ends exactly on the boundary. cur_block then moves to the next
    // block, and if there is none the result is -12, though the data has been written.
    if (end / PXF_BLOCK_SECTORS != position / PXF_BLOCK_SECTORS) {
        const int32_t current = file_find_block(handle, end);
        if (current < 0) {
            kernel::printf("current_block 1 = %d\n", static_cast<int>(current));
            handle->cur_sector = end;
            return -12;
        }
        handle->cur_block = static_cast<uint32_t>(current);
    }
    handle->cur_sector = end;
    return 0;
}

/// Takes the block after the last one for an append; false when the disk is full after it.
bool next_block(pxf_file_handle *handle)
{
    uint8_t *header = handle->header;
    // The search starts above cur_block, which therefore has to be the file's last block.
    const int32_t block = file_alloc_block(static_cast<int32_t>(handle->cur_block));
    if (block < 0) {
        // No room marks the last block as full, so the sectors used in it still come out right.
        put_be32(header + FH_LAST_BLOCK_ROOM, 0);
        return false;
    }
    handle->cur_block = static_cast<uint32_t>(block);
    put_be32(header + FH_LAST_BLOCK, static_cast<uint32_t>(block));
    // Changes the bitmap in memory; the caller sets the new room and writes the bitmap and header.
    bitmap_set_bit(static_cast<uint32_t>(block), handle->bitmap);
    return true;
}

/// Grows file_size by what a write that ends at `end` in the last block adds.
void grow_to(uint8_t *header, uint32_t end_in_block, uint32_t room_before)
{
    // With 100 sectors already in the block, a write ending at 150 adds 50 to the size, and one
    // ending at 80 adds nothing.
    const uint32_t written = PXF_BLOCK_SECTORS - room_before;
    if (end_in_block > written)
        put_be32(header + FH_FILE_SIZE, be32(header + FH_FILE_SIZE) + end_in_block - written);
}

// Writes at the position's offset in cur_block without looking the block up, so the position has
// to lie in the block the handle stands on, the file's last.
int append(pxf_file_handle *handle, uint32_t position, uint16_t count, uint8_t *bytes)
{
    uint8_t *header = handle->header;
    const uint32_t offset = position % PXF_BLOCK_SECTORS;
    // Read before anything changes: the growth is measured against the room as it was before this
    // write.
    const uint32_t room = be32(header + FH_LAST_BLOCK_ROOM);
    if (handle->cur_block >= pxf_block_count())
        return -2;
    const uint32_t end = offset + count;
    if (end < PXF_BLOCK_SECTORS) {
        if (pxf_io(1, count, bytes, block_lba(handle->cur_block) + offset) != 0)
            return -2;
        if (end > PXF_BLOCK_SECTORS - room) {
            grow_to(header, end, room);
        } else {
            const uint32_t size = be32(header + FH_FILE_SIZE);
            // An append ending at or before the last sector in the block sets the size back to its
            // own end. With 100 sectors in the block and an end of 80, the size drops by 20, in
            // step with the room set below.
            put_be32(header + FH_FILE_SIZE, size - size % PXF_BLOCK_SECTORS + end);
        }
        // This branch updates the header in memory alone; it is written when a block fills or the
        // handle closes.
        put_be32(header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS - end);
        update_duration(header);
    } else if (end == PXF_BLOCK_SECTORS) {
        if (pxf_io(1, count, bytes, block_lba(handle->cur_block) + offset) != 0)
            return -2;
        grow_to(header, end, room);
        update_duration(header);
        // The next block is taken as soon as this one is full, so that cur_block already fits the
        // following position, whose offset is 0. With -3 the data of this call is written and
        // counted; what is missing is a block for the next one.
        if (!next_block(handle)) {
            os_delay(DISK_FULL_PAUSE_MS);
            handle->cur_sector = position + count;
            return -3;
        }
        put_be32(header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS);
        file_write_file_bitmap(handle->bitmap, handle->file_index);
        file_write_header(header, handle->file_index);
    } else {
        const uint32_t first = PXF_BLOCK_SECTORS - offset;
        if (pxf_io(1, first, bytes, block_lba(handle->cur_block) + offset) != 0)
            return -4;
        grow_to(header, PXF_BLOCK_SECTORS, room);
        if (!next_block(handle)) {
            // The sectors written so far stay counted.
            update_duration(header);
            os_delay(DISK_FULL_PAUSE_MS);
            // Tells the caller how far the write got: the sectors up to the end of the old block
            // are stored, the rest are not.
            handle->cur_sector = position + first;
            return -5;
        }
        const uint32_t rest = count - first;
        // Set before the transfer, so if that fails the header describes an empty last block.
        put_be32(header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS);
        if (pxf_io(1, rest, bytes + first * SECTOR, block_lba(handle->cur_block)) != 0) {
            update_duration(header);
            // The new block belongs to the file even though nothing was stored in it, so the
            // bitmap and header are written on this path as well.
            file_write_file_bitmap(handle->bitmap, handle->file_index);
            file_write_header(header, handle->file_index);
            handle->cur_sector = position + first;
            return -6;
        }
        // The new block was empty, so all of the second part is growth.
        put_be32(header + FH_FILE_SIZE, be32(header + FH_FILE_SIZE) + rest);
        put_be32(header + FH_LAST_BLOCK_ROOM, PXF_BLOCK_SECTORS - rest);
        update_duration(header);
        file_write_file_bitmap(handle->bitmap, handle->file_index);
        file_write_header(header, handle->file_index);
    }
    handle->cur_sector = position + count;
    return 0;
}

} // namespace

int file_write(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer,
               uint8_t append_flag)
{
    // With at most one block of sectors, a write crosses one boundary at most, which is what both
    // paths below can handle.
    if (count > PXF_BLOCK_SECTORS)
        return -1;
    auto *bytes = static_cast<uint8_t *>(buffer);
    const int result = append_flag ? append(handle, position, count, bytes)
                                   : overwrite(handle, position, count, bytes);
    // Done after a failure too, because cur_sector may have moved past a part that was written.
    handle->cur_ms = file_sectors_to_ms(handle->header, handle->cur_sector);
    return result;
}

int file_set_read_position(pxf_file_handle *handle, uint32_t position)
{
    if (position > be32(handle->header + FH_FILE_SIZE))
        return -1;
    // Called for its effect on cur_block: the next read may use that block without a search, so it
    // has to match the position set below.
    if (file_find_physical_sector(handle, position) < 0)
        return -2;
    handle->cur_sector = position;
    handle->cur_ms = file_sectors_to_ms(handle->header, position);
    return 0;
}

uint16_t file_get_file_index_from_open_file_index(uint8_t slot)
{
    if (slot >= PXF_OPEN_SLOTS || !open_files[slot].used)
        return 0xFFFF;
    return open_files[slot].file_index;
}

uint8_t file_get_file_open_instance_num(uint16_t table_index)
{
    // An index outside the fat gives 0xFFFF, which no used slot holds, so the result is then 0.
    const uint16_t file_index = file_get_file_index(table_index);
    for (const open_file &slot : open_files) {
        if (slot.used && slot.file_index == file_index)
            return slot.instance_count;
    }
    return 0;
}

/// The open-file slot holding a file, or null: for the setters and the cut, copy and paste.
uint8_t *pxf_open_header(uint16_t file_index, uint8_t *mode_of_first)
{
    for (const open_file &slot : open_files) {
        if (slot.used && slot.file_index == file_index) {
            if (mode_of_first) {
                *mode_of_first = FREE;
                // The file may have several handles, so all records are looked at. If the file is
                // not open, the caller's variable keeps its old value.
                for (const open_instance &instance : slot.instances) {
                    if (instance.number != FREE && instance.mode == PXF_MODE_WRITE)
                        *mode_of_first = PXF_MODE_WRITE;
                }
            }
            // The slot keeps ownership: the pointer is valid until the file's last handle closes,
            // and the caller must not free it.
            return slot.header;
        }
    }
    return nullptr;
}
