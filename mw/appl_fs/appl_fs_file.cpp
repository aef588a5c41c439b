// The application store's files: handles, create, open, close, abort, read, write, seek, tell
// and the queries by handle.
#include <cstring>

#include "mw/appl_fs/appl_fs_internal.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t SECTOR_BYTES = 512;
constexpr uint32_t MAX_TRANSFER = 256; ///< sectors

uint32_t family_of(uint32_t mode)
{
    if (mode == APPL_FS_READ)
        return APPL_FS_FAMILY_READ;
    if (mode == APPL_FS_WRITE)
        return APPL_FS_FAMILY_WRITE;
    return APPL_FS_FAMILY_RDWR;
}

int first_free_slot()
{
    for (uint32_t slot = 0; slot < APPL_FS_HANDLES; ++slot)
        if (opened_file_handle[slot] == APPL_FS_SLOT_FREE)
            return int(slot);
    return -1;
}

void free_slot(int slot)
{
    opened_file_handle[slot] = APPL_FS_SLOT_FREE;
    std::memset(&file_handle_array[slot], 0, sizeof file_handle_array[slot]);
}

void fill_record(appl_fs_open_file &file, const appl_fs_file_header &header)
{
    std::memset(&file, 0, sizeof file);
    std::memcpy(file.name, header.name, sizeof file.name);
    std::memcpy(file.file_ext, header.file_ext, sizeof file.file_ext);
    file.folder = header.folder;
    file.date = header.date;
    file.time = header.time;
    file.size = header.size;
    file.reserved = header.reserved;
    file.state = header.state;
    file.first_FAT_index = header.first_FAT_index;
    file.disk_first_cluster = header.first_FAT_index;
    file.current_cluster = header.first_FAT_index;
    file.previous_cluster = header.first_FAT_index;
    file.current_cluster_lba = appl_fs_cluster_lba(file.current_cluster);
}

uint32_t position_of(const appl_fs_open_file &file)
{
    return file.cluster_number * appl_fs_geom.cluster_bytes + file.lba_offset * SECTOR_BYTES +
           file.byte_offset;
}

void enter_cluster(appl_fs_open_file &file, uint16_t cluster)
{
    file.current_cluster = cluster;
    file.previous_cluster = cluster;
    file.current_cluster_lba = appl_fs_cluster_lba(cluster);
    file.lba_offset = 0;
    file.byte_offset = 0;
}

/// Moves `n` bytes (at most the room left) between `bytes` and the position inside the current
/// cluster, writing when `write`: partial sectors through a sector buffer (read-modify-write for a
/// write), whole sectors straight, at most 256 a transfer.
int move_in_cluster(appl_fs_open_file &file, uint8_t *bytes, uint32_t n, bool write)
{
    const uint32_t first = appl_fs_cluster_lba(file.current_cluster);
    uint8_t sector[SECTOR_BYTES];
    // Part of one sector at `at`; the position ends after it.
    const auto partial = [&](uint32_t at, uint32_t part) {
        const uint32_t lba = first + file.lba_offset;
        if (appl_fs_read_sectors(lba, 1, sector) != 0)
            return false;
        if (write) {
            std::memcpy(sector + at, bytes, part);
            if (appl_fs_write_sectors(lba, 1, sector) != 0)
                return false;
        } else {
            std::memcpy(bytes, sector + at, part);
        }
        bytes += part;
        n -= part;
        return true;
    };
    if (n > 0 && file.byte_offset != 0) {
        const uint32_t room = SECTOR_BYTES - file.byte_offset;
        const uint32_t part = n < room ? n : room;
        if (!partial(file.byte_offset, part))
            return -1;
        file.byte_offset = uint16_t(file.byte_offset + part);
        if (file.byte_offset < SECTOR_BYTES)
            return 0;
        ++file.lba_offset;
        file.byte_offset = 0;
    }
    while (n >= SECTOR_BYTES) {
        uint32_t k = n / SECTOR_BYTES;
        if (k > MAX_TRANSFER)
            k = MAX_TRANSFER;
        const uint32_t lba = first + file.lba_offset;
        if ((write ? appl_fs_write_sectors(lba, k, bytes) : appl_fs_read_sectors(lba, k, bytes)) !=
            0)
            return -1;
        bytes += k * SECTOR_BYTES;
        n -= k * SECTOR_BYTES;
        file.lba_offset = uint16_t(file.lba_offset + k);
    }
    if (n > 0) {
        const uint32_t part = n;
        if (!partial(0, part))
            return -1;
        file.byte_offset = uint16_t(part);
    }
    return 0;
}

