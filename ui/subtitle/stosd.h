// The subtitle OSD region layer: subtitle regions as 8-bit bitmaps of their own, drawn straight
// into the OSD plane of the main region chain, each region's colours in a run of slots of that
// plane's palette.
//
// The plane is shared with the menus: while the layer is off, drawing only marks regions lost,
// and switching it on redraws them. The region list changes only in the critical section; the
// rest runs in the caller's task without a lock.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_osd_layer.h"

/// The layer on (1) or off (0); switching it on redraws the lost regions. `on`, or 0 after
/// redrawing. Any task may call it.
int STOSD_EnableDisplay(uint8_t on);
/// The layer gives the plane back: cleared, with the live-TV palette in both OSD regions. 0.
int STOSD_ReleaseDisplay();

int STOSD_AlignRegion(STOSD_RegionParams *params);
int STOSD_CreateRegion(const STOSD_RegionParams *params, STOSD_Region **region);
int STOSD_DeleteRegion(STOSD_Region *region);
int STOSD_SetRegionPalette(STOSD_Region *region, const STOSD_Colour *palette, uint32_t depth);
int STOSD_SetRegionPaletteColor(STOSD_Region *region, uint32_t index, const STOSD_Colour *colour);
int STOSD_PutRegionBitmap(STOSD_Region *region, int32_t x, int32_t y, const STOSD_Bitmap *bitmap);
int STOSD_ShowRegion(STOSD_Region *region);
int STOSD_HideRegion(STOSD_Region *region);
int STOSD_MoveRegion(STOSD_Region *region, int32_t x, int32_t y);
/// The layer owns the plane from now on. 0.
int STOSD_AcquireDisplay();

// ---- For tests

struct STOSD_RegionView {
    int32_t x, y;
    uint32_t width, height;
    uint8_t shown;
    uint8_t palette_base;
    uint16_t palette_count;
    uint8_t palette_loaded;
    uint8_t lost;
    const uint8_t *pixels;
};
STOSD_RegionView stosd_region_view(const STOSD_Region *region);
/// Regions that exist now.
uint32_t stosd_region_count();
/// Slot i of the palette mirror: R, G, B, transparency code.
const uint8_t *stosd_mirror_slot(int slot);
/// 1 while the layer owns the plane.
uint8_t stosd_owner();
