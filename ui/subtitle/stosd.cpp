// The subtitle OSD region layer on the main region chain of the Vela toolkit.
#include "ui/subtitle/stosd.h"

#include <cstring>
#include <initializer_list>

#include "drv/common/os/os.h"
#include "mw/subtitle/subt_port.h"
#include "platform/kernel/kernel.h"
#include "ui/vela/vela_screen.h"

// A block of plane pixels kept in memory with its descriptor. Creating a region links it into the
// list, setting its palette and putting bitmaps change memory only, and STOSD_ShowRegion() brings
// the result to the plane.
struct STOSD_Region {
    struct descriptor {
        uint16_t x;
        uint16_t y;
        uint16_t width;
        uint16_t height;
        uint8_t shown;
        // The first of the region's palette_count slots. It is added to each pixel code as a
        // bitmap is stored, so it must not change once pixels are in.
        uint8_t palette_base;
        uint16_t palette_count;
        // Cleared when the region's colours change or the hardware palette is replaced, which
        // makes the next STOSD_ShowRegion() write the slots again.
        uint8_t palette_loaded;
        // Set when the region was to be shown while the layer was disabled; STOSD_EnableDisplay()
        // shows it later.
        uint8_t lost;
    };

    descriptor *info;
    // Owned by the region, and null if the region was clipped to nothing.
    uint8_t *pixels; ///< width x height palette indices, already offset by the palette base
    STOSD_Region *next;
};

