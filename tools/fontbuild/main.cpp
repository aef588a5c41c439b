// fontbuild: rasterises the receiver's bitmap fonts from TrueType faces and writes them as C++.
//
//   fontbuild OUTPUT.cpp LATIN_FACE.ttf THAI_FACE.ttf
//
// Each font holds one half of a character table: the lower half (0x00-0x7F, ASCII) or the upper
// half (0x80-0xFF) of one ISO/IEC 8859 part. Every byte is mapped to Unicode by the C library's
// iconv, the character is rendered by FreeType in 1-bit mode and kept in a cell as wide as its
// advance, widened to hold ink that lies left of the pen or right of the advance (the caron of
// a small d or t, the tail of a j), so that no glyph loses a part. Control codes and bytes that a
// part leaves undefined get empty glyphs. The glyph record is: width (also the advance), rows, rows
// above the baseline, then rows x ceil(width / 8) bytes, most significant bit leftmost, each row
// starting on a byte.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct font_desc {
    const char *name;    // the C++ name of the font record
    const char *charset; // iconv name of the part; null for the lower half (ASCII)
    int first, last;
    int ascent, descent;
    bool thai;
};

// The eleven fonts; the firmware's character tables point at these names.
constexpr font_desc FONTS[] = {
    {"vela_font_lower", nullptr, 0x00, 0x7F, 19, 4, false},
    {"vela_font_table1", "ISO-8859-5", 0x80, 0xFF, 19, 5, false},
    {"vela_font_table2", "ISO-8859-6", 0x80, 0xFF, 20, 0, false},
    {"vela_font_table3", "ISO-8859-7", 0x80, 0xFF, 19, 4, false},
    {"vela_font_table4", "ISO-8859-8", 0x80, 0xFF, 19, 4, false},
    {"vela_font_table6", "ISO-8859-2", 0x80, 0xFF, 19, 4, false},
    {"vela_font_table7", "ISO-8859-11", 0x80, 0xFF, 24, 5, true},
    {"vela_font_table9", "ISO-8859-13", 0x80, 0xFF, 19, 4, false},
    {"vela_font_table11", "ISO-8859-15", 0x80, 0xFF, 19, 4, false},
    {"vela_font_table12", "ISO-8859-1", 0x80, 0xFF, 19, 4, false},
    {"vela_font_upper_default", "ISO-8859-9", 0x80, 0xFF, 19, 4, false},
};

const char *base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "fontbuild: %s\n", why.c_str());
    std::exit(1);
}

// The Unicode character of a byte of the part; 0 for a control code or an undefined byte.
uint32_t to_unicode(const char *charset, int byte)
{
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0))
        return 0;
    if (!charset)
        return static_cast<uint32_t>(byte);
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        fail(std::string("iconv cannot convert from ") + charset);
    char in = static_cast<char>(byte);
    unsigned char out[8] = {};
    char *in_pointer = &in;
    char *out_pointer = reinterpret_cast<char *>(out);
    size_t in_left = 1, out_left = sizeof out;
    const size_t result = iconv(cd, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || out_left != 4)
        return 0;
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
}

struct glyph {
    int width = 0, rows = 0, above = 0;
    std::vector<uint8_t> bits; // rows x ceil(width / 8)
};

bool ink(const FT_Bitmap &bitmap, int row, int column)
{
    return bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> (column % 8));
}

