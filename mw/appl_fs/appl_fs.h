// The application store: MP3, photo and system files in eight folders on a 16-bit cluster table,
// in the disk area below the recording volume.
//
// Every operation runs in the calling task and takes no lock for the store's tables; the callers
// keep apart by use (the USB side's disk-busy state). Sector transfers go through two bounce
// buffers of 10 sectors, each under its own semaphore, straight to `ATA_Read_DMA` and
// `ATA_Write_DMA` on `hdd`. Results are 0 (or the value stated) on success and -1 on failure. All
// values on the disk are big-endian.
#pragma once

#include <cstdint>

// ---- Disk layout, in sectors

constexpr uint32_t APPL_FS_FAT_LBA = 307233; ///< 128 sectors of 32768 u16 links
constexpr uint32_t APPL_FS_FAT_SECTORS = 128;
constexpr uint32_t APPL_FS_FAT_ENTRIES = 32768;
constexpr uint32_t APPL_FS_HEADER_LBA = 307489; ///< header i in sector + i / 8 at (i mod 8) x 64
constexpr uint32_t APPL_FS_AREA_END = 6598688;  ///< the recording volume starts here
constexpr uint32_t APPL_FS_SIZE = 0x600000;     ///< the size the bring-up mounts with
constexpr uint32_t APPL_FS_HEADER_BYTES = 64;
constexpr uint32_t APPL_FS_HEADERS_PER_SECTOR = 8;
constexpr uint32_t APPL_FS_FOLDERS = 8;
constexpr uint32_t APPL_FS_FOLDER_SLOTS = 1200; ///< folder d: headers (d - 1) x 1200 ...
constexpr uint32_t APPL_FS_USED_SLOTS = APPL_FS_FOLDERS * APPL_FS_FOLDER_SLOTS;
constexpr uint32_t APPL_FS_HANDLES = 20;
constexpr uint32_t APPL_FS_MAX_PER_KIND = 500; ///< files of one kind in one folder
constexpr uint32_t APPL_FS_NAME_BYTES = 30;    ///< at most 29 characters and a NUL
constexpr uint32_t APPL_FS_BOUNCE_SECTORS = 10;

// Cluster links
constexpr uint16_t APPL_FS_FAT_FREE = 0;
constexpr uint16_t APPL_FS_FAT_LAST = 0xFFFF; ///< the end of a chain
constexpr uint16_t APPL_FS_MAX_CLUSTER = 32767;

// Access modes; each has its own current folder and last-found index.
constexpr uint8_t APPL_FS_READ = 0;
constexpr uint8_t APPL_FS_WRITE = 1;
constexpr uint8_t APPL_FS_RDWR = 2;
constexpr uint32_t APPL_FS_MODES = 3;

// Handle families (the high half of a handle; the low half is the header index).
constexpr uint32_t APPL_FS_FAMILY_READ = 0xCC34;
constexpr uint32_t APPL_FS_FAMILY_WRITE = 0xCC35;
constexpr uint32_t APPL_FS_FAMILY_RDWR = 0xCC33;
constexpr uint32_t APPL_FS_SLOT_FREE = 0x00FF00FF;

// Count rows
constexpr uint32_t APPL_FS_KIND_MP3 = 0;
constexpr uint32_t APPL_FS_KIND_PHOTO = 1;
constexpr uint32_t APPL_FS_KIND_SYSTEM = 2;
constexpr uint32_t APPL_FS_KINDS = 3;
constexpr uint32_t APPL_FS_COUNT_BYTES = 48; ///< 3 rows of 8 u16, the start of the system file

constexpr char APPL_FS_SYSTEM_FILE[] = "file_system.sys";

// Seek origins
constexpr int APPL_FS_SEEK_SET = 0;
constexpr int APPL_FS_SEEK_CUR = 1;
constexpr int APPL_FS_SEEK_END = 2;

using appl_fs_handle = int32_t;

/// A file header, decoded. On the disk: name 0-29, file_ext 30-33, folder 34, date 38, time 42,
/// size 46, reserved u16 50, first cluster u16 52, state 54, 55-63 zero.
struct appl_fs_file_header {
    char name[APPL_FS_NAME_BYTES]; ///< always NUL-ended once read
    char file_ext[4];              ///< the name's last three characters and a NUL
    uint32_t folder;               ///< 1-8; a read header outside that takes its region's folder
    uint32_t date;                 ///< Modified Julian Date
    uint32_t time;                 ///< hour << 16 | minute
    uint32_t size;                 ///< bytes
    uint16_t reserved;
    uint16_t first_FAT_index; ///< 0: no data yet
    uint8_t state;            ///< 0 free slot, 1 file in use
};

/// What drv_fs_appl_get_file_info gives.
struct appl_fs_file_info {
    uint32_t time; ///< the header's creation time word
    uint32_t size; ///< bytes
};

/// The geometry the mount derived.
struct appl_fs_geometry {
    uint32_t max_file_num;  ///< N = size / 600
    uint32_t header_num;    ///< H = N / 8 rounded up
    uint32_t data_lba;      ///< D = first header sector + H
    uint32_t data_sectors;  ///< A = area end - D
    uint32_t cluster_size;  ///< CL = A >> 15, sectors
    uint32_t cluster_bytes; ///< CL x 512
};

extern uint8_t appl_fs_debug; ///< trace switch, 0; nothing sets it
extern uint16_t appl_fs_FAT[APPL_FS_FAT_ENTRIES];
extern uint16_t appl_fs_file_num[APPL_FS_KINDS][APPL_FS_FOLDERS];
extern appl_fs_geometry appl_fs_geom;

