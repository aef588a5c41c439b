// The driver of the on-screen-display planes: the still, graphics and cursor planes, their memory
// pools, regions, palettes and drawing.
//
// Results are 0 (or a region) on success and -1 (or null) on failure. Region records and pixels
// are not locked: each caller serialises the use of its own regions. Any task may call; none of
// these waits except for a pool's semaphore.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

/// A rectangle: x1 and y1 are exclusive.
struct hal_osd_rect {
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};

/// A palette entry as callers give it: R, G, B and a blend code 0-3 (alpha 255, 191, 127, 63).
struct hal_osd_palette_entry {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t blend;
};

/// A first-fit pool with a circular, address-ordered free list whose head is this record. In chip
/// memory a free block begins {next free block, size with this header}, an allocated one {its own
/// address, size with this header}, big-endian; callers get the address 8 bytes on.
struct hal_osd_pool {
    uint32_t first_free;
    uint32_t head_size; ///< always 0
    uint32_t rover;     ///< where the next search starts
    uint32_t capacity;  ///< bytes
    uint32_t free_bytes;
    os_sem_id semaphore;
};

/// One plane's memory area.
struct hal_osd_plane_area {
    uint32_t size; ///< bytes
    uint32_t base;
    uint32_t make_lock; ///< 1 until the pool is set up: its semaphore is created once
    hal_osd_pool pool;
};

/// Area numbers, in the order of hal_osd_setup_plane_memory().
enum hal_osd_area : int {
    HAL_OSD_AREA_SPARE,
    HAL_OSD_AREA_STILL,
    HAL_OSD_AREA_GRAPHICS,
    HAL_OSD_AREA_CURSOR,
    HAL_OSD_AREA_COUNT
};

/// Plane numbers of a region.
constexpr uint8_t HAL_OSD_PLANE_STILL = 1;
constexpr uint8_t HAL_OSD_PLANE_GRAPHICS = 3;
constexpr uint8_t HAL_OSD_PLANE_CURSOR = 4;

/// A region: a rectangle of pixel memory with the control block and palette the planes read.
struct hal_osd_region {
    uint32_t block_allocation; ///< as the pool gave it
    uint32_t control_block;    ///< 512-byte aligned; loaded into the plane's first address
    uint32_t palette;          ///< control block + 32
    uint8_t plane;             ///< HAL_OSD_PLANE_*
    uint8_t format;            ///< 0, 2, 32 or 48
    int32_t width;             ///< pixels
    int32_t height;            ///< lines
    int32_t bits_per_pixel;    ///< 8 or 4
    int32_t stride;            ///< bytes per row for the hardware, a multiple of 4
    uint32_t active;           ///< 1 while activated
    uint32_t pixel_allocation;
    uint32_t chroma_allocation;    ///< still regions only, else 0
    uint32_t pixel_buffer;         ///< 512-byte aligned
    uint32_t chroma_buffer;        ///< still regions: 512-byte aligned; else 0
    uint32_t fourth_address;       ///< always 0
    uint32_t current_pixel_buffer; ///< what drawing writes; changes with pixel_buffer
};

/// Kinds of hal_osd_create_region() and plane numbers of enable_osd_plane().
enum hal_osd_kind : int32_t {
    HAL_OSD_KIND_GRAPHICS = 0,
    HAL_OSD_KIND_STILL = 1,
    HAL_OSD_KIND_CURSOR = 2
};

/// Sets up the areas (the spare one empty) through hal_osd_setup_plane_memory(). The seventh word
/// is not read.
int hal_osd_driver_init(uint32_t graphics_size, uint32_t still_size, uint32_t cursor_size,
                        uint32_t graphics_base, uint32_t still_base, uint32_t cursor_base,
                        int reserved);
/// Sizes and bases in area order (spare, still, graphics, cursor); sizes must be multiples of 32
/// and bases of 128. Switches every plane off and makes each area's pool (none for size 0).
int hal_osd_setup_plane_memory(uint32_t spare_size, uint32_t still_size, uint32_t graphics_size,
                               uint32_t cursor_size, uint32_t spare_base, uint32_t still_base,
                               uint32_t graphics_base, uint32_t cursor_base);
