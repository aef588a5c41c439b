// The OSD driver: plane memory, regions, plane loading, drawing and palettes.
#include "drv/minta/osd/hal_osd.h"

#include <cstring>
#include <iterator>

#include "drv/common/util/endian.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/osd.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Manages the memory, registers and drawing of the still, graphics and cursor display planes.
// hal_osd_setup_plane_memory comes first: it hides the planes and gives each memory area a pool,
// from which a new region takes its control block and pixel buffers. Activating a region writes
// those addresses to the plane through an index and data register pair, then sets the plane's
// display bit. Drawing and palette calls write into the region's device memory, which the control
// block and registers point to. The shared table osd_areas ties planes to pools, and plane_control
// holds what differs between planes.
constexpr uint32_t BLOCK_ALIGN = 512;
// Made up of 511 bytes of slack, 32 of header and 256 * 4 = 1024 of palette.
constexpr uint32_t BLOCK_BYTES_8BIT = 1567; ///< alignment slack, header and 256 entries
// Made up of 511 bytes of slack, 32 of header, 16 * 4 = 64 of palette and the 12 attribute bytes.
constexpr uint32_t BLOCK_BYTES_4BIT = 619;  ///< alignment slack, header, 16 entries, attributes
// Three 4-byte words, one for each bit of a cursor attribute value.
constexpr uint32_t CURSOR_ATTRIBUTE_BYTES = 12;
constexpr uint8_t ALPHA_OF_BLEND[] = {255, 191, 127, 63};

// Indexed by area number, in the order spare, still, graphics, cursor that
// hal_osd_setup_plane_memory uses for its arrays.
hal_osd_plane_area osd_areas[HAL_OSD_AREA_COUNT] = {
    {0, 0, 1, {}}, {0, 0, 1, {}}, {0, 0, 1, {}}, {0, 0, 1, {}}};

/// How a plane is loaded and shown.
struct plane_control {
    uint32_t control;   ///< its control register
    uint32_t loading;   ///< set while its addresses are written
    uint32_t loaded;    ///< set after
    uint32_t shown;     ///< its display bit
    uint32_t first;     ///< its first indirect register
    uint32_t addresses; ///< how many it has
    hal_osd_area area;
};

constexpr plane_control STILL_PLANE = {OSD_REG_STILL_CONTROL, OSD_STILL_LOADING, OSD_STILL_LOADED,
                                       OSD_STILL_SHOWN,       OSD_STILL_BLOCK,   4,
                                       HAL_OSD_AREA_STILL};
// Graphics and cursor share one control register, so a change to either has to keep the other's
// bits.
constexpr plane_control GRAPHICS_PLANE = {OSD_REG_CURSOR_CONTROL, OSD_GRAPHICS_LOADING,
                                          OSD_GRAPHICS_LOADED,    OSD_GRAPHICS_SHOWN,
                                          OSD_GRAPHICS_BLOCK,     4,
                                          HAL_OSD_AREA_GRAPHICS};
// With two addresses, the cursor is given only the control block and the pixel buffer.
constexpr plane_control CURSOR_PLANE = {OSD_REG_CURSOR_CONTROL, OSD_CURSOR_LOADING,
                                        OSD_CURSOR_LOADED,      OSD_CURSOR_SHOWN,
                                        OSD_CURSOR_BLOCK,       2,
                                        HAL_OSD_AREA_CURSOR};

// Gives null for an unknown plane. pool_of and create_region use the result unchecked, so they
// rely on the plane having been checked before.
const plane_control *plane_of(uint8_t plane)
{
    switch (plane) {
    case HAL_OSD_PLANE_STILL:
        return &STILL_PLANE;
    case HAL_OSD_PLANE_GRAPHICS:
        return &GRAPHICS_PLANE;
    case HAL_OSD_PLANE_CURSOR:
        return &CURSOR_PLANE;
    default:
        return nullptr;
    }
}

/// Read-modify-write of a plane register with external interrupts masked.
void change_bits(uint32_t number, uint32_t clear, uint32_t set)
{
    // The guard lasts to the end of the function. Without it, an interrupt handler that changed
    // the same register between the read and the write would have its change undone. A bit in both
    // clear and set ends up set.
    sys_ext_int_guard masked;
    sysDcrSet(number, (sysDcrGet(number) & ~clear) | set);
}

