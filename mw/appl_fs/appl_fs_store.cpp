// The application store's layout: mount, start-up, format, sector transfers, headers, the
// cluster table, the search inside a folder and the per-folder counts.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs_internal.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t SECTOR_BYTES = 512;
constexpr uint32_t BOUNCE_BYTES = APPL_FS_BOUNCE_SECTORS * SECTOR_BYTES;
constexpr uint32_t SEARCH_SECTORS = 30; ///< 240 headers a read
// The division drops any remainder, so a folder's slots must be a multiple of 240 for the search
// to reach the end of its region.
constexpr uint32_t SEARCH_READS = APPL_FS_FOLDER_SLOTS / (SEARCH_SECTORS * 8);

/// A 32-byte aligned buffer from the heap, which the disk's DMA reaches; never freed.
uint8_t *bounce_buffer()
{
    // The 31 extra bytes leave room to move the start up to the next multiple of 32.
    auto *raw = static_cast<uint8_t *>(kernel::malloc(BOUNCE_BYTES + 31));
    if (!raw)
        return nullptr;
    // An address 5 past a multiple of 32 moves up by 27; the outer remainder turns a step of 32
    // into 0 for one already aligned. The result may differ from what the heap returned, so it
    // must not be passed to kernel::free.
    return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32) % 32;
}

/// The store's RAM state besides the tables shared with the other modules.
struct Store {
    // Each direction has its own buffer and semaphore, so a read and a write do not overwrite each
    // other's data.
    uint8_t *read_bounce = nullptr;
    uint8_t *write_bounce = nullptr;
    // While this is false the transfers run without locking, as the table read of a mount before
    // drv_fs_appl_init does.
    bool semaphores = false; ///< created by drv_fs_appl_init
    os_sem_id read_sem = 0;
    os_sem_id write_sem = 0;
    // Set as the last step of a successful mount; format, the count load and the system file query
    // refuse to work without it.
    bool mounted = false;
};
Store store;

appl_fs_handle open_system_file();

/// Whether `count` sectors from `lba` lie in the store's area.
bool in_area(uint32_t lba, uint32_t count)
{
    // The count is compared with the sectors left rather than added to `lba`, because a sum could
    // wrap past 32 bits. The test before it keeps the subtraction from going below zero.
    return lba >= APPL_FS_FAT_LBA && lba < APPL_FS_AREA_END && count <= APPL_FS_AREA_END - lba;
}

} // namespace

// Fields lie at fixed offsets with their numbers big-endian, and encode_header must keep the same
// layout. `index` serves only to replace a bad folder number.
void appl_fs_decode_header(const uint8_t *bytes, uint32_t index, appl_fs_file_header *header)
{
    std::memcpy(header->name, bytes, APPL_FS_NAME_BYTES);
    // The disk's bytes may hold no terminator, and callers treat the name and extension as C
    // strings.
    header->name[APPL_FS_NAME_BYTES - 1] = 0;
    std::memcpy(header->file_ext, bytes + 30, 4);
    header->file_ext[3] = 0;
    header->folder = be32(bytes + 34);
    // A folder outside 1-8 would send counts and moves out of their tables: the header's region
    // tells where it belongs.
    if (header->folder < 1 || header->folder > APPL_FS_FOLDERS)
        header->folder = index < APPL_FS_USED_SLOTS ? index / APPL_FS_FOLDER_SLOTS + 1 : 1;
    header->date = be32(bytes + 38);
    header->time = be32(bytes + 42);
    header->size = be32(bytes + 46);
    header->reserved = be16(bytes + 50);
    header->first_FAT_index = be16(bytes + 52);
    header->state = bytes[54];
}

