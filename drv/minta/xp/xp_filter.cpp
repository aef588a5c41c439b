// Demultiplexer section filters.
#include "drv/minta/xp/xp_filter.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "drv/minta/xp/xp_array.h"
#include "drv/minta/xp/xp_chain.h"
#include "drv/minta/xp/xp_channel_table.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_lock.h"
#include "drv/minta/xp/xp_ring.h"
#include "platform/chip_regs/xp.h"

namespace
{

constexpr uint16_t MAX_SLOTS = 32;
constexpr uint16_t SLOT_GROWTH = 8;
constexpr uint32_t FIRST_SLOT_BIT = 0x80000000;
constexpr unsigned LENGTH_FIELD_BYTES = 2;
constexpr unsigned PATTERN_ARRAYS = 3;

enum class filter_state { allocated, set, enabled, disabled };
/// What remains to be done when the hardware no longer walks the filter's blocks.
enum class pending_step { none, unlink, unlink_and_free };

struct xp_filter_descriptor {
    filter_state state = filter_state::allocated;
    pending_step pending = pending_step::none;
    bool verify = false; ///< the queue may hold sections that matched an earlier pattern
    uint16_t channel = XP_NO_CHANNEL;
    uint16_t slot = 0;
    uint16_t length = 0;
    xp_block_list blocks = {};
    // One heap block, allocated by the first set, holds all three; `match` owns it.
    uint8_t *match = nullptr;
    uint8_t *mask = nullptr;
    uint8_t *negation = nullptr;

    bool associated() const
    {
        return state == filter_state::enabled || state == filter_state::disabled;
    }
};

/// One of a channel's places for a filter, which also names its bit in a match word.
enum class slot_state : uint8_t { free, taken };

struct xp_filter_slot {
    slot_state state;
    uint16_t filter; ///< the id of the filter in a taken slot