/// The area's record, for the console and tests; null for an unknown number.
const hal_osd_plane_area *hal_osd_get_area(int area);

/// Makes the pool's single free block of `size` bytes at `base`; with `make_lock` its semaphore
/// too. -1 when fewer than 32 bytes would be usable or the semaphore cannot be made.
int hal_osd_pool_setup(hal_osd_pool *pool, uint32_t base, uint32_t size, uint32_t make_lock);
/// Pool operations. Allocation waits for the pool's semaphore; null for 0 bytes or no room.
uint32_t hal_osd_pool_alloc(hal_osd_pool *pool, uint32_t bytes);
/// Releases an allocation; null does nothing. A block whose header lacks its own address is
/// refused with a line and the pool is left as it was (-1).
int hal_osd_pool_free(hal_osd_pool *pool, uint32_t address);

/// Kind 0 with depth 1 (graphics, 8 bits), kind 1 with depth 64 (still), kind 2 with depth 4
/// (cursor, 4 bits). The width must be a multiple of 4 pixels (8 bits) or 8 (4 bits). The palette
/// is left as the pool memory holds it. Null on any failure.
hal_osd_region *hal_osd_create_region(int32_t kind, const hal_osd_rect *rect, int32_t depth,
                                      void *reserved);
/// Frees a graphics or cursor region; -1 for any other.
int hal_osd_delete_region(hal_osd_region *region);
int hal_osd_activate_region(hal_osd_region *region);
int hal_osd_deactivate_region(hal_osd_region *region);
/// The page flip: the region's buffer becomes `address`; an active region reloads the graphics
/// plane.
int hal_osd_set_region_buffer(hal_osd_region *region, uint32_t address);

/// Fills a rectangle (null: the whole region) with a colour: an index for 8 and 4 bits, Y << 16 |
/// Cr << 8 | Cb for still regions.
int hal_osd_fill_region(hal_osd_region *region, uint32_t colour, const hal_osd_rect *rect);
/// Copies rows of `row_bytes` from sources[0] (and for still regions chroma rows from sources[1]).
int hal_osd_blit_m2s(hal_osd_region *region, int32_t row_bytes, const hal_osd_rect *rect,
                     const void *const sources[2]);
/// The same for 8-bit regions from one source.
int hal_osd_blit_image(hal_osd_region *region, int32_t row_bytes, const hal_osd_rect *rect,
                       const void *source);

/// Loads 256 entries (16 for a cursor region); the transparent index gets alpha 0.
int hal_osd_set_palette(hal_osd_region *region, const hal_osd_palette_entry *entries,
                        uint8_t transparent);
int hal_osd_set_palette_entry(hal_osd_region *region, int index, int transparent, uint8_t blend,
                              uint8_t c0, uint8_t c1, uint8_t c2);
/// Copies 256 hardware entries of 4 bytes (alpha, three colour bytes); formats 0 and 32 only.
int hal_osd_set_palette_raw(hal_osd_region *region, const uint8_t *entries, uint8_t transparent);
int hal_osd_set_palette_entry_raw(hal_osd_region *region, int index, const uint8_t *entries,
                                  int position);
void hal_osd_rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr);

/// Plane numbers 0 graphics, 1 still, 2 cursor; others do nothing.
void enable_osd_plane(uint8_t plane);
void disable_osd_plane(uint8_t plane);
void enable_video_plane();
void disable_video_plane();
/// Selector 0 graphics, 1 still.
int hal_osd_enable_plane_level(int selector);
int hal_osd_set_plane_level(int selector, uint8_t level);

void hal_osd_cursor_reset();
/// Index 0-15, value 0-7 (a larger value is ignored).
void hal_osd_cursor_set_color(uint8_t index, uint8_t value);
void hal_osd_set_entry_alpha(uint8_t *entries, int index, uint8_t value);