namespace
{

void encode_header(const appl_fs_file_header *header, uint8_t *bytes)
{
    // Clearing all 64 bytes first keeps old sector contents out of the bytes after the state,
    // which no field fills.
    std::memset(bytes, 0, APPL_FS_HEADER_BYTES);
    std::memcpy(bytes, header->name, APPL_FS_NAME_BYTES);
    bytes[APPL_FS_NAME_BYTES - 1] = 0;
    std::memcpy(bytes + 30, header->file_ext, 4);
    bytes[33] = 0;
    put_be32(bytes + 34, header->folder);
    put_be32(bytes + 38, header->date);
    put_be32(bytes + 42, header->time);
    put_be32(bytes + 46, header->size);
    put_be16(bytes + 50, header->reserved);
    put_be16(bytes + 52, header->first_FAT_index);
    bytes[54] = header->state;
}

// The RAM table changes only after the whole read has succeeded, so a failure leaves the previous
// entries in place.
int read_FAT()
{
    uint8_t *bytes = static_cast<uint8_t *>(kernel::malloc(APPL_FS_FAT_ENTRIES * 2));
    if (!bytes)
        return -1;
    const int result = appl_fs_read_sectors(APPL_FS_FAT_LBA, APPL_FS_FAT_SECTORS, bytes);
    if (result == 0)
        for (uint32_t i = 0; i < APPL_FS_FAT_ENTRIES; ++i)
            appl_fs_FAT[i] = be16(bytes + 2 * i);
    kernel::free(bytes);
    return result;
}

// Rows are kinds and columns are folders, two bytes a count: kind 1, folder 3 (column 2) is entry
// 1 * 8 + 2 = 10, at byte 20.
void decode_counts(const uint8_t *bytes, uint16_t counts[APPL_FS_KINDS][APPL_FS_FOLDERS])
{
    for (uint32_t kind = 0; kind < APPL_FS_KINDS; ++kind)
        for (uint32_t folder = 0; folder < APPL_FS_FOLDERS; ++folder)
            counts[kind][folder] = be16(bytes + 2 * (kind * APPL_FS_FOLDERS + folder));
}

void encode_counts(uint8_t *bytes)
{
    for (uint32_t kind = 0; kind < APPL_FS_KINDS; ++kind)
        for (uint32_t folder = 0; folder < APPL_FS_FOLDERS; ++folder)
            put_be16(bytes + 2 * (kind * APPL_FS_FOLDERS + folder), appl_fs_file_num[kind][folder]);
}

/// Counts the headers in use per kind and folder (system files in folder 1). False when a
/// header sector could not be read.
bool count_headers(uint16_t counts[APPL_FS_KINDS][APPL_FS_FOLDERS])
{
    // The size is spelled out because an array parameter is a pointer, and its sizeof would not
    // cover the table.
    std::memset(counts, 0, sizeof(uint16_t) * APPL_FS_KINDS * APPL_FS_FOLDERS);
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(SEARCH_SECTORS * SECTOR_BYTES));
    if (!buffer)
        return false;
    bool ok = true;
    const uint32_t sectors = APPL_FS_USED_SLOTS / APPL_FS_HEADERS_PER_SECTOR;
    for (uint32_t first = 0; first < sectors && ok; first += SEARCH_SECTORS) {
        if (appl_fs_read_sectors(APPL_FS_HEADER_LBA + first, SEARCH_SECTORS, buffer) != 0) {
            ok = false;
            break;
        }
        for (uint32_t k = 0; k < SEARCH_SECTORS * APPL_FS_HEADERS_PER_SECTOR; ++k) {
            // The header's number in the whole store: with `first` at 30 and `k` at 5 it is 30 * 8
            // + 5 = 245.
            const uint32_t index = first * APPL_FS_HEADERS_PER_SECTOR + k;
            appl_fs_file_header header;
            appl_fs_decode_header(buffer + k * APPL_FS_HEADER_BYTES, index, &header);
            const int kind = appl_fs_kind(header.file_ext);
            if (header.state != 1 || kind < 0)
                continue;
            // The folder comes from the header's place, not from its folder field, since the
            // search by name also goes by region.
            const uint32_t folder =
                kind == APPL_FS_KIND_SYSTEM ? 1 : index / APPL_FS_FOLDER_SLOTS + 1;
            uint16_t &count = counts[kind][folder - 1];
            // The count stops at the limit at which drv_fs_appl_close refuses another new file.
            if (count < APPL_FS_MAX_PER_KIND)
                ++count;
        }
    }
    kernel::free(buffer);
    return ok;
}

} // namespace