// The index register selects what the data register shows, so the index is written first. It is
// left pointing there afterwards.
uint32_t read_indirect(uint32_t index)
{
    sysDcrSet(OSD_REG_INDEX, index);
    return sysDcrGet(OSD_REG_DATA);
}

// Hands a region's addresses to its plane in three steps: mark the plane as loading and not
// loaded, write the addresses, then swap the two marks. Interrupts stay masked throughout, so
// nothing in a handler can move the index register between an index write and its data write.
void load_plane(const plane_control &plane, const hal_osd_region *region)
{
    // The order matches the plane's consecutive indirect registers, starting at plane.first. A
    // plane with fewer addresses takes them from the front.
    const uint32_t values[] = {region->control_block, region->current_pixel_buffer,
                               region->chroma_buffer, region->fourth_address};
    sys_ext_int_guard masked;
    const uint32_t control = sysDcrGet(plane.control);
    sysDcrSet(plane.control, (control & ~plane.loaded) | plane.loading);
    for (uint32_t i = 0; i < plane.addresses; ++i) {
        sysDcrSet(OSD_REG_INDEX, plane.first + i);
        sysDcrSet(OSD_REG_DATA, values[i]);
    }
    sysDcrSet(plane.control, (sysDcrGet(plane.control) | plane.loaded) & ~plane.loading);
}

// Works only for alignments that are powers of two. With 512, 0x1234 becomes 0x1400 and 0x1400
// stays as it is. The address moves by at most 511, which is the slack added to each allocation.
uint32_t align_up(uint32_t address, uint32_t alignment)
{
    return (address + alignment - 1) & ~(alignment - 1);
}

// Coordinates count from the region's own corner, and x1 and y1 are exclusive, so they may equal
// the width and height. Empty and reversed rectangles are refused.
bool rect_is_valid(const hal_osd_region *region, const hal_osd_rect &r)
{
    return r.x0 < r.x1 && r.y0 < r.y1 && r.x0 >= 0 && r.x0 <= region->width && r.x1 >= 0 &&
           r.x1 <= region->width && r.y0 >= 0 && r.y0 <= region->height && r.y1 >= 0 &&
           r.y1 <= region->height;
}

hal_osd_pool *pool_of(const hal_osd_region *region)
{
    return &osd_areas[plane_of(region->plane)->area].pool;
}

// Frees by the addresses the pool gave out, not by the aligned ones derived from them. A region
// given up half-way, or one without chroma, passes 0 for what it never got. The pool has to be
// looked up before the region itself is freed.
void free_region(hal_osd_region *region)
{
    hal_osd_pool *pool = pool_of(region);
    hal_osd_pool_free(pool, region->chroma_allocation);
    hal_osd_pool_free(pool, region->pixel_allocation);
    hal_osd_pool_free(pool, region->block_allocation);
    kernel::free(region);
}

// 0 means the format has no palette here, which the palette setters turn into a refusal.
int palette_size(const hal_osd_region *region)
{
    switch (region->format) {
    case OSD_FORMAT_RGB8:
    case OSD_FORMAT_YCBCR8:
        return 256;
    case OSD_FORMAT_CURSOR:
        return 16;
    default:
        return 0;
    }
}

// Blends 0 to 3 step down from opaque; a larger value counts as opaque too.
uint8_t alpha_of(uint8_t blend)
{
    return blend < std::size(ALPHA_OF_BLEND) ? ALPHA_OF_BLEND[blend] : 255;
}

// Entries are four bytes, alpha first. The index is not checked here, so callers have to do it.
uint8_t *entry_at(const hal_osd_region *region, int index)
{
    return pointer_to(region->palette + 4 * uint32_t(index));
}

