// The drv_fs API of the recording volume: each operation under dvr_fs_sem.
#include <cstring>

#include "mw/db/list_view.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf_internal.h"
#include "mw/rec_timer/rec_timer.h"

namespace
{

/// Holds dvr_fs_sem for a scope; nothing while the volume has none (before the first mount).
class fs_lock
{
public:
    // Keeps its own copy of the id, so the destructor signals the semaphore that was waited on,
    // even if pxf_volume.sem changes within the scope.
    fs_lock() : sem_(pxf_volume.sem)
    {
        if (sem_)
            os_wait_semaphore(sem_, OS_WAIT_FOREVER);
    }
    ~fs_lock()
    {
        if (sem_)
            os_signal_semaphore(sem_);
    }
    // A copy would signal a second time for a single wait.
    fs_lock(const fs_lock &) = delete;
    fs_lock &operator=(const fs_lock &) = delete;

private:
    os_sem_id sem_;
};

// The gate before the file tables are used: without a main header there is no mounted volume to
// look in. Most callers ask while they hold the semaphore, so the answer holds for the rest of
// their work.
bool ready()
{
    return main_header != nullptr;
}

/// Reads the header of a table entry into a fresh buffer; null when there is none.
uint8_t *entry_header(uint16_t table_index)
{
    // Two numberings meet here: the table index is the place in the list of recordings, the file
    // index the slot of the header on the disk. Disk reads and writes need the second.
    const uint16_t file_index = file_get_file_index(table_index);
    if (file_index >= PXF_MAX_FILES)
        return nullptr;
    uint8_t *header = pxf_alloc(PXF_HEADER_BYTES);
    if (!header) {
        kernel::printf("malloc fail.\n");
        return nullptr;
    }
    if (file_read_header(header, file_index) != 0) {
        pxf_free(header);
        return nullptr;
    }
    // The buffer now belongs to the caller, who gives it back with pxf_free.
    return header;
}

/// Reads a table entry's header from the disk under the semaphore and hands it to `take`; -1 when
/// there is none (also above 1999).
template <typename Take>
int with_header(uint16_t table_index, const char *trace, Take take)
{
    // The format gets the table index as its one argument; a null trace prints nothing.
    if (trace && dvr_trace)
        kernel::printf(trace, table_index);
    if (table_index >= PXF_MAX_FILES)
        return -1;
    fs_lock lock;
    uint8_t *header = ready() ? entry_header(table_index) : nullptr;
    if (!header)
        return -1;
    // Runs with the semaphore held and on a buffer that is freed right after, so `take` must copy
    // out what it needs and keep no pointer into the header. When -1 is returned it has not run,
    // and the caller's outputs are unchanged.
    take(header);
    pxf_free(header);
    return 0;
}

/// Sets one byte of a file's header, on the disk and in an open file's shared header.
int set_header_byte(uint16_t table_index, uint32_t offset, uint8_t value, const char *text)
{
    if (table_index >= PXF_MAX_FILES)
        return -1;
    fs_lock lock;
    if (!ready() || table_index >= pxf_file_num())
        return -1;
    // Any offset other than FH_LOCK_INFO counts as the scramble byte, so a third kind of byte
    // would need its own case here.
    if (offset == FH_LOCK_INFO)
        file_fast_info[table_index].lock_info = value;
    else
        file_fast_info[table_index].scramble = value;
    const uint16_t file_index = file_get_file_index(table_index);
    uint8_t *header = entry_header(table_index);
    if (!header)
        return -1;
    // The header is written back as a whole, which is why it was read first: the other fields must
    // keep their values.
    header[offset] = value;
    file_write_header(header, file_index);
    pxf_free(header);
    // An open file writes its own copy at its close: that copy gets the value too.
    if (uint8_t *open = pxf_open_header(file_index, nullptr))
        open[offset] = value;
    kernel::printf(text, file_index, value);
    return 0;
}

} // namespace

