// Teletext insertion: reception on demultiplexer 0, the packet pool, the display queue and the VBI
// line ring that the video decoder's field routine writes out.
#include "mw/teletext/ttx_insert.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/teletext/ttxt_state.h"
#include "platform/chip_regs/denc.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

// Shared by the start and stop calls, reception and the field routine. Its `ready` list carries
// chains to the field routine and its `consumed` list carries them back, so task code changes both
// under os_critical_guard.
ttx_context_record ttx_context;
ttx_state_record ttx_state = {0, XP_PID_NONE, 0, 0, 0, 0, 0, 0, 0};

namespace
{

constexpr uint16_t XP0 = 0;
constexpr uint32_t PID_TABLE_BYTES = 256;
constexpr uint32_t PID_ROW_BYTES = 8;
constexpr uint32_t TS_PACKET = 188;
constexpr uint32_t TS_PAYLOAD = 4;
// The nine fixed bytes of the PES header, these 36 and the data identifier make the 46 of
// PES_UNITS_AT.
constexpr uint32_t PES_HEADER_LENGTH = 0x24;
constexpr uint32_t PES_UNITS_AT = 46;     ///< payload bytes before the first unit of a PES start
constexpr uint32_t MAX_CONTINUATION = 32; ///< packets appended to a chain after its start
// Time differences are in 45 kHz ticks, as ttx_now counts: 30 ms is 1350 ticks, and this limit
// lies one tick inside it.
constexpr int32_t WINDOW = 1349;          ///< 30 ms
constexpr int32_t LATE = -449;            ///< more than 10 ms late
constexpr int32_t EARLY = 8999;           ///< more than 200 ms early
constexpr uint8_t FRAMING_CODE = 0xE4;
constexpr uint8_t UNIT_NON_SUBTITLE = 0x02;
constexpr uint8_t UNIT_SUBTITLE = 0x03;
constexpr unsigned FIRST_LINE_OFFSET = 7;
constexpr uint32_t DISPLAY_VBI_LINES = 0x1F;
constexpr uint32_t VBI_LINE_BITS = 0xC0;
constexpr uint32_t KEY_SLOT = 7;

/// The fixed packet pool: nothing is taken from the heap after initialisation.
ttx_packet_node pool[TTX_POOL_SLOTS];
/// Per slot: 1 while a chain holds it, and the display queue entries that point into it.
uint8_t in_chain[TTX_POOL_SLOTS];
// A count and not a flag, because one packet can have up to four units waiting in the display
// queue. A slot is free when this and in_chain are both zero.
uint8_t queue_refs[TTX_POOL_SLOTS];
// Runs on across calls; its remainder by TTX_POOL_SLOTS is the next slot to try.
uint32_t allocations;

/// Entries point at the packet address of a data unit inside a pool slot.
const uint8_t *display_queue[TTX_DISPLAY_QUEUE];
// Equal indices mean an empty queue, so it holds at most TTX_DISPLAY_QUEUE - 1 entries.
volatile uint32_t queue_write;
volatile uint32_t queue_read;
/// The slot of the packet ttx_get_packet gave last, held until the next call (-1 none).
int last_given = -1;

uint8_t line_ring[TTX_LINE_BUFFERS][TTX_LINE_BUFFER_BYTES];
// The ring counters run on and are reduced modulo TTX_LINE_BUFFERS where they index. Both are
// advanced before use: ring_write names the buffer being filled, ring_read the one last output,
// and ring_ready counts those between.
uint32_t ring_write;
uint32_t ring_read;
uint32_t ring_ready;
unsigned lines_in_buffer;

// Also accepts an address in the middle of a node, as the display queue's entries are; -1 for one
// outside the pool.
int slot_of(const void *address)
{
    const auto at = reinterpret_cast<const uint8_t *>(address);
    const auto base = reinterpret_cast<const uint8_t *>(pool);
    if (at < base || at >= base + sizeof pool)
        return -1;
    return int((at - base) / sizeof(ttx_packet_node));
}

// The buffer starts with the PID table, 256 bytes in rows of 8, and the PES entries follow it. It
// must be allocated before this is called.
ttx_pes_entry *pes_entry(uint32_t index)
{
    return reinterpret_cast<ttx_pes_entry *>(ttx_context.buffer + PID_TABLE_BYTES) + index;
}

// The PID is stored high byte first: 0x1F4 becomes 0x01, 0xF4.
void set_table_pid(uint32_t index, uint16_t pid)
{
    uint8_t *row = ttx_context.buffer + index * PID_ROW_BYTES;
    row[0] = uint8_t(pid >> 8);
    row[1] = uint8_t(pid);
}

uint16_t table_pid(uint32_t index)
{
    const uint8_t *row = ttx_context.buffer + index * PID_ROW_BYTES;
    return uint16_t((row[0] << 8 | row[1]) & 0x1FFF);
}

/// Gives back every node of every chain of the list.
void give_back_list(ttx_packet_node *list)
{
    while (list) {
        ttx_packet_node *next_chain = list->next_chain;
        for (ttx_packet_node *node = list; node;) {
            // The links are read before the mark is cleared, since a cleared slot can be taken
            // again and its links reset. Callers hold os_critical_guard for the whole walk.
            ttx_packet_node *next = node->next;
            const int slot = slot_of(node);
            // Units of this packet may still wait for display; queue_refs then keeps the slot from
            // being reused.
            if (slot >= 0)
                in_chain[slot] = 0;
            node = next;
        }
        list = next_chain;
    }
}

// Takes -1 and a count already at zero without effect, so callers need not test for either.
void drop_queue_ref(int slot)
{
    if (slot >= 0 && queue_refs[slot] > 0)
        --queue_refs[slot];
}

/// A slot that nothing refers to, in ring order from the allocation count; null when none is.
ttx_packet_node *take_slot()
{
    // Tries a slot at most once per call, so a full pool ends the search instead of looping.
    for (unsigned tried = 0; tried < TTX_POOL_SLOTS; ++tried) {
        const unsigned slot = allocations++ % TTX_POOL_SLOTS;
        bool free;
        {
            os_critical_guard guard;
            free = in_chain[slot] == 0 && queue_refs[slot] == 0;
        }
        // The slot is not marked here. ttx_process_ts_packet marks it once the packet is accepted,
        // so a rejected packet leaves it free with no further step.
        if (free) {
            ttx_packet_node &node = pool[slot];
            node.next = nullptr;
            node.next_chain = nullptr;
            node.slot_size = 212;
            node.payload_size = 196;
            node.zero = 0;
            node.one = 1;
            node.payload_offset = 16;
            node.stamp = 0;
            return &node;
        }
    }
    return nullptr;
}

// The field routine leaves finished chains on `consumed`; reception returns their slots here,
// outside the interrupt. `queued` then tells whether chains are still waiting.
void give_back_consumed()
{
    os_critical_guard guard;
    if (ttx_context.consumed) {
        give_back_list(ttx_context.consumed);
        ttx_context.consumed = nullptr;
        ttx_state.queued = ttx_context.ready ? 1 : 0;
    }
}

/// Hands the entry's chain (if any) to the ready list.
void hand_over(ttx_pes_entry *entry)
{
    if (!entry->chain)
        return;
    // The field routine takes chains from the head of this list, so the append must not be
    // interrupted halfway.
    os_critical_guard guard;
    entry->chain->next_chain = nullptr;
    if (!ttx_context.ready) {
        ttx_context.ready = entry->chain;
    } else {
        ttx_packet_node *last = ttx_context.ready;
        while (last->next_chain)
            last = last->next_chain;
        last->next_chain = entry->chain;
    }
    ttx_state.queued = 1;
    // With the entry emptied, the next accepted packet begins a new chain and cannot be linked to
    // one the field routine may already own.
    entry->chain = nullptr;
    entry->last = nullptr;
}

/// The data units of a node: from payload byte 0, four of them, or behind the PES header and data
/// identifier, three.
struct unit_span {
    const uint8_t *first;
    unsigned count;
};

/// Whether the packet begins a teletext PES (its payload starts with the PES header).
bool starts_pes(const ttx_packet_node *node)
{
    // Looks for the payload right behind the 4-byte header, which holds because
    // ttx_process_ts_packet refuses packets with an adaptation field.
    const uint8_t *p = node->packet;
    return (p[1] & 0x40) && p[4] == 0 && p[5] == 0 && p[6] == 1 && p[7] == 0xBD;
}

unit_span units_of(const ttx_packet_node *node)
{
    const uint8_t *payload = node->packet + TS_PAYLOAD;
    // Both layouts end exactly at byte 188: 4 + 46 + 3 * 46 and 4 + 4 * 46.
    if (starts_pes(node))
        return {payload + PES_UNITS_AT, 3};
    return {payload, 4};
}

// Subtitle mode takes precedence: while it is on, units of id 2 are left out even if the screen
// flag is set too.
bool qualifies_for_display(uint8_t id)
{
    if (osd_subtitle_start)
        return id == UNIT_SUBTITLE;
    return osd_ttxt_start && (id == UNIT_NON_SUBTITLE || id == UNIT_SUBTITLE);
}

// Drops the references of the waiting entries. The packet last given out keeps its own, because
// queue_read has already passed it.
void flush_display_queue()
{
    os_critical_guard guard;
    for (uint32_t i = queue_read; i != queue_write; i = (i + 1) % TTX_DISPLAY_QUEUE)
        drop_queue_ref(slot_of(display_queue[i]));
    queue_write = 0;
    queue_read = 0;
}

void queue_for_display(ttx_packet_node *node)
{
    if (!osd_ttxt_start && !osd_subtitle_start)
        return;
    const unit_span units = units_of(node);
    const int slot = slot_of(node);
    for (unsigned i = 0; i < units.count; ++i) {
        const uint8_t *unit = units.first + i * TTX_UNIT_BYTES;
        if (!qualifies_for_display(unit[0]))
            continue;
        const uint32_t next = (queue_write + 1) % TTX_DISPLAY_QUEUE;
        // The queue is full when one more entry would make the indices equal. The unit is dropped,
        // and after TTX_LOSSES_BEFORE_FLUSH losses in a row the old entries are thrown away so
        // that display resumes with new ones.
        if (next == queue_read) {
            if (++ttx_state.overflow >= TTX_LOSSES_BEFORE_FLUSH) {
                flush_display_queue();
                ttx_state.overflow = 0;
            }
            continue;
        }
        {
            os_critical_guard guard;
            // Counted before the entry is published, so that the slot cannot be reused while the
            // entry points into it.
            ++queue_refs[slot];
        }
        // Skips id, length, line byte and framing code, which leaves the 42 bytes of the packet.
        // queue_write moves after this store; moved earlier, it could let ttx_get_packet hand out
        // an old pointer.
        display_queue[queue_write] = unit + 4;
        queue_write = next;
        ttx_state.overflow = 0;
    }
}

/// The field buffer's size as the decoder laid it out: the distance of the two buffers, or 1440
/// bytes per configured line when they meet.
uint32_t field_buffer_bytes(uint32_t base, uint32_t lines)
{
    // The register holds two 15-bit offsets in units of 128 bytes, field 0 in the upper half.
    // 0x00100020 gives 2048 and 4096, hence a size of 2048.
    const uint32_t f0 = (base >> 16 & 0x7FFF) * 128;
    const uint32_t f1 = (base & 0x7FFF) * 128;
    const uint32_t distance = f0 > f1 ? f0 - f1 : f1 - f0;
    return distance != 0 ? distance : lines * TTX_FIELD_CLEAR_BYTES;
}

uint32_t buffer_address(unsigned field)
{
    const uint32_t base = sysDcrGet(VID_REG_VBI_BASE);
    const uint32_t offset = (field == 0 ? base >> 16 : base) & 0x7FFF;
    uint32_t physical = 0;
    // An address of 0 reports the failure; the clear and output routines write nothing for it.
    if (mpeg_v_hw_read_segments(offset * 128, &physical) != 0)
        return 0;
    return physical;
}

} // namespace

