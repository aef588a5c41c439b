// ttxfont: rasterises the teletext character sets from a monospaced TrueType face and writes them
// as C++ constant data.
//
//   ttxfont OUTPUT.cpp FACE.ttf
//
// Two families. The page family: cells of 15 x 19 pixels, 1 bit a pixel, 2 bytes a pixel row (8
// pixels from the first byte, 7 from the top bits of the second), 40 bytes a glyph. The subtitle
// family: cells of 14 x 20, 2 bits a pixel (1 the character, 0 its outline, 2 the background), 4
// bytes a row, first pixel in the top two bits, 80 bytes a glyph. Block mosaics are drawn from
// their six bits, not rendered. Every glyph keeps the Unicode character it shows (0 for a mosaic,
// 0xFFFD for a position a set leaves empty), so that tests can compare it with other decoders.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "ttxfont: %s\n", why.c_str());
    std::exit(1);
}

// The Latin G0 set: ASCII with the English national positions and 0x7F a block.
uint32_t latin_g0(int c)
{
    switch (c) {
    case 0x23:
        return 0x00A3;
    case 0x24:
        return 0x0024;
    case 0x40:
        return 0x0040;
    case 0x5B:
        return 0x2190;
    case 0x5C:
        return 0x00BD;
    case 0x5D:
        return 0x2192;
    case 0x5E:
        return 0x2191;
    case 0x5F:
        return 0x0023;
    case 0x60:
        return 0x2014;
    case 0x7B:
        return 0x00BC;
    case 0x7C:
        return 0x2016;
    case 0x7D:
        return 0x00BE;
    case 0x7E:
        return 0x00F7;
    case 0x7F:
        return 0x25A0;
    default:
        return uint32_t(c);
    }
}

// The national option sub-sets, at 0x23 0x24 0x40 0x5B-0x60 0x7B-0x7E, in the firmware's order.
const uint32_t NATIONAL[14][13] = {
    // Czech/Slovak
    {0x0023, 0x016F, 0x010D, 0x0165, 0x017E, 0x00FD, 0x00ED, 0x0159, 0x00E9, 0x00E1, 0x011B, 0x00FA,
     0x0161},
    // English
    {0x00A3, 0x0024, 0x0040, 0x2190, 0x00BD, 0x2192, 0x2191, 0x0023, 0x2014, 0x00BC, 0x2016, 0x00BE,
     0x00F7},
    // Estonian
    {0x0023, 0x00F5, 0x0160, 0x00C4, 0x00D6, 0x017D, 0x00DC, 0x00D5, 0x0161, 0x00E4, 0x00F6, 0x017E,
     0x00FC},
    // French
    {0x00E9, 0x00EF, 0x00E0, 0x00EB, 0x00EA, 0x00F9, 0x00EE, 0x0023, 0x00E8, 0x00E2, 0x00F4, 0x00FB,
     0x00E7},
    // German
    {0x0023, 0x0024, 0x00A7, 0x00C4, 0x00D6, 0x00DC, 0x005E, 0x005F, 0x00B0, 0x00E4, 0x00F6, 0x00FC,
     0x00DF},
    // Italian
    {0x00A3, 0x0024, 0x00E9, 0x00B0, 0x00E7, 0x2192, 0x2191, 0x0023, 0x00F9, 0x00E0, 0x00F2, 0x00E8,
     0x00EC},
    // Lettish/Lithuanian
    {0x0023, 0x0024, 0x0160, 0x0117, 0x0119, 0x017D, 0x010D, 0x016B, 0x0161, 0x0105, 0x0173, 0x017E,
     0x012F},
    // Polish
    {0x0023, 0x0144, 0x0105, 0x01B5, 0x015A, 0x0141, 0x0107, 0x00F3, 0x0119, 0x017C, 0x015B, 0x0142,
     0x017A},
    // Portuguese/Spanish
    {0x00E7, 0x0024, 0x00A1, 0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00BF, 0x00FC, 0x00F1, 0x00E8,
     0x00E0},
    // Rumanian
    {0x0023, 0x00A4, 0x0162, 0x00C2, 0x015E, 0x0102, 0x00CE, 0x0131, 0x0163, 0x00E2, 0x015F, 0x0103,
     0x00EE},
    // Serbian/Croatian/Slovenian
    {0x0023, 0x00CB, 0x010C, 0x0106, 0x017D, 0x0110, 0x0160, 0x00EB, 0x010D, 0x0107, 0x017E, 0x0111,
     0x0161},
    // Swedish/Finnish/Hungarian
    {0x0023, 0x00A4, 0x00C9, 0x00C4, 0x00D6, 0x00C5, 0x00DC, 0x005F, 0x00E9, 0x00E4, 0x00F6, 0x00E5,
     0x00FC},
    // Turkish
    {0x20BA, 0x011F, 0x0130, 0x015E, 0x00D6, 0x00C7, 0x00DC, 0x011E, 0x0131, 0x015F, 0x00F6, 0x00E7,
     0x00FC},
    // Danish/Norwegian
    {0x0023, 0x00A4, 0x00C9, 0x00C6, 0x00D8, 0x00C5, 0x00DC, 0x005F, 0x00E9, 0x00E6, 0x00F8, 0x00E5,
     0x00FC},
};

