// DVB strings: selector and language maps, font choice, glyph lookup and string width.
#include "ui/fonts/dvb_text.h"

#include <cstddef>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "ui/setup/setup.h"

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

// The upper-half font of each table; null where the default upper half serves.
const Vela_Font *const UPPER_FONTS[13] = {
    nullptr, &vela_font_table1,  &vela_font_table2,  &vela_font_table3, &vela_font_table4,
    nullptr, &vela_font_table6,  &vela_font_table7,  nullptr,           &vela_font_table9,
    nullptr, &vela_font_table11, &vela_font_table12,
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

const Vela_Font *dvb_text_get_font(uint8_t character, int charset)
{
    if (character < 0x80)
        return &vela_font_lower;
    if (charset > 0 && charset < 13 && UPPER_FONTS[charset])
        return UPPER_FONTS[charset];
    return &vela_font_upper_default;
}

int dvb_text_get_glyph(const Vela_Font *font, int32_t character, Vela_Glyph *info)
{
    if (!font || !info)
        return -1;
    if (character < font->first || character > font->last) {
        kernel::printf("\n char 0x%04x, start 0x%04x, end 0x%04x ",
                       static_cast<unsigned>(character), font->first, font->last);
        *info = {};
        return 0;
    }
    const uint8_t *glyph = font->glyphs + font->offsets[character - font->first];
    info->width = glyph[0];
    info->rows = glyph[1];
    info->rows_above = glyph[2];
    info->advance = glyph[0];
    info->bitmap = glyph + 3;
    return 1;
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

int dvb_text_get_width(const char *text)
{
    if (!text)
        return 0;
    int charset;
    int width = 0;
    for (const char *p = dvb_text_skip_selector(text, &charset); *p; ++p) {
        const uint8_t character = static_cast<uint8_t>(*p);
        Vela_Glyph glyph;
        if (dvb_text_get_glyph(dvb_text_get_font(character, charset), character, &glyph) == 1)
            width += glyph.advance;
    }
    return width;
}

int dvb_text_get_font_height(const char *, const Vela_Font *)
{
    return DVB_TEXT_LINE_HEIGHT;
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