// Ticks of 45 kHz, the same unit as the result of ttx_read_pts, so the two can be subtracted.
uint32_t ttx_now()
{
    return xp_dcr_read(XP0, XP_REG_STC_HIGH);
}

// Joins the PTS from its five bytes without the marker bits and without its lowest bit, so that 33
// bits fit into 32. The bytes of PTS 900000 give 27 << 14, 119 << 6 and 16, together 450000.
uint32_t ttx_read_pts(const uint8_t *b)
{
    return uint32_t(b[0] & 0x0E) << 28 | uint32_t(b[1]) << 21 | uint32_t(b[2] >> 1) << 14 |
           uint32_t(b[3]) << 6 | uint32_t(b[4] >> 2);
}

// Forgets the holders of the slots without touching the lists, so chains must already be off the
// ready and consumed lists, as in ttx_terminate.
void ttx_pool_reset()
{
    os_critical_guard guard;
    std::memset(in_chain, 0, sizeof in_chain);
    std::memset(queue_refs, 0, sizeof queue_refs);
    allocations = 0;
    queue_write = 0;
    queue_read = 0;
    last_given = -1;
    ring_write = ring_read = ring_ready = 0;
    lines_in_buffer = 0;
}

unsigned ttx_pool_free_slots()
{
    os_critical_guard guard;
    unsigned count = 0;
    for (unsigned i = 0; i < TTX_POOL_SLOTS; ++i)
        count += in_chain[i] == 0 && queue_refs[i] == 0;
    return count;
}