int drv_fs_mount()
{
    // Before the first mount there is no semaphore to wait on. The id is read once, so one that
    // appears during the mount is not signalled without a wait.
    const os_sem_id existing = pxf_volume.sem;
    if (existing)
        os_wait_semaphore(existing, OS_WAIT_FOREVER);
    const int result = file_system_mount();
    if (existing)
        os_signal_semaphore(existing);
    return result;
}

int drv_fs_format()
{
    if (dvr_trace)
        kernel::printf(" drv_fs_format\n");
    const os_sem_id existing = pxf_volume.sem;
    if (existing)
        os_wait_semaphore(existing, OS_WAIT_FOREVER);
    // Taken before formatting, to tell a volume that becomes mounted by it from one that was
    // mounted all along. Only the first kind has its list of reserved recordings cleared below.
    const uint32_t was_mounted = file_system_mounted;
    const int result = file_format();
    if (existing)
        os_signal_semaphore(existing);
    // The list writes its sectors through the volume, under the semaphore just released.
    if (!was_mounted && file_system_mounted)
        reserved_rec_clear_all();
    // The outcome of the format alone; clearing the list does not change it.
    return result;
}

int drv_fs_clear()
{
    fs_lock lock;
    return file_system_clear();
}

uint32_t drv_fs_get_disk_size()
{
    fs_lock lock;
    return file_get_disk_size();
}

uint32_t drv_fs_get_total_space()
{
    fs_lock lock;
    return file_get_total_space();
}

// The result is 0 in every case, so a caller learns about the volume only from the value itself.
int drv_fs_get_total_remain_space(uint32_t *megabytes)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_get_total_remain_space\n");
    fs_lock lock;
    *megabytes = file_get_remain_space();
    return 0;
}

int drv_fs_get_total_remain_time(uint32_t *seconds)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_get_total_remain_time\n");
    fs_lock lock;
    *seconds = file_get_remain_time();
    return 0;
}

int drv_fs_get_total_file_num(uint32_t *count)
{
    fs_lock lock;
    *count = file_get_total_file_num();
    return 0;
}

int drv_fs_fopen(pxf_file_handle **handle, uint16_t table_index, const char *name, uint8_t mode)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fopen(%d, %d)\n", table_index, mode);
    // 0xFFFF is let through for file_open to interpret; the other values from PXF_MAX_FILES up end
    // here with -2, before the semaphore is taken.
    if (table_index != 0xFFFF && table_index >= PXF_MAX_FILES)
        return -2;
    fs_lock lock;
    if (!ready())
        return -2;
    return file_open(handle, table_index, name, mode);
}

// The result is unsigned, so 255 stands for failure, both for an index out of range and for a
// volume that is not mounted.
uint8_t drv_fs_fdelete(uint16_t table_index)
{
    if (table_index >= PXF_MAX_FILES)
        return 255;
    fs_lock lock;
    return ready() ? file_delete(table_index) : 255;
}

// Goes from the place in the list to the header slot; drv_fs_get_file_table_index goes the other
// way. Both answer 0xFFFF for an index out of range.
uint16_t drv_fs_get_real_file_index(uint16_t table_index)
{
    if (dvr_trace > 1)
        kernel::printf(" drv_fs_get_real_file_index(%d)\n", table_index);
    if (table_index >= PXF_MAX_FILES)
        return 0xFFFF;
    fs_lock lock;
    return file_get_file_index(table_index);
}

uint16_t drv_fs_get_file_table_index(uint16_t file_index)
{
    if (dvr_trace > 1)
        kernel::printf(" drv_fs_get_file_table_index(%d)\n", file_index);
    if (file_index >= PXF_MAX_FILES)
        return 0xFFFF;
    fs_lock lock;
    return file_get_table_index(file_index);
}

