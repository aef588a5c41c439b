// The recording volume: the disk's label area, the main header with its table of files, the space
// bitmaps, file headers with their tails, blocks of 1040 sectors, EPG slots and the disk copy of
// the reserved-recording list.
//
// Everything but the memory-only getters runs under `dvr_fs_sem`, which the drv_fs_ wrappers
// take; the file_ routines are the inner ones, for callers that hold it. Positions are in 512-byte
// sectors, lengths in milliseconds, sizes in decimal megabytes (sectors / 1000 x 512 / 1000). All
// values on the disk are big-endian.
#pragma once

#include <cstdint>

// ---- Disk layout, in sectors

constexpr uint32_t PXF_LABEL_FIRST = 16; ///< sectors 16-31 hold the label
constexpr uint32_t PXF_LABEL_LAST = 31;
constexpr uint32_t PXF_RESERVED_LBA = 32; ///< the reserved-recording list, 16 sectors
constexpr uint32_t PXF_RESERVED_SECTORS = 16;
constexpr uint32_t PXF_RESERVED_BYTES = 8192;
constexpr uint32_t PXF_EPG_FAT_LBA = 48;
constexpr uint32_t PXF_EPG_SLOT_LBA = 58; ///< slot i at 58 + 20 x i, i = 1..3999
constexpr uint32_t PXF_EPG_SLOT_SECTORS = 20;
constexpr uint32_t PXF_EPG_SLOTS = 4000;
constexpr uint32_t PXF_EPG_MAX_BYTES = 10239;
constexpr uint32_t PXF_MAIN_HEADER_LBA = 6598688;
constexpr uint32_t PXF_MAIN_HEADER_SECTORS = 250;
constexpr uint32_t PXF_MAIN_HEADER_BYTES = 128000;
constexpr uint32_t PXF_FILE_HEADER_LBA = 6598938; ///< file index i at + 34 x i
constexpr uint32_t PXF_HEADER_SLOT_SECTORS = 34;
constexpr uint32_t PXF_HEADER_SECTORS = 5;
constexpr uint32_t PXF_HEADER_BYTES = 2560;
constexpr uint32_t PXF_TAIL_SECTORS = 29;
constexpr uint32_t PXF_TAIL_BYTES = 14848;
constexpr uint32_t PXF_BITMAP_LBA = 6666938; ///< main bitmap, then one per file index
constexpr uint32_t PXF_BLOCK_SECTORS = 1040;
constexpr uint32_t PXF_BLOCKS_PER_BITMAP_SECTOR = 4096;
constexpr uint32_t PXF_MAX_FILES = 2000;
constexpr uint32_t PXF_FAST_INFO_ENTRIES = 2100;
constexpr uint32_t PXF_OPEN_SLOTS = 10;
constexpr uint32_t PXF_INSTANCES = 8;
/// The smallest disk that holds one block.
constexpr uint32_t PXF_MIN_DISK_SECTORS = PXF_BITMAP_LBA + 2001 + PXF_BLOCK_SECTORS;
constexpr uint32_t PXF_SECONDS_DIVISOR = 781; ///< remain_seconds = remain_sectors / 781

constexpr char PXF_VOLUME_LABEL[] = "Korvel PXF Vol000";

// ---- The main header (128000 bytes), as bytes
constexpr uint32_t MH_FILE_NUM = 0;
constexpr uint32_t MH_FAT = 4; ///< + 60 x table index
constexpr uint32_t MH_FAT_ENTRY_BYTES = 60;
constexpr uint32_t MH_NEXT_SHARE_ID = 126004;
constexpr uint32_t MH_REMAIN_SECTORS = 126008;
constexpr uint32_t MH_REMAIN_SECONDS = 126012;
// A fat entry
constexpr uint32_t FAT_TYPE = 0; ///< 0 free, 1 recording, 2 kept unexamined
constexpr uint32_t FAT_FILE_INDEX = 2;
constexpr uint32_t FAT_FILE_NAME = 4; ///< at most 37 characters and a zero
constexpr uint32_t PXF_NAME_MAX = 37;

