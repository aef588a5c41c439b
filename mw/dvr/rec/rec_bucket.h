// The record buckets: the demultiplexer side of a recording. Each of the four buckets has a table
// of record PID channels on its demultiplexer (1 for buckets 0-1, 2 for buckets 2-3) that all feed
// one record queue, whose data events become write commands for the bucket's writer.
//
// The record manager owns `rec_buckets` and calls the set-up and control operations from its task;
// the data events run in the demultiplexer's event task; the writer releases the queue behind it.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/minta/xp/xp_event.h"

struct pid_table_rec;
struct pxf_file_handle;

// ---- The record channel table: entries by kind, in this order

constexpr int REC_CH_VIDEO = 0;
constexpr int REC_CH_AUDIO = 1; ///< 5 entries
constexpr int REC_CH_AC3 = 6;   ///< 3 entries
constexpr int REC_CH_TTX = 9;
constexpr int REC_CH_PCR = 10;
constexpr int REC_CH_SUBTITLE = 11; ///< 4 entries
constexpr int REC_CH_CA = 15;       ///< 19 entries
constexpr int REC_CH_COUNT = 34;

constexpr int REC_MAX_AUDIO = 5;
constexpr int REC_MAX_AC3 = 3;
constexpr int REC_MAX_TTX = 4;
constexpr int REC_MAX_SUBTITLES = 4;
constexpr int REC_MAX_CA_PIDS = 19;

constexpr int32_t REC_NO_CHANNEL = -1;
constexpr uint16_t REC_NO_PID = 0x1FFF;

/// One record PID channel.
struct rec_channel_entry {
    uint32_t demux;
    int32_t channel; ///< REC_NO_CHANNEL when none is allocated
    uint16_t pid;    ///< REC_NO_PID when none
};

/// The record queue of a bucket. Addresses are the processor's.
struct rec_queue_state {
    uint32_t demux;
    int32_t channel;  ///< the queue channel, REC_NO_CHANNEL none
    uint16_t started; ///< 1 once the channels were started or a data event synchronised `read`
    uint32_t begin;
    uint32_t end;  ///< the address behind the last byte
    uint32_t read; ///< the next byte to hand to the writer; `end` stands for `begin`
};

struct rec_channel_table {
    rec_channel_entry entries[REC_CH_COUNT];
    rec_queue_state queue;
    uint32_t memory_base; ///< high byte of the queue addresses, from register 0x1020, bit 31 set
    uint32_t rpi_events;  ///< read-pointer events seen
};

/// Queue bytes: 4,096 packets, 8 units of 512 packets.
constexpr uint32_t REC_QUEUE_BYTES = 0xBC000;
constexpr uint32_t REC_QUEUE_UNIT_BYTES = 96256;

/// The descrambler of a record demultiplexer, shared by at most two of its buckets.
struct rec_descrambler_entry {
    uint8_t state; ///< 0 free, 1 one bucket, 2 shared by two
    uint8_t first_bucket;
    uint8_t second_bucket; ///< 255 none
    uint16_t ca_pids[REC_MAX_CA_PIDS];
};

/// The bucket's states.
enum : uint8_t {
    REC_BUCKET_FREE = 0,
    REC_BUCKET_CHANNEL_REQUESTED = 1,
    REC_BUCKET_PATH_CHANGE = 2,
    REC_BUCKET_STARTING = 3,
    REC_BUCKET_RECORDING = 4,
};

/// The recording modes.
enum : uint8_t { REC_MODE_NORMAL = 0, REC_MODE_DESCRAMBLE = 1, REC_MODE_TIME_SHIFT = 2 };

/// A record bucket, as far as capture uses it; the record manager keeps the rest of a recording's
/// state beside it.
struct rec_bucket {
    uint8_t state;
    uint8_t mode;
    uint16_t channel_index;
    uint16_t file_index; ///< 0xFFFF until the file is open
    uint8_t bucket_no;
    char name[38];
    uint8_t tuner;
    uint8_t demux;
    pxf_file_handle *file;
    pxf_file_handle *source_file;
    pid_table_rec *program; ///< the captured program record
    rec_channel_table channels;
    rec_descrambler_entry *descrambler;
    uint8_t skip;
    uint8_t skip_ack;
    uint8_t stop_req;
    uint8_t lock;
    uint8_t descrambling;
    uint32_t start_ms;
    uint32_t elapsed_ms;
    uint32_t duration_ms;
    os_task_id writer_task;
    os_queue_id writer_queue; ///< of REC_WRITER_QUEUE_DEPTH rec_write_cmd
    // The descramble pass of a descramble recording.
    uint8_t desc_state;     ///< a DESC_STATE_ value; 0 once the pass has ended
    uint8_t desc_direction; ///< 1 forward
    uint32_t desc_position; ///< the next block to read, a multiple of 6
    os_task_id desc_task;
    os_queue_id desc_queue;
    os_sem_id desc_sem; ///< the pass's reads are done
};

/// The descramble pass's states (desc_state).
enum : uint8_t {
    DESC_STATE_ENDED = 0,
    DESC_STATE_RUNNING = 4,
    DESC_STATE_STOP = 5,  ///< asked by the record manager
    DESC_STATE_DONE = 6,  ///< nothing left to descramble
    DESC_STATE_ERROR = 7, ///< the range list failed
};

constexpr int REC_BUCKETS = 4;
extern rec_bucket rec_buckets[REC_BUCKETS];
extern rec_descrambler_entry rec_descramblers[3];