/// Writes `n` bytes at the file's position in its current cluster.
int appl_fs_write_in_cluster(appl_fs_open_file &file, const uint8_t *bytes, uint32_t n)
{
    // Only read from on a write.
    return move_in_cluster(file, const_cast<uint8_t *>(bytes), n, true);
}

/// Reads `n` bytes from the file's position in its current cluster.
int appl_fs_read_in_cluster(appl_fs_open_file &file, uint8_t *bytes, uint32_t n)
{
    return move_in_cluster(file, bytes, n, false);
}

/// Frees what the slot's file took that the disk's table does not hold: the whole chain of a
/// created file, the clusters after the disk's last one of an opened file. True when any was
/// freed.
bool drop_new_clusters(const appl_fs_open_file &file)
{
    if (file.state == 0 || file.disk_first_cluster == 0)
        return appl_fs_free_chain(file.first_FAT_index) > 0;
    const uint16_t last = file.disk_last_cluster;
    if (last == 0)
        return false; // a broken chain on the disk: leave it as it was
    const uint16_t next = appl_fs_FAT[last];
    if (next == APPL_FS_FAT_LAST)
        return false;
    appl_fs_FAT[last] = APPL_FS_FAT_LAST;
    appl_fs_free_chain(next);
    return true;
}

} // namespace

uint32_t opened_file_handle[APPL_FS_HANDLES] = {
    APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE,
    APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE,
    APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE,
    APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE, APPL_FS_SLOT_FREE};
appl_fs_open_file file_handle_array[APPL_FS_HANDLES];

void appl_fs_free_all_handles()
{
    for (uint32_t slot = 0; slot < APPL_FS_HANDLES; ++slot)
        free_slot(int(slot));
}

bool appl_fs_index_is_open(uint32_t index)
{
    for (uint32_t entry : opened_file_handle)
        if (entry != APPL_FS_SLOT_FREE && (entry & 0xFFFF) == index)
            return true;
    return false;
}

int appl_fs_find_open_slot(appl_fs_handle handle)
{
    for (uint32_t slot = 0; slot < APPL_FS_HANDLES; ++slot)
        if (opened_file_handle[slot] == uint32_t(handle) && uint32_t(handle) != APPL_FS_SLOT_FREE)
            return int(slot);
    return -1;
}

int appl_fs_handle_to_index(appl_fs_handle handle)
{
    const uint32_t family = uint32_t(handle) >> 16;
    if (family != APPL_FS_FAMILY_READ && family != APPL_FS_FAMILY_WRITE &&
        family != APPL_FS_FAMILY_RDWR)
        return -1;
    return int(uint32_t(handle) & 0xFFFF);
}

