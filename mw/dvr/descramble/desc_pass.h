// The descramble pass: a recording stored scrambled is replayed through the playback FIFO into
// the demultiplexer of a descramble bucket, whose descrambler has the service's keys, and the
// bucket's writer puts each descrambled block back in place.
//
// desc_ctrl[n] (one per descramble bucket) walks the header's scrambled ranges a group of six
// blocks at a time, reads the blocks and marks them done; fifo_trans (one for all) strips the
// block headers, keeps them in the bucket's header ring for the writer and pushes the stream data
// through the FIFO.
#pragma once

#include <cstdint>

/// Buffers of the pass: per bucket.
constexpr int DESC_BUFFERS = 18;
constexpr int DESC_TRANS_DEPTH = 73;
/// Blocks fed without marking before a range, so that the descrambler has current keys.
constexpr uint32_t DESC_LEAD_IN_BLOCKS = 180;
/// How long a pass without a lead-in waits before its first block, for the module's keys.
constexpr int DESC_KEY_WAIT_MS = 1000;

/// Creates the buffers, their queues, the FIFO queue with its semaphore and the task fifo_trans;
/// 0, or -1 after the printed failure. From dvr_rec_manager_init.
int desc_pass_init();

/// The body of desc_ctrl[n]; the argument is the bucket. It ends by itself and asks the record
/// manager to stop the recording (MSG_RMGR_STOP_RECORD with p4 1).
void descramble_control_task(uint32_t bucket);
/// The body of fifo_trans; never ends.
void fifo_trans_task(uint32_t unused);

// ---- The header ring: fifo_trans saves each block's header, the bucket's writer takes them in
// the order the blocks went through the FIFO.

void dvr_put_packet_header(uint8_t bucket, const uint8_t *header);
/// The next saved header (512 bytes), or null when none comes within 100 ms.
uint8_t *dvr_get_packet_header(uint8_t bucket);
void dvr_reset_packet_header(uint8_t bucket);
/// Saved headers the writer has not taken yet.
uint32_t desc_headers_waiting(uint8_t bucket);
