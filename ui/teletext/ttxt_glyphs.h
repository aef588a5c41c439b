// The teletext glyph sets, made at build time (tools/ttxfont). Page family: 15 x 19, 1 bit a pixel,
// 40 bytes a glyph. Subtitle family: 14 x 20, 2 bits a pixel (0 outline, 1 character, 2
// background), 80 bytes a glyph. Each set keeps the Unicode character of every glyph (0 for a
// mosaic).
#pragma once

#include <cstdint>

extern const uint8_t ttxt_page_latin_g0[96][40];
extern const uint8_t ttxt_page_mosaic[96][40];
extern const uint8_t ttxt_page_latin_g2[96][40];
extern const uint8_t ttxt_page_cyrillic_2[96][40];
extern const uint8_t ttxt_page_greek[96][40];
extern const uint8_t ttxt_page_national[182][40];
extern const uint8_t ttxt_page_marks[16][40];
extern const uint8_t ttxt_sub_latin_g0[96][80];
extern const uint8_t ttxt_sub_national[182][80];
extern const uint8_t ttxt_sub_cyrillic_2[96][80];
extern const uint8_t ttxt_sub_greek[96][80];

extern const uint32_t ttxt_page_latin_g0_unicode[96];
extern const uint32_t ttxt_page_mosaic_unicode[96];
extern const uint32_t ttxt_page_latin_g2_unicode[96];
extern const uint32_t ttxt_page_cyrillic_2_unicode[96];
extern const uint32_t ttxt_page_greek_unicode[96];
extern const uint32_t ttxt_page_national_unicode[182];
extern const uint32_t ttxt_page_marks_unicode[16];
extern const uint32_t ttxt_sub_latin_g0_unicode[96];
extern const uint32_t ttxt_sub_national_unicode[182];
extern const uint32_t ttxt_sub_cyrillic_2_unicode[96];
extern const uint32_t ttxt_sub_greek_unicode[96];