// ---- Start and stop

int ttx_start_insertion(uint16_t pid)
{
    if (ttx_state.started)
        return 0;
    if (const int result = ttx_initialize()) {
        kernel::printf("ttx_initialize : %d\n", result);
        return result;
    }
    if (const int result = ttx_insert_pid(pid)) {
        kernel::printf("ttx_insert_pid : %d\n", result);
        return result;
    }
    ttx_state.started_pid = pid;
    ttx_state.started = 1;
    return 0;
}

int ttx_stop_insertion()
{
    if (!ttx_state.started)
        return 0;
    if (const int result = ttx_terminate()) {
        kernel::printf("ttx_terminate : %d\n", result);
        return result;
    }
    ttx_state.started_pid = XP_PID_NONE;
    ttx_state.started = 0;
    return 0;
}

int drv_ttx_start(uint8_t, uint16_t pid)
{
    return ttx_start_insertion(pid);
}

int drv_ttx_stop()
{
    return ttx_stop_insertion();
}

// Sets up the buffer, the channel and then the field routine; a step that fails releases what the
// earlier ones took. A second call returns 0 and changes nothing.
int ttx_initialize()
{
    if (ttx_context.initialised)
        return 0;
    ttx_context.buffer_size = TTX_BUFFER_SIZE;
    ttx_context.buffer = static_cast<uint8_t *>(kernel::malloc(TTX_BUFFER_SIZE));
    if (!ttx_context.buffer)
        return -2;
    // The zeros also make the PES entries' chains null, which ttx_insert_pid relies on when it
    // gives back the old chain.
    std::memset(ttx_context.buffer, 0, TTX_BUFFER_SIZE);
    set_table_pid(0, XP_PID_NONE);
    ttx_context.pid_count = 0;
    if (const int result = ttx_alloc_channel()) {
        kernel::free(ttx_context.buffer);
        ttx_context.buffer = nullptr;
        return result;
    }
    if (const int result = ttx_vbi_init()) {
        ttx_free_channel();
        kernel::free(ttx_context.buffer);
        ttx_context.buffer = nullptr;
        return result;
    }
    // Set once the parts are up: until then ttx_data_notify discards what arrives, and ttx_on
    // would return -1.
    ttx_context.initialised = 1;
    return ttx_on();
}

