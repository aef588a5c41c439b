// Teletext national options: which character set draws a page of each national option (C12-C14)
// in the language region of the settings or of the subtitle.
#pragma once

#include <cstdint>

// Values of nation_option_subset: the first glyph of a national option sub-set (13 per sub-set),
// or a whole G0 set.
constexpr uint32_t TTXT_CZECH = 0;
constexpr uint32_t TTXT_ENGLISH = 13;
constexpr uint32_t TTXT_ESTONIAN = 26;
constexpr uint32_t TTXT_FRENCH = 39;
constexpr uint32_t TTXT_GERMAN = 52;
constexpr uint32_t TTXT_ITALIAN = 65;
constexpr uint32_t TTXT_LETTISH = 78;
constexpr uint32_t TTXT_POLISH = 91;
constexpr uint32_t TTXT_PORTUGUESE = 104;
constexpr uint32_t TTXT_RUMANIAN = 117;
constexpr uint32_t TTXT_SERBIAN = 130;
constexpr uint32_t TTXT_SWEDISH = 143;
constexpr uint32_t TTXT_TURKISH = 156;
constexpr uint32_t TTXT_DANISH = 169;
constexpr uint32_t TTXT_CYRILLIC_1 = 200;
constexpr uint32_t TTXT_CYRILLIC_2 = 300;
constexpr uint32_t TTXT_CYRILLIC_3 = 400;
constexpr uint32_t TTXT_GREEK = 500;
constexpr uint32_t TTXT_ARABIC = 600;
constexpr uint32_t TTXT_ARABIC_2 = 700;

/// Fills nation_option_subset for the language index (a row of the ISO 639 table; only its low
/// byte counts). An index matching no listed language leaves the defaults.
void osd_ttxt_set_national(uint16_t language);
/// The national position (0-12) of a Latin G0 character, or -1 for a position no sub-set changes.
int ttxt_national_position(uint8_t c);
