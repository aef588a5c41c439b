// The decoder's memory of an epoch: the composition buffer (regions, CLUTs, object references and
// the ring of visible-region slots) and the pixel buffer (region bitmaps).
//
// The composition buffer's data area holds the epoch area, growing up, and the display-set area,
// growing down; an allocation fails when the two together would pass the area's size. DVB_PROCESS
// alone writes them.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_decoder.h"

CompBuffer *CompBuffer_Create(uint32_t size, uint32_t slots);
/// Forgets the epoch and the display set and frees every slot.
void CompBuffer_Reset(CompBuffer *buffer);
/// Frees the display-set area: every region's object list becomes empty.
void CompBuffer_NewDisplaySet(CompBuffer *buffer);
/// A zeroed region record, pushed on the region list; null when there is no space.
RegionRecord *CompBuffer_NewRegion(CompBuffer *buffer, const RegionRecord &record);
RegionRecord *CompBuffer_FindRegion(const CompBuffer *buffer, uint8_t id);
/// A CLUT record on the shared templates, pushed on the CLUT list; null when there is no space.
ClutRecord *CompBuffer_NewCLUT(CompBuffer *buffer, uint8_t id);
ClutRecord *CompBuffer_FindCLUT(const CompBuffer *buffer, uint8_t id);
/// Gives the CLUT its own copy of the template of `entries` (4, 16 or 256): 0, 1 no space, 2 a
/// wrong count.
int CompBuffer_AllocateCLUT(CompBuffer *buffer, ClutRecord *clut, uint32_t entries);
/// Pushes an object reference on the region's object list; null when there is no space.
ObjectRef *CompBuffer_NewObject(CompBuffer *buffer, RegionRecord *region, uint16_t id, uint16_t x,
                                uint16_t y);
/// A free visible-region slot for the page of `serial`; with PAGE_KIND_NORMAL bound to its region
/// (null, and nothing taken, when the id is unknown). Null when every slot is listed by a page.
VisibleRegion *CompBuffer_NewVisibleRegion(CompBuffer *buffer, uint8_t id, uint16_t x, uint16_t y,
                                           uint8_t kind, uint32_t serial);
/// Binds each visible region of the page to the region of its id in the page's region list: 0, or
/// 1 at the first that is missing.
int CompBuffer_BoundVisibleRegions(PageRecord *page);

uint8_t *CompBuffer_GetDisplaySetMark(const CompBuffer *buffer);
void CompBuffer_SetDisplaySetMark(CompBuffer *buffer, uint8_t *mark);
/// Null when there is no space.
ObjectPlacement *CompBuffer_NewPlacement(CompBuffer *buffer);

/// The shared template of a table of 4, 16 or 256 entries.
const ClutEntry *subt_clut_template(uint32_t entries);

PixelBuffer *PixelBuffer_Create(uint32_t size);
void PixelBuffer_Reset(PixelBuffer *buffer);
/// A pixel record with its bitmap of `bytes`, changed flag 0; null when used + bytes + 16 would
/// pass the size.
PixelRecord *PixelBuffer_Allocate(PixelBuffer *buffer, uint16_t width, uint16_t height,
                                  uint8_t depth, uint64_t bytes);