// ---- The file header (2560 bytes)
constexpr uint32_t FH_HEADER_INDEX = 0; ///< u16, 0xFFFF free
constexpr uint32_t FH_FILE_NAME = 2;    ///< char[38]
constexpr uint32_t FH_SERVICE_INDEX = 40;
constexpr uint32_t FH_CHANNEL_NAME = 42;
constexpr uint32_t FH_FILE_TYPE = 80;
constexpr uint32_t FH_VIDEO_FLAG = 81;
constexpr uint32_t FH_LOCK_INFO = 82;
constexpr uint32_t FH_SCRAMBLE = 83;
constexpr uint32_t FH_VIDEO_PID = 94;
constexpr uint32_t FH_TAIL_LENGTH = 640; ///< u16
constexpr uint32_t FH_SCRAMBLE_BLOCK_NUM = 820;
constexpr uint32_t FH_SCRAMBLE_BLOCK_START = 824;
constexpr uint32_t FH_SCRAMBLE_BLOCK_END = 864;
constexpr uint32_t FH_START_MJD = 1076;
constexpr uint32_t FH_START_TIME = 1080;
constexpr uint32_t FH_FIRST_BLOCK = 1084;
constexpr uint32_t FH_LAST_BLOCK = 1088;
constexpr uint32_t FH_FILE_SIZE = 1092;
constexpr uint32_t FH_DURATION_MS = 1096;
constexpr uint32_t FH_RESUME_SECTOR = 1100;
constexpr uint32_t FH_RESUME_MS = 1104;
constexpr uint32_t FH_BYTE_RATE = 1108;
constexpr uint32_t FH_LAST_BLOCK_ROOM = 1112;
constexpr uint32_t FH_BOOKMARKS = 1160;
constexpr uint32_t FH_EPG_SLOT = 1204; ///< u16, 0xFFFF none
constexpr uint32_t FH_EPG_LENGTH = 1206;
constexpr uint32_t FH_SHARE_ID = 1208;
constexpr uint32_t FH_ENGINE_BYTES = 1536;

/// One entry of the list table in memory (16 bytes), by table index.
struct file_fast_info_entry {
    uint32_t start_mjd;
    uint32_t start_time;
    uint32_t duration_ms;
    uint8_t lock_info;
    uint8_t scramble;
    uint8_t reserved[2];
};

/// An open recording. The header, bitmap and tail buffers belong to the open-file slot and are
/// shared by every handle of the file.
struct pxf_file_handle {
    uint16_t file_index;
    uint8_t *header;        ///< 2560 bytes
    uint8_t *bitmap;        ///< N x 512 bytes
    uint8_t *tail;          ///< 14848 bytes
    uint8_t *sector_buffer; ///< 512 bytes for the handle's owner, zeroed at open
    void *sector_buffer_raw;
    uint32_t first_block;
    uint32_t cur_block;
    uint32_t cur_sector; ///< the position
    uint32_t cur_ms;     ///< the same in milliseconds
    uint8_t open_index;  ///< the slot
    uint8_t mode;        ///< PXF_MODE_
    uint8_t instance;
};

enum : uint8_t { PXF_MODE_READ = 0, PXF_MODE_WRITE = 1, PXF_MODE_PLAY = 2, PXF_MODE_HEADER = 3 };

// ---- Volume (the file_ routines run under dvr_fs_sem)

/// Set when the label was found or written.
extern uint32_t file_system_mounted;
/// The main header in memory (128000 bytes) and the main space bitmap (N x 512); null before the
/// first mount.
extern uint8_t *main_header;
extern uint8_t *main_bitmap;
extern file_fast_info_entry *file_fast_info;

/// 0 when the label was found and the volume loaded and checked; -1 otherwise (the tables then
/// exist but are empty). A disk below 6,669,979 sectors is refused.
int file_system_mount();
/// 0 when the volume was written empty; -1 without a disk, on a disk too small, short of memory
/// or when a write failed.
int file_format();
/// Zeros over the label area and the main header; 0, or -1.
int file_system_clear();
/// 0; -1 the tables exist; -2, -4, -6 no memory; -5 no semaphore.
int file_memory_allocate();
void file_system_check();
int file_read_main_header();
int file_write_main_header();
int file_read_main_bitmap();
int file_write_main_bitmap();

/// The sectors of one space bitmap, and the number of blocks; 0 before a mount.
uint32_t pxf_bitmap_sectors();
uint32_t pxf_block_count();
/// The first sector of the block area.
uint32_t pxf_block_area_lba();

