// The bitmap fonts of the receiver's text drawing, and the record of one glyph.
#pragma once

#include <cstdint>

/// One font: the glyphs of the character codes first..last.
///
/// A glyph in `glyphs` is: width in pixels (also the advance, u8), rows (u8), rows above the
/// baseline (u8), then rows x ceil(width / 8) bytes of bitmap, one bit per pixel, most significant
/// bit leftmost, each row starting on a byte.
struct Vela_Font {
    const uint8_t *glyphs;
    const uint16_t *offsets; ///< per character code from first to last: its glyph's offset
    uint32_t ascent;         ///< pixels from the top of a text line to the baseline
    uint32_t descent;        ///< pixels below the baseline
    uint16_t first;
    uint16_t last;
};

/// What dvb_text_get_glyph() hands out about one glyph.
struct Vela_Glyph {
    const uint8_t *bitmap;
    uint8_t rows_above; ///< rows above the baseline
    uint8_t width;
    uint8_t rows;
    uint8_t advance; ///< equal to the width
};

// The fonts, made at build time by tools/fontbuild. The lower half serves every code below 0x80
// whatever the table; the others hold the upper half (0x80-0xFF) of one character table.
extern const Vela_Font vela_font_lower;
extern const Vela_Font vela_font_table1;
extern const Vela_Font vela_font_table2;
extern const Vela_Font vela_font_table3;
extern const Vela_Font vela_font_table4;
extern const Vela_Font vela_font_table6;
extern const Vela_Font vela_font_table7;
extern const Vela_Font vela_font_table9;
extern const Vela_Font vela_font_table11;
extern const Vela_Font vela_font_table12;
/// Tables 0, 5, 8 and 10.
extern const Vela_Font vela_font_upper_default;
