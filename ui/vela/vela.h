// The Vela toolkit: off-screen regions, the region chain that composes them, bitmaps and palettes.
//
// Regions and chains belong to the UI task: only it creates, draws and deletes them, and the
// toolkit takes no lock. Coordinates are pixels; colours are palette indexes.
#pragma once

#include <cstdint>

struct hal_osd_region;

/// Points a moving region follows: `count` pairs of (x, y).
struct Vela_Region_Path {
    int32_t count;
    const int32_t *points;
};

/// Values of Vela_Region::state.
constexpr int32_t VELA_STATE_MOVING = 1;
constexpr int32_t VELA_STATE_STATIC = 2;
constexpr int32_t VELA_STATE_PATH = 3;

/// Values of Vela_Region::blend.
constexpr int32_t VELA_BLEND_TRANSPARENT = 1; ///< software copy; background pixels show through
constexpr int32_t VELA_BLEND_OPAQUE = 2;      ///< the OSD driver copies the whole rectangle

/// An off-screen rectangle of 8-bit palette indexes in a chain.
struct Vela_Region {
    int32_t w, h;       ///< size in pixels
    int32_t x, y;       ///< top-left pixel on the plane; may lie off it
    int32_t path_index; ///< current point of the path
    uint32_t tag;       ///< the creator's word, kept unchanged
    uint8_t *pixels;    ///< w * h bytes, row after row
    int32_t depth;      ///< larger is nearer the viewer
    int32_t visible;    ///< 1 composed, anything else skipped; 0 at creation
    int32_t dx, dy;     ///< motion per update
    int32_t target_x, target_y;
    int32_t path_step;
    int32_t state; ///< VELA_STATE_*
    int32_t path_end;
    int32_t blend;      ///< VELA_BLEND_*; transparent at creation
    int32_t back_flag;  ///< 1: already in the back buffer, skipped by the composition
    uint8_t colour_key; ///< bitmap pixels of this index are not drawn into the region
    Vela_Region_Path *path;
    Vela_Region *next, *prev; ///< neighbours in the chain, by ascending depth
};

/// The regions composed in front of a pair of OSD graphics regions.
struct Vela_Region_Chain {
    int32_t x, y, w, h;    ///< the part of the plane covered
    hal_osd_region *front; ///< shown by the plane
    hal_osd_region *back;  ///< composed
    int32_t mode;        ///< 0 page flip after composition, else copy the back buffer to the front
    uint32_t background; ///< new regions and the cleared back buffer take it; transparent
    int32_t back_flag;   ///< 1: the back buffer already holds the background picture
    Vela_Region *first;  ///< the lowest depth; null when empty
};

/// Values of Vela_Bitmap::type.
constexpr uint32_t VELA_BITMAP_RAW = 1;
constexpr uint32_t VELA_BITMAP_RLE = 2;

/// A picture kept as constant data.
///
/// Raw data is width * height indexes. A run-length row is a sequence of packets read as signed
/// bytes: a count c < 0 is followed by -c literal pixels; a count c >= 0 by one pixel repeated c
/// times (a count of 0 draws nothing). Packets run until `width` pixels of the row are produced.
struct Vela_Bitmap {
    uint32_t type;
    uint32_t width, height;
    const uint8_t *data;
    const uint16_t *row_offsets; ///< run-length: where each of the height rows starts in data
};

/// One palette entry. Blend class: 0 opaque, 1 a quarter, 2 half, 3 three quarters see-through.
struct Vela_Palette_Entry {
    uint8_t r, g, b;
    uint8_t blend;
};

/// The one chain of the system: 720 x 576 with background 255. Null until ui_init made it.
extern Vela_Region_Chain *br_region_chain_ptr;

// ---- Regions