/// The driver's own region set-up.
hal_osd_region *create_region(uint8_t plane, uint8_t format, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    int32_t bits_per_pixel = 8;
    if (plane == HAL_OSD_PLANE_STILL) {
        if (format != OSD_FORMAT_STILL || width % 2 != 0)
            return nullptr;
        hal_osd_set_plane_level(1, 255);
        hal_osd_enable_plane_level(1);
    } else if (plane == HAL_OSD_PLANE_GRAPHICS) {
        if (format != OSD_FORMAT_RGB8 && format != OSD_FORMAT_YCBCR8)
            return nullptr;
    } else if (plane == HAL_OSD_PLANE_CURSOR && format == OSD_FORMAT_CURSOR) {
        bits_per_pixel = 4;
    } else {
        return nullptr;
    }
    // Drawing steps rows `width` pixels apart while the plane steps them by the stride, which is
    // rounded up to 32 bits: the two agree only for these widths.
    if (width <= 0 || height <= 0 || width % (32 / bits_per_pixel) != 0)
        return nullptr;

    // From here on the plane is known to be valid, so plane_of cannot return null.
    hal_osd_pool *pool = &osd_areas[plane_of(plane)->area].pool;
    // The descriptor comes from the kernel heap, while the block and buffers the hardware reads
    // come from the plane's pool.
    auto *region = static_cast<hal_osd_region *>(kernel::malloc(sizeof(hal_osd_region)));
    if (!region)
        return nullptr;
    *region = {};
    region->plane = plane;
    region->format = format;
    // Set-up skips the pool of an area of size 0, so that pool must not be asked. The allocation
    // then stays 0 and takes the out-of-memory path below.
    if (osd_areas[plane_of(plane)->area].size != 0)
        region->block_allocation =
            hal_osd_pool_alloc(pool, bits_per_pixel == 4 ? BLOCK_BYTES_4BIT : BLOCK_BYTES_8BIT);
    if (!region->block_allocation) {
        kernel::free(region);
        kernel::printf("NOT_ENOUGH_MEMORY!!\n");
        return nullptr;
    }
    region->control_block = align_up(region->block_allocation, BLOCK_ALIGN);
    region->palette = region->control_block + OSD_BLOCK_HEADER_BYTES;
    region->width = width;
    region->height = height;
    region->bits_per_pixel = bits_per_pixel;
    // In bytes. The width check has already made rows whole 32-bit units, so 720 pixels at 8 bits
    // give 720 and 8 pixels at 4 bits give 4.
    region->stride = (width * bits_per_pixel + 31) / 32 * 4;

    // The extra 511 bytes leave room for the full buffer after its start is aligned: 720 by 576 at
    // 8 bits asks for 414720 + 511 = 415231.
    const uint32_t buffer_bytes = uint32_t(height * region->stride) + BLOCK_ALIGN - 1;
    region->pixel_allocation = hal_osd_pool_alloc(pool, buffer_bytes);
    if (!region->pixel_allocation) {
        free_region(region);
        kernel::printf("NOT_ENOUGH_MEMORY!!!\n");
        return nullptr;
    }
    region->pixel_buffer = align_up(region->pixel_allocation, BLOCK_ALIGN);
    // load_plane shows current_pixel_buffer; the still plane's drawing uses pixel_buffer. They
    // start out equal.
    region->current_pixel_buffer = region->pixel_buffer;
    if (format == OSD_FORMAT_STILL) {
        // Chroma gets as much room as luma: one byte per pixel, with two neighbouring pixels
        // sharing a pair.
        region->chroma_allocation = hal_osd_pool_alloc(pool, buffer_bytes);
        if (!region->chroma_allocation) {
            free_region(region);
            return nullptr;
        }
        region->chroma_buffer = align_up(region->chroma_allocation, BLOCK_ALIGN);
    }

    uint8_t *block = pointer_to(region->control_block);
    // Only the header is written here. The palette and pixels are left for the caller to fill.
    std::memset(block, 0, OSD_BLOCK_HEADER_BYTES);
    put_be16(block, 0x0002);
    block[OSD_BLOCK_FORMAT] = format & OSD_FORMAT_MASK;
    block[3] = 3;
    // Big-endian 16-bit fields in the block's order. The first is the stride in pixels, not bytes,
    // so a 4-bit row of 32 bytes is stored as 64. The mask cuts each value to the field's width,
    // which also trims the sign bits of a negative position.
    const uint32_t fields[] = {uint32_t(region->stride * 8 / bits_per_pixel),
                               uint32_t(height),
                               uint32_t(x),
                               uint32_t(y),
                               uint32_t(width),
                               uint32_t(height),
                               uint32_t(x),
                               uint32_t(y)};
    for (size_t i = 0; i < std::size(fields); ++i)
        put_be16(block + OSD_BLOCK_STRIDE + 2 * i, uint16_t(fields[i] & OSD_BLOCK_FIELD));
    return region;
}

} // namespace