// The Latin G2 supplementary set, 0x20-0x7F.
const uint32_t LATIN_G2[96] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x0024, 0x00A5, 0x0023, 0x00A7, 0x00A4, 0x2018, 0x201C, 0x00AB,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7,
    0x00F7, 0x2019, 0x201D, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x0020, 0x0300, 0x0301, 0x0302,
    0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x0323, 0x030A, 0x0327, 0x0332, 0x030B, 0x0328, 0x030C,
    0x2014, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x20A0, 0x2030, 0x0251, 0x0020, 0x0020, 0x0020,
    0x215B, 0x215C, 0x215D, 0x215E, 0x2126, 0x00C6, 0x0110, 0x00AA, 0x0126, 0xFFFD, 0x0132, 0x013F,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149, 0x0138, 0x00E6, 0x0111, 0x00F0,
    0x0127, 0x0131, 0x0133, 0x0140, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x25A0,
};

// The Cyrillic G0 set of option 2 (Russian/Bulgarian), 0x40-0x7E; below 0x40 as Latin G0 but for
// # at 0x23 and ы at 0x26.
const char16_t CYRILLIC_2[] = u"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЪЗШЭЩЧЫюабцдефгхийклмнопярстужвьъзшэщч";
// The Greek G0 set, 0x40-0x7E; below 0x40 as Latin G0 but for # at 0x23 and « » at 0x3C and 0x3E.
const char16_t GREEK[] = u"ΐΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡ\u0374ΣΤΥΦΧΨΩΪΫάέήίΰαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ";

static_assert(sizeof CYRILLIC_2 / sizeof CYRILLIC_2[0] == 64);
static_assert(sizeof GREEK / sizeof GREEK[0] == 64);

uint32_t from_table(const char16_t *table, int c)
{
    if (c < 0x40)
        return latin_g0(c);
    if (c == 0x7F)
        return 0x25A0;
    return table[c - 0x40];
}

struct cell {
    int width, height, baseline;
};
constexpr cell PAGE = {15, 19, 15};
constexpr cell SUBTITLE = {14, 20, 16};

/// The character's ink in a cell, one byte a pixel (1 ink).
std::vector<uint8_t> render(FT_Face face, uint32_t character, const cell &c, int shift_down = 0)
{
    std::vector<uint8_t> ink(size_t(c.width * c.height), 0);
    if (character == 0 || character == 0x20 || character == 0xA0 || character == 0xFFFD)
        return ink;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0)
        return ink;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        fail("FreeType cannot render a character");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    const int advance = int((slot->advance.x + 32) >> 6);
    const int left = (c.width - advance) / 2 + slot->bitmap_left;
    for (unsigned r = 0; r < bitmap.rows; ++r)
        for (unsigned x = 0; x < bitmap.width; ++x) {
            if (!(bitmap.buffer[r * unsigned(bitmap.pitch) + x / 8] & (0x80 >> (x % 8))))
                continue;
            const int px = left + int(x);
            const int py = c.baseline - slot->bitmap_top + int(r) + shift_down;
            if (px >= 0 && px < c.width && py >= 0 && py < c.height)
                ink[size_t(py * c.width + px)] = 1;
        }
    return ink;
}

/// A block mosaic of the six bits of a character (0x20-0x3F, 0x60-0x7F) in a cell.
std::vector<uint8_t> mosaic(int ch, const cell &c)
{
    const int bits = (ch & 0x1F) | ((ch & 0x40) >> 1);
    std::vector<uint8_t> ink(size_t(c.width * c.height), 0);
    const int xs[3] = {0, c.width / 2, c.width};
    const int ys[4] = {0, c.height / 3, c.height - c.height / 3, c.height};
    for (int b = 0; b < 6; ++b) {
        if (!(bits >> b & 1))
            continue;
        const int column = b % 2, row = b / 2;
        for (int y = ys[row]; y < ys[row + 1]; ++y)
            for (int x = xs[column]; x < xs[column + 1]; ++x)
                ink[size_t(y * c.width + x)] = 1;
    }
    return ink;
}

std::vector<uint8_t> pack_page(const std::vector<uint8_t> &ink)
{
    std::vector<uint8_t> out(40, 0);
    for (int y = 0; y < PAGE.height; ++y)
        for (int x = 0; x < PAGE.width; ++x)
            if (ink[size_t(y * PAGE.width + x)])
                out[size_t(y * 2 + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return out;
}

/// Character 1, its outline (the pixels next to it) 0, the rest background 2.
std::vector<uint8_t> pack_subtitle(const std::vector<uint8_t> &ink)
{
    std::vector<uint8_t> out(80, 0);
    for (int y = 0; y < SUBTITLE.height; ++y)
        for (int x = 0; x < SUBTITLE.width; ++x) {
            int value = 2;
            if (ink[size_t(y * SUBTITLE.width + x)]) {
                value = 1;
            } else {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && nx < SUBTITLE.width && ny >= 0 && ny < SUBTITLE.height &&
                            ink[size_t(ny * SUBTITLE.width + nx)])
                            value = 0;
                    }
            }
            out[size_t(y * 4 + x / 4)] |= uint8_t(value << (6 - 2 * (x % 4)));
        }
    return out;
}