uint8_t appl_fs_debug;
// An entry holds the number of the next cluster, or marks the cluster as last or free. Changes
// stay in RAM until appl_fs_write_FAT runs.
uint16_t appl_fs_FAT[APPL_FS_FAT_ENTRIES];
// Folders are numbered from 1, so folder `f` is column `f - 1`.
uint16_t appl_fs_file_num[APPL_FS_KINDS][APPL_FS_FOLDERS];
appl_fs_geometry appl_fs_geom;
uint32_t appl_fs_cur_dir[APPL_FS_MODES] = {1, 1, 1};
uint32_t appl_fs_last_found[APPL_FS_MODES];

// May be called again: the bounce buffers are kept from the first call. `size` decides how many
// headers there are and so where the data begins.
int appl_file_system_mount(uint32_t size)
{
    if (!store.read_bounce)
        store.read_bounce = bounce_buffer();
    if (!store.write_bounce)
        store.write_bounce = bounce_buffer();
    // Cleared before the checks, so that each early return below leaves the store unmounted.
    store.mounted = false;
    // The area's end is fixed by the recording volume's layout: a smaller disk has no store.
    if (!hdd || hdd->total_blocks < APPL_FS_AREA_END)
        return -1;
    appl_fs_geometry geometry{};
    geometry.max_file_num = size / 600;
    // Rounded up to whole sectors: 17 headers at 8 a sector give (17 + 7) / 8 = 3.
    geometry.header_num =
        (geometry.max_file_num + APPL_FS_HEADERS_PER_SECTOR - 1) / APPL_FS_HEADERS_PER_SECTOR;
    geometry.data_lba = APPL_FS_HEADER_LBA + geometry.header_num;
    // The headers must cover the slots of all folders, and the data must begin before the area's
    // end or the subtraction below would wrap.
    if (geometry.max_file_num < APPL_FS_USED_SLOTS || geometry.data_lba >= APPL_FS_AREA_END)
        return -1;
    geometry.data_sectors = APPL_FS_AREA_END - geometry.data_lba;
    // The data is shared out over 32768 cluster numbers: 1,000,000 sectors give 30 sectors a
    // cluster, or 15360 bytes. Fewer than 32768 sectors give 0, which is refused below.
    geometry.cluster_size = geometry.data_sectors >> 15;
    geometry.cluster_bytes = geometry.cluster_size * SECTOR_BYTES;
    if (geometry.cluster_size == 0)
        return -1;
    if (read_FAT() != 0)
        return -1;
    // The geometry is published only once the table is in RAM, so a failed mount does not replace
    // the old one.
    appl_fs_geom = geometry;
    // Slots from before the mount hold clusters and positions of the earlier table; they are
    // dropped without writing anything.
    appl_fs_free_all_handles();
    store.mounted = true;
    return 0;
}

// The store must be mounted first, or the load at the end only resets the folders and counts.
void drv_fs_appl_init()
{
    store.write_sem = os_create_semaphore(1);
    store.read_sem = os_create_semaphore(1);
    // Set after both semaphores exist, because the transfers wait on them as soon as it is true.
    store.semaphores = true;
    appl_fs_load_system_file();
}