// ---- Memory

int hal_osd_driver_init(uint32_t graphics_size, uint32_t still_size, uint32_t cursor_size,
                        uint32_t graphics_base, uint32_t still_base, uint32_t cursor_base, int)
{
    // The order of arguments differs: graphics comes first here but third there. The spare area
    // gets size 0, so it has no pool.
    return hal_osd_setup_plane_memory(0, still_size, graphics_size, cursor_size, 0, still_base,
                                      graphics_base, cursor_base);
}

int hal_osd_setup_plane_memory(uint32_t spare_size, uint32_t still_size, uint32_t graphics_size,
                               uint32_t cursor_size, uint32_t spare_base, uint32_t still_base,
                               uint32_t graphics_base, uint32_t cursor_base)
{
    const uint32_t sizes[] = {spare_size, still_size, graphics_size, cursor_size};
    const uint32_t bases[] = {spare_base, still_base, graphics_base, cursor_base};
    // All sizes and bases are checked before anything is changed, so a misaligned argument leaves
    // the planes and pools as they were.
    for (int i = 0; i < HAL_OSD_AREA_COUNT; ++i) {
        if (sizes[i] % 32 != 0 || bases[i] % 128 != 0)
            return -1;
    }
    // The planes go off display before the memory they may be reading is set up again.
    change_bits(OSD_REG_STILL_CONTROL, OSD_STILL_BIT15, 0);
    change_bits(OSD_REG_STILL_CONTROL, OSD_STILL_SHOWN, 0);
    change_bits(OSD_REG_CURSOR_CONTROL, OSD_GRAPHICS_SHOWN, 0);
    change_bits(OSD_REG_CURSOR_CONTROL, OSD_CURSOR_SHOWN, 0);
    for (int i = 0; i < HAL_OSD_AREA_COUNT; ++i) {
        hal_osd_plane_area &area = osd_areas[i];
        area.size = sizes[i];
        area.base = bases[i];
        if (area.size == 0)
            continue;
        if (hal_osd_pool_setup(&area.pool, area.base, area.size, area.make_lock) != 0)
            return -1;
        // The lock is asked for only on the first successful set-up of an area; later ones pass 0.
        // A failure above leaves the request standing for the next try.
        area.make_lock = 0;
    }
    return 0;
}

const hal_osd_plane_area *hal_osd_get_area(int area)
{
    return area >= 0 && area < HAL_OSD_AREA_COUNT ? &osd_areas[area] : nullptr;
}

// ---- Regions

hal_osd_region *hal_osd_create_region(int32_t kind, const hal_osd_rect *rect, int32_t depth,
                                      void *reserved)
{
    // Each kind accepts just one depth code: 1 for graphics, 64 for still and 4 for cursor.
    // Graphics regions made here are always RGB8.
    uint8_t plane, format;
    switch (kind) {
    case HAL_OSD_KIND_GRAPHICS:
        if (depth != 1)
            return nullptr;
        plane = HAL_OSD_PLANE_GRAPHICS;
        format = OSD_FORMAT_RGB8;
        break;
    case HAL_OSD_KIND_STILL:
        if (depth != 64)
            return nullptr;
        plane = HAL_OSD_PLANE_STILL;
        format = OSD_FORMAT_STILL;
        break;
    case HAL_OSD_KIND_CURSOR:
        if (depth != 4) {
            kernel::printf("default return NULL!1\n");
            return nullptr;
        }
        plane = HAL_OSD_PLANE_CURSOR;
        format = OSD_FORMAT_CURSOR;
        break;
    default:
        return nullptr;
    }
    if (!rect) {
        kernel::printf("p_rect = NULL --> return NULL!!\n");
        return nullptr;
    }
    if (reserved)
        return nullptr;
    // The rectangle is the region's place on the display, with exclusive far edges: x0 = 10 and x1
    // = 730 make it 720 wide. Empty or reversed ones are refused by create_region.
    return create_region(plane, format, rect->x0, rect->y0, rect->x1 - rect->x0,
                         rect->y1 - rect->y0);
}