// ---- Layout, mount, start-up, format

/// Derives the geometry from `size` sectors and reads the cluster table; frees every handle. -1
/// when there is no disk, the disk ends inside the store's area, the size gives no room for the
/// eight folders or a cluster, or the table cannot be read.
int appl_file_system_mount(uint32_t size);
/// After a successful mount: creates the two semaphores, sets every mode to folder 1, loads the
/// counts from "file_system.sys" and checks them against the headers (the headers win; the file
/// is rewritten when they differ; a store without that file keeps the counted values and is not
/// written).
void drv_fs_appl_init();
/// Clears the header sectors and the cluster table, frees every handle, makes "file_system.sys".
int drv_fs_appl_format();
/// 1 when the store is mounted and folder 1 holds "file_system.sys" (a format made it), else 0.
int drv_fs_appl_has_system_file();
/// Sector transfers; a count of 0 means 256. Only sectors of the store's area are addressed.
int appl_fs_read_sectors(uint32_t lba, uint32_t count, void *buffer);
int appl_fs_write_sectors(uint32_t lba, uint32_t count, const void *buffer);
int read_file_header_from_index(uint32_t index, appl_fs_file_header *header);
int write_file_header_from_index(uint32_t index, const appl_fs_file_header *header);
/// The first free cluster from 1 up, now marked as a chain's end; -1 when none is free.
int appl_fs_get_free_FAT();
/// Searches the mode's current folder for the name in use, or with a null name for a free slot.
/// `*index` is the slot or -1, `scratch` the header found. -1 only when no memory could be had.
int appl_fs_find_file_index(const char *name, uint8_t mode, int *index,
                            appl_fs_file_header *scratch);
/// `operation` 0 add, 1 delete, 2 move (folder -> target); saves the system file. -1 refused.
int appl_fs_update_file_num(uint8_t operation, uint32_t folder, uint8_t target, const char *ext);
int appl_fs_load_system_file();
int appl_fs_save_system_file();
int appl_fs_make_system_file();
int appl_fs_clear_file_headers();

// ---- Files

/// Creates and opens `name` (4-29 characters ending in its extension) in the mode's folder.
appl_fs_handle drv_fs_appl_create(const char *name, uint8_t mode);
/// Opens `name` in the mode's folder; `unused` is ignored. Once per family at a time.
appl_fs_handle drv_fs_appl_open(const char *name, uint32_t mode, uint32_t unused);
/// Writes the header (and the table) of a file that was written and frees the handle.
int drv_fs_appl_close(appl_fs_handle handle);
/// Drops a handle: the clusters its file took since it was created or opened are freed.
void drv_fs_appl_abort(appl_fs_handle handle);
/// The bytes read (fewer at the end of the file), or -1 at the end, on a failed transfer or for
/// an unknown handle.
int drv_fs_appl_read(appl_fs_handle handle, void *buffer, uint32_t length);
/// `length`, or -1 (no free cluster, a broken chain, a failed transfer, unknown handle).
int drv_fs_appl_write(appl_fs_handle handle, const void *buffer, uint32_t length);
/// The new byte position (within 0 to the size), or -1 for an unknown handle.
int drv_fs_appl_seek(appl_fs_handle handle, int32_t offset, int whence);
int drv_fs_appl_tell(appl_fs_handle handle);
/// From the header on the disk: 0 (size) or -1 (folder) on any error.
uint32_t drv_fs_appl_get_file_size(appl_fs_handle handle);
int drv_fs_appl_get_file_dir(appl_fs_handle handle);
int drv_fs_appl_get_file_info(appl_fs_handle handle, appl_fs_file_info *info);
int drv_fs_appl_get_file_info_by_name(const char *name, appl_fs_file_info *info, uint8_t mode);
/// The open slot holding `handle`, or -1.
int appl_fs_find_open_slot(appl_fs_handle handle);
/// The header index of a handle of a known family, or -1.
int appl_fs_handle_to_index(appl_fs_handle handle);

// ---- Folders and search

/// Folder 0 (all) to 8; -1 above 8.
int drv_fs_appl_change_dir(uint8_t mode, uint32_t folder);
uint32_t drv_fs_appl_get_cur_dir(uint8_t mode);
/// Files of the extension's kind ("mp3", "pta", "sys"; anything else all kinds) in the mode's
/// folder; folder 0 sums all.
uint32_t drv_fs_appl_get_file_num(uint8_t mode, const char *ext);
/// The name of the first (next) file in use of the mode's folder whose extension matches over
/// `length` bytes (above 3 counts as 4, the NUL included); null when there is none. The buffer
/// holds until the next search.
const char *drv_fs_appl_find_first(const char *ext, uint8_t length, uint8_t mode);
const char *drv_fs_appl_find_next(const char *ext, uint8_t length, uint8_t mode);
/// Moves a closed file of the `READ` folder to folder `target` (1-8).
int drv_fs_appl_move(const char *name, uint16_t target);
/// Deletes a closed file of the `READ` folder.
int drv_fs_appl_delete(const char *name);
/// Renames a closed file of the `READ` folder; the new name keeps the extension and is new there.
int drv_fs_appl_rename(const char *old_name, const char *new_name);
/// In units of 2000 sectors.
void drv_fs_appl_get_space(uint32_t *total, uint32_t *free_space);
uint32_t drv_fs_appl_get_dir_by_name(const char *name, uint8_t mode);
void appl_fs_show_file_num();