// ---- Headers, bitmaps, blocks
/// 0 when header_index is below 2000, -1 a free slot, -2 otherwise (also a failed read).
int file_read_header(uint8_t *buffer, uint16_t file_index);
int file_write_header(const uint8_t *buffer, uint16_t file_index);
int file_read_header_tail(uint8_t *buffer, uint32_t length, uint16_t file_index);
int file_write_header_tail(const uint8_t *buffer, uint32_t length, uint16_t file_index);
int file_read_file_bitmap(uint16_t file_index, uint8_t *buffer);
int file_write_file_bitmap(const uint8_t *buffer, uint16_t file_index);
void bitmap_set_bit(uint32_t block, uint8_t *bitmap);
void bitmap_clear_bit(uint32_t block, uint8_t *bitmap);
bool bitmap_test_bit(uint32_t block, const uint8_t *bitmap);
/// The next free block after `previous` (block 0 when `previous` is below 1), taken; -1 or -2
/// when none is left after it.
int32_t file_alloc_block(int32_t previous);
/// The disk sector of a position; -2 beyond file_size, -1 or -3 no such block.
int32_t file_find_physical_sector(pxf_file_handle *handle, uint32_t position);
/// The block of a position, -1 when none.
int32_t file_find_block(pxf_file_handle *handle, uint32_t position);
uint32_t bitmap_used_sectors(const uint8_t *bitmap);
uint32_t bitmap_free_sectors(const uint8_t *bitmap);
uint32_t bitmap_count_range(pxf_file_handle *handle, uint32_t from, uint32_t to);
uint32_t bitmap_count_from(const uint8_t *bitmap, uint32_t from, uint32_t to);
int32_t bitmap_find_first_used(const uint8_t *bitmap);
uint32_t file_get_free_sectors();
uint32_t file_get_disk_size();
uint32_t file_get_total_space();
uint32_t file_get_remain_space();
uint32_t file_get_remain_time();
uint32_t file_get_file_sectors(pxf_file_handle *handle);
uint32_t file_get_file_mbytes(pxf_file_handle *handle);
uint32_t file_get_file_seconds(pxf_file_handle *handle);
uint16_t file_get_file_index(uint16_t table_index);
uint16_t file_get_table_index(uint16_t file_index);
uint16_t file_get_total_file_num();
/// The duration rule: milliseconds of `sectors` at the header's byte rate (which a recording with
/// video at most 100000 gets set to 400000).
uint32_t file_sectors_to_ms(uint8_t *header, uint32_t sectors);

// ---- Open files
void file_init_open_files();
/// The slot (0-9) for a file's first handle, 0 for a further one; negative on failure.
int file_open(pxf_file_handle **handle, uint16_t table_index, const char *name, uint8_t mode);
int file_close(pxf_file_handle *handle);
int file_read(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer);
int file_write(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer,
               uint8_t append);
int file_set_read_position(pxf_file_handle *handle, uint32_t position);
uint16_t file_get_file_index_from_open_file_index(uint8_t slot);
uint8_t file_get_file_open_instance_num(uint16_t table_index);

// ---- Delete, cut, paste, rename
uint8_t file_delete(uint16_t table_index);
uint8_t file_cut(pxf_file_handle *handle, uint32_t a, uint32_t b);
uint8_t file_paste(pxf_file_handle *handle, const char *name, uint32_t a, uint32_t b);
int file_set_file_name(uint16_t file_index, const char *name);
uint8_t file_move_entry(uint16_t from, uint16_t to);

// ---- EPG slots, reserved-recording sectors, views
void file_load_epg_fat();
void file_save_epg_fat();
void file_clear_epg_fat();
uint16_t file_alloc_epg_slot();
uint16_t file_save_epg_data(const void *buffer, uint16_t length);
/// Writes into a slot that is taken already; 0xFFFF (nothing written) for a free or bad slot.
uint16_t file_write_epg_data(uint16_t slot, const void *buffer, uint16_t length);
void file_load_epg_data(uint16_t slot, void *buffer, uint16_t length);
void file_free_epg_space(uint16_t slot);
void file_print_epg_fat();
uint8_t file_write_reserved_rec(const void *buffer);
uint8_t file_read_reserved_rec(void *buffer);
void file_show_info();
int file_dump_file(uint16_t table_index);

// ---- The drv_fs API: each under dvr_fs_sem
int drv_fs_mount();
int drv_fs_format();
int drv_fs_clear();
uint32_t drv_fs_get_disk_size();
uint32_t drv_fs_get_total_space();
int drv_fs_get_total_remain_space(uint32_t *megabytes);
int drv_fs_get_total_remain_time(uint32_t *seconds);
int drv_fs_get_total_file_num(uint32_t *count);
int drv_fs_fopen(pxf_file_handle **handle, uint16_t table_index, const char *name, uint8_t mode);
uint8_t drv_fs_fdelete(uint16_t table_index);
uint16_t drv_fs_get_real_file_index(uint16_t table_index);
uint16_t drv_fs_get_file_table_index(uint16_t file_index);
uint8_t drv_fs_get_file_open_instance_num(uint16_t table_index);
/// Memory only, without the semaphore; a null output is skipped. -1 above 1999.
int drv_fs_get_file_info(uint16_t table_index, char *name, uint32_t *start_time,
                         uint32_t *start_mjd, uint32_t *seconds, uint8_t *lock_info,
                         uint8_t *scramble);
