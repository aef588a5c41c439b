// The application store's folders: current folders, counts, the search by extension, move,
// delete, rename and space.
#include <cstring>

#include "mw/appl_fs/appl_fs_internal.h"
#include "platform/kernel/kernel.h"

namespace
{

// Selects folders per access mode and finds, counts, moves, deletes and renames files by working
// on their headers. A folder is a fixed range of 1200 header slots, so a search is a scan of that
// range and a move is a copy of the header into another range, while the file's clusters stay put.
// Searches share this buffer and keep their place per mode in `appl_fs_last_found`. Operations
// that change the disk refuse open files and write headers before the cluster table or the counts,
// so that a failure leaves no header pointing at freed data.
char found_name[38]; ///< the last search's result

// An unknown mode gives folder 0, which the searches refuse and the count takes as all folders.
uint32_t folder_of_mode(uint8_t mode)
{
    return mode < APPL_FS_MODES ? appl_fs_cur_dir[mode] : 0;
}

bool ext_matches(const appl_fs_file_header &header, const char *ext, uint8_t length)
{
    // Four bytes include the NUL and so ask for the whole extension; a shorter length compares a
    // prefix, as "mp" with length 2 matches "mp3", and length 0 matches everything.
    return std::strncmp(header.file_ext, ext, length > 3 ? 4 : length) == 0;
}

/// The first header in use from `from` up to the end of folder `folder`'s region that matches.
const char *search(uint32_t from, const char *ext, uint8_t length, uint8_t mode)
{
    const uint32_t folder = folder_of_mode(mode);
    if (!ext || folder < 1 || folder > APPL_FS_FOLDERS)
        return nullptr;
    const uint32_t end = folder * APPL_FS_FOLDER_SLOTS;
    uint8_t sector[512];
    // No header sector has this number, so the first pass always reads.
    uint32_t loaded = ~0u;
    for (uint32_t index = from; index < end; ++index) {
        // One sector holds eight headers: each is read once per pass.
        const uint32_t lba = APPL_FS_HEADER_LBA + index / APPL_FS_HEADERS_PER_SECTOR;
        if (lba != loaded) {
            // A failed read looks to the caller like the end of the folder.
            if (appl_fs_read_sectors(lba, 1, sector) != 0)
                return nullptr;
            loaded = lba;
        }
        appl_fs_file_header header;
        // Slot 1203, for example, is in sector 307489 + 150, at byte 3 x 64 = 192.
        appl_fs_decode_header(sector + (index % APPL_FS_HEADERS_PER_SECTOR) * APPL_FS_HEADER_BYTES,
                              index, &header);
        if (header.state != 1 || header.folder != folder || !ext_matches(header, ext, length))
            continue;
        // The index is in range: a mode of 3 or more gave folder 0 and was turned away above.
        appl_fs_last_found[mode] = index;
        std::memset(found_name, 0, sizeof found_name);
        std::memcpy(found_name, header.name, APPL_FS_NAME_BYTES);
        return found_name;
    }
    return nullptr;
}

} // namespace

int drv_fs_appl_change_dir(uint8_t mode, uint32_t folder)
{
    if (mode >= APPL_FS_MODES)
        return -1;
    if (folder > APPL_FS_FOLDERS) {
        APPL_FS_TRACE("FAV NUM EXCEED.. SO RETURN FAIL>>>>>>>>>>>>>>>>>>>>>>>>>>>\n");
        return -1;
    }
    // The mode's last-found index stays as it is, so a new listing has to begin with
    // `drv_fs_appl_find_first`.
    appl_fs_cur_dir[mode] = folder;
    return 0;
}

uint32_t drv_fs_appl_get_cur_dir(uint8_t mode)
{
    return folder_of_mode(mode);
}

uint32_t drv_fs_appl_get_file_num(uint8_t mode, const char *ext)
{
    const uint32_t folder = folder_of_mode(mode);
    if (folder > APPL_FS_FOLDERS)
        return 0;
    // A negative kind, from a null or unknown extension, adds up all three rows.
    const int kind = ext ? appl_fs_kind(ext) : -1;
    uint32_t sum = 0;
    for (uint32_t row = 0; row < APPL_FS_KINDS; ++row) {
        if (kind >= 0 && row != uint32_t(kind))
            continue;
        for (uint32_t f = 1; f <= APPL_FS_FOLDERS; ++f)
            if (folder == 0 || folder == f)
                sum += appl_fs_file_num[row][f - 1];
    }
    return sum;
}

