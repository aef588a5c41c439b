// What the recording volume's files share.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"

struct pxf_volume_state {
    bool tables_exist;
    os_sem_id sem;           ///< dvr_fs_sem
    uint32_t bitmap_sectors; ///< N
    uint32_t blocks;
};

extern pxf_volume_state pxf_volume;

/// A sector transfer through HDDIO: direction 0 reads, 1 writes. 0, or -1.
int pxf_io(int direction, uint32_t count, void *buffer, uint32_t lba);

/// Memory on a 32-byte boundary for sector transfers, zeroed; null when the heap is exhausted.
uint8_t *pxf_alloc(uint32_t bytes);
void pxf_free(void *block);

/// The disk in use holds at least one block of the volume.
bool pxf_disk_fits();
/// Derives N and the number of blocks from the disk's capacity.
void pxf_derive_layout();

/// A fat entry of `main_header`.
inline uint8_t *pxf_fat(uint32_t table_index)
{
    return main_header + MH_FAT + MH_FAT_ENTRY_BYTES * table_index;
}
inline uint16_t pxf_file_num()
{
    return be16(main_header + MH_FILE_NUM);
}
inline void pxf_set_file_num(uint16_t count)
{
    put_be16(main_header + MH_FILE_NUM, count);
}
inline uint32_t pxf_remain_sectors()
{
    return be32(main_header + MH_REMAIN_SECTORS);
}
/// Sets remain_sectors and remain_seconds.
void pxf_set_remain(uint32_t sectors);
/// Recounts remain_sectors from the main space bitmap.
void pxf_recount_remain();

/// Copies a name of at most 37 characters, zero-terminated, into 38 bytes (the rest zeroed).
void pxf_put_name(uint8_t *field, const char *name);

/// Removes fat entry t, moving the later ones (and their list entries) down and zeroing the
/// entry at the new file_num.
void pxf_remove_entry(uint32_t table_index);

/// The fast-info fields from a header into the list table.
void pxf_fill_fast_info(uint32_t table_index, const uint8_t *header);

/// scramble from scramble_block_num; true when it changed.
bool pxf_update_scramble(uint8_t *header);

/// The file's blocks, bounded by the volume: first_block, or -1 when out of range.
int32_t pxf_first_block(const uint8_t *header);

#include "mw/dvr/dvr.h"
/// The DVR trace switch.
inline uint8_t &dvr_trace = dvr_trace_switch;

/// The shared header buffer of an open file, or null when it is not open. `writing` (when not
/// null) tells whether one of its handles writes (PXF_MODE_WRITE, else 0xFF).
uint8_t *pxf_open_header(uint16_t file_index, uint8_t *writing);
