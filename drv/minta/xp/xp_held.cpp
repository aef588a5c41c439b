// The ranges of a queue that have been delivered and not yet given back.
#include "drv/minta/xp/xp_held.h"

#include <span>

namespace
{

constexpr uint16_t GROWTH = 10;

std::span<xp_range> used(const xp_held_list &list)
{
    return {list.ranges.items, list.count};
}

/// The list must have room.
void insert(xp_held_list &list, xp_range range)
{
    unsigned index = list.count++;
    for (; index > 0 && list.ranges[index - 1].start > range.start; --index)
        list.ranges[index] = list.ranges[index - 1];
    list.ranges[index] = range;
}

} // namespace

bool xp_held_add(xp_held_list *list, xp_range range)
{
    if (list->count == list->ranges.capacity && !list->ranges.grow(GROWTH, {}))
        return false;
    insert(*list, range);
    return true;
}

bool xp_held_remove(xp_held_list *list, xp_ring queue, xp_range part)
{
    const std::span<xp_range> ranges = used(*list);
    const auto found = std::ranges::find_if(ranges, [&](const xp_range &range) {
        return range.start == part.start || range.end == part.end;
    });
    if (found == ranges.end())
        return false;
    const xp_range range = *found;
    // Trimming by more than the range holds would turn it inside out.
    if (queue.distance(part.start, part.end) > queue.distance(range.start, range.end))
        return false;

    std::copy(found + 1, ranges.end(), found);
    --list->count;
    // What is left goes in afresh: its start may have wrapped to the low end of the queue.
    if (range.start != part.start)
        insert(*list, {range.start, part.start});
    else if (range.end != part.end)
        insert(*list, {part.end, range.end});
    return true;
}

uint32_t xp_held_next_start(const xp_held_list *list, uint32_t position)
{
    const std::span<xp_range> ranges = used(*list);
    const auto next = std::ranges::lower_bound(ranges, position, {}, &xp_range::start);
    return next == ranges.end() ? ranges.front().start : next->start;
}

xp_range xp_held_largest_gap(const xp_held_list *list, xp_ring queue)
{
    const std::span<xp_range> ranges = used(*list);
    // A last range that wraps and touches the first leaves a gap of 0, not of the whole queue.
    xp_range largest = {ranges.back().end, ranges.front().start};
    for (size_t i = 1; i < ranges.size(); ++i) {
        const xp_range gap = {ranges[i - 1].end, ranges[i].start};
        if (queue.distance(gap.start, gap.end) > queue.distance(largest.start, largest.end))
            largest = gap;
    }
    return largest;
}
