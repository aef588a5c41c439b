// The PES filter task DVB_FILTER.
#include "mw/subtitle/subt_filter.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/subtitle/subt_decoder.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subt_segment.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// These bytes run up to and including the one at index 8, which tells how many optional header
// bytes follow.
constexpr uint32_t PES_FIXED_BYTES = 9;
constexpr uint8_t PRIVATE_STREAM_1 = 0xBD;
constexpr uint8_t DATA_IDENTIFIER_SUBTITLES = 0x20;
// The PTS segment is 6 header bytes and 8 bytes of PTS, made here so that the time travels through
// the same buffer as the segments it applies to.
constexpr uint32_t PTS_SEGMENT_BYTES = 14;
constexpr uint32_t SEGMENT_HEADER_BYTES = 6;

struct filter_state {
    // Stays set after the first unit start. Packets before it belong to a PES whose beginning was
    // missed and are ignored.
    bool start_seen;
    // Set once the header is accepted and its PTS queued. Segments are passed on while this holds,
    // so none goes ahead of its PTS.
    bool in_pes;
    bool header_pending; ///< a PES began and its header is not all there yet
    // Points into the PES buffer at the first segment not yet handled; it means something only
    // while in_pes is set.
    uint8_t *next_segment;
    uint32_t generation; ///< of the reception whose data was read last
    uint32_t owed;       ///< bytes copied and not yet given back to the demultiplexer
};

filter_state filter;

uint32_t pes_bytes()
{
    return static_cast<uint32_t>(SubtHandle.pes_write - SubtHandle.pes_start);
}

/// Checks the PES header once it is complete; on success passes the PTS on.
void examine_header()
{
    const uint8_t *pes = SubtHandle.pes_start;
    const uint32_t have = pes_bytes();
    // Returning here leaves header_pending set, so the check runs again when the next packet has
    // added bytes.
    if (have < PES_FIXED_BYTES)
        return;
    // With a PTS alone pes[8] is 5, so the identifiers lie at 14 and 15 and the first segment at
    // 16.
    const uint32_t payload = PES_FIXED_BYTES + pes[8];
    // The two identifier bytes must be there too before the PES is judged.
    if (have < payload + 2)
        return;
    // Cleared before the verdict: a PES that fails is not examined again, and its data is ignored
    // until the next unit start.
    filter.header_pending = false;
    // Beyond start code and stream id, this asks for the data alignment flag, the PTS flag and at
    // least five optional bytes, enough for the PTS read below.
    const bool good = pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && pes[3] == PRIVATE_STREAM_1 &&
                      (pes[6] & 0x04) && (pes[7] & 0x80) && pes[8] >= 5 &&
                      pes[payload] == DATA_IDENTIFIER_SUBTITLES && pes[payload + 1] == 0;
    if (!good)
        return;
    // The 33 bits are spread over five bytes with marker bits between them, which the shifts drop:
    // bits 32-30, 29-22, 21-15, 14-7 and 6-0.
    const uint64_t pts = uint64_t{(pes[9] >> 1) & 7u} << 30 | uint64_t{pes[10]} << 22 |
                         uint64_t{pes[11]} >> 1 << 15 | uint64_t{pes[12]} << 7 | (pes[13] >> 1);
    filter.next_segment = SubtHandle.pes_start + payload + 2;
    const uint16_t page = SubtHandle.composition_page;
    const uint32_t high = static_cast<uint32_t>(pts >> 32) & 1;
    const uint32_t low = static_cast<uint32_t>(pts);
    // The PTS is written as two big-endian 32-bit words, the upper one 0 or 1. A PTS of
    // 0x123456789 gives 00 00 00 01 23 45 67 89.
    const uint8_t segment[PTS_SEGMENT_BYTES] = {
        SEGMENT_SYNC,
        SEGMENT_PTS,
        static_cast<uint8_t>(page >> 8),
        static_cast<uint8_t>(page),
        0x00,
        0x0E,
        static_cast<uint8_t>(high >> 24),
        static_cast<uint8_t>(high >> 16),
        static_cast<uint8_t>(high >> 8),
        static_cast<uint8_t>(high),
        static_cast<uint8_t>(low >> 24),
        static_cast<uint8_t>(low >> 16),
        static_cast<uint8_t>(low >> 8),
        static_cast<uint8_t>(low),
    };
    // If the PTS cannot be queued, in_pes stays false and the whole PES is skipped, as its
    // segments would otherwise be taken with an earlier time.
    if (cBuffer_Insert(SubtHandle.coded_data, segment, sizeof segment) != CBUFFER_OK)
        return;
    filter.in_pes = true;
}

