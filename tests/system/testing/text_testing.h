// Texts as FreeType renders them, for the whole-firmware screen tests: lines at their places over
// a ground colour, each with the firmware's shadow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela_text.h"

namespace system_testing
{

/// A text drawn at (x, y) in a colour.
struct text_at {
    int x, y;
    std::string text;
    uint8_t colour;
};

/// FreeType's rendering of texts over a ground colour, `w` x `h`.
inline std::vector<uint8_t> rendered(int w, int h, uint8_t ground,
                                     const std::vector<text_at> &texts)
{
    std::vector<uint8_t> out(size_t(w * h), ground);
    constexpr uint8_t NONE = 1;
    for (const text_at &t : texts) {
        // A leading table selector (the Latin-2 table, 6, here) draws nothing.
        const std::string latin2 =
            !t.text.empty() && uint8_t(t.text[0]) < 0x20 ? t.text.substr(1) : t.text;
        const std::vector<uint8_t> one = vela_testing::freetype_picture(
            latin2, w, h, t.x, t.y, t.colour, Vela_GR_Shadow_Colour(t.colour), NONE);
        for (size_t i = 0; i < out.size(); ++i)
            if (one[i] != NONE)
                out[i] = one[i];
    }
    return out;
}

} // namespace system_testing