// Still regions are refused and stay allocated. The plane's registers are not touched, so a shown
// region should be deactivated first; otherwise the plane keeps pointing at freed memory. The
// pointer is invalid after success.
int hal_osd_delete_region(hal_osd_region *region)
{
    if (!region ||
        (region->plane != HAL_OSD_PLANE_GRAPHICS && region->plane != HAL_OSD_PLANE_CURSOR))
        return -1;
    free_region(region);
    return 0;
}

int hal_osd_activate_region(hal_osd_region *region)
{
    const plane_control *plane = region ? plane_of(region->plane) : nullptr;
    if (!plane)
        return -1;
    // The addresses go in before the display bit, so the plane does not come on with those of an
    // earlier region.
    load_plane(*plane, region);
    change_bits(plane->control, 0, plane->shown);
    region->active = 1;
    return 0;
}

int hal_osd_deactivate_region(hal_osd_region *region)
{
    const plane_control *plane = region ? plane_of(region->plane) : nullptr;
    if (!plane)
        return -1;
    // Only the display bit goes off. The addresses stay in the plane, and the region can be
    // activated again.
    change_bits(plane->control, plane->shown, 0);
    region->active = 0;
    return 0;
}

int hal_osd_set_region_buffer(hal_osd_region *region, uint32_t address)
{
    if (!region || address == 0)
        return -1;
    // The address is used as given, without alignment. It stays the caller's: deleting the region
    // frees the buffer it was created with, not this one.
    region->pixel_buffer = region->current_pixel_buffer = address;
    if (region->active)
        load_plane(GRAPHICS_PLANE, region);
    return 0;
}

// ---- Drawing

int hal_osd_fill_region(hal_osd_region *region, uint32_t colour, const hal_osd_rect *rect)
{
    if (!region)
        return -1;
    // The members run x0, x1, y0, y1, so this covers the whole region.
    const hal_osd_rect r = rect ? *rect : hal_osd_rect{0, region->width, 0, region->height};
    if (!rect_is_valid(region, r))
        return -1;
    switch (region->format) {
    case OSD_FORMAT_RGB8:
    case OSD_FORMAT_YCBCR8:
        if (!region->current_pixel_buffer)
            return -1;
        // Rows are stepped by the width, which equals the stride because of the width rule in
        // create_region. The low byte of the colour is a palette index.
        for (int32_t y = r.y0; y < r.y1; ++y)
            std::memset(
                pointer_to(region->current_pixel_buffer + uint32_t(y * region->width + r.x0)),
                colour & 0xFF, size_t(r.x1 - r.x0));
        return 0;
    case OSD_FORMAT_CURSOR: {
        // The buffer address comes from the cursor plane's register, so a cursor region has to
        // have been activated before it can be filled. A 0 there is refused.
        region->pixel_buffer = read_indirect(OSD_CURSOR_PIXELS);
        if (!region->pixel_buffer)
            return -1;
        // One byte holds two pixels, so colour 5 is written as 0x55.
        const int nibble = colour & 0xF;
        // Positions and lengths are halved into bytes: x from 4 to 10 starts at byte 2 and fills
        // 3.
        for (int32_t y = r.y0; y < r.y1; ++y)
            std::memset(
                pointer_to(region->pixel_buffer + uint32_t(y * (region->width / 2) + r.x0 / 2)),
                nibble << 4 | nibble, size_t((r.x1 - r.x0) / 2));
        return 0;
    }
    case OSD_FORMAT_STILL:
        if (!region->pixel_buffer || !region->chroma_buffer || region->width % 2 != 0)
            return -1;
        // The colour packs luma in bits 16 to 23 and the two chroma bytes below. 0x108090 writes
        // luma 0x10 everywhere and chroma 0x90, 0x80, 0x90 and so on from the left edge.
        for (int32_t y = r.y0; y < r.y1; ++y) {
            const uint32_t at = uint32_t(y * region->width + r.x0);
            std::memset(pointer_to(region->pixel_buffer + at), colour >> 16 & 0xFF,
                        size_t(r.x1 - r.x0));
            uint8_t *chroma = pointer_to(region->chroma_buffer + at);
            for (int32_t i = 0; i < r.x1 - r.x0; ++i)
                chroma[i] = uint8_t(i % 2 == 0 ? colour : colour >> 8);
        }
        return 0;
    case 3:
        return -1;
    default:
        return 0;
    }
}