uint8_t drv_fs_get_file_open_instance_num(uint16_t table_index)
{
    if (dvr_trace > 1)
        kernel::printf(" drv_fs_get_file_open_instance_num(%d)\n", table_index);
    if (table_index >= PXF_MAX_FILES)
        return 255;
    fs_lock lock;
    return file_get_file_open_instance_num(table_index);
}

// Answers from the tables in memory, with no disk read and no semaphore. Each output pointer may
// be null when its value is not wanted.
int drv_fs_get_file_info(uint16_t table_index, char *name, uint32_t *start_time,
                         uint32_t *start_mjd, uint32_t *seconds, uint8_t *lock_info,
                         uint8_t *scramble)
{
    if (dvr_trace > 1)
        kernel::printf(" drv_fs_get_file_info(%d)\n", table_index);
    if (table_index >= PXF_MAX_FILES)
        return -1;
    // Without a volume this still counts as success: the name becomes empty and the other outputs
    // keep their old values.
    if (!ready()) {
        if (name)
            name[0] = '\0';
        return 0;
    }
    if (name) {
        const uint8_t *text = pxf_fat(table_index) + FAT_FILE_NAME;
        uint32_t skip = 0;
        // Drops leading bytes up to 0x20 and from 0x80 to 0x9E, so 0x05 followed by "News" gives
        // "News". It ends at the first other byte, at the terminator or after 38 bytes; a name
        // made only of such bytes comes out empty.
        while (skip < 38 && text[skip] != 0 &&
               (text[skip] <= 0x20 || (text[skip] >= 0x80 && text[skip] <= 0x9E)))
            ++skip;
        uint32_t length = 0;
        // The bound covers the skipped bytes too, so the copy does not read beyond PXF_NAME_MAX +
        // 1 bytes of the field.
        while (skip + length < PXF_NAME_MAX + 1 && text[skip + length] != 0)
            ++length;
        std::memcpy(name, text + skip, length);
        name[length] = '\0';
    }
    const file_fast_info_entry &info = file_fast_info[table_index];
    if (start_time)
        *start_time = info.start_time;
    if (start_mjd)
        *start_mjd = info.start_mjd;
    // Rounds down: 59999 ms count as 59 seconds.
    if (seconds)
        *seconds = info.duration_ms / 1000;
    if (lock_info)
        *lock_info = info.lock_info;
    if (scramble)
        *scramble = info.scramble;
    return 0;
}

// Reads the name from the header on the disk and copies the field as it stands, leading bytes
// included, where drv_fs_get_file_info strips them. The buffer must hold PXF_NAME_MAX + 1 bytes.
int file_get_file_name(uint16_t table_index, char *name)
{
    return with_header(table_index, " file_get_file_name(%d)\n", [&](const uint8_t *header) {
        std::memcpy(name, header + FH_FILE_NAME, PXF_NAME_MAX + 1);
    });
}

// Goes to the disk for each call, unlike the values in file_fast_info.
int drv_fs_get_file_size(uint16_t table_index, uint32_t *sectors)
{
    return with_header(table_index, nullptr,
                       [&](const uint8_t *header) { *sectors = be32(header + FH_FILE_SIZE); });
}

int drv_fs_get_file_video_pid(uint16_t table_index, uint16_t *pid)
{
    return with_header(table_index, " drv_fs_get_file_video_pid(%d)\n",
                       [&](const uint8_t *header) { *pid = be16(header + FH_VIDEO_PID); });
}

int drv_fs_get_file_radio_tv(uint16_t table_index, uint8_t *video)
{
    return with_header(table_index, " drv_fs_get_file_radio_tv(%d)\n",
                       [&](const uint8_t *header) { *video = header[FH_VIDEO_FLAG]; });
}

int drv_fs_get_file_scramble_block_num(uint16_t table_index, uint8_t *count)
{
    return with_header(table_index, " drv_fs_get_file_scramble_block_num(%d)\n",
                       [&](const uint8_t *header) {
                           *count = static_cast<uint8_t>(be32(header + FH_SCRAMBLE_BLOCK_NUM));
                       });
}