    bool taken() const { return state == slot_state::taken; }
};

constexpr xp_filter_slot FREE_SLOT = {slot_state::free, 0};

/// A filter stays in its slot, and counted, until its blocks have left the chain.
struct xp_filter_list {
    uint16_t count;
    xp_array<xp_filter_slot> slots;
    uint8_t head; ///< the first block of the chain
    uint16_t pending_removals;
    uint16_t stats[XP_FILTER_STAT_COUNT];
};

struct filter_tables {
    xp_filter_descriptor *filters[XP_FILTER_COUNT];
    xp_filter_list lists[XP_CHANNEL_COUNT];
    uint32_t change_mask; ///< XP_REG_FILTER_CHANGE as read back after the last request
};

filter_tables cores[XP_CORE_COUNT];

/// The section byte that is the n-th to be compared: the length field is left out.
unsigned compared_byte(unsigned n)
{
    return n == 0 ? 0 : n + LENGTH_FIELD_BYTES;
}

unsigned blocks_needed(uint16_t length)
{
    const unsigned compared = length <= LENGTH_FIELD_BYTES ? 1 : length - LENGTH_FIELD_BYTES;
    return (compared + XP_COLUMN_BYTES - 1) / XP_COLUMN_BYTES;
}

/// Runs `operation` on an allocated filter, under the driver lock.
template <typename Operation>
int with_filter(uint16_t xp, uint16_t id, Operation operation)
{
    if (xp >= XP_CORE_COUNT || id >= XP_FILTER_COUNT)
        return XP_ERR_BAD_FILTER;
    const xp_lock_guard lock(xp);
    xp_filter_descriptor *filter = cores[xp].filters[id];
    return filter ? operation(*filter) : XP_ERR_FILTER_FREE;
}

/// Runs `operation` on the filter list of an allocated channel, under the driver lock.
template <typename Operation>
int with_list(uint16_t xp, uint16_t channel, Operation operation)
{
    const xp_lock_guard lock(xp);
    const int error = xp_channel_valid(xp, channel);
    return error ? error : operation(cores[xp].lists[channel]);
}

// ---- Patterns

uint32_t column_word(const uint8_t *pattern, uint16_t length, unsigned column)
{
    uint32_t word = 0;
    for (unsigned i = 0; i < XP_COLUMN_BYTES; ++i) {
        const unsigned index = compared_byte(column * XP_COLUMN_BYTES + i);
        word = word << 8 | (index < length ? pattern[index] : 0);
    }
    return word;
}

/// The first block alone switches the filter on and off.
void load(uint16_t xp, const xp_filter_descriptor &filter)
{
    for (unsigned column = 0; column < filter.blocks.size(); ++column) {
        xp_chain_load(xp, filter.blocks[column], filter.slot,
                      column > 0 || filter.state == filter_state::enabled,
                      column_word(filter.match, filter.length, column),
                      column_word(filter.mask, filter.length, column));
    }
}

void switch_filter(uint16_t xp, xp_filter_descriptor &filter, bool on)
{
    xp_dcr_set_filter_field(xp, XP_FIELD_BLOCK_ENABLE, filter.blocks[0], on);
    filter.state = on ? filter_state::enabled : filter_state::disabled;
}

bool matches(const xp_filter_descriptor &filter, xp_ring ring, uint32_t section)
{
    for (unsigned n = 0; compared_byte(n) < filter.length; ++n) {
        const unsigned i = compared_byte(n);
        if ((ring.byte_at(section, i) ^ filter.match[i]) & filter.mask[i])
            return false;
    }
    return true;
}

/// Whether the hardware's match for the slot still holds.
bool confirm_match(unsigned slot, const xp_queue_data_record &section, xp_ring ring)
{
    xp_filter_list &list = cores[section.xp].lists[section.channel];
    if (!list.slots[slot].taken()) {
        ++list.stats[XP_FILTER_STAT_FREE_SLOT];
        return false;
    }
    xp_filter_descriptor &filter = *cores[section.xp].filters[list.slots[slot].filter];
    if (filter.state != filter_state::enabled) {
        ++list.stats[XP_FILTER_STAT_DISABLED];
        return false;
    }
    if (section.length < filter.length) {
        ++list.stats[XP_FILTER_STAT_SHORT];
        return true;
    }
    if (filter.verify && !matches(filter, ring, section.address)) {
        ++list.stats[XP_FILTER_STAT_MISMATCH];
        return false;
    }
    filter.verify = false;
    return true;
}

// ---- Removal

void unlink(uint16_t xp, xp_filter_descriptor &filter)
{
    xp_filter_list &list = cores[xp].lists[filter.channel];
    if (list.count == 1) // a channel always points at some block, so its last filter stays, off
        xp_dcr_set_filter_field(xp, XP_FIELD_BLOCK_ENABLE, list.head, 0);
    else
        list.head = xp_chain_remove(xp, filter.channel, list.head, filter.blocks);
    list.slots[filter.slot] = FREE_SLOT;
    --list.count;
    filter.channel = XP_NO_CHANNEL;
    filter.pending = pending_step::none;
}

void release(uint16_t xp, uint16_t id)
{
    xp_filter_descriptor *filter = cores[xp].filters[id];
    cores[xp].filters[id] = nullptr;
    xp_chain_release(xp, filter->blocks);
    kernel::free(filter->blocks.data());
    kernel::free(filter->match);
    kernel::free(filter);
}

/// Tells the hardware of a change to the channel's chain; true when it may still be walking it.
bool announce_change(uint16_t xp, uint16_t channel)
{
    uint32_t channel_status = XP_CHANNEL_FREE;
    uint32_t queue_state = XP_QUEUE_NONE;
    xp_channel_get_status(xp, channel, &channel_status);
    xp_queue_get_state(xp, channel, &queue_state);
    xp_dcr_write(xp, XP_REG_FILTER_CHANGE, xp_channel_bit(channel));
    cores[xp].change_mask = xp_dcr_read(xp, XP_REG_FILTER_CHANGE);
    return channel_status == XP_CHANNEL_ENABLED && queue_state == XP_QUEUE_ENABLED &&
           (cores[xp].change_mask & xp_channel_bit(channel));
}

/// Carries out the removals that the hardware has acknowledged, which gives their blocks back.
void collect_removals(uint16_t xp)
{
    const uint32_t asked = cores[xp].change_mask;
    if (asked == 0)
        return;
    const uint32_t acknowledged = asked & ~xp_dcr_read(xp, XP_REG_FILTER_CHANGE);
    for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel) {
        if (acknowledged & xp_channel_bit(channel))
            xp_filter_process_pending(xp, channel);
    }
}

/// The first free slot, for which the list is grown when need be; or an error.
int find_free_slot(xp_filter_list &list)
{
    const int slot =
        std::ranges::find_if(list.slots, [](const auto &each) { return !each.taken(); }) -
        list.slots.begin();
    if (slot >= MAX_SLOTS)
        return XP_ERR_TOO_MANY_FILTERS;
    if (slot == list.slots.capacity && !list.slots.grow(SLOT_GROWTH, FREE_SLOT))
        return XP_ERR_INTERNAL;
    return slot;
}

} // namespace