// Copies rows from memory into a region. row_bytes is both the bytes copied per row and the
// distance between source rows, so the source has to be tightly packed. sources[0] holds the
// pixels, or the luma of a still, and sources[1] the still's chroma.
int hal_osd_blit_m2s(hal_osd_region *region, int32_t row_bytes, const hal_osd_rect *rect,
                     const void *const sources[2])
{
    if (!region || !rect || !sources || !rect_is_valid(region, *rect) || row_bytes < 0)
        return -1;
    const hal_osd_rect &r = *rect;
    const bool still = region->format == OSD_FORMAT_STILL;
    uint32_t row_step, start;
    switch (region->format) {
    case OSD_FORMAT_RGB8:
    case OSD_FORMAT_YCBCR8:
    case OSD_FORMAT_STILL:
        row_step = uint32_t(region->width);
        start = uint32_t(r.x0);
        break;
    case OSD_FORMAT_CURSOR:
        row_step = uint32_t(region->width / 2);
        start = uint32_t(r.x0 / 2);
        break;
    default:
        return -1;
    }
    // A row may be shorter than the rectangle but not longer: 16 pixels allow 16 bytes at 8 bits
    // and 8 in a cursor region. Still rows have to be even so that chroma pairs stay whole.
    if (row_bytes > (r.x1 - r.x0) * region->bits_per_pixel / 8 || !sources[0] ||
        (still && (!region->chroma_buffer || !sources[1] || row_bytes % 2 != 0)))
        return -1;
    const uint32_t luma = still ? region->pixel_buffer : region->current_pixel_buffer;
    const int32_t rows = r.y1 - r.y0;
    // When a row is as long as the region's own row, the rectangle spans the full width, so start
    // is 0 and the rows leave no gaps.
    if (!still && row_bytes > 0 && uint32_t(row_bytes) == row_step) {
        // Whole rows one after the other on both sides: one move, where the two do not overlap.
        uint8_t *to = pointer_to(luma + uint32_t(r.y0) * row_step + start);
        const auto *from = static_cast<const uint8_t *>(sources[0]);
        const size_t bytes = size_t(rows) * size_t(row_bytes);
        const auto to_at = reinterpret_cast<uintptr_t>(to);
        const auto from_at = reinterpret_cast<uintptr_t>(from);
        // memcpy needs separate ranges; ranges that only touch end to end are fine. Overlapping
        // ones go on to the row loop, whose memmove allows overlap within a row.
        if (from_at + bytes <= to_at || to_at + bytes <= from_at) {
            std::memcpy(to, from, bytes);
            return 0;
        }
    }
    for (int32_t k = 0; k < rows; ++k) {
        const uint32_t offset = uint32_t(r.y0 + k) * row_step + start;
        std::memmove(pointer_to(luma + offset),
                     static_cast<const uint8_t *>(sources[0]) + k * row_bytes, size_t(row_bytes));
        if (still)
            std::memmove(pointer_to(region->chroma_buffer + offset),
                         static_cast<const uint8_t *>(sources[1]) + k * row_bytes,
                         size_t(row_bytes));
    }
    return 0;
}

int hal_osd_blit_image(hal_osd_region *region, int32_t row_bytes, const hal_osd_rect *rect,
                       const void *source)
{
    if (!region || (region->format != OSD_FORMAT_RGB8 && region->format != OSD_FORMAT_YCBCR8))
        return -1;
    // The format check above keeps stills out, so the null chroma source is never read. A null
    // source is refused by hal_osd_blit_m2s.
    const void *const sources[2] = {source, nullptr};
    return hal_osd_blit_m2s(region, row_bytes, rect, sources);
}