// The first argument is ignored. `*resume_seconds` is rounded down from milliseconds, so 61999
// gives 61, and `*tail` is a flag: a tail length of 5 gives 0, one of 6 gives 1. The channel
// number is looked up in the database while the semaphore is held.
int drv_fs_get_file_record_channel_info(uint32_t, uint16_t table_index, uint16_t *number,
                                        char *name, uint8_t *video, uint32_t *resume_seconds,
                                        uint8_t *bookmarks, uint8_t *tail)
{
    return with_header(table_index, " drv_fs_get_file_record_channel_info(%d)\n",
                       [&](const uint8_t *header) {
                           *number = db_get_channel_number(be16(header + FH_SERVICE_INDEX));
                           std::memcpy(name, header + FH_CHANNEL_NAME, 38);
                           // The last of the 38 copied bytes gives way to the terminator, so a
                           // full field loses its final character and `name` needs 38 bytes.
                           name[37] = '\0';
                           *video = header[FH_VIDEO_FLAG];
                           *resume_seconds = be32(header + FH_RESUME_MS) / 1000;
                           *bookmarks = static_cast<uint8_t>(be32(header + FH_BOOKMARKS));
                           *tail = be16(header + FH_TAIL_LENGTH) >= 6 ? 1 : 0;
                       });
}

int drv_fs_get_file_scramble_block(uint16_t table_index, const uint32_t **starts,
                                   const uint32_t **ends)
{
    // Static, because the caller receives pointers to the lists and not copies. They stay readable
    // after the return and must not be freed, but the next successful call overwrites them,
    // whichever file it is for.
    static uint32_t start_list[10];
    static uint32_t end_list[10];
    return with_header(table_index, " drv_fs_get_file_scramble_block (%d)\n",
                       [&](const uint8_t *header) {
                           // All ten pairs are copied, whatever block count the header holds.
                           // Entries are four bytes apart, so number 3 is read 12 bytes after the
                           // start of its array.
                           for (int i = 0; i < 10; ++i) {
                               start_list[i] = be32(header + FH_SCRAMBLE_BLOCK_START + 4 * i);
                               end_list[i] = be32(header + FH_SCRAMBLE_BLOCK_END + 4 * i);
                           }
                           *starts = start_list;
                           *ends = end_list;
                       });
}

// Takes the header slot, not the table index, and reads the disk, so it does not depend on
// file_fast_info. It takes no semaphore itself. As in drv_fs_get_file_info, each output pointer
// may be null.
int file_get_file_info(uint16_t file_index, char *name, uint32_t *start_time, uint32_t *start_mjd,
                       uint32_t *seconds, uint8_t *lock_info, uint8_t *scramble)
{
    if (file_index >= PXF_MAX_FILES) {
        kernel::printf("FILE INDEX ERROR: file_get_file_info\n");
        return -1;
    }
    uint8_t *header = pxf_alloc(PXF_HEADER_BYTES);
    if (!header) {
        kernel::printf("file_get_file_info: malloc fail.\n");
        return -1;
    }
    const int result = file_read_header(header, file_index);
    if (result == 0) {
        if (name)
            std::memcpy(name, header + FH_FILE_NAME, PXF_NAME_MAX + 1);
        if (start_time)
            *start_time = be32(header + FH_START_TIME);
        if (start_mjd)
            *start_mjd = be32(header + FH_START_MJD);
        if (seconds)
            *seconds = be32(header + FH_DURATION_MS) / 1000;
        if (lock_info)
            *lock_info = header[FH_LOCK_INFO];
        if (scramble)
            *scramble = header[FH_SCRAMBLE];
    }
    // Reached after a failed read as well, so the buffer is freed on both paths.
    pxf_free(header);
    // Folds the error codes of the read into a single -1; the outputs are then untouched.
    return result == 0 ? 0 : -1;
}

