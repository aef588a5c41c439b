// Access to the demultiplexer cores' internal registers, whole or by field.
//
// For a core outside 0-2 reads give 0 and writes do nothing. The primitive accesses and the getters
// may be called at any level; the setters wait for the core's register semaphore, so only by tasks.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

/// Field codes, by accessor. A code of another group gives XP_ERR_BAD_FIELD.
enum xp_field : int {
    // PID fields; the index is an allocated channel, XP_AUDIO_PATH or XP_VIDEO_PATH.
    XP_FIELD_PID_WORD = 1,
    XP_FIELD_DESCRAMBLE = 2,
    XP_FIELD_DESCRAMBLE_MODE = 3,
    XP_FIELD_KEY_SLOT = 4,
    XP_FIELD_PID = 5,
    // Channel fields.
    XP_FIELD_QUEUE_END = 6,   ///< in 4 KB pages
    XP_FIELD_QUEUE_START = 7, ///< in 4 KB pages
    XP_FIELD_UNLOAD_PARAMETER = 8,
    XP_FIELD_READ_LIMIT = 9, ///< an address, of which bits 8-23 are kept
    XP_FIELD_NO_PARAMETER = 10,
    XP_FIELD_FIRST_BLOCK = 11,
    XP_FIELD_RECORD_QUEUE = 12, ///< 0 or 1, or 3 for both
    XP_FIELD_TYPE_3_OR_4 = 13,
    XP_FIELD_QUEUE_ENABLE = 14,
    XP_FIELD_UNLOAD_TYPE = 15,
    // Queue fields.
    XP_FIELD_RESYNC_POSITION = 16, ///< address bits 0-23
    XP_FIELD_QUEUE_WORD = 17,
    XP_FIELD_WRITE_POSITION = 18, ///< address bits 0-23
    XP_FIELD_STATUS = 19,         ///< the bits written are cleared
    // Channel bits.
    XP_FIELD_INT_ENABLE = 20,
    XP_FIELD_DISABLE_STROBE = 21,
    XP_FIELD_RESET_STROBE = 22,
    // Bucket fields; an index outside 0-2 gives XP_ERR_FAILED.
    XP_FIELD_BUCKET_FLAG = 23,
    XP_FIELD_BUCKET_ENABLE = 24,
    XP_FIELD_BUCKET_CHANNEL = 25,
    // Filter fields; the index is a block, 0-63.
    XP_FIELD_FILTER_SLOT = 26,
    XP_FIELD_BLOCK_ENABLE = 27,
    XP_FIELD_CONTINUATION = 28,
    XP_FIELD_NEXT_BLOCK = 29,
};

// ---- Primitive accesses; platform/chip_regs/xp.h has the register numbers

uint32_t xp_dcr_read(uint16_t xp, uint32_t reg);
void xp_dcr_write(uint16_t xp, uint32_t reg, uint32_t value);
/// Sets or clears `bits` by a read and a write, without the register semaphore.
void xp_dcr_write_bits(uint16_t xp, uint32_t reg, uint32_t bits, bool on);
/// Returns the core's interrupt status and acknowledges exactly those bits.
uint32_t xp_dcr_read_int_status(uint16_t xp);

/// Creates the register semaphore, before any setter is used. 0 or XP_ERR_INTERNAL.
int xp_dcr_sem_create(uint16_t xp);

/// The number of an allocated channel's PID register; else a console line and the error of
/// xp_channel_valid().
int xp_dcr_get_channel_addr(uint16_t xp, uint16_t channel, uint32_t *reg);

// ---- Getters; on failure `*value` is untouched

int xp_dcr_get_pid_field(uint16_t xp, int field, uint16_t channel, uint32_t *value);
int xp_dcr_get_channel_field(uint16_t xp, int field, uint16_t channel, uint32_t *value);
int xp_dcr_get_queue_field(uint16_t xp, int field, uint16_t queue, uint32_t *value);
int xp_dcr_get_bucket_field(uint16_t xp, int field, uint16_t bucket, uint32_t *value);
int xp_dcr_get_filter_field(uint16_t xp, int field, uint16_t block, uint32_t *value);
/// In 4 KB pages.
void xp_dcr_get_queue_bounds(uint16_t xp, uint16_t channel, uint32_t *end, uint32_t *start);

// ---- Setters; bits of the value that do not fit into the field are dropped

int xp_dcr_set_pid_field(uint16_t xp, int field, uint16_t channel, uint32_t value);
int xp_dcr_set_channel_field(uint16_t xp, int field, uint16_t channel, uint32_t value);
int xp_dcr_set_queue_field(uint16_t xp, int field, uint16_t queue, uint32_t value);
int xp_dcr_set_channel_bit(uint16_t xp, int field, uint16_t channel, uint32_t value);
int xp_dcr_set_bucket_field(uint16_t xp, int field, uint16_t bucket, uint32_t value);
int xp_dcr_set_filter_field(uint16_t xp, int field, uint16_t block, uint32_t value);

/// In 4 KB pages. Also puts the read limit at the end and disables the queue.
void xp_dcr_set_queue_bounds(uint16_t xp, uint16_t channel, uint32_t end, uint32_t start);
void xp_dcr_clear_channel_config(uint16_t xp, uint16_t channel);
/// Changes both fields with one write, so that the core never sees half a link. Returns 0.
int xp_dcr_set_filter_link(uint16_t xp, uint16_t block, uint32_t next, uint32_t continuation);
void xp_dcr_write_filter_block(uint16_t xp, uint16_t block, uint32_t control, uint32_t match,
                               uint32_t mask, uint32_t fourth);
/// XP_ERR_BAD_FIELD for any core but 0.
int xp_dcr_set_pcr_enable(uint16_t xp, int on);

/// `word` with the field replaced by `value`; for building a register from several fields.
uint32_t xp_field_insert(uint32_t word, xp_field field, uint32_t value);
