// The writer of a record bucket, hdd_io_write_stream_task (the task HDD_WR[n]): the record
// queue's data into the recording file in the stream block format (a header sector and 64 data
// sectors a block; in each sixth block 56 data sectors and 8 sectors of 0xFF).
#pragma once

#include <cstdint>

#include "mw/dvr/rec/rec_block.h"

/// The task body; the argument is the bucket. It ends, writing 0 into the bucket's state, once it
/// finds the bucket's stop request set (the record manager pokes it with REC_WRITE_POKE commands).
void hdd_io_write_stream_task(uint32_t bucket);

/// The writer's state of a bucket, reset by hdd_io_write_stream_start().
struct hdd_io_write_stream_state {
    uint32_t counter; ///< data sectors of the current block already written, 0-63
    uint32_t base_size;
    uint32_t base_ms;
    uint32_t rate_hold; ///< commands left during which the rate is not recomputed
    uint32_t last_second;
    uint8_t failed; ///< a piece failed its tries: nothing more is written
    uint32_t failed_sector;
    rec_block_marks marks;
    uint32_t block_start; ///< a descramble recording: the block being put back
};

/// Resets the bucket's writer state and its file's block-header buffer.
void hdd_io_write_stream_start(uint8_t bucket);
/// Writes `sectors` sectors at `address` in block format, releasing the record queue (`channel`
/// of demultiplexer `demux`, 0: none) behind what is on the disk. A piece that fails its tries
/// stops the writing: the state's `failed` is set, with the sector where it failed. From the
/// bucket's writer.
void hdd_io_write_stream_blocks(uint8_t bucket, uint32_t address, uint32_t sectors, uint16_t demux,
                                uint32_t channel);
/// A descramble recording's data: the descrambled blocks back in place, each at its own start
/// sector with its own header (taken from the pass); without a header the data are dropped.
void hdd_io_write_stream_descrambled(uint8_t bucket, uint32_t address, uint32_t sectors,
                                     uint16_t demux, uint32_t channel);
/// The bucket's writer state (for the record manager and tests).
const hdd_io_write_stream_state &hdd_io_write_stream_state_of(uint8_t bucket);
/// A recording stored scrambled takes its demultiplexer's descrambler over once it is free (or
/// shares it with the one recording that holds it for the same CA PIDs): the open scramble range
/// closes 18 blocks beyond the last whole group, the blocks are stored in clear from then on.
/// True when it took or shared the descrambler. From the bucket's writer.
bool hdd_io_write_stream_take_descrambler(uint8_t bucket);
/// Closes the header's last scramble range at the end of a recording of `sectors` sectors: an
/// open end becomes (sectors / 390) x 6, a closed one is rounded down to a multiple of 6.
void hdd_io_write_stream_close_range(uint8_t *header, uint32_t sectors);
