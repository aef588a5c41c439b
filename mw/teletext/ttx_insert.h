// Teletext insertion: the teletext PES of the current service on demultiplexer 0 goes into the
// VBI of the analogue output at its PTS, and its packets into the display queue of the on-screen
// teletext decoder.
//
// Three contexts meet here: ttx_data_notify runs in XP0_os, ttx_vbi_isr at the video decoder's
// field event, ttx_get_packet in UI_mgr. The ready and consumed lists change only with interrupts
// masked; the display queue is a single-producer, single-consumer ring.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"
#include "mw/teletext/teletext.h"

constexpr uint32_t TTX_BUFFER_SIZE = 640;
constexpr uint32_t TTX_QUEUE_BYTES = 4096;
constexpr uint32_t TTX_CHANNEL_KIND = 64;
constexpr unsigned TTX_POOL_SLOTS = 64;
constexpr unsigned TTX_DISPLAY_QUEUE = 64;
constexpr unsigned TTX_LINE_BUFFERS = 6;
constexpr unsigned TTX_LINE_BYTES = 48;
constexpr unsigned TTX_LINES_PER_BUFFER = 17;
constexpr unsigned TTX_LINE_BUFFER_BYTES = TTX_LINE_BYTES * TTX_LINES_PER_BUFFER; ///< 816
constexpr unsigned TTX_FIELD_CLEAR_BYTES = 1440;
constexpr uint32_t TTX_STAMP_DELAY = 1800; ///< 40 ms at 45 kHz
constexpr unsigned TTX_LOSSES_BEFORE_FLUSH = 500;
constexpr unsigned TTX_UNIT_BYTES = 46;
constexpr uint32_t TTX_VBI_EVENT = 0x80;

/// What a PID's collection holds: the chain under way, its last node and its PES's stamp.
struct ttx_packet_node;
struct ttx_pes_entry {
    ttx_packet_node *chain;
    ttx_packet_node *last;
    uint32_t stamp;
};

/// A slot of the packet pool.
struct ttx_packet_node {
    ttx_packet_node *next;       ///< of the same chain
    ttx_packet_node *next_chain; ///< in a list, first node of a chain only
    uint16_t slot_size;          ///< 212
    uint16_t payload_size;       ///< 196
    uint8_t zero;
    uint8_t one;
    uint16_t payload_offset; ///< 16
    ttx_pes_entry *entry;
    uint32_t stamp;      ///< 0 for a packet that does not start a PES
    uint8_t packet[188]; ///< the transport packet
};

struct ttx_context_record {
    uint8_t initialised;
    uint32_t buffer_size;
    uint8_t *buffer; ///< PID table (256 bytes), then the ttx_pes_entry table
    uint32_t pid_count;
    ttx_packet_node *ready;
    ttx_packet_node *consumed;
    uint32_t queue_start;
    uint32_t queue_end;
    uint32_t vbi_lines;
    uint32_t field_buffer[2];
    uint32_t field_bytes; ///< what each field buffer holds, from DCRs 0x156 and 0x16C
};

/// The state the console and the tests look at.
struct ttx_state_record {
    uint8_t started;
    uint16_t started_pid; ///< 0x1FFF when stopped
    uint16_t channel;
    uint8_t queued;
    uint32_t continuation;
    uint8_t no_pts;
    uint8_t skip;
    uint32_t overflow;   ///< units lost in a row while the display queue was full
    uint32_t pool_drops; ///< packets dropped for want of a free pool slot
};

extern ttx_context_record ttx_context;
extern ttx_state_record ttx_state;

int ttx_start_insertion(uint16_t pid);
int ttx_stop_insertion();

/// 0, -2 no memory, -3/-4 the channel, -6/-7/-8 the VBI; 0 at once when initialised.
int ttx_initialize();
int ttx_terminate();
/// 0, -1 not initialised, -5 the PID was refused.
int ttx_insert_pid(uint16_t pid);
/// 0 or -1 not initialised.
int ttx_delete_pid();
int ttx_on();
int ttx_off();

int ttx_alloc_channel();
void ttx_free_channel();
int ttx_vbi_init();
void ttx_vbi_term();

/// The next queued packet (two address bytes and 40 data bytes), or null. It stays valid until the
/// next call: its slot is not lent again before.
const uint8_t *ttx_get_packet();

void ttx_data_notify(const xp_queue_data_record *data);
void ttx_process_ts_packet(ttx_packet_node *node);
uint32_t ttx_read_pts(const uint8_t *bytes);
void ttx_vbi_isr(uint32_t status);
/// Clears the field buffer's first 1440 bytes (fewer when the buffer is smaller).
void ttx_vbi_clear_field(uint32_t address, uint8_t value);
void ttx_pes_to_lines(ttx_packet_node *chain);
void ttx_vbi_output_lines(uint32_t address);
/// The field parity bit of the chain's first teletext data unit (ids 2 and 3 with the framing
/// code); -1 for a chain of stuffing.
int ttx_pes_field(const ttx_packet_node *chain);
/// The 45 kHz clock of demultiplexer 0.
uint32_t ttx_now();
/// Every slot free, the display queue and the line ring empty.
void ttx_pool_reset();
/// Slots free to lend now.
unsigned ttx_pool_free_slots();