// ---- Allocation

void xp_filter_init(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return;
    cores[xp] = {};
    xp_chain_init(xp);
}

int xp_filter_allocate(uint16_t xp, uint16_t length)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_NO_FILTER;
    const xp_lock_guard lock(xp);
    collect_removals(xp);
    if (length == 0)
        return XP_ERR_FILTER_LENGTH;
    auto &filters = cores[xp].filters;
    xp_filter_descriptor **entry = std::ranges::find(filters, nullptr);
    if (entry == std::end(filters))
        return XP_ERR_NO_FILTER;

    const unsigned block_count = blocks_needed(length);
    auto *filter = static_cast<xp_filter_descriptor *>(kernel::malloc(sizeof **entry));
    auto *blocks = static_cast<uint8_t *>(kernel::malloc(block_count));
    const bool have_memory = filter && blocks;
    if (!have_memory || !xp_chain_take(xp, {blocks, block_count})) {
        kernel::free(blocks);
        kernel::free(filter);
        return have_memory ? XP_ERR_NO_FILTER : XP_ERR_INTERNAL;
    }
    *filter = {.length = length, .blocks = {blocks, block_count}};
    *entry = filter;
    return entry - filters;
}

int xp_filter_free(uint16_t xp, uint16_t id)
{
    return with_filter(xp, id, [&](xp_filter_descriptor &filter) -> int {
        if (filter.associated())
            return XP_ERR_FILTER_ASSOCIATED;
        if (filter.pending == pending_step::none)
            release(xp, id);
        else
            filter.pending = pending_step::unlink_and_free;
        return 0;
    });
}

int xp_filter_count_available(uint16_t xp, uint16_t length)
{
    if (xp >= XP_CORE_COUNT)
        return 0;
    const xp_lock_guard lock(xp);
    collect_removals(xp);
    if (length == 0)
        return XP_ERR_FILTER_LENGTH;
    return std::ranges::count(cores[xp].filters, nullptr) / blocks_needed(length);
}

int xp_filter_open(uint16_t xp, uint16_t channel, xp_filter_request *request)
{
    const xp_lock_guard lock(xp);
    const int id = xp_filter_allocate(xp, request->length);
    if (id < 0)
        return id;
    request->filter = id;
    int result =
        xp_filter_set(xp, id, request->length, request->match, request->mask, request->negation);
    if (result == 0)
        result = xp_filter_associate(xp, channel, id);
    if (result < 0) {
        xp_filter_free(xp, id);
        return result;
    }
    return xp_filter_control(xp, id, request->command);
}

// ---- Use

int xp_filter_set(uint16_t xp, uint16_t id, uint16_t length, const uint8_t *match,
                  const uint8_t *mask, const uint8_t *negation)
{
    return with_filter(xp, id, [&](xp_filter_descriptor &filter) -> int {
        if (!match)
            return XP_ERR_NO_MATCH_BYTES;
        if (length != 0 && length != filter.length)
            return XP_ERR_FILTER_LENGTH;
        if (filter.pending == pending_step::unlink_and_free)
            return XP_ERR_FILTER_PENDING;
        if (!filter.match) {
            filter.match = static_cast<uint8_t *>(kernel::malloc(PATTERN_ARRAYS * filter.length));
            if (!filter.match)
                return XP_ERR_INTERNAL;
            filter.mask = filter.match + filter.length;
            filter.negation = filter.mask + filter.length;
        }

        for (unsigned i = 0; i < filter.length; ++i) {
            filter.match[i] = match[i];
            filter.mask[i] = mask ? mask[i] : 0xFF;
            filter.negation[i] = negation ? ~negation[i] : 0xFF;
        }
        if (filter.state == filter_state::allocated)
            filter.state = filter_state::set;
        else if (filter.state == filter_state::enabled)
            filter.verify = true;
        load(xp, filter);
        return 0;
    });
}

int xp_filter_associate(uint16_t xp, uint16_t channel, uint16_t id)
{
    return with_list(xp, channel, [&](xp_filter_list &list) {
        return with_filter(xp, id, [&](xp_filter_descriptor &filter) -> int {
            if (filter.state == filter_state::allocated)
                return XP_ERR_FILTER_NOT_SET;
            if (filter.associated())
                return XP_ERR_FILTER_ASSOCIATED;
            if (filter.pending != pending_step::none)
                return XP_ERR_FILTER_PENDING;
            const int slot = find_free_slot(list);
            if (slot < 0)
                return slot;

            filter.state = filter_state::disabled;
            filter.channel = channel;
            filter.slot = slot;
            xp_chain_prepare(xp, filter.blocks, slot);
            if (list.count == 0) {
                list.head = filter.blocks[0];
                xp_dcr_set_channel_field(xp, XP_FIELD_FIRST_BLOCK, channel, list.head);
            } else {
                xp_chain_merge(xp, list.head, filter.blocks);
            }
            list.slots[slot] = {slot_state::taken, id};
            ++list.count;
            return slot;
        });
    });
}