// Returns -3 when a channel step fails and -4 when a queue step fails, after releasing what was
// taken.
int ttx_alloc_channel()
{
    const int allocated = xp_channel_allocate(XP0, TTX_CHANNEL_KIND);
    if (allocated < 0) {
        kernel::printf("[E] ttx: xp_channel_allocate fail\r\n");
        return -3;
    }
    const auto channel = uint16_t(allocated);
    ttx_state.channel = channel;
    const auto free_both = [channel] {
        xp_queue_free(XP0, channel);
        xp_channel_free(XP0, channel);
    };
    if (xp_queue_allocate(XP0, channel, TTX_QUEUE_BYTES) != 0) {
        kernel::printf("[E] ttx: xp_queue_allocate fail\r\n");
        xp_channel_free(XP0, channel);
        return -4;
    }
    if (xp_queue_get_config(XP0, channel, &ttx_context.queue_start, &ttx_context.queue_end) != 0) {
        kernel::printf("[E] ttx: xp_queue_get_config fail\r\n");
        free_both();
        return -4;
    }
    if (xp_queue_control(XP0, channel, XP_ENABLE) != 0) {
        kernel::printf("[E] ttx: xp_queue_control fail\r\n");
        free_both();
        return -4;
    }
    if (xp_channel_set_unload_type(XP0, channel, 2, 0) != 0) {
        kernel::printf("[E] ttx: xp_channel_set_unload_type fail\r\n");
        free_both();
        return -3;
    }
    // The callback is in place before the channel is enabled, so that no data arrives without a
    // receiver.
    if (xp_channel_set_notify(XP0, channel, 0, ttx_data_notify) != 0) {
        free_both();
        return -3;
    }
    if (xp_channel_control(XP0, channel, XP_ENABLE) != 0) {
        xp_channel_set_notify(XP0, channel, 0, nullptr);
        free_both();
        return -3;
    }
    xp_channel_set_key(XP0, channel, 0, KEY_SLOT);
    return 0;
}