namespace
{

constexpr int32_t PLANE_WIDTH = 720;
constexpr int32_t PLANE_HEIGHT = 576;
constexpr int LAST_SLOT = 254; ///< slot 255 is the plane's transparent colour
constexpr uint8_t HIDE_COLOUR = 255;
/// The pause after palette slots are written: to the next tick (5 ms on average).
constexpr uint32_t PALETTE_PAUSE_TICKS = 1;

STOSD_Region *region_head;
STOSD_Region *region_tail;
// Red, green, blue and transparency code of each hardware slot. Colours can be set here while
// nothing is shown, and written again after another palette has replaced them.
uint8_t palette_mirror[256][4];
volatile uint8_t layer_enabled;
volatile uint8_t layer_owner;

using critical = os_critical_guard;

uint32_t round_up(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Rounds up to an even value, negative ones included: 7 gives 8 and -3 gives -2.
int32_t even(int32_t value)
{
    return value + (value & 1);
}

uint16_t palette_count_of(uint32_t depth)
{
    return depth == 2 ? 4 : depth == 4 ? 16 : 256;
}

// Finds the first run of slots that no listed region uses. With a 4-bit region on 0 to 15, a 2-bit
// one gets 16 to 19 and the next 4-bit one 20 to 35. A depth of 8 needs the whole palette and
// starts at 0. The list must not change during the walk; STOSD_NewRegion() calls this under its
// lock.
int STOSD_FindPaletteSlots(uint32_t depth)
{
    if (!region_head || depth == 8)
        return 0;
    bool used[256] = {};
    for (const STOSD_Region *region = region_head; region; region = region->next) {
        const auto *info = region->info;
        for (int i = 0; i < info->palette_count && info->palette_base + i < 256; ++i)
            used[info->palette_base + i] = true;
    }
    const int run = depth == 2 ? 4 : 16;
    // A run may start at any slot but must end by 254, so the last start tried for 16 slots is
    // 239.
    for (int first = 0; first + run - 1 <= LAST_SLOT; ++first) {
        bool free = true;
        for (int i = 0; i < run && free; ++i)
            free = !used[first + i];
        if (free)
            return first;
    }
    return 0; // shared with other regions from slot 0 on
}

void STOSD_WritePaletteSlots(int first, int end)
{
    const Vela_Region_Chain *chain = br_region_chain_ptr;
    if (!chain || !chain->front)
        return;
    for (int slot = first; slot < end && slot <= LAST_SLOT; ++slot) {
        const uint8_t *colour = palette_mirror[slot];
        const uint8_t code = colour[3];
        const bool transparent = code == STOSD_TRANSPARENT;
        // Codes 0 to 3 pass through as the blend value, and any other code becomes 0. A
        // transparent colour is marked by passing its own slot below, where the others pass -1.
        const uint8_t blend = transparent || code > 3 ? 0 : code;
        Vela_setcp_region_entry(chain->front, slot, transparent ? slot : -1, blend, colour[0],
                                colour[1], colour[2]);
    }
}

// Cuts the rectangle to the plane: x from 700 to 800 becomes 700 to 720, width 20. One that lies
// wholly outside, such as 800 to 900, collapses to 720 to 720 and gives an empty region without
// pixels, which is not an error.
STOSD_Region *STOSD_NewRegion(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t depth)
{
    const auto clip = [](int32_t value, int32_t limit) {
        return value < 0 ? 0 : value > limit ? limit : value;
    };
    x0 = clip(x0, PLANE_WIDTH);
    x1 = clip(x1, PLANE_WIDTH);
    y0 = clip(y0, PLANE_HEIGHT);
    y1 = clip(y1, PLANE_HEIGHT);
    if (x0 > x1)
        x0 = x1;
    if (y0 > y1)
        y0 = y1;

    // Held until the region is linked, so that picking the free slots and listing the region that
    // claims them are one step.
    critical lock;
    auto *region = static_cast<STOSD_Region *>(kernel::malloc(sizeof(STOSD_Region)));
    auto *info =
        static_cast<STOSD_Region::descriptor *>(kernel::malloc(sizeof(STOSD_Region::descriptor)));
    const size_t bytes = size_t(x1 - x0) * size_t(y1 - y0);
    uint8_t *pixels = bytes ? static_cast<uint8_t *>(kernel::malloc(bytes)) : nullptr;
    // An empty region has no pixel block by design, so a null there is a failure only when bytes
    // were asked for. On failure nothing has been linked yet and the partial allocations are given
    // back.
    if (!region || !info || (bytes && !pixels)) {
        kernel::free(pixels);
        kernel::free(info);
        kernel::free(region);
        return nullptr;
    }
    *info = {};
    info->x = static_cast<uint16_t>(x0);
    info->y = static_cast<uint16_t>(y0);
    info->width = static_cast<uint16_t>(x1 - x0);
    info->height = static_cast<uint16_t>(y1 - y0);
    info->palette_base = static_cast<uint8_t>(STOSD_FindPaletteSlots(depth));
    info->palette_count = palette_count_of(depth);
    // 0xFF is slot 255, the transparent colour, so whatever no bitmap covers stays see-through.
    if (pixels)
        std::memset(pixels, 0xFF, bytes);
    *region = {info, pixels, nullptr};
    (region_tail ? region_tail->next : region_head) = region;
    region_tail = region;
    return region;
}

int STOSD_Lost_ShowRegion()
{
    if (!layer_enabled)
        return 0;
    for (STOSD_Region *region = region_head; region; region = region->next) {
        if (!region->info->lost)
            continue;
        // Cleared before the call, because STOSD_ShowRegion() sets it again if the layer is
        // disabled in the meantime. Clearing it afterwards would lose that request.
        region->info->lost = 0;
        if (STOSD_ShowRegion(region) != 0) {
            kernel::printf("\n error STOSD_Lost_ShowRegion");
            for (STOSD_Region *other = region_head; other; other = other->next)
                other->info->lost = 0;
            break;
        }
    }
    return 0;
}

} // namespace

// Only a change from 0 to exactly 1 shows the regions marked lost. Disabling draws nothing; it
// makes later requests to show a region be remembered instead.
int STOSD_EnableDisplay(uint8_t on)
{
    const uint8_t was = layer_enabled;
    // Has to be set before the lost regions are shown, as STOSD_ShowRegion() tests it.
    layer_enabled = on;
    if (!was && on == 1)
        return STOSD_Lost_ShowRegion();
    return on;
}

int STOSD_AcquireDisplay()
{
    layer_owner = 1;
    return 0;
}

int STOSD_ReleaseDisplay()
{
    // A release without ownership does nothing, so a second call does not clear the plane again.
    if (!layer_owner)
        return 0;
    layer_owner = 0;
    Vela_Region_Chain *chain = br_region_chain_ptr;
    Vela_GR_Clear_Chain(chain, 0);
    if (chain) {
        // Front and back both get the live-TV palette, so neither is left with subtitle colours.
        Vela_setcp_region(chain->front, vela_tv_palette, VELA_TRANSPARENT);
        Vela_setcp_region(chain->back, vela_tv_palette, VELA_TRANSPARENT);
    }
    Vela_GR_Clear_Chain(chain, 0);
    Vela_GR_Clear_Chain(chain, 0);
    // The hardware palette is the live-TV one now: each region's slots are written again when it
    // is next shown.
    for (STOSD_Region *region = region_head; region; region = region->next)
        region->info->palette_loaded = 0;
    return 0;
}

// Adjusts the parameters in place before a region is created. Returns 1 and changes nothing if the
// size is zero or either mode is other than 1 or 2.
int STOSD_AlignRegion(STOSD_RegionParams *params)
{
    if (!params || params->width == 0 || params->height == 0)
        return 1;
    for (uint32_t mode : {params->mode_1, params->mode_2}) {
        if (mode != 1 && mode != 2)
            return 1;
    }
    params->x = even(params->x);
    params->y = even(params->y);
    // Each multiple is 32 bits of pixels: 16 x 2, 8 x 4 or 4 x 8. At depth 4 a width of 100
    // becomes 104.
    const uint32_t multiple = params->depth == 2 ? 16 : params->depth == 4 ? 8 : 4;
    params->width = round_up(params->width, multiple);
    params->height = round_up(params->height, 2);
    return 0;
}

// On success the caller holds the region until it passes it to STOSD_DeleteRegion(). If memory
// runs out, the output pointer is set to null and the result is 1.
int STOSD_CreateRegion(const STOSD_RegionParams *params, STOSD_Region **region)
{
    if (!params || !region)
        return 1;
    if (params->depth != 2 && params->depth != 4 && params->depth != 8)
        return 1;
    // Added in 64 bits, since a 32-bit position plus an unsigned size could overflow. The limit of
    // 1440 only makes the sum fit int32_t again; STOSD_NewRegion() does the real clipping to the
    // plane.
    const int64_t x1 = int64_t{params->x} + params->width;
    const int64_t y1 = int64_t{params->y} + params->height;
    const auto fit = [](int64_t value) {
        return static_cast<int32_t>(value > PLANE_WIDTH * 2 ? PLANE_WIDTH * 2 : value);
    };
    *region = STOSD_NewRegion(params->x, fit(x1), params->y, fit(y1), params->depth);
    return *region ? 0 : 1;
}

int STOSD_DeleteRegion(STOSD_Region *region)
{
    if (!region)
        return 0;
    // Hiding needs the descriptor for the rectangle to clear, so it comes before anything is
    // freed.
    if (region->info->shown)
        STOSD_HideRegion(region);
    {
        // The lock covers the unlinking; the memory is released after it, once the list no longer
        // leads to the region. Its palette slots become free by the same step, as they are found
        // by walking the list.
        critical lock;
        STOSD_Region *before = nullptr;
        for (STOSD_Region *at = region_head; at; before = at, at = at->next) {
            if (at != region)
                continue;
            (before ? before->next : region_head) = at->next;
            if (region_tail == at)
                region_tail = before;
            break;
        }
    }
    kernel::free(region->pixels);
    kernel::free(region->info);
    kernel::free(region);
    return 0;
}

// Changes the mirror only; the colours reach the hardware at the next show. The number of entries
// read follows the region's own palette_count, not the depth argument, so the array must hold that
// many.
int STOSD_SetRegionPalette(STOSD_Region *region, const STOSD_Colour *palette, uint32_t depth)
{
    if (depth != 2 && depth != 4 && depth != 8)
        return 8;
    if (!region || !palette)
        return 1;
    auto *info = region->info;
    info->palette_loaded = 0;
    // Stops at slot 254: a 256-colour region starting at 0 takes entries 0 to 254, and entry 255
    // is ignored because that slot is the transparent colour.
    for (int i = 0; i < info->palette_count && info->palette_base + i <= LAST_SLOT; ++i) {
        uint8_t *slot = palette_mirror[info->palette_base + i];
        slot[0] = palette[i].r;
        slot[1] = palette[i].g;
        slot[2] = palette[i].b;
        slot[3] = palette[i].transparency;
    }
    return 0;
}

int STOSD_SetRegionPaletteColor(STOSD_Region *region, uint32_t index, const STOSD_Colour *colour)
{
    if (!region || !colour)
        return 1;
    region->info->palette_loaded = 0;
    // Counted from the region's base and wrapped at 256: index 3 with base 20 is slot 23. If it
    // lands on slot 255 the colour is ignored and the call still returns 0.
    const uint32_t slot = (index + region->info->palette_base) % 256;
    if (slot > LAST_SLOT)
        return 0;
    palette_mirror[slot][0] = colour->r;
    palette_mirror[slot][1] = colour->g;
    palette_mirror[slot][2] = colour->b;
    palette_mirror[slot][3] = colour->transparency;
    return 0;
}

// Unpacks a bitmap into the region's memory; nothing is seen until STOSD_ShowRegion(). The
// bitmap's own depth decides the unpacking. The result is 0 even when the arguments are refused,
// so it does not tell whether pixels were written.
int STOSD_PutRegionBitmap(STOSD_Region *region, int32_t x, int32_t y, const STOSD_Bitmap *bitmap)
{
    if (!region || !bitmap || !bitmap->data || bitmap->width > uint32_t(PLANE_WIDTH) ||
        bitmap->height > uint32_t(PLANE_HEIGHT) || x < 0 || y < 0)
        return 0;
    const uint32_t depth = bitmap->depth;
    if (depth != 2 && depth != 4 && depth != 8)
        return 0;
    const auto *info = region->info;
    const uint32_t per_byte = 8 / depth;
    // Rows start on a whole byte: 5 pixels of 4 bits are 20 bits and take 3 bytes.
    const uint32_t row_bytes = (bitmap->width * depth + 7) / 8;
    for (uint32_t r = 0; r < bitmap->height && y + r < info->height; ++r) {
        const uint8_t *from = bitmap->data + size_t(r) * row_bytes;
        uint8_t *to = region->pixels + size_t(y + r) * info->width;
        if (depth == 8) {
            // One pixel a byte: the row at once, moved to the region's slots.
            const uint32_t fit = uint32_t(x) < info->width ? info->width - uint32_t(x) : 0;
            const uint32_t n = row_bytes < fit ? row_bytes : fit;
            const auto base = static_cast<uint8_t>(info->palette_base);
            if (base == 0)
                std::memcpy(to + x, from, n);
            else
                for (uint32_t i = 0; i < n; ++i)
                    to[x + i] = static_cast<uint8_t>(from[i] + base);
            continue;
        }
        // With depth 2 at x = 4 in a region 10 wide, the first byte fills columns 4 to 7. The
        // second would need 8 to 11, so columns 8 and 9 keep what they had.
        for (uint32_t byte = 0; byte < row_bytes; ++byte) {
            const uint32_t column = x + byte * per_byte;
            // A byte's pixels are written only when all of them lie inside the region.
            if (column + per_byte > info->width)
                break;
            // The leftmost pixel is in the highest bits. At depth 4 the byte 0xA3 gives codes 10
            // and 3, stored as 26 and 19 with a palette base of 16.
            for (uint32_t p = 0; p < per_byte; ++p) {
                const uint32_t shift = 8 - depth * (p + 1);
                const uint32_t code = (from[byte] >> shift) & ((1u << depth) - 1);
                to[column + p] = static_cast<uint8_t>(code + info->palette_base);
            }
        }
    }
    return 0;
}

// Takes the plane, loads palettes if needed and puts the region's pixels on the chain. While the
// layer is disabled the request is only noted in lost, and the result is 0 in that case too.
int STOSD_ShowRegion(STOSD_Region *region)
{
    if (!region)
        return 1;
    auto *info = region->info;
    if (!layer_enabled) {
        info->lost = 1;
        return 0;
    }
    STOSD_AcquireDisplay();
    if (!info->palette_loaded) {
        // The colours of every region still to be loaded go in now, so that a page of several
        // regions pauses once for its palette.
        for (STOSD_Region *other = region_head; other; other = other->next) {
            auto *loading = other->info;
            if (loading->palette_loaded)
                continue;
            STOSD_WritePaletteSlots(loading->palette_base,
                                    loading->palette_base + loading->palette_count);
            loading->palette_loaded = 1;
        }
        subt_task_delay(PALETTE_PAUSE_TICKS);
        // A menu may have taken the plane during the pause.
        if (!layer_enabled) {
            info->lost = 1;
            return 0;
        }
    }
    const Vela_Bitmap bitmap{VELA_BITMAP_RAW, info->width, info->height, region->pixels, nullptr};
    // An empty region has no pixels to put but still counts as shown.
    if (info->width && info->height)
        Vela_GR_Put_Bitmap_Chain(info->x, info->y, br_region_chain_ptr, &bitmap);
    info->shown = 1;
    return 0;
}

int STOSD_HideRegion(STOSD_Region *region)
{
    if (!region)
        return 1;
    auto *info = region->info;
    // Withdraws a request that is still waiting, so that enabling the layer later does not bring a
    // hidden region back.
    info->lost = 0;
    // While the layer is disabled the plane is left untouched and only the flags change.
    if (layer_enabled && info->width && info->height) {
        Vela_GR_Fill_Chain_Rect(br_region_chain_ptr, info->x, info->x + info->width, info->y,
                                info->y + info->height, 1, HIDE_COLOUR);
    }
    info->shown = 0;
    return 0;
}

// Stores the new position without drawing; it takes effect at the next STOSD_ShowRegion(). Hiding
// clears the stored rectangle, so a visible region must be hidden before it is moved if its old
// pixels are to go. Positions are made even, then limited: 721 becomes 722 and then 720.
int STOSD_MoveRegion(STOSD_Region *region, int32_t x, int32_t y)
{
    if (!region)
        return 1;
    const auto place = [](int32_t value, int32_t limit) {
        value = even(value);
        return static_cast<uint16_t>(value < 0 ? 0 : value > limit ? limit : value);
    };
    region->info->x = place(x, PLANE_WIDTH);
    region->info->y = place(y, PLANE_HEIGHT);
    if (layer_enabled && !layer_owner)
        STOSD_AcquireDisplay();
    return 0;
}

// The fields are copied as they are now, but pixels still points into the region and is valid only
// until it is deleted. The region must not be null.
STOSD_RegionView stosd_region_view(const STOSD_Region *region)
{
    const auto *info = region->info;
    return {info->x,
            info->y,
            info->width,
            info->height,
            info->shown,
            info->palette_base,
            info->palette_count,
            info->palette_loaded,
            info->lost,
            region->pixels};
}

uint32_t stosd_region_count()
{
    uint32_t count = 0;
    for (const STOSD_Region *region = region_head; region; region = region->next)
        ++count;
    return count;
}

const uint8_t *stosd_mirror_slot(int slot)
{
    // The mask keeps any number inside the table, so 256 reads slot 0.
    return palette_mirror[slot & 0xFF];
}

uint8_t stosd_owner()
{
    return layer_owner;
}