// The result tells whether the count file was read, not whether the counts are usable: on -1 the
// RAM counts may still have been filled from the headers.
int appl_fs_load_system_file()
{
    for (uint32_t mode = 0; mode < APPL_FS_MODES; ++mode) {
        appl_fs_cur_dir[mode] = 1;
        appl_fs_last_found[mode] = 0;
    }
    std::memset(appl_fs_file_num, 0, sizeof appl_fs_file_num);
    if (!store.mounted)
        return -1;
    bool loaded = false;
    const appl_fs_handle handle = open_system_file();
    if (handle != -1) {
        uint8_t bytes[APPL_FS_COUNT_BYTES] = {};
        loaded = drv_fs_appl_read(handle, bytes, sizeof bytes) == int(sizeof bytes);
        // This is a read/write handle, so closing it also writes the table and the header back,
        // though nothing but a read was done.
        drv_fs_appl_close(handle);
        if (loaded)
            decode_counts(bytes, appl_fs_file_num);
    }
    // Counts left behind by a power cut between a header write and the count's save would hide
    // files or let a folder overfill: the headers are the record, the file follows them.
    uint16_t counted[APPL_FS_KINDS][APPL_FS_FOLDERS];
    // Without a full pass over the headers, the counts from the file stay in force.
    if (!count_headers(counted))
        return loaded ? 0 : -1;
    if (std::memcmp(counted, appl_fs_file_num, sizeof counted) != 0) {
        std::memcpy(appl_fs_file_num, counted, sizeof counted);
        // A count file that was missing or too short is not rewritten here; only the RAM counts
        // are corrected.
        if (loaded)
            appl_fs_save_system_file();
    }
    return loaded ? 0 : -1;
}

namespace
{

/// Opens the system file, which lies in folder 1 whatever the `RD/WR` folder is.
appl_fs_handle open_system_file()
{
    // The search takes its folder from this entry, so it is switched for the one call and put back
    // whether or not the open succeeds.
    const uint32_t folder = appl_fs_cur_dir[APPL_FS_RDWR];
    appl_fs_cur_dir[APPL_FS_RDWR] = 1;
    const appl_fs_handle handle = drv_fs_appl_open(APPL_FS_SYSTEM_FILE, APPL_FS_RDWR, 0);
    appl_fs_cur_dir[APPL_FS_RDWR] = folder;
    return handle;
}

} // namespace

int drv_fs_appl_has_system_file()
{
    if (!store.mounted)
        return 0;
    const uint32_t folder = appl_fs_cur_dir[APPL_FS_RDWR];
    appl_fs_cur_dir[APPL_FS_RDWR] = 1;
    int index = -1;
    appl_fs_file_header scratch;
    const int found = appl_fs_find_file_index(APPL_FS_SYSTEM_FILE, APPL_FS_RDWR, &index, &scratch);
    appl_fs_cur_dir[APPL_FS_RDWR] = folder;
    return found == 0 && index >= 0 ? 1 : 0;
}

// Overwrites the counts from the start of the existing file and does not create one. The file is
// opened with state 1, so its close does not count it and cannot lead back into
// appl_fs_update_file_num.
int appl_fs_save_system_file()
{
    const appl_fs_handle handle = open_system_file();
    if (handle == -1)
        return -1;
    uint8_t bytes[APPL_FS_COUNT_BYTES];
    encode_counts(bytes);
    const bool written = drv_fs_appl_write(handle, bytes, sizeof bytes) == int(sizeof bytes);
    // Closed even after a failed write, to release the slot. A failed close keeps the slot, so the
    // abort has to free it.
    if (drv_fs_appl_close(handle) != 0) {
        drv_fs_appl_abort(handle);
        return -1;
    }
    return written ? 0 : -1;
}