void ttx_free_channel()
{
    const uint16_t channel = ttx_state.channel;
    // Disabled and detached first, so that no callback is started for a queue being freed.
    xp_channel_control(XP0, channel, XP_DISABLE);
    xp_channel_set_notify(XP0, channel, 0, nullptr);
    xp_queue_free(XP0, channel);
    xp_channel_free(XP0, channel);
}

int ttx_vbi_init()
{
    if (!(sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_PAL))
        return -6;
    const uint32_t control = sysDcrGet(VID_REG_VBI_CONTROL);
    // The line count must be read before the control register is rewritten below, which sets it to
    // 1.
    ttx_context.vbi_lines = control & DISPLAY_VBI_LINES;
    if (ttx_context.vbi_lines == 0) {
        kernel::printf("[E] ttx: not enough VBI lines configured.\r\n");
        return -7;
    }
    if (drv_video_get_wss_mode() != 1) {
        const uint32_t delay = sysDcrGet(VID_REG_TRANSP_DELAY);
        // Replaces just the low byte of the delay, with 23 less the line count: 1 line gives 22.
        // It is left alone in WSS mode 1.
        sysDcrSet(VID_REG_TRANSP_DELAY, (delay & ~0xFFu) | ((23 - ttx_context.vbi_lines) & 0xFF));
    }
    ttx_context.field_buffer[0] = buffer_address(0);
    ttx_context.field_buffer[1] = buffer_address(1);
    ttx_context.field_bytes =
        field_buffer_bytes(sysDcrGet(VID_REG_VBI_BASE), ttx_context.vbi_lines);
    sysDcrSet(VID_REG_VBI_CONTROL, (control & ~(DISPLAY_VBI_LINES | VBI_LINE_BITS)) | 1);
    // The teletext control register is written twice, once with the field select bit clear and
    // once with it set, so that both fields get the value.
    sysDcrSet(VID_REG_VBI_CONTROL, sysDcrGet(VID_REG_VBI_CONTROL) & ~VID_VBI_FIELD_SELECT);
    sysDcrSet(VID_REG_TTX_CONTROL, 0xFFFFFFFF);
    sysDcrSet(VID_REG_VBI_CONTROL, sysDcrGet(VID_REG_VBI_CONTROL) | VID_VBI_FIELD_SELECT);
    sysDcrSet(VID_REG_TTX_CONTROL, 0xFFFFFFFF);
    if (mpeg_v_add_notify(ttx_vbi_isr, TTX_VBI_EVENT) != 0)
        return -8;
    os_critical_guard guard;
    ring_write = ring_read = ring_ready = 0;
    lines_in_buffer = 0;
    return 0;
}

void ttx_vbi_term()
{
    // The field routine goes first, so that it cannot run while the control registers are being
    // cleared.
    mpeg_v_del_notify(ttx_vbi_isr, TTX_VBI_EVENT);
    sysDcrSet(VID_REG_VBI_CONTROL, sysDcrGet(VID_REG_VBI_CONTROL) & ~VID_VBI_FIELD_SELECT);
    sysDcrSet(VID_REG_TTX_CONTROL, 0);
    sysDcrSet(VID_REG_VBI_CONTROL, sysDcrGet(VID_REG_VBI_CONTROL) | VID_VBI_FIELD_SELECT);
    sysDcrSet(VID_REG_TTX_CONTROL, 0);
}

int ttx_insert_pid(uint16_t pid)
{
    if (!ttx_context.initialised)
        return -1;
    // With the count at 0 ttx_process_ts_packet refuses packets, so none joins the entry while it
    // is being replaced. If the channel refuses the PID the count stays 0.
    ttx_context.pid_count = 0;
    ttx_pes_entry *entry = pes_entry(0);
    {
        os_critical_guard guard;
        give_back_list(entry->chain);
    }
    *entry = {nullptr, nullptr, 0};
    set_table_pid(0, pid);
    if (xp_channel_set_pid(XP0, ttx_state.channel, pid) != 0)
        return -5;
    ttx_context.pid_count = 1;
    return 0;
}