// ---- Palettes

int hal_osd_set_palette(hal_osd_region *region, const hal_osd_palette_entry *entries,
                        uint8_t transparent)
{
    if (!region || !entries || palette_size(region) == 0)
        return -1;
    // The caller has to supply this many entries, since all of them are read.
    const int count = region->plane == HAL_OSD_PLANE_CURSOR ? 16 : 256;
    for (int i = 0; i < count; ++i) {
        const hal_osd_palette_entry &e = entries[i];
        uint8_t *entry = entry_at(region, i);
        // The transparent entry gets alpha 0 whatever its blend. On a cursor, a number above 15
        // matches no entry, so none is made transparent.
        entry[0] = i == transparent ? 0 : alpha_of(e.blend);
        if (region->format == OSD_FORMAT_YCBCR8) {
            hal_osd_rgb_to_ycbcr(e.r, e.g, e.b, &entry[1], &entry[2], &entry[3]);
        } else {
            entry[1] = e.r;
            entry[2] = e.g;
            entry[3] = e.b;
        }
    }
    return 0;
}

int hal_osd_set_palette_entry(hal_osd_region *region, int index, int transparent, uint8_t blend,
                              uint8_t c0, uint8_t c1, uint8_t c2)
{
    // Regions without a palette have size 0, so this refuses every index for them as well.
    if (!region || index < 0 || index >= palette_size(region))
        return -1;
    uint8_t *entry = entry_at(region, index);
    entry[0] = index == transparent ? 0 : alpha_of(blend);
    // Colours are stored as given. Unlike hal_osd_set_palette, nothing is converted, so a YCbCr
    // region needs Y, Cb and Cr here.
    entry[1] = c0;
    entry[2] = c1;
    entry[3] = c2;
    return 0;
}

int hal_osd_set_palette_raw(hal_osd_region *region, const uint8_t *entries, uint8_t transparent)
{
    if (!region || !entries ||
        (region->format != OSD_FORMAT_RGB8 && region->format != OSD_FORMAT_YCBCR8))
        return -1;
    std::memcpy(entry_at(region, 0), entries, 256 * 4);
    // The whole entry is cleared, colour as well as alpha. A uint8_t always falls within the 256
    // entries, so one entry is always made transparent.
    std::memset(entry_at(region, transparent), 0, 4);
    return 0;
}

int hal_osd_set_palette_entry_raw(hal_osd_region *region, int index, const uint8_t *entries,
                                  int position)
{
    if (!region || !entries || index < 0 || index >= palette_size(region) || position < 0)
        return -1;
    // position counts entries in the source, not bytes: 3 reads bytes 12 to 15. Only its sign is
    // checked, so the caller has to know that the source reaches that far.
    std::memcpy(entry_at(region, index), entries + 4 * position, 4);
    return 0;
}

// Fixed-point weights in units of 1/32768. Black gives 16, 128, 128 and white gives 234, 128, 128,
// because each chroma row of weights sums to zero. The division drops the fraction towards zero.
void hal_osd_rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr)
{
    *y = uint8_t((8432 * r + 16425 * g + 3176 * b) / 32768 + 16);
    *cb = uint8_t((-4818 * r - 9527 * g + 14345 * b) / 32768 + 128);
    *cr = uint8_t((14345 * r - 12045 * g - 2300 * b) / 32768 + 128);
}

// ---- Planes

void enable_osd_plane(uint8_t plane)
{
    // The argument is compared with the HAL_OSD_KIND values, not the HAL_OSD_PLANE ones that
    // regions store; others do nothing. No addresses are loaded, so the plane shows whatever was
    // loaded last.
    if (plane == HAL_OSD_KIND_GRAPHICS)
        change_bits(OSD_REG_CURSOR_CONTROL, 0, OSD_GRAPHICS_SHOWN);
    else if (plane == HAL_OSD_KIND_STILL)
        change_bits(OSD_REG_STILL_CONTROL, 0, OSD_STILL_SHOWN);
    else if (plane == HAL_OSD_KIND_CURSOR)
        change_bits(OSD_REG_CURSOR_CONTROL, 0, OSD_CURSOR_SHOWN);
}