appl_fs_handle drv_fs_appl_create(const char *name, uint8_t mode)
{
    if (!appl_fs_name_ok(name))
        return -1;
    appl_fs_file_header header;
    int index = -1;
    if (appl_fs_find_file_index(name, mode, &index, &header) != 0)
        return -1;
    if (index >= 0) {
        APPL_FS_TRACE("* WE FIND SAME FILE, SO RETURN\n");
        return -1;
    }
    // A slot that another family's unclosed create holds is not free: both closes would write
    // their headers into it. The same family's takes it over (below).
    if (appl_fs_find_index(nullptr, mode, family_of(mode), &index, &header) != 0 || index < 0) {
        APPL_FS_TRACE("* WE NOT FIND EMPTY REGION, SO RETURN \n");
        return -1;
    }
    header = appl_fs_cleared_header();
    std::strncpy(header.name, name, APPL_FS_NAME_BYTES - 1);
    const size_t length = std::strlen(header.name);
    std::memcpy(header.file_ext, header.name + length - 3, 3);
    header.folder = appl_fs_cur_dir[mode];
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    if (time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) == 0) {
        header.date = mjd;
        header.time = uint32_t(hour) << 16 | minute;
    }
    if (write_file_header_from_index(uint32_t(index), &header) != 0)
        return -1;
    const appl_fs_handle handle = appl_fs_handle(family_of(mode) << 16 | uint32_t(index));
    int slot = appl_fs_find_open_slot(handle);
    if (slot >= 0) {
        // An earlier create of this slot that was never closed: its clusters go, and only its.
        drop_new_clusters(file_handle_array[slot]);
    } else {
        slot = first_free_slot();
        if (slot < 0)
            return -1;
    }
    opened_file_handle[slot] = uint32_t(handle);
    fill_record(file_handle_array[slot], header);
    return handle;
}

appl_fs_handle drv_fs_appl_open(const char *name, uint32_t mode, uint32_t)
{
    if (!name || mode >= APPL_FS_MODES)
        return -1;
    appl_fs_file_header header;
    int index = -1;
    if (appl_fs_find_file_index(name, uint8_t(mode), &index, &header) != 0 || index < 0)
        return -1;
    const appl_fs_handle handle = appl_fs_handle(family_of(mode) << 16 | uint32_t(index));
    if (appl_fs_find_open_slot(handle) >= 0)
        return -1;
    const int slot = first_free_slot();
    if (slot < 0)
        return -1;
    opened_file_handle[slot] = uint32_t(handle);
    appl_fs_open_file &file = file_handle_array[slot];
    fill_record(file, header);
    file.disk_last_cluster = appl_fs_last_cluster(header.first_FAT_index);
    return handle;
}

int drv_fs_appl_close(appl_fs_handle handle)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0) {
        APPL_FS_TRACE("this file is not opened\n");
        return -1;
    }
    appl_fs_open_file &file = file_handle_array[slot];
    if (uint32_t(handle) >> 16 != APPL_FS_FAMILY_READ) {
        // Only a file made by this create joins the counts (a reopened one is counted already).
        // The count is checked before anything is written, so a refusal leaves the disk as it
        // was and the caller's abort leaves no file.
        const bool counted = file.state == 0 && std::strcmp(file.name, APPL_FS_SYSTEM_FILE) != 0;
        if (counted) {
            const int kind = appl_fs_kind(file.file_ext);
            const uint32_t folder = kind == int(APPL_FS_KIND_SYSTEM) ? 1 : file.folder;
            if (kind < 0 || folder < 1 || folder > APPL_FS_FOLDERS ||
                appl_fs_file_num[kind][folder - 1] >= APPL_FS_MAX_PER_KIND)
                return -1;
        }
        appl_fs_file_header header = appl_fs_cleared_header();
        std::memcpy(header.name, file.name, sizeof header.name);
        std::memcpy(header.file_ext, file.file_ext, sizeof header.file_ext);
        header.folder = file.folder;
        header.date = file.date;
        header.time = file.time;
        header.size = file.size;
        header.reserved = file.reserved;
        header.first_FAT_index = file.first_FAT_index;
        header.state = 1;
        // The table goes first: a failure between the two leaves unused clusters, never a file
        // that points into free ones.
        if (appl_fs_write_FAT() != 0 ||
            write_file_header_from_index(uint32_t(handle) & 0xFFFF, &header) != 0) {
            APPL_FS_TRACE("drv_fs_appl_close : hdd write error\n");
            return -1;
        }
        if (counted)
            appl_fs_update_file_num(0, file.folder, 0, file.file_ext);
    }
    for (uint32_t s = 0; s < APPL_FS_HANDLES; ++s)
        if (opened_file_handle[s] == uint32_t(handle))
            free_slot(int(s));
    return 0;
}