uint32_t drv_fs_get_used_sectors(const uint8_t *bitmap)
{
    fs_lock lock;
    return bitmap_used_sectors(bitmap);
}

uint32_t drv_fs_count_range(pxf_file_handle *handle, uint32_t from, uint32_t to)
{
    fs_lock lock;
    return bitmap_count_range(handle, from, to);
}

uint32_t drv_fs_get_bitmap_free_sectors(const uint8_t *bitmap)
{
    fs_lock lock;
    return bitmap_free_sectors(bitmap);
}

uint32_t drv_fs_count_from(const uint8_t *bitmap, uint32_t from, uint32_t to)
{
    fs_lock lock;
    return bitmap_count_from(bitmap, from, to);
}

uint32_t drv_fs_get_free_sectors()
{
    fs_lock lock;
    // 0 means a full volume as well as none mounted; a caller who has to tell them apart must ask
    // elsewhere.
    return ready() ? file_get_free_sectors() : 0;
}

uint32_t drv_fs_get_file_sectors(pxf_file_handle *handle)
{
    fs_lock lock;
    return file_get_file_sectors(handle);
}

uint32_t drv_fs_get_file_mbytes(pxf_file_handle *handle)
{
    fs_lock lock;
    return file_get_file_mbytes(handle);
}

uint32_t drv_fs_get_file_seconds(pxf_file_handle *handle)
{
    fs_lock lock;
    return file_get_file_seconds(handle);
}

int drv_fs_set_file_name(uint16_t table_index, const char *name)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_set_file_name(%s)\n", name);
    if (table_index >= PXF_MAX_FILES)
        return -1;
    fs_lock lock;
    if (!ready())
        return -1;
    // The index is translated and used within one hold of the semaphore, so another operation that
    // takes it cannot change the table in between.
    return file_set_file_name(file_get_file_index(table_index), name);
}

// The text gets the header slot and the new value, in that order, so its two placeholders have to
// stay as they are.
int drv_fs_set_lock_info(uint16_t table_index, uint8_t lock)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_set_lock_info(%d, %d)\n", table_index, lock);
    return set_header_byte(table_index, FH_LOCK_INFO, lock, "file_index = %d, lock_info : %d\n");
}

int drv_fs_set_scramble_info(uint16_t table_index, uint8_t scramble)
{
    return set_header_byte(table_index, FH_SCRAMBLE, scramble, "file_index = %d, scramble : %d\n");
}

// Reads the copy in memory that set_header_byte updates, so no disk access is needed.
int drv_fs_get_lock_info(uint16_t table_index, uint8_t *lock)
{
    if (table_index >= PXF_MAX_FILES || !ready())
        return -1;
    *lock = file_fast_info[table_index].lock_info;
    return 0;
}

int drv_fs_get_scramble_info(uint16_t table_index, uint8_t *scramble)
{
    if (table_index >= PXF_MAX_FILES || !ready())
        return -1;
    *scramble = file_fast_info[table_index].scramble;
    return 0;
}

int drv_fs_fclose(pxf_file_handle *handle)
{
    // A null handle appears as 65535 in the trace; the handle itself is passed on to file_close as
    // it came.
    if (dvr_trace)
        kernel::printf(" drv_fs_fclose(%d)\n", handle ? handle->file_index : 0xFFFF);
    fs_lock lock;
    return file_close(handle);
}

int drv_fs_fread(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fread(%d)\n", static_cast<int>(position));
    fs_lock lock;
    // A null handle gives -1 without a call to file_read, and is reported like a failed read.
    const int result = handle ? file_read(handle, position, count, buffer) : -1;
    // Printed for each failure, even when tracing is off.
    if (result != 0)
        kernel::printf("drv_fs_fread ERR: %d\n", result);
    return result;
}

