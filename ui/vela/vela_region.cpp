// Vela regions: creation, the depth-ordered chain, back flags and the composition of the regions.
#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "ui/vela/vela.h"

Vela_Region_Chain *br_region_chain_ptr = nullptr;

Vela_Region *Vela_GR_Create_Region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                                   uint32_t tag, Vela_Region_Chain *chain)
{
    auto *region = static_cast<Vela_Region *>(kernel::calloc(1, sizeof(Vela_Region)));
    if (!region) {
        kernel::printf("Vela_GR_Create_Region Error(1)\r\n");
        return nullptr;
    }
    const size_t bytes = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    region->pixels = static_cast<uint8_t *>(kernel::malloc(bytes ? bytes : 1));
    if (!region->pixels) {
        kernel::free(region);
        kernel::printf("Vela_GR_Create_Region Error(2), size(%d,%d)\r\n", static_cast<int>(w),
                       static_cast<int>(h));
        return nullptr;
    }
    const uint8_t background = chain ? static_cast<uint8_t>(chain->background) : 255;
    std::memset(region->pixels, background, bytes);
    region->w = std::max(w, 0);
    region->h = std::max(h, 0);
    region->x = x;
    region->y = y;
    region->tag = tag;
    region->depth = depth;
    region->state = VELA_STATE_STATIC;
    region->blend = VELA_BLEND_TRANSPARENT;
    region->colour_key = background;
    if (!chain)
        return region;

    // Before the first region of equal or greater depth: among equal depths the newest is drawn
    // first, under the older ones.
    Vela_Region *after = nullptr;
    Vela_Region *before = chain->first;
    while (before && before->depth < depth) {
        after = before;
        before = before->next;
    }
    region->prev = after;
    region->next = before;
    if (before)
        before->prev = region;
    if (after)
        after->next = region;
    else
        chain->first = region;
    return region;
}

int Vela_GR_Delete_Region(Vela_Region *region, Vela_Region_Chain *chain)
{
    if (!region)
        return 0;
    if (region->prev)
        region->prev->next = region->next;
    else if (chain && chain->first == region)
        chain->first = region->next;
    if (region->next)
        region->next->prev = region->prev;
    kernel::free(region->pixels);
    kernel::free(region);
    return 0;
}

int32_t Vela_GR_Get_Top_Depth(Vela_Region_Chain *chain)
{
    int32_t top = 0;
    if (!chain || !chain->first)
        return 0;
    top = chain->first->depth;
    for (const Vela_Region *region = chain->first; region; region = region->next)
        top = std::max(top, region->depth);
    return top;
}

void Vela_GR_Clear_Back_Flag(Vela_Region_Chain *chain)
{
    if (!chain)
        return;
    for (Vela_Region *region = chain->first; region; region = region->next)
        region->back_flag = 0;
    chain->back_flag = 0;
}

namespace
{

// One coordinate's step towards its target, never past it.
int32_t step_towards(int32_t position, int32_t step, int32_t target)
{
    const int32_t next = position + step;
    return step > 0 ? std::min(next, target) : std::max(next, target);
}

void move(Vela_Region *region)
{
    if (region->state == VELA_STATE_MOVING) {
        region->x = step_towards(region->x, region->dx, region->target_x);
        region->y = step_towards(region->y, region->dy, region->target_y);
        if (region->x == region->target_x && region->y == region->target_y)
            region->state = VELA_STATE_STATIC;
        return;
    }
    if (region->state != VELA_STATE_PATH || !region->path || region->path->count <= 0)
        return;
    const Vela_Region_Path &path = *region->path;
    region->path_index += region->path_step;
    if (region->path_step > 0 ? region->path_index >= region->path_end
                              : region->path_index <= region->path_end) {
        region->path_index = region->path_end;
        region->state = VELA_STATE_STATIC;
        if (region->path_step > 0 ? region->path_end == path.count - 1 : region->path_end == 0)
            region->visible = 0;
    }
    if (region->path_index < 0) {
        region->path_index = 0;
        region->state = VELA_STATE_STATIC;
    } else if (region->path_index >= path.count) {
        region->path_index = path.count - 1;
        region->state = VELA_STATE_STATIC;
    }
    region->x = path.points[2 * region->path_index];
    region->y = path.points[2 * region->path_index + 1];
}

// The software copy: clipped on all four sides, background pixels leave the target alone.
void copy_transparent(const Vela_Region_Chain *chain, const Vela_Region *region, uint8_t *target)
{
    const int32_t x0 = std::max(region->x, 0);
    const int32_t x1 = std::min(region->x + region->w, chain->w);
    const int32_t y0 = std::max(region->y, 0);
    const int32_t y1 = std::min(region->y + region->h, chain->h);
    if (x0 >= x1)
        return;
    const auto width = static_cast<size_t>(x1 - x0);
    const auto background = static_cast<uint8_t>(chain->background);
    const uint64_t pattern = 0x0101010101010101ull * background;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *source = region->pixels + (y - region->y) * region->w + (x0 - region->x);
        uint8_t *row = target + y * chain->w;
        // Rows without background are copied whole, rows of background alone skipped.
        if (!std::memchr(source, background, width)) {
            std::memcpy(row + x0, source, width);
            continue;
        }
        if (source[0] == background && std::memcmp(source, source + 1, width - 1) == 0)
            continue;
        int32_t x = x0;
        // Eight pixels at a time: all drawn are copied whole, all background skipped.
        for (; x + 8 <= x1; x += 8, source += 8) {
            uint64_t pixels;
            std::memcpy(&pixels, source, 8);
            const uint64_t differ = pixels ^ pattern; // a zero byte is a background pixel
            if (differ == 0)
                continue;
            const bool any_background =
                ((differ - 0x0101010101010101ull) & ~differ & 0x8080808080808080ull) != 0;
            if (!any_background) {
                std::memcpy(row + x, source, 8);
                continue;
            }
            for (int i = 0; i < 8; ++i)
                if (source[i] != background)
                    row[x + i] = source[i];
        }
        for (; x < x1; ++x, ++source)
            if (*source != background)
                row[x] = *source;
    }
}

// Without the OSD driver's copy: the whole rectangle, which must lie on the plane.
void copy_opaque_in_memory(const Vela_Region_Chain *chain, const Vela_Region *region,
                           uint8_t *target)
{
    if (region->x < 0 || region->y < 0 || region->x + region->w > chain->w ||
        region->y + region->h > chain->h)
        return;
    for (int32_t y = 0; y < region->h; ++y)
        std::memcpy(target + (region->y + y) * chain->w + region->x, region->pixels + y * region->w,
                    static_cast<size_t>(region->w));
}

} // namespace

void vela_compose_regions(Vela_Region_Chain *chain, uint8_t *target, vela_opaque_copy opaque_copy)
{
    for (Vela_Region *region = chain->first; region; region = region->next) {
        if (region->visible != 1 || region->back_flag)
            continue;
        move(region);
        if (region->blend == VELA_BLEND_OPAQUE) {
            if (opaque_copy)
                opaque_copy(chain, region);
            else
                copy_opaque_in_memory(chain, region, target);
        } else {
            copy_transparent(chain, region, target);
        }
    }
}
