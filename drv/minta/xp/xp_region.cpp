// The free parts of a demultiplexer core's queue memory.
#include "drv/minta/xp/xp_region.h"

#include <algorithm>

namespace
{

using region = xp_region_list::region;

// Keeps the free ranges as a sorted, gapless array. A freed range is merged with its neighbours
// and then cut again at the 1 MiB boundaries; an allocation only shrinks or removes one entry.
// Since a cut region stays inside its megabyte, whatever is allocated from it does too.
constexpr uint32_t BOUNDARY_BYTES = 1 << 20;

int xp_region_insert(xp_region_list &list, uint32_t index, region added)
{
    if (list.count == xp_region_list::CAPACITY)
        return XP_ERR_INTERNAL;
    region *const end = list.regions + list.count++;
    // Moves the tail up by one, last entry first because source and target overlap. An index equal
    // to the old count moves nothing and appends.
    std::copy_backward(list.regions + index, end, end + 1);
    list.regions[index] = added;
    return 0;
}

void xp_region_remove(xp_region_list &list, uint32_t index)
{
    std::copy(list.regions + index + 1, list.regions + list.count, list.regions + index);
    --list.count;
}

/// Cuts the region at every boundary that it crosses.
int xp_region_split(xp_region_list &list, uint32_t index)
{
    // A region at 0xFF000 of 0x2000 bytes has room for 0x1000; the rest, 0x1000 bytes at 0x100000,
    // becomes the next entry and is checked in the next pass.
    for (;; ++index) {
        region &whole = list.regions[index];
        const uint32_t room = BOUNDARY_BYTES - whole.start % BOUNDARY_BYTES;
        if (whole.size <= room)
            return 0;
        const region rest = {whole.start + room, whole.size - room};
        if (const int error = xp_region_insert(list, index + 1, rest))
            return error;
        // Shortened only once the rest is stored, so a full list loses no free bytes.
        whole.size = room;
    }
}

} // namespace

int xp_region_allocate(xp_region_list *list, uint32_t size, uint32_t *start)
{
    region *best = nullptr;
    for (uint32_t i = 0; i < list->count; ++i) {
        region &candidate = list->regions[i];
        if (candidate.size >= size && (!best || candidate.size < best->size))
            best = &candidate;
    }
    if (!best)
        return XP_ERR_NO_REGION;

    *start = best->start;
    *best = {best->start + size, best->size - size};
    if (best->size == 0)
        xp_region_remove(*list, best - list->regions);
    return 0;
}

int xp_region_free(xp_region_list *list, uint32_t start, uint32_t size)
{
    uint32_t index = 0;
    while (index < list->count && list->regions[index].start < start)
        ++index;

    // Folding in the following region first lets one range close a gap: freeing 0x100-0x200
    // between 0-0x100 and 0x200-0x300 leaves the single region 0-0x300.
    if (index < list->count && list->regions[index].start == start + size) {
        size += list->regions[index].size;
        xp_region_remove(*list, index);
    }
    if (index > 0 && list->regions[index - 1].end() == start)
        list->regions[--index].size += size;
    else if (const int error = xp_region_insert(*list, index, {start, size}))
        return error;
    return xp_region_split(*list, index);
}
