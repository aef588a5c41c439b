// DVB strings' character tables: the table a string selects, the one its language or the menu
// language falls back to, and the selector's forms.
//
// A DVB string (EN 300 468 annex A) may begin with a byte 0x01-0x0F that selects its character
// table; without one the table follows the menu language. Tables are numbered 0-12: table n is the
// one that the first byte n selects, table 0 means no selector. Table 6 (Latin-2) is the default.
// The fonts and glyphs that draw them are the UI's (ui/fonts/dvb_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

/// The table every language without a table of its own falls back to.
constexpr int DVB_TEXT_DEFAULT_CHARSET = 6;

/// The table that a first byte selects: 1-12 for 0x01-0x0C, 0 for anything else.
int dvb_text_get_charset(uint8_t first_byte);
/// The table of a three-letter ISO 639 code (case-insensitive); 6 for a language without one.
int dvb_text_charset_from_language(const char *code);
/// The table a string without a selector is drawn in: that of the menu language.
int dvb_text_menu_charset();
/// Where the characters of a string begin: after its selector, and after one blank right behind
/// the selector. Stores the table (the menu language's when there is no selector) in `charset`.
const char *dvb_text_skip_selector(const char *text, int *charset);
/// Folds the three-byte selector 0x10 (ISO/IEC 8859 part, big-endian) of a terminated string of
/// at least 3 bytes into the one-byte table, in place: part 5-9 -> 1-5, any other -> 6. The string
/// gets two bytes shorter. Callers test the first byte.
void dvb_text_convert_prefix(char *text);
/// Folds ISO 6937 diacritic pairs (a byte 0xC0-0xCF and the letter after it) to ISO 8859-2 letters
/// in place, the text closing up behind; a diacritic as the last byte becomes a blank and ends the
/// text. 1 when a pair was folded, else 0 (also for null).
int convert_6937_to_8859_2(char *text);
/// The ISO 8859-2 byte of one pair (diacritic << 8 | letter); 0x20 for a pair not in the table.
uint8_t map_6937_pair_to_8859_2(uint16_t pair);
/// An event's title or description (`length` bytes of `text`) as the screens draw it: a
/// three-byte selector 0x10 0x00 0xNN folded to its one-byte table, ISO 6937 diacritic pairs folded
/// to ISO 8859-2, and a text without a selector put in the table of `language` (may be null).
void dvb_text_event_text(char *out, std::size_t size, const char *text, int length,
                         const char *language);
