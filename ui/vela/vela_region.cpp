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

// The rows of the software copy are walked 16 pixels at a time, in loops the compiler makes vector
// operations of: `visit(x)` for the groups of 16 that cover a row of at least 16 pixels, four in
// each step. The last groups may overlap those before them, which every visit allows: it looks at
// the same pixels again, or writes the same pixels again.
template <typename Visit>
inline void each_16(int32_t width, Visit visit)
{
    const auto four = [&](int32_t x) {
        visit(x);
        visit(x + 16);
        visit(x + 32);
        visit(x + 48);
    };
    int32_t x = 0;
    if (width >= 64) {
        for (; x + 64 <= width; x += 64)
            four(x);
        if (x < width)
            four(width - 64);
        return;
    }
    for (; x + 16 <= width; x += 16)
        visit(x);
    if (x < width)
        visit(width - 16);
}

// Pixels of a row, 16 of them, flipped so that the background is 255: `flip` is the background's
// bits that are clear, none for the usual background 255 (then the compiler leaves the flip out).
template <bool FLIPPED>
inline void load_16(uint8_t (&pixels)[16], const uint8_t *at, uint8_t flip)
{
    std::memcpy(pixels, at, sizeof pixels);
    if (FLIPPED)
        for (uint8_t &pixel : pixels)
            pixel ^= flip;
}

// Whether the row holds background alone: all its flipped pixels and-ed are 255.
template <bool FLIPPED>
bool background_only(const uint8_t *source, int32_t width, uint8_t flip)
{
    uint8_t all[16];
    std::memset(all, 0xff, sizeof all);
    each_16(width, [&](int32_t x) {
        uint8_t pixels[16];
        load_16<FLIPPED>(pixels, source + x, flip);
        for (int i = 0; i < 16; ++i)
            all[i] &= pixels[i];
    });
    uint8_t every = 0xff;
    for (const uint8_t bits : all)
        every &= bits;
    return every == 0xff;
}

// Whether the row holds no background: the greatest of its flipped pixels is below 255.
template <bool FLIPPED>
bool drawn_only(const uint8_t *source, int32_t width, uint8_t flip)
{
    uint8_t most[16] = {};
    each_16(width, [&](int32_t x) {
        uint8_t pixels[16];
        load_16<FLIPPED>(pixels, source + x, flip);
        for (int i = 0; i < 16; ++i)
            most[i] = std::max(most[i], pixels[i]);
    });
    uint8_t greatest = 0;
    for (const uint8_t bits : most)
        greatest = std::max(greatest, bits);
    return greatest != 0xff;
}

// What a row of at least 16 pixels needs: nothing (background alone), a copy (no background) or
// the select of its drawn pixels.
enum class Row_Copy { none, whole, drawn };

template <bool FLIPPED>
Row_Copy row_copy(const uint8_t *source, int32_t width, uint8_t background)
{
    const auto flip = static_cast<uint8_t>(background ^ 0xff);
    if (source[0] == background)
        return background_only<FLIPPED>(source, width, flip) ? Row_Copy::none : Row_Copy::drawn;
    return drawn_only<FLIPPED>(source, width, flip) ? Row_Copy::whole : Row_Copy::drawn;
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
    const int32_t width = x1 - x0;
    const auto background = static_cast<uint8_t>(chain->background);
    // Kept apart from the region and the chain, which the copy's stores might otherwise change.
    const uint8_t *pixels = region->pixels + (x0 - region->x);
    uint8_t *plane = target + x0;
    const int32_t top = region->y, source_step = region->w, row_step = chain->w;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *source = pixels + (y - top) * source_step;
        uint8_t *row = plane + y * row_step;
        if (width < 16) {
            for (int32_t x = 0; x < width; ++x)
                if (source[x] != background)
                    row[x] = source[x];
            continue;
        }
        // Rows of background alone are skipped, rows without background copied whole.
        const Row_Copy copy = background == 0xff ? row_copy<false>(source, width, background)
                                                 : row_copy<true>(source, width, background);
        if (copy == Row_Copy::none)
            continue;
        if (copy == Row_Copy::whole) {
            each_16(width, [&](int32_t x) { std::memcpy(row + x, source + x, 16); });
            continue;
        }
        // Drawn pixels replace the target's, background ones leave it.
        each_16(width, [&](int32_t x) {
            uint8_t from[16], to[16];
            std::memcpy(from, source + x, sizeof from);
            std::memcpy(to, row + x, sizeof to);
            for (int i = 0; i < 16; ++i)
                to[i] = from[i] != background ? from[i] : to[i];
            std::memcpy(row + x, to, sizeof to);
        });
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
