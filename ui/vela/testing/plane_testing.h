// What the main chain's OSD plane shows, for tests that compare pictures on it.
#pragma once

#include <cstdint>
#include <vector>

#include "drv/minta/osd/hal_osd.h"
#include "ui/vela/vela.h"

namespace vela_testing
{

/// The plane's pixels of a box of the screen, row after row.
inline std::vector<uint8_t> plane_box(int x, int y, int w, int h)
{
    const Vela_Region_Chain *chain = br_region_chain_ptr;
    const auto *plane =
        reinterpret_cast<const uint8_t *>(uintptr_t(chain->front->current_pixel_buffer));
    std::vector<uint8_t> box;
    for (int row = y; row < y + h; ++row) {
        const uint8_t *from = plane + (row - chain->y) * chain->w + x - chain->x;
        box.insert(box.end(), from, from + w);
    }
    return box;
}

} // namespace vela_testing