int appl_fs_make_system_file()
{
    const uint32_t folder = appl_fs_cur_dir[APPL_FS_RDWR];
    appl_fs_cur_dir[APPL_FS_RDWR] = 1;
    const appl_fs_handle handle = drv_fs_appl_create(APPL_FS_SYSTEM_FILE, APPL_FS_RDWR);
    appl_fs_cur_dir[APPL_FS_RDWR] = folder;
    std::memset(appl_fs_file_num, 0, sizeof appl_fs_file_num);
    // drv_fs_appl_close leaves the system file out of the counts by its name, so its 1 is set by
    // hand, before the counts are encoded.
    appl_fs_file_num[APPL_FS_KIND_SYSTEM][0] = 1;
    if (handle == -1)
        return -1;
    uint8_t bytes[APPL_FS_COUNT_BYTES];
    encode_counts(bytes);
    // A failed write skips the close, so the header on the disk stays at state 0 and the abort
    // gives back the new clusters.
    if (drv_fs_appl_write(handle, bytes, sizeof bytes) != int(sizeof bytes) ||
        drv_fs_appl_close(handle) != 0) {
        drv_fs_appl_abort(handle);
        return -1;
    }
    return 0;
}

// A header of zeros has state 0, which the search takes as a free slot; its folder 0 is replaced
// by the region's folder when decoded.
int appl_fs_clear_file_headers()
{
    uint8_t zero[SECTOR_BYTES] = {};
    for (uint32_t k = 0; k < appl_fs_geom.max_file_num / APPL_FS_HEADERS_PER_SECTOR; ++k)
        if (appl_fs_write_sectors(APPL_FS_HEADER_LBA + k, 1, zero) != 0)
            return -1;
    return 0;
}

int drv_fs_appl_format()
{
    if (!store.mounted)
        return -1;
    // Headers go before the table: a stop between the two leaves clusters allocated without a
    // file, not files that point into free clusters.
    if (appl_fs_clear_file_headers() != 0)
        return -1;
    std::memset(appl_fs_FAT, 0, sizeof appl_fs_FAT);
    if (appl_fs_write_FAT() != 0)
        return -1;
    // Slots are dropped rather than closed, since a close would write an old file's header back
    // into the emptied store. It also makes room for the create that follows.
    appl_fs_free_all_handles();
    appl_fs_make_system_file();
    return 0;
}

// A count of 0 means 256, as in ATA commands. The data passes through the bounce buffer in pieces,
// so after a failure the pieces before it are already in `buffer`.
int appl_fs_read_sectors(uint32_t lba, uint32_t count, void *buffer)
{
    if (count == 0)
        count = 256;
    if (!in_area(lba, count) || !store.read_bounce)
        return -1;
    if (store.semaphores)
        os_wait_semaphore(store.read_sem, -1);
    auto *out = static_cast<uint8_t *>(buffer);
    int result = 0;
    while (count > 0) {
        const uint32_t n = count < APPL_FS_BOUNCE_SECTORS ? count : APPL_FS_BOUNCE_SECTORS;
        // Old cache lines of the buffer must go before the transfer, or the copy below could read
        // them instead of what the DMA placed in memory.
        cacheInvalidate(store.read_bounce, BOUNCE_BYTES);
        if (ATA_Read_DMA(hdd, lba, n, store.read_bounce) != 0) {
            result = -1;
            // Leaves the loop instead of returning, so that the semaphore is still given back.
            break;
        }
        std::memcpy(out, store.read_bounce, n * SECTOR_BYTES);
        out += n * SECTOR_BYTES;
        lba += n;
        count -= n;
    }
    if (store.semaphores)
        os_signal_semaphore(store.read_sem);
    return result;
}

