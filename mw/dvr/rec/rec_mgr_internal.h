// What the record manager's files share: its state and the steps of one file that another takes.
// All of it runs in the record manager's task.
#pragma once

#include <cstdint>

#include "drv/common/msg/msg.h"
#include "mw/dvr/rec/rec_bucket.h"

namespace rec_mgr
{

constexpr uint32_t MIN_FREE_MB = 14;

struct rec_path_ctrl {
    uint8_t in_use;   ///< bit b: bucket b
    uint8_t input[3]; ///< per demultiplexer 1, 2: 0 none, 1 TS input 0, 2 TS input 1
    uint8_t source[2];
    uint16_t request; ///< the mask in hand
};

struct rec_mgr_state {
    rec_path_ctrl path;
    uint32_t retries[REC_BUCKETS];
    uint32_t countdown[REC_BUCKETS];
    uint32_t free_mb;
    uint32_t timeouts;
    uint8_t path_slot[REC_BUCKETS];  ///< p1 of the path change a bucket is the new bucket of
    uint8_t path_old[REC_BUCKETS];   ///< and its old bucket
    uint16_t path_mask[REC_BUCKETS]; ///< and the new mask
};

extern rec_mgr_state rm;

// ---- rec_mgr.cpp

/// Prints the line while the record manager's trace is on.
void trace(const char *line);
/// A message to the DVR manager (p4 0).
void answer(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3);
/// The tuner (1, 2) or the bucket (0-3) of a record resource mask; 255 when it names none.
uint8_t rec_mask_get_tuner(uint16_t mask);
uint8_t rec_mask_get_bucket(uint16_t mask);
/// Reads the volume's free megabytes into the state; kept as it was when the read fails.
void refresh_space();
/// Routes the transport input of `ctl.request` to its bucket's demultiplexer (a descramble
/// recording: the playback FIFO): 0, or a negative code for the clash found.
int record_path_control(rec_path_ctrl &ctl, bool descramble);
/// Gives the bucket's route back, freeing an input that no bucket uses any more: 0, or 255 for a
/// bucket beyond 3.
int record_path_release(rec_path_ctrl &ctl, uint8_t bucket);
/// Clears the bucket and its channel-request counters.
void zero_bucket(uint8_t bucket);
/// Asks the channel-HDD manager for the bucket's channel, with fresh retries and countdown.
void request_channel(uint8_t bucket);

// ---- rec_mgr_start.cpp

/// The bucket's writer queue and writer task, for a recording whose file is open already: 0, or
/// 12 or 13 after the printed failure.
uint32_t start_writer(uint8_t bucket, const char *queue_failed, const char *task_failed);
/// The DVR manager's commands: a descramble recording, a recording (answered once its channel
/// is ready), and the channel-HDD manager's answers.
void start_descramble(const manager_msg &m);
void start_record(const manager_msg &m);
void channel_result(const manager_msg &m);

// ---- rec_mgr_stop.cpp

/// Ends the bucket's writer: the stop request, then pokes until it has written state 0.
void end_writer(uint8_t bucket, int poke_ms);
/// Gives the bucket's descrambler entry back.
void release_descrambler(uint8_t bucket);
/// Frees the bucket's descrambler keys, or stops the CA PID channels of a recording stored
/// scrambled.
void release_ca(uint8_t bucket);
/// Closes down a recording that runs: path, EPG event, descrambler, channels, writer, rate, file.
void close_recording(uint8_t bucket);
/// The DVR manager's stop of a recording or a descramble recording.
void stop_record(const manager_msg &m);

// ---- rec_mgr_edit.cpp

/// The channel of a path change's new bucket is ready: start its writer and close the old one.
void finish_path_change(uint8_t bucket);
/// The DVR manager's path change: the recording moves to the bucket of the new mask.
void change_path(const manager_msg &m);
/// The DVR manager's edit of a running recording: its duration and, with `rename`, its name.
void edit(const manager_msg &m, bool rename);

} // namespace rec_mgr