int drv_fs_fwrite(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer,
                  uint8_t append)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fwrite(%d)\n", static_cast<int>(position));
    fs_lock lock;
    // The same pattern as in drv_fs_fread: null becomes -1 and every failure is printed.
    const int result = handle ? file_write(handle, position, count, buffer, append) : -1;
    if (result != 0)
        kernel::printf("drv_fs_fwrite ERR: %d\n", result);
    return result;
}

int drv_fs_fwrite_header(pxf_file_handle *handle)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fwrite_header(%d)\n", handle ? handle->file_index : 0xFFFF);
    fs_lock lock;
    // A null handle and a slot without a table entry both end up as 0xFFFF, so the one test of `t`
    // below catches them all.
    const uint16_t file_index = handle ? handle->file_index : 0xFFFF;
    const uint16_t t = file_index < PXF_MAX_FILES ? file_get_table_index(file_index) : 0xFFFF;
    if (t >= PXF_MAX_FILES) {
        kernel::printf("Error: drv_fs_fwrite_header: invalid index: %d, %d\n", file_index, t);
        // The result is 0 here too; an invalid handle shows only on the console.
        return 0;
    }
    // The entry in memory is refreshed from the same header that goes to the disk, so the list and
    // the file agree.
    pxf_fill_fast_info(t, handle->header);
    file_write_header(handle->header, file_index);
    return 0;
}

uint16_t drv_fs_save_epg_data(const void *buffer, uint16_t length, uint16_t slot)
{
    fs_lock lock;
    const uint16_t written = file_write_epg_data(slot, buffer, length);
    // When the write to `slot` answers 0xFFFF, the data goes to file_save_epg_data instead. The
    // result can therefore differ from `slot`, and 0xFFFF from the first attempt never reaches the
    // caller directly.
    return written != 0xFFFF ? written : file_save_epg_data(buffer, length);
}

int drv_fs_change_read_position(pxf_file_handle *handle, uint32_t position)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_change_read_position(%d): %d\n",
                       handle ? handle->file_index : 0xFFFF, static_cast<int>(position));
    fs_lock lock;
    const int result = handle ? file_set_read_position(handle, position) : -1;
    if (result != 0)
        kernel::printf("Error : drv_fs_change_read_position: rc = %d\n", result);
    // A failure is printed but not returned, so callers cannot rely on the result to know that the
    // position moved.
    return 0;
}

uint8_t drv_fs_fcut(pxf_file_handle *handle, uint32_t a, uint32_t b)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fcut(%d)\n", handle ? handle->file_index : 0xFFFF);
    fs_lock lock;
    // `a` and `b` are handed on unchecked; a null handle ends here with 255.
    return handle ? file_cut(handle, a, b) : 255;
}

uint8_t drv_fs_fpaste(pxf_file_handle *handle, const char *name, uint32_t a, uint32_t b)
{
    if (dvr_trace)
        kernel::printf(" drv_fs_fcut(%d)\n", handle ? handle->file_index : 0xFFFF);
    fs_lock lock;
    // Treats a null handle as drv_fs_fcut does.
    return handle ? file_paste(handle, name, a, b) : 255;
}

uint16_t drv_fs_get_file_index_from_open_file_index(uint8_t slot)
{
    if (dvr_trace > 1)
        kernel::printf(" drv_fs_get_file_index_from_open_file_index(%d)\n", slot);
    // Open files have the slots 0 to 9; 10 and above are refused before the semaphore is taken.
    if (slot > 9)
        return 0xFFFF;
    fs_lock lock;
    return file_get_file_index_from_open_file_index(slot);
}

uint8_t drv_fs_write_reserved_rec(const void *buffer)
{
    // Called before the lock, so other operations on the volume are not held up by the wake-up.
    zel_dvr_hdd_wakeup(0, 1000);
    fs_lock lock;
    return file_write_reserved_rec(buffer);
}

uint8_t drv_fs_read_reserved_rec(void *buffer)
{
    // The same order as for writing: wake first, then lock.
    zel_dvr_hdd_wakeup(0, 1000);
    fs_lock lock;
    return file_read_reserved_rec(buffer);
}