void drv_fs_appl_abort(appl_fs_handle handle)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0)
        return;
    // Only this file's new clusters are freed: reloading the table would also drop those of
    // files other handles are still writing. When any was freed the disk's table is brought in
    // line, so that another file's close cannot have left them allocated there.
    if (drop_new_clusters(file_handle_array[slot]))
        appl_fs_write_FAT();
    free_slot(slot);
}

int drv_fs_appl_write(appl_fs_handle handle, const void *buffer, uint32_t length)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0) {
        APPL_FS_TRACE("this file is not opened\n");
        return -1;
    }
    appl_fs_open_file &file = file_handle_array[slot];
    if (file.first_FAT_index == 0) {
        const int cluster = appl_fs_get_free_FAT();
        if (cluster < 0) {
            APPL_FS_TRACE("ERROR : FAT FULL.. \n");
            return -1;
        }
        file.first_FAT_index = uint16_t(cluster);
        file.cluster_number = 0;
        enter_cluster(file, uint16_t(cluster));
    }
    if (!appl_fs_valid_cluster(file.current_cluster))
        return -1;
    const auto *source = static_cast<const uint8_t *>(buffer);
    uint32_t remaining = length;
    for (;;) {
        const uint32_t room =
            (appl_fs_geom.cluster_size - file.lba_offset) * SECTOR_BYTES - file.byte_offset;
        const uint32_t part = remaining < room ? remaining : room;
        if (appl_fs_write_in_cluster(file, source, part) != 0)
            return -1;
        source += part;
        remaining -= part;
        if (remaining == 0)
            break;
        // Past the cluster: the file's own next cluster when it goes on (an overwrite inside
        // the file), else a new one linked after this one.
        const uint16_t next = appl_fs_FAT[file.current_cluster];
        uint16_t cluster;
        if (appl_fs_valid_cluster(next)) {
            cluster = next;
        } else if (next == APPL_FS_FAT_LAST) {
            const int fresh = appl_fs_get_free_FAT();
            if (fresh < 0) {
                APPL_FS_TRACE("ERROR : FAT FULL.. \n");
                return -1;
            }
            cluster = uint16_t(fresh);
            appl_fs_FAT[file.current_cluster] = cluster;
        } else {
            return -1; // a broken chain
        }
        ++file.cluster_number;
        enter_cluster(file, cluster);
    }
    // An overwrite inside the file leaves the size where it was.
    const uint32_t end = position_of(file);
    if (end > file.size)
        file.size = end;
    return int(length);
}

int drv_fs_appl_read(appl_fs_handle handle, void *buffer, uint32_t length)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0)
        return -1;
    appl_fs_open_file &file = file_handle_array[slot];
    const uint32_t position = position_of(file);
    if (position >= file.size || !appl_fs_valid_cluster(file.current_cluster))
        return -1;
    uint32_t remaining = length < file.size - position ? length : file.size - position;
    auto *target = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    for (;;) {
        const uint32_t room =
            (appl_fs_geom.cluster_size - file.lba_offset) * SECTOR_BYTES - file.byte_offset;
        const uint32_t part = remaining < room ? remaining : room;
        if (appl_fs_read_in_cluster(file, target, part) != 0)
            return -1;
        target += part;
        remaining -= part;
        done += part;
        if (remaining == 0)
            break;
        const uint16_t next = appl_fs_FAT[file.current_cluster];
        if (!appl_fs_valid_cluster(next))
            break; // the chain ends before the size: what was read is all there is
        ++file.cluster_number;
        enter_cluster(file, next);
    }
    return done == 0 ? -1 : int(done);
}