// Works like the read in pieces, and a failure part way leaves the earlier pieces on the disk.
int appl_fs_write_sectors(uint32_t lba, uint32_t count, const void *buffer)
{
    if (count == 0)
        count = 256;
    if (!in_area(lba, count) || !store.write_bounce)
        return -1;
    if (store.semaphores)
        os_wait_semaphore(store.write_sem, -1);
    const auto *in = static_cast<const uint8_t *>(buffer);
    int result = 0;
    while (count > 0) {
        const uint32_t n = count < APPL_FS_BOUNCE_SECTORS ? count : APPL_FS_BOUNCE_SECTORS;
        std::memcpy(store.write_bounce, in, n * SECTOR_BYTES);
        // The copy may still sit in the cache; it has to reach memory before the DMA reads from
        // there.
        os_cache_flush(store.write_bounce, BOUNCE_BYTES);
        if (ATA_Write_DMA(hdd, lba, n, store.write_bounce) != 0) {
            result = -1;
            break;
        }
        in += n * SECTOR_BYTES;
        lba += n;
        count -= n;
    }
    if (store.semaphores)
        os_signal_semaphore(store.write_sem);
    return result;
}

int read_file_header_from_index(uint32_t index, appl_fs_file_header *header)
{
    if (index >= appl_fs_geom.max_file_num)
        return -1;
    uint8_t sector[SECTOR_BYTES];
    if (appl_fs_read_sectors(APPL_FS_HEADER_LBA + index / APPL_FS_HEADERS_PER_SECTOR, 1, sector) !=
        0)
        return -1;
    // Header 10 is in the second header sector (10 / 8 = 1), at byte (10 % 8) * 64 = 128.
    appl_fs_decode_header(sector + (index % APPL_FS_HEADERS_PER_SECTOR) * APPL_FS_HEADER_BYTES,
                          index, header);
    return 0;
}

int write_file_header_from_index(uint32_t index, const appl_fs_file_header *header)
{
    if (index >= appl_fs_geom.max_file_num)
        return -1;
    const uint32_t lba = APPL_FS_HEADER_LBA + index / APPL_FS_HEADERS_PER_SECTOR;
    uint8_t sector[SECTOR_BYTES];
    // The sector is read first because it holds seven other headers, which must go back unchanged.
    if (appl_fs_read_sectors(lba, 1, sector) != 0)
        return -1;
    encode_header(header, sector + (index % APPL_FS_HEADERS_PER_SECTOR) * APPL_FS_HEADER_BYTES);
    return appl_fs_write_sectors(lba, 1, sector);
}

// Writes the whole table on each call, through a temporary copy in the disk's big-endian order.
int appl_fs_write_FAT()
{
    uint8_t *bytes = static_cast<uint8_t *>(kernel::malloc(APPL_FS_FAT_ENTRIES * 2));
    if (!bytes)
        return -1;
    for (uint32_t i = 0; i < APPL_FS_FAT_ENTRIES; ++i)
        put_be16(bytes + 2 * i, appl_fs_FAT[i]);
    const int result = appl_fs_write_sectors(APPL_FS_FAT_LBA, APPL_FS_FAT_SECTORS, bytes);
    kernel::free(bytes);
    return result;
}

// Takes the lowest free number and starts at 1, because a first cluster of 0 stands for a file
// without data. The caller links the cluster into its chain; nothing is written to the disk here.
int appl_fs_get_free_FAT()
{
    for (uint32_t i = 1; i <= APPL_FS_MAX_CLUSTER; ++i)
        if (appl_fs_FAT[i] == APPL_FS_FAT_FREE) {
            // Marked at once, so that the next call cannot hand out the same cluster and the chain
            // already ends properly at it.
            appl_fs_FAT[i] = APPL_FS_FAT_LAST;
            return int(i);
        }
    return -1;
}

uint32_t appl_fs_free_chain(uint16_t first)
{
    uint32_t freed = 0;
    uint32_t cluster = first;
    for (uint32_t steps = 0; steps < APPL_FS_FAT_ENTRIES && appl_fs_valid_cluster(cluster);
         ++steps) {
        // The link is read before the entry is cleared, as it is the only way on to the rest of
        // the chain.
        const uint32_t next = appl_fs_FAT[cluster];
        // This also ends a chain that loops: for 5 to 6 and back to 5, both are freed, then 5
        // reads as free and the walk stops at a count of 2.
        if (next == APPL_FS_FAT_FREE)
            break;
        appl_fs_FAT[cluster] = APPL_FS_FAT_FREE;
        ++freed;
        cluster = next;
    }
    return freed;
}

