// Demultiplexer data queues.
#include "drv/minta/xp/xp_queue.h"

#include <algorithm>
#include <utility>

#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_held.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "drv/minta/xp/xp_lock.h"
#include "drv/minta/xp/xp_region.h"
#include "platform/chip_regs/xp.h"

namespace
{

constexpr int HEAP_ATTEMPTS = 2;

struct counted_event {
    uint32_t bit;
    xp_queue_stat stat;
};

constexpr counted_event COUNTED_EVENTS[] = {
    {XP_CHANNEL_EVENT_READ_LIMIT, XP_QUEUE_STAT_READ_LIMIT},
    {0x1000, XP_QUEUE_STAT_EVENT_1000},
    {0x0800, XP_QUEUE_STAT_EVENT_0800},
    {0x0040, XP_QUEUE_STAT_EVENT_0040},
};

/// A delivery releases the lock while the consumer runs, and the queue may be emptied meanwhile.
enum class delivery_state : uint8_t { idle, running, cancelled };

/// The queue's state is in the channel's record.
struct xp_queue_record {
    xp_ring ring;
    uint32_t read_limit;  ///< the end of the newest range handed out
    uint32_t oldest_held; ///< the start of the held range that the hardware comes to first
    uint32_t delivery_position;
    bool restart_pending; ///< the hardware has stopped at the read limit
    delivery_state delivery;
    xp_held_list held;
    uint16_t stats[XP_QUEUE_STAT_COUNT];
};

struct queue_memory {
    xp_queue_record queues[XP_CHANNEL_COUNT];
    xp_region_list free_regions;
    uint32_t window;
    void *heap_block;
};

queue_memory cores[XP_CORE_COUNT];

xp_queue_record &queue_of(uint16_t xp, uint16_t channel)
{
    return cores[xp].queues[channel];
}

uint32_t &state_of(uint16_t xp, uint16_t channel)
{
    return xp_channel_at(xp, channel).queue_state;
}

uint32_t window_offset(uint32_t address)
{
    return address & ~XP_WINDOW_MASK;
}

/// Runs `operation` on the queue record of an allocated channel, under the driver lock.
template <typename Operation>
int with_record(uint16_t xp, uint16_t channel, Operation operation)
{
    const xp_lock_guard lock(xp);
    const int error = xp_channel_valid(xp, channel);
    return error ? error : operation(queue_of(xp, channel));
}

/// The same for a channel that must have a queue.
template <typename Operation>
int with_queue(uint16_t xp, uint16_t channel, Operation operation)
{
    return with_record(xp, channel, [&](xp_queue_record &queue) -> int {
        return state_of(xp, channel) == XP_QUEUE_NONE ? XP_ERR_NO_QUEUE : operation(queue);
    });
}

// ---- Queue memory

bool fits_one_window(uint32_t start, uint32_t size)
{
    return size <= ~XP_WINDOW_MASK - window_offset(start) + 1;
}

/// A block that crosses a window is kept until the end, so that the next attempt gets another.
int take_heap_area(queue_memory &core, uint32_t size, uint32_t *start)
{
    if (!fits_one_window(0, size))
        return XP_ERR_QUEUE_AREA;
    void *unfit[HEAP_ATTEMPTS] = {};
    int result = XP_ERR_QUEUE_AREA;
    for (void *&block : unfit) {
        block = kernel::malloc(size + XP_QUEUE_PAGE_BYTES - 1);
        if (!block) {
            result = XP_ERR_NO_REGION;
            break;
        }
        *start = xp_round_up(address_of(block), XP_QUEUE_PAGE_BYTES);
        if (fits_one_window(*start, size)) {
            core.heap_block = std::exchange(block, nullptr);
            result = 0;
            break;
        }
    }
    for (void *block : unfit)
        kernel::free(block);
    return result;
}

// ---- Positions

/// Makes `position` the place where the next data is written and delivered from.
void start_afresh(xp_queue_record &queue, uint32_t position)
{
    queue.read_limit = position;
    queue.delivery_position = position;
    if (queue.delivery == delivery_state::running)
        queue.delivery = delivery_state::cancelled;
}

void xp_queue_set_read_limit(uint16_t xp, uint16_t channel, uint32_t address)
{
    xp_queue_record &queue = queue_of(xp, channel);
    uint32_t limit = xp_round_down(address, XP_READ_LIMIT_STEP_BYTES);
    if (limit == queue.ring.start)
        limit = queue.ring.end;
    xp_dcr_set_channel_field(xp, XP_FIELD_READ_LIMIT, channel, window_offset(limit));
    if (std::exchange(queue.restart_pending, false))
        xp_channel_restart(xp, channel);
}

/// Restarts a stopped channel in the largest gap between the held ranges, if that is of any use.
void xp_queue_reposition(uint16_t xp, uint16_t channel)
{
    xp_queue_record &queue = queue_of(xp, channel);
    const xp_ring ring = queue.ring;
    if (queue.held.count == 0) {
        xp_queue_set_read_limit(xp, channel, queue.read_limit);
        ++queue.stats[XP_QUEUE_STAT_NO_GAP];
        return;
    }

    const xp_range gap = xp_held_largest_gap(&queue.held, ring);
    if (!ring.contains(gap.start) || !ring.contains(gap.end)) {
        ++queue.stats[XP_QUEUE_STAT_NO_GAP];
        return;
    }
    if (ring.distance(gap.start, gap.end) < XP_READ_LIMIT_STEP_BYTES)
        return;
    const uint32_t begin =
        ring.advance(gap.start, xp_round_up(gap.start, XP_RECORD_ALIGNMENT) - gap.start);
    if (begin == xp_round_down(gap.end, XP_READ_LIMIT_STEP_BYTES))
        return; // rounding has used the gap up, and the hardware would take the queue for empty

    xp_dcr_set_channel_bit(xp, XP_FIELD_DISABLE_STROBE, channel, 1);
    xp_dcr_set_queue_field(xp, XP_FIELD_WRITE_POSITION, channel, window_offset(begin));
    xp_dcr_set_queue_field(xp, XP_FIELD_RESYNC_POSITION, channel, window_offset(begin));
    xp_queue_set_read_limit(xp, channel, gap.end);
    start_afresh(queue, begin);
    queue.oldest_held = gap.end;
}

int xp_queue_unlock_region(uint16_t xp, uint16_t channel, xp_range part)
{
    xp_queue_record &queue = queue_of(xp, channel);
    if (part.start == part.end || !xp_held_remove(&queue.held, queue.ring, part)) {
        ++queue.stats[XP_QUEUE_STAT_NOT_HELD];
        return XP_ERR_QUEUE_POSITION;
    }

    if (queue.held.count == 0) {
        xp_queue_set_read_limit(xp, channel, queue.read_limit);
    } else if (part.start == queue.oldest_held) {
        queue.oldest_held = xp_held_next_start(&queue.held, part.end);
        xp_queue_set_read_limit(xp, channel, queue.oldest_held);
    } else if (queue.restart_pending) {
        xp_queue_reposition(xp, channel);
    }
    return 0;
}

// ---- Commands

void disable(uint16_t xp, uint16_t channel)
{
    xp_dcr_set_channel_bit(xp, XP_FIELD_DISABLE_STROBE, channel, 1);
    xp_filter_process_pending(xp, channel);
    xp_channel_interrupt_control(xp, channel, XP_SOURCE_ACKNOWLEDGE);
    xp_dcr_set_channel_field(xp, XP_FIELD_QUEUE_ENABLE, channel, 0);
    state_of(xp, channel) = XP_QUEUE_DISABLED;
}

void forget_contents(xp_queue_record &queue)
{
    start_afresh(queue, queue.ring.start);
    queue.held.count = 0;
    queue.oldest_held = 0;
    queue.restart_pending = false;
}

void reset(uint16_t xp, uint16_t channel, xp_queue_record &queue)
{
    if (state_of(xp, channel) != XP_QUEUE_DISABLED)
        disable(xp, channel);
    xp_dcr_set_channel_bit(xp, XP_FIELD_RESET_STROBE, channel, 1);
    forget_contents(queue);
}

} // namespace