/// The element of a writer's queue (32 bytes).
struct rec_write_cmd {
    uint8_t demux;
    uint8_t kind;     ///< REC_WRITE_POKE or REC_WRITE_DATA
    uint16_t count;   ///< sectors
    uint32_t channel; ///< the record queue's channel; 0 none to release
    uint32_t unused_8;
    uint32_t address; ///< of the data in the record queue
    uint32_t position;
    uint32_t zero_20;
    uint32_t unused_24;
    uint32_t zero_28;
};
static_assert(sizeof(rec_write_cmd) == 32);

enum : uint8_t { REC_WRITE_POKE = 0, REC_WRITE_DATA = 1 };
constexpr int REC_WRITER_QUEUE_DEPTH = 22;

// ---- Channel set-up and control, from the record manager's task. `header` is the recording
// header (mw/dvr/rec/rec_header.h) with the PIDs to record.

/// Allocates a record PID channel for each PID of the header: the video, audio, AC-3, DVB subtitle
/// and CA PIDs, the teletext PID and a PCR PID of its own; a PID already taken by an earlier entry
/// gets no second channel. Stores the memory base word. 0; 255 bad bucket; 254 video, 253 audio,
/// 252 AC-3, 251 teletext, 250 PCR, 249 subtitle, 248 CA allocation failed.
uint8_t demux_rec_channel_init(uint8_t bucket, rec_channel_table *table, const uint8_t *header);
/// A general channel bound to record queue `queue` (0, 1; 3 both), unload type 5 with parameter
/// 128; the channel id, or -1 (the channel freed again).
int demux_rec_alloc_pid_channel(uint16_t demux, uint8_t queue);
/// Allocates the record queue of the bucket (0xBC000 bytes), clears and enables it, names it in
/// the demultiplexer's register 0x1021 (even bucket) or 0x1027 (odd) and registers the data and
/// read-pointer events. 0 or 255.
uint8_t demux_rec_bucket_init(uint8_t bucket);
/// The same with other read-pointer and data events.
uint8_t demux_rec_queue_init(uint8_t bucket, xp_source_callback read_limit,
                             xp_source_callback data);
/// Sets the PIDs of the video, audio, AC-3, teletext, PCR and subtitle channels and enables them;
/// marks the queue started. 0 or 255.
uint8_t demux_rec_channel_start(uint8_t bucket);
/// demux_rec_channel_start(), printing "hdd_xp_start failed\n" when it fails.
uint8_t hdd_xp_start(uint8_t bucket);
/// Disables and frees every channel of the bucket and its queue channel. 0, or the negative number
/// of the first step that failed (-1 to -13).
int demux_rec_channel_free(uint8_t bucket);
/// demux_rec_channel_free(); a failure is printed with its step and gives 255.
int hdd_xp_stop(uint8_t bucket);
/// Starts the CA channels: a CA PID that another record channel of the demultiplexer filters
/// already is bound to both record queues on that channel. 0, or the failing driver call's code
/// (255 for a bad bucket).
int demux_rec_ca_channel_start(uint8_t bucket);
/// demux_rec_ca_channel_start(); a failure is printed with its code and gives 255.
uint8_t hdd_xp_ca_start(uint8_t bucket);
/// Allocates a CA channel for each CA PID of the recording header that has none yet (a service
/// that became scrambled while it was recorded). 0, or 248 when an allocation failed.
uint8_t demux_rec_ca_channel_add(uint8_t bucket);
/// Disables the CA channels; 0, or -1.
int demux_rec_ca_channel_stop(uint8_t bucket);
/// demux_rec_ca_channel_stop(); a failure is printed and gives -1.
int hdd_xp_ca_stop(uint8_t bucket);
/// Re-programs the channels named by the mask from the bucket's program record: bit 0 video,
/// 1 PCR, 2 teletext, 3 + i audio i, 8 + i AC-3 i, 11 + i DVB subtitle i.
void demux_rec_change_pid(uint8_t bucket, uint16_t mask);
/// Binds descrambler keys to the bucket's channels: video, at most six audio and AC-3 streams
/// (with more, 4 audio and 2 AC-3), teletext when the header has a teletext-level CA collection;
/// copies the CA PIDs into the bucket's descrambler entry. 0.
uint8_t hdd_set_descramble_keys(uint8_t bucket);
/// Frees the keys of the same channels. 0.
uint8_t hdd_free_descramble_keys(uint8_t bucket);
/// 1 when the CA PIDs of the bucket's descrambler entry are the bucket's, else 0.
uint8_t rec_is_same_ca(uint8_t bucket);

// ---- The record queue's events, in the demultiplexer's event task

/// A data event of a bucket's queue channel: the new whole sectors become write commands for the
/// bucket's writer, at most 0x18000 bytes an event, in pieces of 32,768 bytes.
void bucket_channel_int_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t status);
/// A read-pointer event: counted and printed.
void bucket_rpi_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t status);
/// Hands the queue up to `address` back to the hardware (the writer, after writing).
void bucket_release_data(uint16_t demux, uint32_t channel, uint32_t address);

/// The read position after a first data event of a queue not started: the write position rounded
/// down to whole groups of 128 packets from the queue's start, so that packets and sectors stay
/// whole.
constexpr uint32_t REC_SYNC_BYTES = 24064;
/// Commands waiting in a writer's queue beyond which a data event drops the backlog's whole units.
constexpr int REC_WRITER_BACKLOG = 19;

// ---- Transport inputs

/// Feeds `demux` from transport input 0 or 1, the 1394 input (2) or the PVR buffer (3); 0.
int bucket_set_demux_input(uint8_t input, uint8_t demux);
/// Prints each demultiplexer's input.
void bucket_show_demux_input();
