// DVB strings on screen: font choice, glyph lookup and string width.
#include "ui/fonts/dvb_text.h"

#include "platform/kernel/kernel.h"

namespace
{

// The upper-half font of each table; null where the default upper half serves.
const Vela_Font *const UPPER_FONTS[13] = {
    nullptr, &vela_font_table1,  &vela_font_table2,  &vela_font_table3, &vela_font_table4,
    nullptr, &vela_font_table6,  &vela_font_table7,  nullptr,           &vela_font_table9,
    nullptr, &vela_font_table11, &vela_font_table12,
};

} // namespace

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
