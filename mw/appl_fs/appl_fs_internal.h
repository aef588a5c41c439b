// State shared by the application store's modules.
#pragma once

#include <cstdint>

#include "mw/appl_fs/appl_fs.h"

/// One open file.
struct appl_fs_open_file {
    char name[APPL_FS_NAME_BYTES];
    char file_ext[4];
    uint32_t folder;
    uint32_t date;
    uint32_t time;
    uint32_t size;
    uint16_t reserved;
    uint8_t state; ///< the header's state when the slot was filled: 0 made by create, 1 opened
    uint16_t first_FAT_index;
    uint16_t previous_cluster;
    uint16_t current_cluster;
    uint32_t current_cluster_lba;
    uint32_t cluster_number;     ///< steps from the first cluster to the current one
    uint16_t lba_offset;         ///< 0 to CL
    uint16_t byte_offset;        ///< 0 to 511
    uint16_t disk_first_cluster; ///< the first cluster when the slot was filled
    /// The file's last cluster as the disk's table knows it (0: none); an abort cuts the chain
    /// back to it.
    uint16_t disk_last_cluster;
};

extern uint32_t opened_file_handle[APPL_FS_HANDLES];
extern appl_fs_open_file file_handle_array[APPL_FS_HANDLES];
extern uint32_t appl_fs_cur_dir[APPL_FS_MODES];
extern uint32_t appl_fs_last_found[APPL_FS_MODES];

#define APPL_FS_TRACE(...)                                                                         \
    do {                                                                                           \
        if (appl_fs_debug)                                                                         \
            kernel::printf(__VA_ARGS__);                                                           \
    } while (0)

inline bool appl_fs_valid_cluster(uint32_t cluster)
{
    return cluster >= 1 && cluster <= APPL_FS_MAX_CLUSTER;
}

inline uint32_t appl_fs_cluster_lba(uint32_t cluster)
{
    return appl_fs_geom.data_lba + cluster * appl_fs_geom.cluster_size;
}

/// Frees the chain from `first` in the RAM table; stops at a chain's end, a free or invalid link,
/// or after as many steps as the table has entries. The number of clusters freed.
uint32_t appl_fs_free_chain(uint16_t first);
/// The last cluster of the chain from `first`, 0 for none or a broken chain.
uint16_t appl_fs_last_cluster(uint16_t first);
/// appl_fs_find_file_index, where a free-slot search (`family` not 0) also passes over slots that
/// an unclosed create of another family holds.
int appl_fs_find_index(const char *name, uint8_t mode, uint32_t family, int *index,
                       appl_fs_file_header *scratch);
/// Decodes the 64 bytes of header `index`, bounding its name, extension and folder.
void appl_fs_decode_header(const uint8_t *bytes, uint32_t index, appl_fs_file_header *header);
/// Writes the RAM table to the disk.
int appl_fs_write_FAT();
/// Count row of an extension, or -1.
int appl_fs_kind(const char *ext);
/// Frees every open slot.
void appl_fs_free_all_handles();
/// True when some open slot holds a handle of header `index`.
bool appl_fs_index_is_open(uint32_t index);
/// A header with only zeros.
appl_fs_file_header appl_fs_cleared_header();
/// Name length within 4-29 characters.
bool appl_fs_name_ok(const char *name);