int ttx_delete_pid()
{
    if (!ttx_context.initialised)
        return -1;
    while (ttx_context.pid_count != 0) {
        const uint32_t index = ttx_context.pid_count - 1;
        xp_channel_set_pid(XP0, ttx_state.channel, XP_PID_NONE);
        ttx_pes_entry *entry = pes_entry(index);
        {
            os_critical_guard guard;
            give_back_list(entry->chain);
        }
        *entry = {nullptr, nullptr, 0};
        set_table_pid(index, XP_PID_NONE);
        --ttx_context.pid_count;
    }
    // The field routine may still be registered here, so both lists are emptied under one guard.
    os_critical_guard guard;
    give_back_list(ttx_context.consumed);
    give_back_list(ttx_context.ready);
    ttx_context.consumed = nullptr;
    ttx_context.ready = nullptr;
    ttx_state.queued = 0;
    return 0;
}

// Switches nothing; like ttx_off it reports whether initialisation has been done.
int ttx_on()
{
    return ttx_context.initialised ? 0 : -1;
}

int ttx_off()
{
    return ttx_context.initialised ? 0 : -1;
}

// The order matters: the PID is removed while the channel still exists, the field routine and the
// channel go before the buffer, which holds the PES entries, and the pool is reset when nothing
// collects into it.
int ttx_terminate()
{
    ttx_off();
    ttx_delete_pid();
    ttx_vbi_term();
    ttx_free_channel();
    kernel::free(ttx_context.buffer);
    ttx_context.buffer = nullptr;
    ttx_context.initialised = 0;
    ttx_state.queued = 0;
    ttx_pool_reset();
    return 0;
}

// ---- Reception (XP0_os)

void ttx_data_notify(const xp_queue_data_record *data)
{
    const uint32_t start = ttx_context.queue_start;
    const uint32_t end = ttx_context.queue_end;
    uint32_t at = data->address;
    uint32_t left = data->length;
    // The end address is exclusive. A remainder shorter than a packet is not processed, and a
    // range outside the queue ends the loop.
    while (left >= TS_PACKET && ttx_context.initialised && start < end && at >= start && at < end) {
        // Comes before take_slot, so that slots the field routine has finished with are available
        // to this packet.
        give_back_consumed();
        ttx_packet_node *node = take_slot();
        if (!node) {
            // Every slot is still referred to: the collection under way goes out as it is, so
            // that its slots come back, and this packet is lost.
            ++ttx_state.pool_drops;
            if (ttx_context.pid_count != 0)
                hand_over(pes_entry(0));
        } else {
            // A packet may wrap round the end of the queue: with 100 bytes left there, the other
            // 88 come from the start, and the next packet begins at start + 88.
            const uint32_t first = end - at < TS_PACKET ? end - at : TS_PACKET;
            std::memcpy(node->packet, reinterpret_cast<const void *>(at), first);
            if (first < TS_PACKET)
                std::memcpy(node->packet + first, reinterpret_cast<const void *>(start),
                            TS_PACKET - first);
            node->entry = pes_entry(0);
            ttx_process_ts_packet(node);
        }
        at += TS_PACKET;
        if (at >= end)
            at = start + (at - end);
        left -= TS_PACKET;
    }
    // The whole notified range is given back, even when the loop stopped early; otherwise its
    // space would stay occupied.
    xp_queue_free_data(XP0, data->channel, data->address, data->length);
}