int drv_fs_appl_tell(appl_fs_handle handle)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0)
        return -1;
    return int(position_of(file_handle_array[slot]));
}

int drv_fs_appl_seek(appl_fs_handle handle, int32_t offset, int whence)
{
    const int slot = appl_fs_find_open_slot(handle);
    if (slot < 0)
        return -1;
    appl_fs_open_file &file = file_handle_array[slot];
    const int64_t size = file.size;
    int64_t target = 0;
    switch (whence) {
    case APPL_FS_SEEK_SET:
        target = offset;
        break;
    case APPL_FS_SEEK_CUR:
        target = int64_t(position_of(file)) + offset;
        break;
    case APPL_FS_SEEK_END:
        target = size + offset;
        if (target < 0)
            target = size;
        break;
    default:
        target = 0;
        break;
    }
    if (target < 0)
        target = 0;
    if (target > size)
        target = size;
    if (!appl_fs_valid_cluster(file.first_FAT_index)) {
        // No data yet, or a first cluster outside the table: nothing to walk.
        file.cluster_number = 0;
        file.lba_offset = 0;
        file.byte_offset = 0;
        return 0;
    }
    const uint32_t cluster_bytes = appl_fs_geom.cluster_bytes;
    uint32_t wanted = uint32_t(target) / cluster_bytes;
    uint32_t inside = uint32_t(target) % cluster_bytes;
    // The end of a file whose last cluster is full stays at the end of that cluster.
    if (inside == 0 && wanted > 0 && uint32_t(target) == size) {
        --wanted;
        inside = cluster_bytes;
    }
    uint16_t cluster = file.first_FAT_index;
    uint32_t steps = 0;
    while (steps < wanted && steps < APPL_FS_FAT_ENTRIES) {
        const uint16_t next = appl_fs_FAT[cluster];
        if (!appl_fs_valid_cluster(next))
            break;
        cluster = next;
        ++steps;
    }
    if (steps < wanted) {
        // The chain is shorter than the size says: stop at the end of its last cluster.
        inside = cluster_bytes;
        target = int64_t(steps) * cluster_bytes + cluster_bytes;
    }
    file.cluster_number = steps;
    enter_cluster(file, cluster);
    file.lba_offset = uint16_t(inside / SECTOR_BYTES);
    file.byte_offset = uint16_t(inside % SECTOR_BYTES);
    return int(target);
}

uint32_t drv_fs_appl_get_file_size(appl_fs_handle handle)
{
    const int index = appl_fs_handle_to_index(handle);
    appl_fs_file_header header;
    if (index < 0 || read_file_header_from_index(uint32_t(index), &header) != 0)
        return 0;
    return header.size;
}

int drv_fs_appl_get_file_dir(appl_fs_handle handle)
{
    const int index = appl_fs_handle_to_index(handle);
    appl_fs_file_header header;
    if (index < 0 || read_file_header_from_index(uint32_t(index), &header) != 0)
        return -1;
    return int(header.folder);
}

int drv_fs_appl_get_file_info(appl_fs_handle handle, appl_fs_file_info *info)
{
    const int index = appl_fs_handle_to_index(handle);
    appl_fs_file_header header;
    if (!info || index < 0 || read_file_header_from_index(uint32_t(index), &header) != 0)
        return -1;
    info->time = header.time;
    info->size = header.size;
    return 0;
}

int drv_fs_appl_get_file_info_by_name(const char *name, appl_fs_file_info *info, uint8_t mode)
{
    appl_fs_file_header header;
    int index = -1;
    if (!name || !info || appl_fs_find_file_index(name, mode, &index, &header) != 0 || index < 0)
        return -1;
    info->time = header.time;
    info->size = header.size;
    return 0;
}