/// Passes on every complete segment; the last of a PES once the byte after it has arrived.
void pass_segments()
{
    while (filter.in_pes && filter.next_segment < SubtHandle.pes_write) {
        const uint8_t *at = filter.next_segment;
        const uint32_t after = static_cast<uint32_t>(SubtHandle.pes_write - at);
        // Stops at a byte that starts no segment, such as the end marker, and at a header still
        // incomplete; the next packet brings another try.
        if (at[0] != SEGMENT_SYNC || after < SEGMENT_HEADER_BYTES)
            return;
        const uint32_t total = SEGMENT_HEADER_BYTES + subt_be16(at + 4);
        // A segment with a length field of 10 takes 16 bytes and is passed when 17 are there.
        if (after <= total)
            return;
        const uint16_t page = subt_be16(at + 2);
        if (page == SubtHandle.composition_page || page == SubtHandle.ancillary_page) {
            // On an abort the position stays, so the same segment is tried again with the next
            // packet. After other results the loop moves on.
            if (cBuffer_Insert(SubtHandle.coded_data, at, total) == CBUFFER_ABORTED)
                return;
        }
        filter.next_segment += total;
    }
}

/// Gives back to the demultiplexer what was copied, oldest delivery first.
void give_back(uint32_t bytes)
{
    subt_reception_state &r = subt_reception;
    // Bytes with no recorded delivery yet stay owed and are settled by a later call.
    filter.owed += bytes;
    while (filter.owed > 0 && r.ranges_out != r.ranges_in) {
        subt_delivered_range &range = r.ranges[r.ranges_out % SUBT_DELIVERED_RANGES];
        if (range.generation != r.generation) {
            r.ranges_out = r.ranges_out + 1; // of a reception whose queue was reset since
            continue;
        }
        // A delivery may be returned in parts: with 1000 bytes in the range and 376 owed, 376 are
        // freed and 624 remain for the next call.
        const uint32_t part = range.length < filter.owed ? range.length : filter.owed;
        xp_queue_free_data(0, r.channel, range.address, part);
        filter.owed -= part;
        range.length -= part;
        range.address += part;
        if (range.address >= r.queue_end)
            range.address -= r.queue_end - r.queue_start;
        if (range.length == 0)
            r.ranges_out = r.ranges_out + 1;
    }
}

/// The bytes [read, read + n) of the queue into `to`, split where the queue wraps.
void copy_out(uint8_t *to, uint32_t read, uint32_t n)
{
    const uint32_t end = subt_reception.queue_end;
    // With the end at 1000, a read at 900 of 188 bytes takes 100 up to the end and 88 from the
    // start. Without a wrap the second copy has length 0.
    const uint32_t first = end - read < n ? end - read : n;
    std::memcpy(to, pointer_to(read), first);
    std::memcpy(to + first, pointer_to(subt_reception.queue_start), n - first);
}

/// One pass over what the queue holds.
void read_queue()
{
    subt_reception_state &r = subt_reception;
    // A new generation means the queue was reset, so the old offset and debt no longer apply to
    // it.
    if (filter.generation != r.generation) {
        filter.generation = r.generation;
        r.read_offset = 0;
        filter.owed = 0;
    }
    if (!r.data_arrived) {
        r.read_offset = 0;
        os_delay(SUBT_FILTER_POLL_MS);
        return;
    }
    const uint32_t start = r.queue_start;
    const uint32_t end = r.queue_end;
    uint32_t write = 0;
    const int error = xp_dcr_get_queue_field(0, XP_FIELD_WRITE_POSITION, 0, &write);
    // The low 24 bits of the position are used and the top byte comes from the queue's start, so
    // the queue must lie within one 16 MB block.
    write = (write & 0x00FFFFFF) | (start & 0xFF000000);
    uint32_t read = start + r.read_offset;
    if (error != 0 || read < start || read > end || write < start || write > end) {
        kernel::printf("DVB Subtitle Data Receive Error,");
        os_delay(SUBT_FILTER_POLL_MS);
        return;
    }
    // The end and the start are the same place in the ring. Folding both positions makes equality
    // mean an empty queue.
    if (write == end)
        write = start;
    if (read == end)
        read = start;
    if (read == write) {
        os_delay(SUBT_FILTER_POLL_MS);
        return;
    }
    const uint32_t size = end - start;
    const uint32_t available = write > read ? write - read : (end - read) + (write - start);
    // Too far behind to catch up: the reader jumps to the write position and returns the skipped
    // bytes unread.
    if (available > SUBT_FILTER_BACKLOG_BYTES) {
        r.read_offset = write - start;
        kernel::printf("DVB Subtitle LEN Error[%x]::WP = %8x[%8x-%8x]\n", available, write, start,
                       end);
        give_back(available);
        os_delay(SUBT_FILTER_POLL_MS);
        return;
    }
    // Whole packets only; a part of one waits for the rest.
    const uint32_t n = available - available % TS_PACKET_BYTES;
    if (n == 0) {
        os_delay(SUBT_FILTER_POLL_MS);
        return;
    }
    auto *copy = static_cast<uint8_t *>(memory_allocate(n));
    // The read position has not moved yet, so the next pass tries the same bytes again.
    if (!copy)
        return;
    // The copy must come before give_back, which lets the demultiplexer write over these bytes;
    // the packets are then parsed from the copy.
    copy_out(copy, read, n);
    r.read_offset = (r.read_offset + n) % size;
    give_back(n);
    for (uint32_t at = 0; at + TS_PACKET_BYTES <= n; at += TS_PACKET_BYTES)
        subt_filter_packet(copy + at);
    memory_deallocate(copy);
}