const char *drv_fs_appl_find_first(const char *ext, uint8_t length, uint8_t mode)
{
    const uint32_t folder = folder_of_mode(mode);
    if (folder < 1 || folder > APPL_FS_FOLDERS)
        return nullptr;
    return search((folder - 1) * APPL_FS_FOLDER_SLOTS, ext, length, mode);
}

const char *drv_fs_appl_find_next(const char *ext, uint8_t length, uint8_t mode)
{
    if (mode >= APPL_FS_MODES)
        return nullptr;
    const uint32_t folder = folder_of_mode(mode);
    if (folder < 1 || folder > APPL_FS_FOLDERS)
        return nullptr;
    // Continues after the last hit, but not before the current folder's first slot: with a last
    // hit at 5 and folder 2 selected, the search starts at 1200.
    uint32_t from = appl_fs_last_found[mode] + 1;
    if (from < (folder - 1) * APPL_FS_FOLDER_SLOTS)
        from = (folder - 1) * APPL_FS_FOLDER_SLOTS;
    return search(from, ext, length, mode);
}

int drv_fs_appl_move(const char *name, uint16_t target)
{
    const uint32_t source = appl_fs_cur_dir[APPL_FS_READ];
    // A move to the current folder succeeds at once, before the name is looked at.
    if (target == source)
        return 0;
    if (!name || target < 1 || target > APPL_FS_FOLDERS)
        return -1;
    appl_fs_file_header header;
    int index = -1;
    if (appl_fs_find_file_index(name, APPL_FS_READ, &index, &header) != 0 || index < 0)
        return -1;
    // An open handle would write the header back into the old slot at its close.
    if (appl_fs_index_is_open(uint32_t(index)))
        return -1;
    const int kind = appl_fs_kind(header.file_ext);
    if (kind < 0)
        return -1;
    // System files are exempt from the limit of 500 and from the check that the source count is
    // above 0.
    if (kind != int(APPL_FS_KIND_SYSTEM) &&
        (appl_fs_file_num[kind][header.folder - 1] == 0 ||
         appl_fs_file_num[kind][target - 1] >= APPL_FS_MAX_PER_KIND))
        return -1;
    // The new slot is written before the old one is cleared, and the counts move last: a full
    // target region or a failed write loses neither the file nor its count.
    const uint32_t write_folder = appl_fs_cur_dir[APPL_FS_WRITE];
    // The search for a free slot only looks in a mode's current folder, so the write mode's folder
    // is borrowed for it and put back before any return.
    appl_fs_cur_dir[APPL_FS_WRITE] = target;
    appl_fs_file_header scratch;
    int free_index = -1;
    const int searched = appl_fs_find_file_index(nullptr, APPL_FS_WRITE, &free_index, &scratch);
    appl_fs_cur_dir[APPL_FS_WRITE] = write_folder;
    if (searched != 0 || free_index < 0)
        return -1;
    // Kept for the counts, as the header's own folder is overwritten next.
    const uint32_t from_folder = header.folder;
    header.folder = target;
    if (write_file_header_from_index(uint32_t(free_index), &header) != 0)
        return -1;
    const appl_fs_file_header cleared = appl_fs_cleared_header();
    if (write_file_header_from_index(uint32_t(index), &cleared) != 0) {
        // Takes the new copy back, so that two headers do not share one cluster chain.
        write_file_header_from_index(uint32_t(free_index), &cleared);
        return -1;
    }
    appl_fs_update_file_num(2, from_folder, uint8_t(target), header.file_ext);
    return 0;
}