int xp_queue_init(uint16_t xp, uint16_t use_heap, uint32_t start, uint32_t size)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    const xp_lock_guard lock(xp);
    queue_memory &core = cores[xp];
    kernel::free(core.heap_block);
    for (xp_queue_record &queue : core.queues)
        queue.held.ranges.release();
    core = {};
    for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
        state_of(xp, channel) = XP_QUEUE_NONE;

    if (use_heap) {
        if (const int error = take_heap_area(core, size, &start))
            return error;
    } else if (start % XP_QUEUE_PAGE_BYTES != 0 || !fits_one_window(start, size)) {
        return XP_ERR_QUEUE_AREA;
    }
    if (const int error = xp_region_free(&core.free_regions, start, size))
        return error;
    core.window = start & XP_WINDOW_MASK;
    xp_dcr_write(xp, XP_REG_QUEUE_WINDOW, core.window);
    return 0;
}

int xp_queue_allocate(uint16_t xp, uint16_t channel, uint32_t size)
{
    return with_record(xp, channel, [&](xp_queue_record &queue) -> int {
        if (state_of(xp, channel) != XP_QUEUE_NONE)
            return XP_ERR_QUEUE_EXISTS;
        if (!fits_one_window(0, size)) // rounding such a size up could wrap it to 0
            return XP_ERR_NO_REGION;
        const uint32_t bytes = xp_round_up(std::max(size, 1u), XP_QUEUE_PAGE_BYTES);
        uint32_t start = 0;
        if (const int error = xp_region_allocate(&cores[xp].free_regions, bytes, &start))
            return error;

        queue.ring = {start, start + bytes};
        std::ranges::fill(queue.stats, 0);
        xp_dcr_set_queue_bounds(xp, channel, window_offset(queue.ring.end) / XP_QUEUE_PAGE_BYTES,
                                window_offset(start) / XP_QUEUE_PAGE_BYTES);
        state_of(xp, channel) = XP_QUEUE_DISABLED;
        reset(xp, channel, queue);
        return 0;
    });
}