int drv_fs_show_info()
{
    fs_lock lock;
    file_show_info();
    return 0;
}

int drv_fs_dump_file(uint16_t table_index)
{
    fs_lock lock;
    // The translated index serves only to check that the entry has a header; file_dump_file takes
    // the table index.
    if (!ready() || file_get_file_index(table_index) >= PXF_MAX_FILES)
        return -1;
    return file_dump_file(table_index);
}

// ---- A whole header or tail by table index, for transfers that copy recordings

namespace
{

/// The header slot of a table entry that exists; 0xFFFF otherwise. Under the semaphore.
uint16_t existing_file_index(uint16_t table_index)
{
    // The mount is tested first, as the number of files is of use only on a mounted volume.
    // Callers compare the answer with PXF_MAX_FILES, which catches both the 0xFFFF from here and
    // an entry without a valid slot.
    if (!ready() || table_index >= pxf_file_num())
        return 0xFFFF;
    return file_get_file_index(table_index);
}

uint32_t tail_bytes(uint32_t length)
{
    // A longer request is shortened without an error, so callers who ask for more get or write
    // PXF_TAIL_BYTES bytes.
    return length < PXF_TAIL_BYTES ? length : PXF_TAIL_BYTES;
}

} // namespace

int drv_fs_read_file_header(uint16_t table_index, uint8_t *header)
{
    fs_lock lock;
    const uint16_t file_index = existing_file_index(table_index);
    if (file_index >= PXF_MAX_FILES)
        return -1;
    // Reads straight into the caller's buffer, which must have room for a whole header,
    // PXF_HEADER_BYTES.
    return file_read_header(header, file_index);
}

int drv_fs_read_file_tail(uint16_t table_index, uint8_t *tail, uint32_t length)
{
    fs_lock lock;
    const uint16_t file_index = existing_file_index(table_index);
    if (file_index >= PXF_MAX_FILES)
        return -1;
    return file_read_header_tail(tail, tail_bytes(length), file_index);
}

int drv_fs_write_file_header(uint16_t table_index, const uint8_t *header)
{
    fs_lock lock;
    const uint16_t file_index = existing_file_index(table_index);
    // An open file is refused because it writes its own copy at its close and would undo this one.
    // The header must also name the slot it goes to: one copied from slot 5 to slot 9 needs 9 in
    // FH_HEADER_INDEX before the call.
    if (file_index >= PXF_MAX_FILES || file_get_file_open_instance_num(table_index) != 0 ||
        be16(header + FH_HEADER_INDEX) != file_index)
        return -1;
    // The disk comes first: if this write fails, the list in memory still shows the old header.
    if (file_write_header(header, file_index) != 0)
        return -1;
    // The list shows what the header says.
    char name[PXF_NAME_MAX + 1];
    // The terminator is added by hand, so a header whose name field has none still yields a
    // bounded string.
    std::memcpy(name, header + FH_FILE_NAME, PXF_NAME_MAX);
    name[PXF_NAME_MAX] = 0;
    pxf_put_name(pxf_fat(table_index) + FAT_FILE_NAME, name);
    pxf_fill_fast_info(table_index, header);
    // Written last, after the name and the fast info have changed. A -1 from here therefore does
    // not mean that nothing happened: the header of the file is already on the disk.
    return file_write_main_header() == 0 ? 0 : -1;
}

int drv_fs_write_file_tail(uint16_t table_index, const uint8_t *tail, uint32_t length)
{
    fs_lock lock;
    const uint16_t file_index = existing_file_index(table_index);
    // The file must not be open, as for the header, but a tail is not checked for a slot number,
    // so the caller has to make sure that it belongs to this entry.
    if (file_index >= PXF_MAX_FILES || file_get_file_open_instance_num(table_index) != 0)
        return -1;
    return file_write_header_tail(tail, tail_bytes(length), file_index) == 0 ? 0 : -1;
}