void ttx_process_ts_packet(ttx_packet_node *node)
{
    const uint8_t *p = node->packet;
    const int slot = slot_of(node);
    const uint16_t pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
    node->stamp = 0;
    // Accepts the PID in the table, packets without the transport error bit, and adaptation
    // control 1 (payload alone), as the fixed payload offsets need.
    if (ttx_context.pid_count == 0 || pid != table_pid(0) || (p[1] & 0x80) || (p[3] >> 4 & 3) != 1)
        return; // the slot was never marked, so it is free again
    ttx_pes_entry *entry = node->entry;
    if (p[1] & 0x40) {
        if (p[4] == 0 && p[5] == 0 && p[6] == 1 && p[7] == 0xBD) {
            ttx_state.skip = 0;
            // units_of assumes that the units begin 46 bytes into the payload, which is true for
            // this header length alone.
            if (p[12] != PES_HEADER_LENGTH)
                return;
            uint32_t stamp;
            if (p[11] & 0x80) {
                // The PTS bytes lie behind 4 bytes of transport header and 9 of PES header.
                // Without a PTS the arrival time takes its place.
                stamp = ttx_read_pts(p + 13) + TTX_STAMP_DELAY;
                ttx_state.no_pts = 0;
            } else {
                stamp = ttx_now() + TTX_STAMP_DELAY;
                ttx_state.no_pts = 1;
            }
            if (stamp == 0)
                stamp = 1; // 0 marks a packet that does not start a PES
            node->stamp = stamp;
            entry->stamp = stamp;
            if (p[49] < 0x10 || p[49] > 0x1F)
                return;
        } else if (p[7] != FRAMING_CODE) {
            // The fourth payload byte is where the first unit's framing code would be. From here
            // on, continuation packets with scrambling bits set are dropped until a PES start
            // clears `skip`.
            ttx_state.skip = 1;
            return;
        }
    } else if ((p[3] >> 6) != 0 && ttx_state.skip) {
        return;
    }
    // Display gets the units on arrival; the time stamp governs the VBI insertion alone.
    queue_for_display(node);

    {
        os_critical_guard guard;
        in_chain[slot] = 1;
    }
    // A PES start, or a 33rd continuation, closes the chain under way: it joins the ready list
    // behind any chain still waiting there, so that every chain keeps the time stamp of its own
    // PES.
    if (node->stamp == 0 && ttx_state.continuation <= MAX_CONTINUATION && entry->chain) {
        ++ttx_state.continuation;
        entry->last->next = node;
    } else {
        ttx_state.continuation = 0;
        // A chain reaches the field routine when the next one begins, so the latest PES is held
        // back until then.
        hand_over(entry);
        // The field routine reads the stamp of a chain's first node, so a continuation that opens
        // a chain takes over the stamp of its PES.
        if (node->stamp == 0)
            node->stamp = entry->stamp != 0 ? entry->stamp : 1;
        entry->chain = node;
    }
    entry->last = node;
    give_back_consumed();
}

// ---- The display side (UI_mgr)

const uint8_t *ttx_get_packet()
{
    os_critical_guard guard;
    // The packet from the previous call is released here, also when the queue turns out to be
    // empty. The returned pointer is therefore good until the next call.
    drop_queue_ref(last_given);
    last_given = -1;
    if (queue_read == queue_write)
        return nullptr;
    const uint8_t *packet = display_queue[queue_read];
    last_given = slot_of(packet);
    queue_read = (queue_read + 1) % TTX_DISPLAY_QUEUE;
    return packet;
}

// ---- The field routine (interrupt level)

void ttx_vbi_clear_field(uint32_t address, uint8_t value)
{
    if (address == 0)
        return;
    // Limited by the real size of the field buffer, so that clearing cannot run into the memory
    // behind it.
    const uint32_t bytes = ttx_context.field_bytes < TTX_FIELD_CLEAR_BYTES ? ttx_context.field_bytes
                                                                           : TTX_FIELD_CLEAR_BYTES;
    std::memset(reinterpret_cast<void *>(address), value, bytes);
}

// The first teletext unit decides for the whole chain, by bit 5 of its third byte: 0xC7 is field
// 0, 0xE7 field 1. -1 means that the chain holds no teletext unit.
int ttx_pes_field(const ttx_packet_node *chain)
{
    for (const ttx_packet_node *node = chain; node; node = node->next) {
        const unit_span units = units_of(node);
        for (unsigned i = 0; i < units.count; ++i) {
            const uint8_t *unit = units.first + i * TTX_UNIT_BYTES;
            if (unit[3] == FRAMING_CODE &&
                (unit[0] == UNIT_NON_SUBTITLE || unit[0] == UNIT_SUBTITLE))
                return unit[2] >> 5 & 1;
        }
    }
    return -1;
}