int xp_queue_free(uint16_t xp, uint16_t channel)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) {
        disable(xp, channel);
        const xp_ring ring = queue.ring;
        if (const int error = xp_region_free(&cores[xp].free_regions, ring.start, ring.size()))
            return error;
        state_of(xp, channel) = XP_QUEUE_NONE;
        queue.ring = {};
        forget_contents(queue);
        queue.held.ranges.release();
        return 0;
    });
}

int xp_queue_control(uint16_t xp, uint16_t channel, uint32_t command)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) {
        if (command == XP_ENABLE) {
            xp_dcr_set_channel_field(xp, XP_FIELD_QUEUE_ENABLE, channel, 1);
            state_of(xp, channel) = XP_QUEUE_ENABLED;
            return xp_channel_restart(xp, channel);
        }
        if (command == XP_DISABLE)
            disable(xp, channel);
        else if (command == XP_RESET)
            reset(xp, channel, queue);
        return 0;
    });
}

// ---- Inquiries

int xp_queue_get_config(uint16_t xp, uint16_t channel, uint32_t *start, uint32_t *end)
{
    return with_record(xp, channel, [&](const xp_queue_record &queue) {
        *start = queue.ring.start;
        *end = queue.ring.end;
        return 0;
    });
}

int xp_queue_get_size(uint16_t xp, uint16_t channel, uint32_t *size)
{
    return with_record(xp, channel, [&](const xp_queue_record &queue) {
        *size = queue.ring.size();
        return 0;
    });
}

int xp_queue_get_stats(uint16_t xp, uint16_t channel, uint16_t stats[XP_QUEUE_STAT_COUNT])
{
    return with_record(xp, channel, [&](const xp_queue_record &queue) {
        std::ranges::copy(queue.stats, stats);
        return 0;
    });
}

int xp_queue_clear_stats(uint16_t xp, uint16_t channel)
{
    return with_record(xp, channel, [](xp_queue_record &queue) {
        std::ranges::fill(queue.stats, 0);
        return 0;
    });
}

// ---- Delivery and release

int xp_queue_new_data(uint16_t xp, uint16_t channel, xp_ring *ring, uint32_t *from, uint32_t *to)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) -> int {
        uint32_t written = 0;
        xp_dcr_get_queue_field(xp, XP_FIELD_WRITE_POSITION, channel, &written);
        written |= cores[xp].window;
        if (written == queue.ring.end)
            written = queue.ring.start;

        if (!queue.ring.contains(queue.delivery_position) || !queue.ring.contains(written)) {
            ++queue.stats[XP_QUEUE_STAT_OUTSIDE];
            return XP_ERR_QUEUE_POSITION;
        }
        if (written == queue.delivery_position) {
            ++queue.stats[XP_QUEUE_STAT_NO_DATA];
            return XP_ERR_QUEUE_POSITION;
        }
        *ring = queue.ring;
        *from = queue.delivery_position;
        *to = queue.delivery_position;
        if (state_of(xp, channel) != XP_QUEUE_ENABLED) {
            ++queue.stats[XP_QUEUE_STAT_NOT_ENABLED];
            return 0;
        }
        *to = written;
        return 0;
    });
}

