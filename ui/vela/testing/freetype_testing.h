// FreeType's own rendering of a text, as the receiver must show it: for tests that compare the
// drawn glyphs with it. Needs Freetype::Freetype and STB_LATIN_FACE, the face's file.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vela_testing
{

// What the receiver must show: FreeType's 1-bit rendering of each character, mapped from its
// Latin-2 byte by iconv, in a cell as wide as its advance, with the one-pixel shadow.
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
        const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const int top = y + 19 - slot->bitmap_top;
        for (int r = 0; r < static_cast<int>(slot->bitmap.rows); ++r)
            for (int c = 0; c < static_cast<int>(slot->bitmap.width); ++c) {
                const int cell_x = slot->bitmap_left + c;
                if (cell_x < 0 || cell_x >= advance ||
                    !(slot->bitmap.buffer[r * slot->bitmap.pitch + c / 8] & (0x80 >> (c % 8))))
                    continue;
                const auto put = [&](int px, int py, uint8_t v) {
                    if (px >= 0 && py >= 0 && px < w && py < h)
                        out[static_cast<size_t>(py * w + px)] = v;
                };
                put(x + cell_x + 1, top + r + 1, shadow);
                put(x + cell_x, top + r, colour);
            }
        x += advance;
    }
    iconv_close(cd);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

} // namespace vela_testing