void ttx_pes_to_lines(ttx_packet_node *chain)
{
    // A new buffer is due at the first unit, at a unit of line offset 7 and after 16 lines; it is
    // opened when its first line is written, so that stuffing makes no empty buffers.
    bool due = true;
    for (ttx_packet_node *node = chain; node; node = node->next) {
        const unit_span units = units_of(node);
        for (unsigned i = 0; i < units.count; ++i) {
            const uint8_t *unit = units.first + i * TTX_UNIT_BYTES;
            if ((unit[2] & 0x1F) == FIRST_LINE_OFFSET ||
                lines_in_buffer >= TTX_LINES_PER_BUFFER - 1)
                due = true;
            if (unit[3] != FRAMING_CODE ||
                (unit[0] != UNIT_NON_SUBTITLE && unit[0] != UNIT_SUBTITLE))
                continue;
            if (due) {
                // When all buffers are waiting, the new one takes the place of the oldest, and
                // ring_read steps past it while the number ready stays the same.
                ring_write = ring_write + 1;
                if (ring_ready < TTX_LINE_BUFFERS)
                    ++ring_ready;
                else
                    ring_read = ring_read + 1; // the oldest buffer is overwritten
                // Lines not filled later stay zero instead of showing what the buffer held before.
                std::memset(line_ring[ring_write % TTX_LINE_BUFFERS], 0, TTX_LINE_BUFFER_BYTES);
                lines_in_buffer = 0;
                due = false;
            }
            uint8_t *line =
                line_ring[ring_write % TTX_LINE_BUFFERS] + lines_in_buffer * TTX_LINE_BYTES;
            // Two bytes of clock run-in come first, then 43 bytes from the unit: the framing code
            // and the 42 of the packet.
            line[0] = 0xAA;
            line[1] = 0xAA;
            std::memcpy(line + 2, unit + 3, 43);
            ++lines_in_buffer;
        }
    }
}

// Puts out the oldest waiting buffer, one per call. With none waiting the field keeps the blank
// that ttx_vbi_isr has just written.
void ttx_vbi_output_lines(uint32_t address)
{
    if (ring_ready == 0 || address == 0)
        return;
    ring_read = ring_read + 1;
    --ring_ready;
    const uint32_t bytes = ttx_context.field_bytes < TTX_LINE_BUFFER_BYTES ? ttx_context.field_bytes
                                                                           : TTX_LINE_BUFFER_BYTES;
    std::memcpy(reinterpret_cast<void *>(address), line_ring[ring_read % TTX_LINE_BUFFERS], bytes);
}

void ttx_vbi_isr(uint32_t)
{
    const unsigned field =
        sysDcrGet(DENC0_DCR_FIRST + DENC_TTX_REQUEST) >> DENC_TTX_FIELD_SHIFT & 1;
    const uint32_t buffer = ttx_context.field_buffer[field];
    // Cleared on entry, so that old lines are not sent again when no buffer is ready.
    ttx_vbi_clear_field(buffer, 0);
    if (ttx_packet_node *chain = ttx_context.ready) {
        // The signed difference stays right when the clock wraps: stamp 0x10 against now
        // 0xFFFFFFF0 gives 32.
        const int32_t d = int32_t(chain->stamp - ttx_now());
        const int parity = ttx_pes_field(chain);
        // Inside the window a chain still waits for its own field. With d = 1000 and the wrong
        // field it stays; one PAL field of 900 ticks later d is 100, the field matches and it goes
        // out. Chains too late or too far ahead go at once, whatever the field, so they cannot
        // block the list.
        const bool in_window = (d <= WINDOW && d >= -WINDOW) && parity == int(field);
        // A chain of stuffing alone has nothing to wait for.
        if (parity < 0 || in_window || d < LATE || d > EARLY) {
            ttx_pes_to_lines(chain);
            // The list head moves on before next_chain is reused for the consumed list; the other
            // way round the waiting chains would be lost. The slots are not released here but
            // later by give_back_consumed.
            ttx_context.ready = chain->next_chain;
            chain->next_chain = ttx_context.consumed;
            ttx_context.consumed = chain;
        }
    }
    ttx_vbi_output_lines(buffer);
    // Set for field 0 and cleared for field 1, after the field's buffer has been written.
    const uint32_t mem = sysDcrGet(VID_REG_MEM_CONTROL);
    sysDcrSet(VID_REG_MEM_CONTROL,
              field == 0 ? mem | VID_MEM_VBI_FIELD0 : mem & ~VID_MEM_VBI_FIELD0);
}
