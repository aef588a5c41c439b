// Vela text drawing: DVB strings drawn glyph by glyph with a one-pixel shadow, aligned and cut
// text, word wrapping with lines and pages. The folding of ISO 6937 accents to ISO 8859-2 that
// the screens apply to broadcast texts is the SI character sets' (mw/si/dvb_charset.h).
//
// `font` is the caller's font; null draws nothing. The glyphs themselves come from the fonts of the
// string's character table (ui/fonts/dvb_text.h). y is the top of a 20-pixel text line.
#pragma once

#include <cstdint>

#include "mw/si/dvb_charset.h" // convert_6937_to_8859_2 for the screens that fold texts
#include "ui/fonts/vela_font.h"
#include "ui/vela/vela.h"

/// The font screens pass: the lower half, which every table shares.
inline const Vela_Font *const VELA_DEFAULT_FONT = &vela_font_lower;

/// Alignment flags.
constexpr uint8_t VELA_ALIGN_CENTRE = 4;
constexpr uint8_t VELA_ALIGN_RIGHT = 8;
constexpr uint8_t VELA_ALIGN_MIDDLE = 64;
constexpr uint8_t VELA_ALIGN_BOTTOM = 128;

/// Working copies: aligned text, and wrapped text (3839 characters and the NUL).
constexpr int VELA_ALIGN_COPY_BYTES = 254;
constexpr int VELA_WRAP_COPY_BYTES = 3840;

/// One line of text as drawn, for the tests that check the screens' legibility: where it lies in
/// its region (the box its text measures), its colour, the colour that was under it (the value
/// most pixels of the box held before), and whether it did not fit (cut to its box, or ink that
/// fell outside the region).
struct Vela_Text_Drawn {
    const Vela_Region *region;
    int32_t x, y, w, h;
    uint8_t colour;
    uint8_t background;
    bool clipped;
    const char *text;
};
/// Told of every line drawn while set; null (the default) costs nothing.
extern void (*vela_text_drawn_notify)(const Vela_Text_Drawn &drawn);

/// 159 for the colours 214, 215, 230, 238 and 252, else 252.
uint8_t Vela_GR_Shadow_Colour(uint8_t colour);
/// Draws one line from (x, y); nothing when y lies outside 0..region height.
void Vela_GR_Put_Str(int32_t x, int32_t y, const char *text, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font);
/// Draws one glyph of `font`; returns its advance, 0 when x is past the region or the font lacks
/// the character.
int Vela_GR_Put_Char(int32_t x, int32_t y, int32_t character, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font);
/// Draws within the box (x, y, w, h), aligned by the flags; a text wider than the box is cut and
/// ends in ".".
void Vela_GR_Put_Str_Align(int32_t x, int32_t y, const char *text, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font, uint8_t alignment, int32_t w,
                           int32_t h);
/// Vela_GR_Put_Str_Align() with the box running to the region's bottom.
void Vela_GR_Put_Str_Width(int32_t x, int32_t y, const char *text, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font, uint8_t alignment,
                           int32_t w);
/// Vela_GR_Put_Str_Align() with the box running to the region's edges; any of the bits 2, 4, 8
/// moves x to 0, any of 32, 64, 128 moves y to 0.
void Vela_GR_Put_Str_In_Region(int32_t x, int32_t y, const char *text, uint8_t colour,
                               Vela_Region *region, const Vela_Font *font, uint8_t alignment);

/// Where the line after the first one of `text` begins, wrapping at `width` pixels; null for null.
/// With `split`, a first word wider than the line is cut where it overflows (at least one
/// character is taken, so a line narrower than one character still advances).
const char *Vela_GR_Wrap_Line(const char *text, int32_t width, const Vela_Font *font, int split);
/// The number of wrapped lines; an empty text is one line, a null one none.
int Vela_GR_Count_Lines(const char *text, int32_t width, const Vela_Font *font);
/// Lines divided by lines per page (page height / line height), rounded up; 0 for null.
int Vela_GR_Count_Pages(const char *text, int32_t x, int32_t y, int32_t line_height, int32_t width,
                        int32_t page_height, const Vela_Font *font);
/// Where page `page` (from 0) begins in `text`; null for null or when the text ends before it.
const char *Vela_GR_Page_Start(const char *text, int32_t x, int32_t y, int32_t line_height,
                               int32_t width, int32_t page_height, int page, const Vela_Font *font);
/// Draws page `page` of the wrapped text, one line every line_height pixels from y down.
void Vela_GR_Put_Multiline_Str(Vela_Region *region, const char *text, int32_t line_height,
                               int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour,
                               int page, const Vela_Font *font);
/// Page 0, down to the region's bottom.
void Vela_GR_Put_Multiline_Str_Width(Vela_Region *region, const char *text, int32_t line_height,
                                     int32_t x, int32_t y, int32_t width, uint8_t colour,
                                     const Vela_Font *font);
/// Copies `source` without the bytes whose low seven bits are 0x00-0x0F; returns the length.
uint8_t Vela_GR_Strip_Control_Chars(char *destination, const char *source);