uint16_t appl_fs_last_cluster(uint16_t first)
{
    uint32_t cluster = first;
    // A looping chain has no end mark, so the step limit ends the walk and the result is 0.
    // drop_new_clusters takes that 0 as a sign to leave the chain alone.
    for (uint32_t steps = 0; steps < APPL_FS_FAT_ENTRIES && appl_fs_valid_cluster(cluster);
         ++steps) {
        const uint32_t next = appl_fs_FAT[cluster];
        if (next == APPL_FS_FAT_LAST)
            return uint16_t(cluster);
        cluster = next;
    }
    return 0;
}

namespace
{

/// Whether header `slot` is held by a handle of another family than `family`.
bool held_by_other_family(uint32_t slot, uint32_t family)
{
    // An entry holds the family in its upper 16 bits and the header's number in the lower 16. A
    // created file's header keeps state 0 on the disk until its close, so only this table shows
    // that the slot is taken.
    for (uint32_t entry : opened_file_handle)
        if (entry != APPL_FS_SLOT_FREE && (entry & 0xFFFF) == slot && entry >> 16 != family)
            return true;
    return false;
}

} // namespace

int appl_fs_find_file_index(const char *name, uint8_t mode, int *index,
                            appl_fs_file_header *scratch)
{
    // Family 0 turns the check on open handles off, so a search without a name takes the first
    // header with state 0.
    return appl_fs_find_index(name, mode, 0, index, scratch);
}

// A null `name` looks for a free slot. The result is 0 whether or not something was found, so
// callers must also check `*index`, which is -1 when nothing was. `scratch` holds the match only
// when there is one; otherwise it may hold the last header looked at.
int appl_fs_find_index(const char *name, uint8_t mode, uint32_t family, int *index,
                       appl_fs_file_header *scratch)
{
    *index = -1;
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(SEARCH_SECTORS * SECTOR_BYTES));
    if (!buffer) {
        kernel::printf("malloc fail %p\n", static_cast<void *>(buffer));
        return -1;
    }
    // A mode outside the table gives folder 0, which ends below as nothing found.
    const uint32_t folder = mode < APPL_FS_MODES ? appl_fs_cur_dir[mode] : 0;
    if (folder < 1 || folder > APPL_FS_FOLDERS) {
        kernel::free(buffer);
        return 0;
    }
    const uint32_t region = (folder - 1) * APPL_FS_FOLDER_SLOTS;
    // A name is found first where this mode's last search by extension stopped: a folder's files
    // are most often opened one by one as the search gives them, and their names are unique in it,
    // so the file there is the one the search below would find, for one sector's read.
    const uint32_t hint = appl_fs_last_found[mode];
    // The remembered place is only a hint: it must lie in the current folder's region, be in use
    // and carry the name. An outdated one costs a read at most, and the full search follows.
    if (name && hint >= region && hint < region + APPL_FS_FOLDER_SLOTS &&
        read_file_header_from_index(hint, scratch) == 0 && scratch->state == 1 &&
        std::strncmp(scratch->name, name, APPL_FS_NAME_BYTES) == 0) {
        *index = int(hint);
        kernel::free(buffer);
        return 0;
    }
    // The whole region is searched: counts may lag the headers, and a search that stopped by
    // them could miss a file and let a second one of the same name in.
    for (uint32_t k = 0; k < SEARCH_READS && *index < 0; ++k) {
        const uint32_t lba =
            APPL_FS_HEADER_LBA + region / APPL_FS_HEADERS_PER_SECTOR + SEARCH_SECTORS * k;
        if (appl_fs_read_sectors(lba, SEARCH_SECTORS, buffer) != 0)
            break;
        for (uint32_t position = 0; position < SEARCH_SECTORS * APPL_FS_HEADERS_PER_SECTOR;
             ++position) {
            // For `k` at 2 and `position` at 3 this is the region's start plus 2 * 240 + 3 = 483.
            const uint32_t slot =
                region + SEARCH_SECTORS * APPL_FS_HEADERS_PER_SECTOR * k + position;
            appl_fs_decode_header(buffer + position * APPL_FS_HEADER_BYTES, slot, scratch);
            const bool found =
                name ? scratch->state == 1 &&
                           std::strncmp(scratch->name, name, APPL_FS_NAME_BYTES) == 0
                     : scratch->state == 0 && (family == 0 || !held_by_other_family(slot, family));
            if (found) {
                *index = int(slot);
                // Leaves the inner loop only; the outer one then ends because `*index` is no
                // longer negative, and `scratch` still holds the header found.
                break;
            }
        }
    }
    kernel::free(buffer);
    return 0;
}

