// DVB strings on screen: the fonts of a character table, their glyphs and a string's width.
//
// The character tables themselves (which table a string selects, its language's table) are the
// SI's, in mw/si/dvb_charset.h.
#pragma once

#include <cstdint>

#include "mw/si/dvb_charset.h"
#include "ui/fonts/vela_font.h"

/// The height of every text line in pixels.
constexpr int DVB_TEXT_LINE_HEIGHT = 20;

/// The font that draws a character of a table: the lower-half font below 0x80, else the table's.
const Vela_Font *dvb_text_get_font(uint8_t character, int charset);
/// 1 with `info` filled when the font holds the character; 0 when it does not (a console line,
/// `info` zeroed); -1 for a null font or `info`.
int dvb_text_get_glyph(const Vela_Font *font, int32_t character, Vela_Glyph *info);
/// The width in pixels of a NUL-terminated DVB string; 0 for null.
int dvb_text_get_width(const char *text);
/// 20 for every string and font.
int dvb_text_get_font_height(const char *text, const Vela_Font *font);