// Hides a plane without touching any region's active flag, so hal_osd_set_region_buffer still
// reloads the addresses of a region hidden this way.
void disable_osd_plane(uint8_t plane)
{
    if (plane == HAL_OSD_KIND_GRAPHICS)
        change_bits(OSD_REG_CURSOR_CONTROL, OSD_GRAPHICS_SHOWN, 0);
    else if (plane == HAL_OSD_KIND_STILL)
        change_bits(OSD_REG_STILL_CONTROL, OSD_STILL_SHOWN, 0);
    else if (plane == HAL_OSD_KIND_CURSOR)
        change_bits(OSD_REG_CURSOR_CONTROL, OSD_CURSOR_SHOWN, 0);
}

void enable_video_plane()
{
    sysDcrSet(VID_REG_CONTROL, sysDcrGet(VID_REG_CONTROL) | VID_CONTROL_PLANE);
}

void disable_video_plane()
{
    sysDcrSet(VID_REG_CONTROL, sysDcrGet(VID_REG_CONTROL) & ~VID_CONTROL_PLANE);
}

// Selector 0 is graphics and 1 is still; others change nothing but also return 0. The level should
// be set first, as create_region does, so that an old one does not take effect.
int hal_osd_enable_plane_level(int selector)
{
    if (selector == 0)
        change_bits(OSD_REG_CURSOR_CONTROL, 0, OSD_GRAPHICS_LEVEL_ENABLE);
    else if (selector == 1)
        change_bits(OSD_REG_STILL_CONTROL, 0, OSD_STILL_LEVEL_ENABLE);
    return 0;
}

int hal_osd_set_plane_level(int selector, uint8_t level)
{
    // The graphics level sits in the lowest bits of its register and goes in unshifted, while the
    // still level has to be moved up.
    if (selector == 0)
        change_bits(OSD_REG_CURSOR_CONTROL, OSD_GRAPHICS_LEVEL, level);
    else if (selector == 1)
        change_bits(OSD_REG_STILL_CONTROL, 0xFFu << OSD_STILL_LEVEL_SHIFT,
                    uint32_t(level) << OSD_STILL_LEVEL_SHIFT);
    return 0;
}

// ---- Cursor attributes

void hal_osd_cursor_reset()
{
    // Works on the block the cursor plane has loaded, not on a region, so it does nothing while
    // that address is 0.
    if (const uint32_t block = read_indirect(OSD_CURSOR_BLOCK))
        std::memset(pointer_to(block + OSD_BLOCK_CURSOR_ATTRIBUTES), 0, CURSOR_ATTRIBUTE_BYTES);
}

void hal_osd_cursor_set_color(uint8_t index, uint8_t value)
{
    if (value > 7)
        return;
    if (index > 15) {
        kernel::printf("Incorrect number of arguments was specified\n\r");
        return;
    }
    const uint32_t block = read_indirect(OSD_CURSOR_BLOCK);
    if (!block)
        return;
    // Entries 0 to 7 use the first byte and 8 to 15 the second, highest bit first: entry 10 is bit
    // 5 of the second byte.
    const unsigned byte = index < 8 ? 0 : 1;
    const uint8_t bit = uint8_t(1u << (index < 8 ? 7 - index : 15 - index));
    // The three bits of value are spread over three words, top bit first. Value 5 for entry 10
    // sets 0x20 in words 0 and 2 and clears it in word 1, leaving the other entries' bits alone.
    for (unsigned word = 0; word < 3; ++word) {
        uint8_t &attributes = *pointer_to(block + OSD_BLOCK_CURSOR_ATTRIBUTES + 4 * word + byte);
        attributes = (value >> (2 - word) & 1) ? attributes | bit : attributes & ~bit;
    }
}

// Changes the alpha byte in the caller's own array, laid out as hal_osd_set_palette_raw expects,
// so the display changes only once the array is loaded. The index is not checked.
void hal_osd_set_entry_alpha(uint8_t *entries, int index, uint8_t value)
{
    entries[4 * index] = value;
}