// Compares three characters, case included. Files of other extensions are not counted, and
// drv_fs_appl_close refuses to finish a new one.
int appl_fs_kind(const char *ext)
{
    if (std::strncmp(ext, "mp3", 3) == 0)
        return APPL_FS_KIND_MP3;
    if (std::strncmp(ext, "pta", 3) == 0)
        return APPL_FS_KIND_PHOTO;
    if (std::strncmp(ext, "sys", 3) == 0)
        return APPL_FS_KIND_SYSTEM;
    return -1;
}

// Operation 0 adds a file to `folder`, 1 takes one away and 2 moves one from `folder` to `target`.
// A refused change returns -1 with the counts untouched and nothing saved.
int appl_fs_update_file_num(uint8_t operation, uint32_t folder, uint8_t target, const char *ext)
{
    const int kind = appl_fs_kind(ext);
    if (kind < 0)
        return -1;
    if (kind == int(APPL_FS_KIND_SYSTEM))
        folder = 1;
    if (folder == 0)
        folder = 1;
    if (folder > APPL_FS_FOLDERS)
        folder = APPL_FS_FOLDERS;
    uint16_t *row = appl_fs_file_num[kind];
    switch (operation) {
    case 0:
        if (row[folder - 1] >= APPL_FS_MAX_PER_KIND)
            return -1;
        ++row[folder - 1];
        break;
    case 1:
        if (row[folder - 1] == 0)
            return -1;
        --row[folder - 1];
        break;
    case 2:
        // System files stay counted in folder 1 wherever they lie.
        if (kind == int(APPL_FS_KIND_SYSTEM))
            break;
        // Both ends are checked before either count changes, so a refused move cannot lose or
        // double a file.
        if (target < 1 || target > APPL_FS_FOLDERS || row[folder - 1] == 0 ||
            row[target - 1] >= APPL_FS_MAX_PER_KIND)
            return -1;
        --row[folder - 1];
        ++row[target - 1];
        break;
    default:
        break;
    }
    // When this runs from drv_fs_appl_close, the file being closed still holds its slot, so the
    // save needs another one. Should the saved counts fall behind, the next load corrects them
    // from the headers.
    appl_fs_save_system_file();
    return 0;
}

appl_fs_file_header appl_fs_cleared_header()
{
    appl_fs_file_header header;
    // All zeros describe a header not in use: state 0 and no first cluster.
    std::memset(&header, 0, sizeof header);
    return header;
}

bool appl_fs_name_ok(const char *name)
{
    if (!name)
        return false;
    // Looks at no more than APPL_FS_NAME_BYTES characters, so a name without a terminator in that
    // range gets the full length and is refused. The minimum of 4 matters to drv_fs_appl_create,
    // which takes the last three characters as the extension.
    const size_t length = strnlen(name, APPL_FS_NAME_BYTES);
    return length >= 4 && length <= APPL_FS_NAME_BYTES - 1;
}
