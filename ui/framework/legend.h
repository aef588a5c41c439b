// The key legend: the help line of key symbols, each followed by a short label in the menu
// language, named by one 16-bit legend code. UI task only.
#pragma once

#include <cstdint>

#include "ui/fonts/vela_font.h"
#include "ui/vela/vela.h"

/// 0x0000-0x7FFF a UI text id, 0x8000-0x8031 a legend, 0xFFFF none.
using legend_code = uint16_t;
constexpr legend_code LEGEND_NONE = 0xFFFF;
constexpr legend_code LEGEND_FIRST = 0x8000;

/// Draws a text id or a legend at x; the pieces' tops lie inside the help region.
void write_Text_Info(int32_t x, legend_code code, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font);
/// Draws a legend; prints "Error - write_Text_Info_real(0x%x)\n" for a code without one.
void write_Text_Info_real(int32_t x, legend_code code, uint8_t colour, Vela_Region *region,
                          const Vela_Font *font);
/// Draws the icons of the set bits from bit 0 up, each followed by its label ("-" and the label,
/// or "/" for a null label), stopping once the region is full.
void write_Text_Info_icons(int32_t x, uint32_t icons, const char *const *labels, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font);
/// Fills the icon table; write_Text_Info_icons() calls it the first time.
void init_Text_Info_icons();