glyph render(FT_Face face, uint32_t character, int ascent, int descent)
{
    glyph g;
    if (character == 0)
        return g;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0)
        return g;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
        fail("FreeType cannot render a character");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    int left = slot->bitmap_left;
    g.width = static_cast<int>((slot->advance.x + 32) >> 6);
    // A combining mark has no advance of its own; give it a cell as wide as its ink so it shows.
    if (g.width == 0 && bitmap.width > 0) {
        g.width = static_cast<int>(bitmap.width);
        left = 0;
    }
    // Ink outside the advance widens the cell: ink left of the pen moves the glyph right by as
    // much, ink right of the advance makes the cell reach it.
    if (bitmap.width > 0 && bitmap.rows > 0) {
        const int overhang = std::max(0, -left);
        g.width = std::max(g.width, left + static_cast<int>(bitmap.width)) + overhang;
        left += overhang;
    }
    if (g.width > 255)
        fail("a glyph is wider than 255 pixels");
    // Rows outside the line's ascent and descent are cut.
    const int top = std::min(slot->bitmap_top, ascent);
    const int bottom = std::max(slot->bitmap_top - static_cast<int>(bitmap.rows), -descent);
    if (bitmap.rows == 0 || top <= bottom)
        return g;
    g.above = top;
    g.rows = top - bottom;
    const int row_bytes = (g.width + 7) / 8;
    g.bits.assign(static_cast<size_t>(g.rows * row_bytes), 0);
    for (int r = 0; r < g.rows; ++r) {
        const int source_row = slot->bitmap_top - top + r;
        for (int c = 0; c < static_cast<int>(bitmap.width); ++c) {
            const int x = left + c;
            if (x < 0 || x >= g.width || !ink(bitmap, source_row, c))
                continue;
            g.bits[static_cast<size_t>(r * row_bytes + x / 8)] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    // A glyph without ink (a blank) keeps only its advance.
    if (std::all_of(g.bits.begin(), g.bits.end(), [](uint8_t b) { return b == 0; })) {
        g.rows = g.above = 0;
        g.bits.clear();
    }
    return g;
}

// The largest pixel size at which the sample characters stay within the ascent and descent.
int fitting_size(FT_Face face, const std::vector<uint32_t> &sample, int ascent, int descent)
{
    for (int size = 30; size > 6; --size) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)))
            fail("FreeType refuses a pixel size");
        bool fits = true;
        for (uint32_t character : sample) {
            const FT_UInt index = FT_Get_Char_Index(face, character);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const int below = static_cast<int>(slot->bitmap.rows) - slot->bitmap_top;
            if (slot->bitmap.rows > 0 && (slot->bitmap_top > ascent || below > descent)) {
                fits = false;
                break;
            }
        }
        if (fits)
            return size;
    }
    fail("no pixel size fits the line");
}

void write_font(FILE *out, FT_Face face, const font_desc &desc)
{
    std::vector<uint8_t> data;
    std::vector<unsigned> offsets;
    for (int byte = desc.first; byte <= desc.last; ++byte) {
        const glyph g = render(face, to_unicode(desc.charset, byte), desc.ascent, desc.descent);
        offsets.push_back(static_cast<unsigned>(data.size()));
        if (data.size() > 0xFFFF)
            fail("a font's glyph data passes 64 KB");
        data.push_back(static_cast<uint8_t>(g.width));
        data.push_back(static_cast<uint8_t>(g.rows));
        data.push_back(static_cast<uint8_t>(g.above));
        data.insert(data.end(), g.bits.begin(), g.bits.end());
    }
    std::fprintf(out, "\nstatic const uint8_t %s_glyphs[%zu] = {", desc.name, data.size());
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(out, "%s0x%02x,", i % 16 ? " " : "\n    ", data[i]);
    std::fprintf(out, "\n};\n\nstatic const uint16_t %s_offsets[%zu] = {", desc.name,
                 offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i)
        std::fprintf(out, "%s%u,", i % 12 ? " " : "\n    ", offsets[i]);
    std::fprintf(out,
                 "\n};\n\nconst Vela_Font %s = {%s_glyphs, %s_offsets, %d, %d, 0x%02X, 0x%02X};\n",
                 desc.name, desc.name, desc.name, desc.ascent, desc.descent, desc.first, desc.last);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        fail("usage: fontbuild OUTPUT.cpp LATIN_FACE.ttf THAI_FACE.ttf");
    FT_Library library;
    if (FT_Init_FreeType(&library))
        fail("FreeType does not start");
    FT_Face latin, thai;
    if (FT_New_Face(library, argv[2], 0, &latin))
        fail(std::string("cannot open ") + argv[2]);
    if (FT_New_Face(library, argv[3], 0, &thai))
        fail(std::string("cannot open ") + argv[3]);

    // The Latin face's size is set by the lower half: every printable ASCII character within
    // ascent 19 and descent 4. The Thai face fits its consonants into its own ascent and descent.
    std::vector<uint32_t> ascii, consonants;
    for (uint32_t c = 0x21; c < 0x7F; ++c)
        ascii.push_back(c);
    for (uint32_t c = 0x0E01; c <= 0x0E2E; ++c)
        consonants.push_back(c);
    const int latin_size = fitting_size(latin, ascii, 19, 4);
    const int thai_size = fitting_size(thai, consonants, 24, 5);
    FT_Set_Pixel_Sizes(latin, 0, static_cast<FT_UInt>(latin_size));
    FT_Set_Pixel_Sizes(thai, 0, static_cast<FT_UInt>(thai_size));

    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out,
                 "// Made by tools/fontbuild from %s at %d px and %s at %d px; do not edit.\n"
                 "#include \"ui/fonts/vela_font.h\"\n",
                 base_name(argv[2]), latin_size, base_name(argv[3]), thai_size);
    for (const font_desc &desc : FONTS)
        write_font(out, desc.thai ? thai : latin, desc);
    if (std::fclose(out) != 0)
        fail(std::string("cannot write ") + argv[1]);
    FT_Done_Face(latin);
    FT_Done_Face(thai);
    FT_Done_FreeType(library);
    return 0;
}