/// A new invisible region filled with the chain's background, linked by its depth (before the
/// first region of equal or greater depth). Null, with a console line, when memory is short.
Vela_Region *Vela_GR_Create_Region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                                   uint32_t tag, Vela_Region_Chain *chain);
/// Unlinks and frees the region. 0.
int Vela_GR_Delete_Region(Vela_Region *region, Vela_Region_Chain *chain);
/// The largest depth of the chain's regions; 0 for an empty or null chain.
int32_t Vela_GR_Get_Top_Depth(Vela_Region_Chain *chain);
/// Clears the back flag of every region and of the chain.
void Vela_GR_Clear_Back_Flag(Vela_Region_Chain *chain);
/// Composes the chain's visible regions without a back flag into `target` (chain w * h bytes):
/// moves them one step, then copies them by the rules of their blend. `opaque_copy` copies a
/// blend-2 region's rectangle and is the OSD driver's job; a null one copies in memory.
using vela_opaque_copy = void (*)(Vela_Region_Chain *chain, const Vela_Region *region);
void vela_compose_regions(Vela_Region_Chain *chain, uint8_t *target, vela_opaque_copy opaque_copy);

// ---- Drawing into a region (region coordinates)

/// Fills the rectangle clipped to the region.
void Vela_GR_Draw_Rectangle(Vela_Region *region, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint8_t colour);
/// Places the bitmap's top-left pixel at (x, y), skipping pixels off the region. Raw bitmaps are
/// opaque; run-length ones skip the region's colour key. 1, or 0 for a null region or bad type.
int Vela_GR_Put_Bitmap(int32_t x, int32_t y, Vela_Region *region, const Vela_Bitmap *bitmap);
/// Left bitmap, right bitmap and the left one's last column between them. 1, or 0 with a line.
int Vela_GR_Put_Horizontal_Bar(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                               const Vela_Bitmap *left, const Vela_Bitmap *right);
/// Top bitmap, bottom bitmap and the top one's last row between them. 1, or 0 with a line.
int Vela_GR_Put_Vertical_Bar(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                             const Vela_Bitmap *top, const Vela_Bitmap *bottom);
int Vela_GR_Put_Horizontal_Bar_One_Bitmap(int32_t x, int32_t y, int32_t w, Vela_Region *region,
                                          const Vela_Bitmap *bitmap);
int Vela_GR_Put_Vertical_Bar_One_Bitmap(int32_t x, int32_t y, int32_t h, Vela_Region *region,
                                        const Vela_Bitmap *bitmap);
/// A frame of four corner bitmaps with its edges, filled inside with `colour`. 0 for a null
/// region, else 1; an edge whose checks fail is reported and skipped.
int Vela_GR_Draw_Bitmap_Rectangle_with_center_color(int32_t x, int32_t y, int32_t w, int32_t h,
                                                    uint8_t colour, Vela_Region *region,
                                                    const Vela_Bitmap *top_left,
                                                    const Vela_Bitmap *top_right,
                                                    const Vela_Bitmap *bottom_left,
                                                    const Vela_Bitmap *bottom_right);
/// The same, filled with the top-right bitmap's inside colour (column 1 of its last row).
int Vela_GR_Draw_Bitmap_Rectangle(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                                  const Vela_Bitmap *top_left, const Vela_Bitmap *top_right,
                                  const Vela_Bitmap *bottom_left, const Vela_Bitmap *bottom_right);

// ---- Bitmap utilities

/// Decodes row `row` (width bytes) into `out`. 0, or -1 for a bad row or type.
int Vela_GR_Get_Bitmap_Row(const Vela_Bitmap *bitmap, uint32_t row, uint8_t *out);
/// Decodes column `column` (height bytes) into `out`. 0, or -1.
int Vela_GR_Get_Bitmap_Column(const Vela_Bitmap *bitmap, uint32_t column, uint8_t *out);
/// Corner 0: the last pixel; 1: column 1 of the last row (a run-length bitmap's first value stored
/// for its last row); 2: the last pixel of the first row; 3: column 1 of the first row; else 255.
uint8_t Vela_GR_Get_Bitmap_Corner(const Vela_Bitmap *bitmap, int corner);

// ---- Colour

/// The display background's 6-bit Y and 4-bit Cb, Cr of an RGB colour.
void Vela_GR_RGB_To_YCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr);
/// Sets the class byte of one entry. 0.
int Vela_GR_Set_Palette_Blend(Vela_Palette_Entry *palette, int index, uint8_t blend);