struct set {
    std::string name;
    std::vector<std::vector<uint8_t>> glyphs;
    std::vector<uint32_t> unicode;
};

void write_set(FILE *out, const set &s)
{
    const size_t bytes = s.glyphs.empty() ? 0 : s.glyphs[0].size();
    std::fprintf(out, "\nconst uint8_t %s[%zu][%zu] = {\n", s.name.c_str(), s.glyphs.size(), bytes);
    for (const auto &g : s.glyphs) {
        std::fprintf(out, "    {");
        for (size_t i = 0; i < g.size(); ++i)
            std::fprintf(out, "%s0x%02x", i ? ", " : "", g[i]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\nconst uint32_t %s_unicode[%zu] = {", s.name.c_str(), s.unicode.size());
    for (size_t i = 0; i < s.unicode.size(); ++i)
        std::fprintf(out, "%s0x%04X,", i % 10 ? " " : "\n    ", s.unicode[i]);
    std::fprintf(out, "\n};\n");
}

template <typename Pack>
set make_set(FT_Face face, const std::string &name, const cell &c, Pack pack,
             uint32_t (*character)(int), bool mosaics = false)
{
    set s{name, {}, {}};
    for (int ch = 0x20; ch < 0x80; ++ch) {
        const bool block = mosaics && (ch < 0x40 || ch >= 0x60);
        const uint32_t u = block ? 0 : character(ch);
        s.glyphs.push_back(pack(block ? mosaic(ch, c) : render(face, u, c)));
        s.unicode.push_back(u);
    }
    return s;
}

template <typename Pack>
set make_national(FT_Face face, const std::string &name, const cell &c, Pack pack)
{
    set s{name, {}, {}};
    for (const auto &subset : NATIONAL)
        for (uint32_t u : subset) {
            s.glyphs.push_back(pack(render(face, u, c)));
            s.unicode.push_back(u);
        }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        fail("usage: ttxfont OUTPUT.cpp FACE.ttf");
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[2], 0, &face))
        fail(std::string("cannot open ") + argv[2]);
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        fail(std::string("cannot write ") + argv[1]);
    std::fprintf(
        out, "// Made by ttxfont from %s. Do not edit.\n#include \"ui/teletext/ttxt_glyphs.h\"\n",
        argv[2]);

    static const auto g2 = [](int c) { return LATIN_G2[c - 0x20]; };
    static const auto cyrillic = [](int c) {
        return c == 0x23 ? 0x0023u : c == 0x26 ? 0x044Bu : from_table(CYRILLIC_2, c);
    };
    static const auto greek = [](int c) {
        return c == 0x23   ? 0x0023u
               : c == 0x3C ? 0x00ABu
               : c == 0x3E ? 0x00BBu
                           : from_table(GREEK, c);
    };

    if (FT_Set_Pixel_Sizes(face, 0, 16))
        fail("FreeType refuses the page size");
    write_set(out, make_set(face, "ttxt_page_latin_g0", PAGE, pack_page, latin_g0));
    write_set(out, make_set(face, "ttxt_page_mosaic", PAGE, pack_page, latin_g0, true));
    // G2's marks (0x41-0x4F) go over capitals: raised, so that they stand clear of the letter.
    set latin_g2 = make_set(face, "ttxt_page_latin_g2", PAGE, pack_page, +g2);
    for (int m = 0x41; m <= 0x4F; ++m)
        latin_g2.glyphs[size_t(m - 0x20)] = pack_page(render(face, LATIN_G2[m - 0x20], PAGE, -2));
    write_set(out, latin_g2);
    write_set(out, make_set(face, "ttxt_page_cyrillic_2", PAGE, pack_page, +cyrillic));
    write_set(out, make_set(face, "ttxt_page_greek", PAGE, pack_page, +greek));
    write_set(out, make_national(face, "ttxt_page_national", PAGE, pack_page));
    // The marks for small letters: the G2 marks 0x40-0x4F, moved down onto a small letter.
    set marks{"ttxt_page_marks", {}, {}};
    for (int m = 0; m < 16; ++m) {
        marks.glyphs.push_back(pack_page(render(face, LATIN_G2[0x20 + m], PAGE, 3)));
        marks.unicode.push_back(LATIN_G2[0x20 + m]);
    }
    write_set(out, marks);

    if (FT_Set_Pixel_Sizes(face, 0, 16))
        fail("FreeType refuses the subtitle size");
    write_set(out, make_set(face, "ttxt_sub_latin_g0", SUBTITLE, pack_subtitle, latin_g0));
    write_set(out, make_national(face, "ttxt_sub_national", SUBTITLE, pack_subtitle));
    write_set(out, make_set(face, "ttxt_sub_cyrillic_2", SUBTITLE, pack_subtitle, +cyrillic));
    write_set(out, make_set(face, "ttxt_sub_greek", SUBTITLE, pack_subtitle, +greek));
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
