// DVB strings' character tables: selector and language maps, the selector's forms.
#include "mw/si/dvb_charset.h"

#include <cstddef>
#include <cstring>
#include <iterator>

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

struct pair_map {
    uint16_t pair;
    uint8_t letter;
};

// ISO 6937 diacritic and letter -> the ISO 8859-2 letter they denote.
constexpr pair_map PAIRS_6937[] = {
    {0xC241, 0xC1}, {0xC243, 0xC6}, {0xC245, 0xC9}, {0xC249, 0xCD}, {0xC24C, 0xC5}, {0xC24E, 0xD1},
    {0xC24F, 0xD3}, {0xC252, 0xC0}, {0xC253, 0xA6}, {0xC255, 0xDA}, {0xC259, 0xDD}, {0xC25A, 0xAC},
    {0xC261, 0xE1}, {0xC263, 0xE6}, {0xC265, 0xE9}, {0xC269, 0xED}, {0xC26C, 0xE5}, {0xC26E, 0xF1},
    {0xC26F, 0xF3}, {0xC272, 0xE0}, {0xC273, 0xB6}, {0xC275, 0xFA}, {0xC279, 0xFD}, {0xC27A, 0xBC},
    {0xC341, 0xC2}, {0xC349, 0xCE}, {0xC34F, 0xD4}, {0xC361, 0xE2}, {0xC369, 0xEE}, {0xC36F, 0xF4},
    {0xC641, 0xC3}, {0xC661, 0xE3}, {0xC75A, 0xAF}, {0xC77A, 0xBF}, {0xC841, 0xC4}, {0xC845, 0xCB},
    {0xC84F, 0xD6}, {0xC855, 0xDC}, {0xC861, 0xE4}, {0xC865, 0xEB}, {0xC86F, 0xF6}, {0xC875, 0xFC},
    {0xCA55, 0xD9}, {0xCA75, 0xF9}, {0xCB43, 0xC7}, {0xCB53, 0xAA}, {0xCB54, 0xDE}, {0xCB63, 0xE7},
    {0xCB73, 0xBA}, {0xCB74, 0xFE}, {0xCD4F, 0xD5}, {0xCD6F, 0xF5}, {0xCE41, 0xA1}, {0xCE45, 0xCA},
    {0xCE61, 0xB1}, {0xCE65, 0xEA}, {0xCF43, 0xC8}, {0xCF44, 0xCF}, {0xCF45, 0xCC}, {0xCF4C, 0xA5},
    {0xCF4E, 0xD2}, {0xCF52, 0xD8}, {0xCF53, 0xA9}, {0xCF54, 0xAB}, {0xCF5A, 0xAE}, {0xCF63, 0xE8},
    {0xCF64, 0xEF}, {0xCF65, 0xEC}, {0xCF6C, 0xB5}, {0xCF6E, 0xF2}, {0xCF72, 0xF8}, {0xCF73, 0xB9},
    {0xCF74, 0xBB}, {0xCF7A, 0xBE},
};
static_assert(std::size(PAIRS_6937) == 74);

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

uint8_t map_6937_pair_to_8859_2(uint16_t pair)
{
    for (const pair_map &row : PAIRS_6937)
        if (row.pair == pair)
            return row.letter;
    return 0x20;
}

int convert_6937_to_8859_2(char *text)
{
    if (!text)
        return 0;
    int converted = 0;
    char *out = text;
    for (const char *in = text; *in; ++in) {
        const auto byte = static_cast<uint8_t>(*in);
        if ((byte & 0xF0) != 0xC0) {
            *out++ = *in;
            continue;
        }
        if (!in[1]) {
            // A diacritic as the last byte becomes a blank and ends the text.
            *out++ = ' ';
            break;
        }
        *out++ = static_cast<char>(map_6937_pair_to_8859_2(
            static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(in[1]))));
        ++in;
        converted = 1;
    }
    *out = 0;
    return converted;
}

void dvb_text_event_text(char *out, std::size_t size, const char *text, int length,
                         const char *language)
{
    if (size == 0)
        return;
    out[0] = 0;
    if (!text || length <= 0 || size < 3)
        return;
    // Copied by length: the selector 0x10 0x00 0xNN holds a NUL.
    const std::size_t n =
        static_cast<std::size_t>(length) < size - 2 ? static_cast<std::size_t>(length) : size - 2;
    std::memcpy(out, text, n);
    out[n] = 0;
    const auto first = static_cast<uint8_t>(out[0]);
    if (first == 0x10) {
        if (n >= 3)
            dvb_text_convert_prefix(out);
        else
            out[0] = 0;
        return;
    }
    if (first < 0x20)
        return;
    // ISO 6937 diacritic pairs (the default table) are folded to ISO 8859-2, whose table the
    // language then names; any other text is drawn in the table of its language.
    const bool folded = convert_6937_to_8859_2(out) != 0;
    if (!folded && !language)
        return;
    const std::size_t length_now = std::strlen(out);
    std::memmove(out + 1, out, length_now + 1);
    out[0] = static_cast<char>(dvb_text_charset_from_language(language ? language : ""));
}