int file_get_file_name(uint16_t table_index, char *name);
int drv_fs_get_file_size(uint16_t table_index, uint32_t *sectors);
int drv_fs_get_file_video_pid(uint16_t table_index, uint16_t *pid);
int drv_fs_get_file_radio_tv(uint16_t table_index, uint8_t *video);
int drv_fs_get_file_scramble_block_num(uint16_t table_index, uint8_t *count);
/// The recorded channel's user number and name (38 bytes), the video flag, the resume point in
/// seconds, the bookmark count and whether a tail of at least 6 bytes exists. `unused` is ignored.
int drv_fs_get_file_record_channel_info(uint32_t unused, uint16_t table_index, uint16_t *number,
                                        char *name, uint8_t *video, uint32_t *resume_seconds,
                                        uint8_t *bookmarks, uint8_t *tail);
/// The scrambled ranges' first and last positions (10 each); valid until the next call.
int drv_fs_get_file_scramble_block(uint16_t table_index, const uint32_t **starts,
                                   const uint32_t **ends);
/// The list values of a header slot from the disk (no caller); -1 above file index 2000.
int file_get_file_info(uint16_t file_index, char *name, uint32_t *start_time, uint32_t *start_mjd,
                       uint32_t *seconds, uint8_t *lock_info, uint8_t *scramble);
// Counting operations under the semaphore (no callers).
uint32_t drv_fs_get_used_sectors(const uint8_t *bitmap);
uint32_t drv_fs_count_range(pxf_file_handle *handle, uint32_t from, uint32_t to);
uint32_t drv_fs_get_bitmap_free_sectors(const uint8_t *bitmap);
uint32_t drv_fs_count_from(const uint8_t *bitmap, uint32_t from, uint32_t to);
uint32_t drv_fs_get_free_sectors();
uint32_t drv_fs_get_file_sectors(pxf_file_handle *handle);
uint32_t drv_fs_get_file_mbytes(pxf_file_handle *handle);
uint32_t drv_fs_get_file_seconds(pxf_file_handle *handle);
int drv_fs_set_file_name(uint16_t table_index, const char *name);
int drv_fs_set_lock_info(uint16_t table_index, uint8_t lock);
int drv_fs_set_scramble_info(uint16_t table_index, uint8_t scramble);
int drv_fs_get_lock_info(uint16_t table_index, uint8_t *lock);
int drv_fs_get_scramble_info(uint16_t table_index, uint8_t *scramble);
int drv_fs_fclose(pxf_file_handle *handle);
int drv_fs_fread(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer);
int drv_fs_fwrite(pxf_file_handle *handle, uint32_t position, uint16_t count, void *buffer,
                  uint8_t append);
int drv_fs_fwrite_header(pxf_file_handle *handle);
/// Saves an event record of a recording: into `slot` when that is taken already, else into a new
/// slot. The slot, or 0xFFFF when none could be written.
uint16_t drv_fs_save_epg_data(const void *buffer, uint16_t length, uint16_t slot);
int drv_fs_change_read_position(pxf_file_handle *handle, uint32_t position);
uint8_t drv_fs_fcut(pxf_file_handle *handle, uint32_t a, uint32_t b);
uint8_t drv_fs_fpaste(pxf_file_handle *handle, const char *name, uint32_t a, uint32_t b);
uint16_t drv_fs_get_file_index_from_open_file_index(uint8_t slot);
uint8_t drv_fs_write_reserved_rec(const void *buffer);
uint8_t drv_fs_read_reserved_rec(void *buffer);
int drv_fs_show_info();
// A recording's whole file header (2560 bytes) or header tail (`length` bytes rounded up to
// sectors, at most 14,848), by table index; the buffers are for the disk's DMA (32-byte
// aligned). 0, or -1 for an entry that does not exist (and the reads' own errors). A write is
// refused while the recording is open; a header write also refuses a header whose index word is
// not the recording's slot, and sets the list's name and values from the header.
int drv_fs_read_file_header(uint16_t table_index, uint8_t *header);
int drv_fs_read_file_tail(uint16_t table_index, uint8_t *tail, uint32_t length);
int drv_fs_write_file_header(uint16_t table_index, const uint8_t *header);
int drv_fs_write_file_tail(uint16_t table_index, const uint8_t *tail, uint32_t length);
int drv_fs_dump_file(uint16_t table_index);