int drv_fs_appl_delete(const char *name)
{
    if (!name)
        return -1;
    appl_fs_file_header header;
    int index = -1;
    if (appl_fs_find_file_index(name, APPL_FS_READ, &index, &header) != 0 || index < 0)
        return -1;
    if (appl_fs_index_is_open(uint32_t(index))) {
        APPL_FS_TRACE("THIS FILE IS OPENED....CAN'T DEL FILE\n");
        return -1;
    }
    // Header first: no header is ever left pointing at freed clusters.
    const appl_fs_file_header cleared = appl_fs_cleared_header();
    if (write_file_header_from_index(uint32_t(index), &cleared) != 0)
        return -1;
    // The header read earlier still holds the chain's start, although its slot on the disk is
    // already cleared. The chain is freed in the table in memory; the write below puts that on the
    // disk.
    appl_fs_free_chain(header.first_FAT_index);
    if (appl_fs_write_FAT() != 0)
        return -1;
    // The file is gone whatever the counts say; a count already at 0 stays there.
    appl_fs_update_file_num(1, header.folder, 0, header.file_ext);
    return 0;
}

int drv_fs_appl_rename(const char *old_name, const char *new_name)
{
    if (!old_name || !appl_fs_name_ok(new_name))
        return -1;
    appl_fs_file_header header;
    int index = -1;
    if (appl_fs_find_file_index(old_name, APPL_FS_READ, &index, &header) != 0 || index < 0)
        return -1;
    if (appl_fs_index_is_open(uint32_t(index)))
        return -1;
    // The extension decides the file's kind and count: a new name keeps it. Names stay unique
    // within a folder.
    const size_t length = std::strlen(new_name);
    // `length - 3` and the copy below rely on `appl_fs_name_ok` for the length: at least three
    // characters, and short enough to leave a NUL in the 30 bytes.
    if (std::strncmp(new_name + length - 3, header.file_ext, 3) != 0)
        return -1;
    appl_fs_file_header other;
    int other_index = -1;
    if (appl_fs_find_file_index(new_name, APPL_FS_READ, &other_index, &other) != 0)
        return -1;
    // Finding the file itself is no clash: renaming it to its present name just rewrites the
    // header.
    if (other_index >= 0 && other_index != index)
        return -1;
    // Cleared first, so that nothing of a longer old name remains behind the new one.
    std::memset(header.name, 0, sizeof header.name);
    std::memcpy(header.name, new_name, length);
    return write_file_header_from_index(uint32_t(index), &header);
}

void drv_fs_appl_get_space(uint32_t *total, uint32_t *free_space)
{
    uint32_t free_entries = 0;
    // Covers clusters 1 to 32766, the same 32766 that the total below counts. Cluster 0 is left
    // out because 0 as a header's first cluster means no data.
    for (uint32_t i = 1; i < APPL_FS_MAX_CLUSTER; ++i)
        if (appl_fs_FAT[i] == APPL_FS_FAT_FREE)
            ++free_entries;
    const uint32_t cluster = appl_fs_geom.cluster_size;
    if (total)
        *total = cluster * (APPL_FS_MAX_CLUSTER - 1) / 2000;
    // Multiplied before dividing, since a cluster is smaller than a unit. Mounted with
    // `APPL_FS_SIZE`, a cluster has 191 sectors and an empty store gives 191 x 32766 / 2000 =
    // 3129.
    if (free_space)
        *free_space = free_entries * cluster / 2000;
}

uint32_t drv_fs_appl_get_dir_by_name(const char *name, uint8_t mode)
{
    appl_fs_file_header header;
    int index = -1;
    if (name && appl_fs_find_file_index(name, mode, &index, &header) == 0 && index >= 0)
        return header.folder;
    // For a name that is not found the answer is the read mode's folder, whatever `mode` was, so
    // the result does not tell whether the file exists.
    return appl_fs_cur_dir[APPL_FS_READ];
}

void appl_fs_show_file_num()
{
    // Indexed by kind, so the order must follow the `APPL_FS_KIND_` values.
    static const char *const titles[APPL_FS_KINDS] = {
        "*** MP3 FILE NUM ***\n", "*** PHOTO FILE NUM ***\n", "*** OTHER FILE NUM ***\n"};
    for (uint32_t kind = 0; kind < APPL_FS_KINDS; ++kind) {
        kernel::printf("%s", titles[kind]);
        for (uint32_t folder = 1; folder <= APPL_FS_FOLDERS; ++folder)
            kernel::printf("%dth FAV = %d\n", int(folder), int(appl_fs_file_num[kind][folder - 1]));
    }
}