void Filter(uint32_t)
{
    while (!drv_subt_is_running())
        os_delay(SUBT_FILTER_POLL_MS);
    for (;;)
        read_queue();
}

} // namespace

int ts_packet_payload(const uint8_t *packet, int *pusi, const uint8_t **payload, uint32_t *length)
{
    *pusi = 0;
    *payload = nullptr;
    *length = 0;
    if (packet[0] != 0x47)
        return 2;
    const uint8_t control = (packet[3] >> 4) & 3;
    // A packet whose adaptation_field_control has no payload bit, or whose adaptation field would
    // reach past the packet, carries nothing.
    if (!(control & 1))
        return 2;
    uint32_t offset = 4;
    if (control & 2) {
        // An adaptation length of 182 puts the payload at 187 and leaves one byte; 183 would leave
        // none.
        if (packet[4] > 182)
            return 2;
        offset = 5 + packet[4];
    }
    *pusi = (packet[1] & 0x40) ? 1 : 0;
    *payload = packet + offset;
    *length = TS_PACKET_BYTES - offset;
    return 0;
}

void subt_filter_packet(const uint8_t *packet)
{
    int pusi = 0;
    const uint8_t *payload = nullptr;
    uint32_t length = 0;
    if (ts_packet_payload(packet, &pusi, &payload, &length) != 0)
        return;
    // A unit start reuses the buffer from its beginning, so whatever the previous PES had not
    // passed on by now is lost.
    if (pusi) {
        filter.start_seen = true;
        filter.in_pes = false;
        filter.header_pending = true;
        SubtHandle.pes_write = SubtHandle.pes_start;
    }
    if (!filter.start_seen)
        return;
    if (SubtHandle.pes_write < SubtHandle.pes_start ||
        SubtHandle.pes_write > SubtHandle.pes_start + SubtHandle.pes_size) {
        SubtHandle.pes_write = SubtHandle.pes_start;
        return;
    }
    // With both flags cleared, later packets are still collected but neither examined nor passed
    // on until a unit start begins a new PES.
    if (pes_bytes() + length > SubtHandle.pes_size) {
        kernel::printf(" WARNING :: get_ts_packet :: SubtHandle.pes_buffer overflow\n");
        SubtHandle.pes_write = SubtHandle.pes_start;
        filter.in_pes = false;
        filter.header_pending = false;
        return;
    }
    std::memcpy(SubtHandle.pes_write, payload, length);
    SubtHandle.pes_write += length;
    // The header goes first, so that segments in the same packet can be passed on right after it
    // is accepted.
    if (filter.header_pending)
        examine_header();
    pass_segments();
}

uint32_t Filter_Create()
{
    filter.start_seen = false;
    filter.in_pes = false;
    SubtHandle.pes_start = static_cast<uint8_t *>(memory_allocate(SUBT_PES_BUFFER_BYTES));
    if (!SubtHandle.pes_start) {
        kernel::printf("Filter_Create: unable to allocate!\n");
        return STSUBT_ERROR_NO_MEMORY;
    }
    SubtHandle.pes_size = SUBT_PES_BUFFER_BYTES;
    SubtHandle.pes_write = SubtHandle.pes_start;
    // The task is created last because it writes through the buffer pointers set above.
    if (os_create_process("DVB_FILTER", Filter, 0, 0, SUBT_TASK_STACK_BYTES, SUBT_TASK_PRIORITY) ==
        0) {
        kernel::printf("Filter_Create: error creating filter task!\n");
        memory_deallocate(SubtHandle.pes_start);
        // Both pointers are cleared so that neither keeps the address of the freed buffer.
        SubtHandle.pes_start = SubtHandle.pes_write = nullptr;
        return STSUBT_ERROR_NO_MEMORY;
    }
    return 0;
}
