// A region over a plain buffer, for tests of the drawing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/vela/vela.h"

namespace vela_testing
{

struct canvas {
    Vela_Region region{};
    std::vector<uint8_t> pixels;

    canvas(int w, int h, uint8_t fill = 0) : pixels(static_cast<size_t>(w * h), fill)
    {
        region.w = w;
        region.h = h;
        region.pixels = pixels.data();
        region.colour_key = 255;
    }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * region.w + x)]; }
    std::string row(int y) const
    {
        return std::string(pixels.begin() + y * region.w, pixels.begin() + (y + 1) * region.w);
    }
    /// The rightmost column that holds the colour; -1 when none does.
    int rightmost(uint8_t colour) const
    {
        int right = -1;
        for (int y = 0; y < region.h; ++y)
            for (int x = 0; x < region.w; ++x)
                if (at(x, y) == colour)
                    right = std::max(right, x);
        return right;
    }
};

} // namespace vela_testing
