// Region and text helpers that the recorded-file list and the MP3 browser draw with alike.
#pragma once

#include <cstdint>

#include "ui/framework/ui.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"

namespace pvr_regions
{

/// A visible, opaque region whose transparent index stays see-through; null when none is had.
inline Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h,
                                Vela_Region_Chain *chain)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, 0, 0, chain);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
        region->colour_key = VELA_TRANSPARENT;
    }
    return region;
}

/// Deletes the region if there is one and forgets it.
inline void delete_region(Vela_Region *&region, Vela_Region_Chain *chain)
{
    if (region)
        Vela_GR_Delete_Region(region, chain);
    region = nullptr;
}

/// The text of `id` in the menu language; empty when the table has none.
inline const char *text_of(uint16_t id)
{
    const char *text = ui_text_table(id);
    return text ? text : "";
}

} // namespace pvr_regions
