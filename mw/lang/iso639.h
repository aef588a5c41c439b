// The language code table: ISO 639 codes, their rows and names, and the menu language's code.
//
// Pure functions of the tables and the menu-language setting; any task, at the same time.
#pragma once

#include <cstdint>

/// Rows 0-65; row 0 ("XXX") is no language, row 65 ("WWW") closes the table.
constexpr int ISO639_ROWS = 66;
/// What iso639_code_index() gives for a code that is not in the table.
constexpr uint16_t ISO639_NOT_FOUND = 0xFFFF;

/// The row of a three-letter code, case-insensitively (only a-z are folded), in its first form and
/// then in its second; rows 0-64 only. ISO639_NOT_FOUND when none matches or a byte is 0.
uint16_t iso639_code_index(const char *code);
/// Copies the row's three letters (no terminator) to `out`; three blanks for a row of 66 and up.
void iso639_get_code(uint8_t row, char *out);
/// The UI text id of the row's language name; 0xFFFF for row 65 and up.
uint16_t iso639_name_text(uint8_t row);
/// 1 when the code, folded as by iso639_code_index(), is the menu language's code, else 0.
int iso639_is_menu_language(const char *code);
/// The codes of the menu languages, indexed by the menu-language setting.
extern const char *const menu_language_codes[4];
/// The menu language's three-letter code ("ENG", "GER", "CZE", "SLK"); empty when there is none.
const char *get_menu_language_code();