void xp_queue_begin_delivery(uint16_t xp, uint16_t channel)
{
    queue_of(xp, channel).delivery = delivery_state::running;
}

void xp_queue_end_delivery(uint16_t xp, uint16_t channel, uint32_t to)
{
    xp_queue_record &queue = queue_of(xp, channel);
    if (std::exchange(queue.delivery, delivery_state::idle) == delivery_state::running)
        queue.delivery_position = to;
}

bool xp_queue_delivery_cancelled(uint16_t xp, uint16_t channel)
{
    return queue_of(xp, channel).delivery == delivery_state::cancelled;
}

int xp_queue_lock_region(uint16_t xp, uint16_t channel, uint32_t command, uint32_t start,
                         uint32_t end)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) {
        queue.read_limit = end;
        int error = 0;
        if (command == XP_REGION_HOLD && !xp_held_add(&queue.held, {start, end})) {
            ++queue.stats[XP_QUEUE_STAT_NO_MEMORY];
            error = XP_ERR_INTERNAL;
        }
        if (queue.held.count == 0)
            xp_queue_set_read_limit(xp, channel, end);
        else if (queue.held.count == 1)
            queue.oldest_held = queue.held.ranges[0].start;
        return error;
    });
}

void xp_queue_drop_bad_section(uint16_t xp, uint16_t channel, uint32_t start, uint32_t end)
{
    ++queue_of(xp, channel).stats[XP_QUEUE_STAT_BAD_SECTION];
    xp_queue_lock_region(xp, channel, XP_REGION_SKIP, start, end);
}

int xp_queue_free_data(uint16_t xp, uint16_t channel, uint32_t address, uint32_t length)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) -> int {
        if (queue.held.count == 0)
            return XP_ERR_QUEUE_POSITION;
        if (length == 0)
            return XP_ERR_ZERO_LENGTH;
        if (!queue.ring.contains(address) || length > queue.ring.size()) {
            ++queue.stats[XP_QUEUE_STAT_OUTSIDE];
            return XP_ERR_QUEUE_POSITION;
        }
        return xp_queue_unlock_region(xp, channel, {address, queue.ring.advance(address, length)});
    });
}

int xp_queue_free_held(uint16_t xp, uint16_t channel, uint16_t first, uint16_t last)
{
    return with_queue(xp, channel, [&](const xp_queue_record &queue) -> int {
        if (last >= queue.held.count)
            return XP_ERR_QUEUE_POSITION;
        int error = 0;
        for (int index = last; index >= first && !error; --index) {
            const xp_range range = queue.held.ranges[index];
            error = xp_queue_free_data(xp, channel, range.start,
                                       queue.ring.distance(range.start, range.end));
        }
        return error;
    });
}

int xp_queue_status_notify(uint16_t xp, uint16_t channel, uint32_t status)
{
    return with_queue(xp, channel, [&](xp_queue_record &queue) {
        for (const counted_event &event : COUNTED_EVENTS) {
            if (status & event.bit)
                ++queue.stats[event.stat];
        }
        if (status & XP_CHANNEL_EVENT_READ_LIMIT) {
            uint16_t pid = XP_PID_NONE;
            xp_channel_get_pid(xp, channel, &pid);
            kernel::printf("RPI : xp=%d, ch=%d, pid=0x%x\n", xp, channel, pid);
            queue.restart_pending = true;
            xp_queue_reposition(xp, channel);
        }
        return 0;
    });
}

int xp_channel_restart(uint16_t xp, uint16_t channel)
{
    const xp_lock_guard lock(xp);
    if (const int error = xp_channel_valid(xp, channel))
        return error;
    const xp_channel_record &record = xp_channel_at(xp, channel);
    xp_channel_interrupt_control(xp, channel, XP_SOURCE_ACKNOWLEDGE);
    if (record.status != XP_CHANNEL_ENABLED)
        return 0;
    if (record.bucket == XP_NO_BUCKET)
        return xp_dcr_set_pid_field(xp, XP_FIELD_PID, channel, record.pid);
    xp_dcr_set_bucket_field(xp, XP_FIELD_BUCKET_CHANNEL, record.bucket, channel);
    return xp_dcr_set_bucket_field(xp, XP_FIELD_BUCKET_ENABLE, record.bucket, 1);
}
