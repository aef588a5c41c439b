// DVB strings' character tables: selector and language maps, the selector's forms.
#include "mw/si/dvb_charset.h"

#include <cstddef>
#include <cstring>

#include "mw/lang/iso639.h"

namespace
{

// The table of each first byte below 0x10.
constexpr uint8_t SELECTOR_MAP[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0};

struct language_row {
    char code[4];
    int charset;
};

// First match wins; any other language is drawn with the default table.
constexpr language_row LANGUAGE_MAP[] = {
    {"RUS", 1},  {"ARA", 2},  {"GRE", 3}, {"HEB", 4},  {"SWE", 5},
    {"ICE", 12}, {"ISL", 12}, {"UKR", 1}, {"EST", 11}, {"CZE", 6},
};

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

int dvb_text_get_charset(uint8_t first_byte)
{
    return first_byte < 0x10 ? SELECTOR_MAP[first_byte] : 0;
}

int dvb_text_charset_from_language(const char *code)
{
    if (!code)
        return DVB_TEXT_DEFAULT_CHARSET;
    for (const language_row &row : LANGUAGE_MAP) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = upper(code[i]) == row.code[i];
        if (same)
            return row.charset;
    }
    return DVB_TEXT_DEFAULT_CHARSET;
}

int dvb_text_menu_charset()
{
    return dvb_text_charset_from_language(get_menu_language_code());
}

const char *dvb_text_skip_selector(const char *text, int *charset)
{
    const int selected = dvb_text_get_charset(static_cast<uint8_t>(text[0]));
    if (selected == 0) {
        *charset = dvb_text_menu_charset();
        return text;
    }
    *charset = selected;
    return text[1] == ' ' ? text + 2 : text + 1;
}

void dvb_text_convert_prefix(char *text)
{
    constexpr int FIRST_PART = 5;
    constexpr int LAST_PART = 9;
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    const int part = bytes[1] << 8 | bytes[2];
    const size_t rest = std::strlen(text + 3);
    std::memmove(text + 1, text + 3, rest);
    text[1 + rest] = '\0';
    text[0] = static_cast<char>(part >= FIRST_PART && part <= LAST_PART ? part - FIRST_PART + 1
                                                                        : DVB_TEXT_DEFAULT_CHARSET);
}