int xp_filter_control(uint16_t xp, uint16_t id, uint32_t command)
{
    return with_filter(xp, id, [&](xp_filter_descriptor &filter) -> int {
        if (filter.pending == pending_step::unlink_and_free)
            return XP_ERR_FILTER_PENDING;
        if (!filter.associated())
            return XP_ERR_FILTER_NOT_ASSOCIATED;
        if (command != XP_ENABLE && command != XP_DISABLE)
            return XP_ERR_INTERNAL;
        switch_filter(xp, filter, command == XP_ENABLE);
        return 0;
    });
}

int xp_filter_dissociate(uint16_t xp, uint16_t channel, uint16_t id)
{
    return with_list(xp, channel, [&](xp_filter_list &list) {
        return with_filter(xp, id, [&](xp_filter_descriptor &filter) -> int {
            if (filter.pending != pending_step::none)
                return XP_ERR_FILTER_PENDING;
            if (filter.state == filter_state::allocated)
                return XP_ERR_FILTER_NOT_SET;
            // Checked first, so that naming the wrong channel leaves the filter working on its own.
            if (filter.channel != channel)
                return XP_ERR_FILTER_NOT_ASSOCIATED;

            if (filter.state == filter_state::enabled)
                switch_filter(xp, filter, false);
            filter.state = filter_state::set;
            if (announce_change(xp, channel)) {
                filter.pending = pending_step::unlink;
                ++list.pending_removals;
            } else {
                unlink(xp, filter);
            }
            return 0;
        });
    });
}

int xp_filter_process_pending(uint16_t xp, uint16_t channel)
{
    return with_list(xp, channel, [&](xp_filter_list &list) {
        if (list.pending_removals == 0)
            return 0;
        list.pending_removals = 0;
        for (const xp_filter_slot slot : list.slots) { // a copy: the list changes
            if (!slot.taken())
                continue;
            const uint16_t id = slot.filter;
            xp_filter_descriptor &filter = *cores[xp].filters[id];
            const pending_step step = filter.pending;
            if (step != pending_step::none)
                unlink(xp, filter);
            if (step == pending_step::unlink_and_free)
                release(xp, id);
        }
        return 0;
    });
}

int xp_channel_free_filters(uint16_t xp, uint16_t channel)
{
    return with_list(xp, channel, [&](xp_filter_list &list) {
        for (const xp_filter_slot slot : list.slots) { // a copy: the list changes
            if (slot.taken()) {
                xp_filter_dissociate(xp, channel, slot.filter);
                xp_filter_free(xp, slot.filter);
            }
        }
        xp_filter_process_pending(xp, channel); // without the list nothing would find them again
        list.slots.release();
        return 0;
    });
}

// ---- The software match

uint32_t xp_filter_check_match(const xp_queue_data_record *section, uint32_t queue_start,
                               uint32_t queue_end)
{
    xp_filter_list &list = cores[section->xp].lists[section->channel];
    uint32_t confirmed = 0;
    for (uint32_t left = section->match_word; left != 0;) {
        const unsigned slot = std::countl_zero(left);
        if (slot >= list.slots.capacity) {
            ++list.stats[XP_FILTER_STAT_BEYOND_LIST];
            break;
        }
        const uint32_t bit = FIRST_SLOT_BIT >> slot;
        left &= ~bit;
        if (confirm_match(slot, *section, {queue_start, queue_end}))
            confirmed |= bit;
    }
    return confirmed;
}

int xp_filter_get_stats(uint16_t xp, uint16_t channel, uint16_t stats[XP_FILTER_STAT_COUNT])
{
    const int error = xp_channel_valid(xp, channel);
    if (!error)
        std::ranges::copy(cores[xp].lists[channel].stats, stats);
    return error;
}

int xp_filter_clear_stats(uint16_t xp, uint16_t channel)
{
    const int error = xp_channel_valid(xp, channel);
    if (!error)
        std::ranges::fill(cores[xp].lists[channel].stats, 0);
    return error;
}
