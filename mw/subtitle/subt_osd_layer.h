// The subtitle OSD region layer as the display service and the control layer reach it: a table of
// its operations, which the wiring fills with the layer of the user interface. Until it is
// filled, every operation reports failure.
//
// Regions are 8-bit bitmaps of palette indices that the layer draws straight into the OSD plane
// of the main region chain; each region's colours take a run of slots of that plane's palette.
#pragma once

#include <cstdint>

/// A region of the layer; what it holds is the layer's own.
struct STOSD_Region;

/// What the display service asks a region to be. The mode words must be 1 or 2.
struct STOSD_RegionParams {
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t depth; ///< 2, 4 or 8
    uint32_t mode_1;
    uint32_t mode_2;
};

/// Transparency codes of a palette colour on the OSD: 0 opaque, 1-3 the OSD's blend classes 1-3
/// (opacity 191, 127, 63), 255 the transparent entry.
constexpr uint8_t STOSD_OPAQUE = 0;
constexpr uint8_t STOSD_TRANSPARENT = 255;
constexpr uint32_t STOSD_COLOUR_TYPE_RGB = 3;

struct STOSD_Colour {
    uint32_t type; ///< always STOSD_COLOUR_TYPE_RGB
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t transparency;
};

/// Rows of `depth`-bit pixels, each row starting on a byte, the leftmost pixel in the most
/// significant bits.
struct STOSD_Bitmap {
    uint32_t depth;
    uint32_t width;
    uint32_t height;
    const uint8_t *data;
};

struct subt_osd_layer_ops {
    /// 0, or 1 for a width or height of 0 or a mode word other than 1 or 2.
    int (*align_region)(STOSD_RegionParams *params);
    /// 0, or 1.
    int (*create_region)(const STOSD_RegionParams *params, STOSD_Region **region);
    int (*delete_region)(STOSD_Region *region);
    /// 0, or 8 for a depth other than 2, 4 or 8.
    int (*set_region_palette)(STOSD_Region *region, const STOSD_Colour *palette, uint32_t depth);
    int (*set_region_palette_color)(STOSD_Region *region, uint32_t index,
                                    const STOSD_Colour *colour);
    int (*put_region_bitmap)(STOSD_Region *region, int32_t x, int32_t y,
                             const STOSD_Bitmap *bitmap);
    int (*show_region)(STOSD_Region *region);
    int (*hide_region)(STOSD_Region *region);
    int (*move_region)(STOSD_Region *region, int32_t x, int32_t y);
    /// The layer on (1) or off (0); see STOSD_EnableDisplay of the layer.
    int (*enable_display)(uint8_t on);
    /// The layer gives the OSD plane back to the user interface.
    int (*release_display)();
};

extern subt_osd_layer_ops subt_osd_layer;
