// FreeType's own rendering of a text, as the receiver must show it: for tests that compare the
// drawn glyphs with it. Needs Freetype::Freetype and STB_LATIN_FACE, the face's file.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vela_testing
{

/// A glyph's cell as the receiver's fonts hold it: the advance, widened to hold ink left of the
/// pen (the glyph moves right by `shift`) and ink right of the advance.
struct glyph_cell {
    int width;
    int shift;
};
inline glyph_cell cell_of(const FT_GlyphSlot slot)
{
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int ink = static_cast<int>(slot->bitmap.width);
    if (ink == 0 || slot->bitmap.rows == 0)
        return {advance, 0};
    if (advance == 0)
        return {ink, -slot->bitmap_left}; // a combining mark: a cell as wide as its ink
    const int shift = std::max(0, -slot->bitmap_left);
    return {std::max(advance, slot->bitmap_left + ink) + shift, shift};
}

// What the receiver must show: FreeType's 1-bit rendering of each character, mapped from its
// Latin-2 byte by iconv, in its cell (cell_of), with the one-pixel shadow.
inline std::vector<uint8_t> freetype_picture(const std::string &latin2, int w, int h, int x, int y,
                                             uint8_t colour, uint8_t shadow, uint8_t background = 0)
{
    std::vector<uint8_t> out(static_cast<size_t>(w * h), background);
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, STB_LATIN_FACE, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 18);
    iconv_t cd = iconv_open("UTF-32LE", "ISO-8859-2");
    for (char byte : latin2) {
        char in = byte;
        unsigned char code[4];
        char *ip = &in, *op = reinterpret_cast<char *>(code);
        size_t il = 1, ol = 4;
        EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
        const uint32_t character = code[0] | code[1] << 8 | code[2] << 16;
        EXPECT_EQ(FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot slot = face->glyph;
        const glyph_cell cell = cell_of(slot);
        const int top = y + 19 - slot->bitmap_top;
        for (int r = 0; r < static_cast<int>(slot->bitmap.rows); ++r)
            for (int c = 0; c < static_cast<int>(slot->bitmap.width); ++c) {
                const int cell_x = slot->bitmap_left + cell.shift + c;
                if (cell_x < 0 || cell_x >= cell.width ||
                    !(slot->bitmap.buffer[r * slot->bitmap.pitch + c / 8] & (0x80 >> (c % 8))))
                    continue;
                const auto put = [&](int px, int py, uint8_t v) {
                    if (px >= 0 && py >= 0 && px < w && py < h)
                        out[static_cast<size_t>(py * w + px)] = v;
                };
                put(x + cell_x + 1, top + r + 1, shadow);
                put(x + cell_x, top + r, colour);
            }
        x += cell.width;
    }
    iconv_close(cd);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

} // namespace vela_testing
