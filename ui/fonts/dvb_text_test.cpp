// Tests of the character tables, the fonts' records and the widths of DVB strings.
#include "ui/fonts/dvb_text.h"

#include <string>

#include "mw/db/settings.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;

// Checks the DVB text code from the bytes up: folding a selector and choosing a character table,
// then the font records and their glyphs, then the widths of whole strings. Tests that read the
// console or set the menu language run inside MachineTest's run(). Apart from the empty and the
// null string, string widths are compared with other string widths and not with pixel counts, so
// redrawn glyphs do not upset them.
int width_of(const char *text)
{
    return dvb_text_get_width(text);
}

TEST(DvbText, TheThreeByteSelectorFoldsIntoOneByte)
{
    // The lengths are spelled out because the selector holds a zero byte, where a string built
    // from the bare literal would end: 3 selector bytes and the 5 of "Praha" make 8.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {std::string("\x10\x00\x02Praha", 8), "\x06Praha"},
        {std::string("\x10\x00\x05Kyiv", 7), "\x01Kyiv"},
        {std::string("\x10\x00\x09Izmir", 8), "\x05Izmir"},
        {std::string("\x10\x00\x0F", 3), "\x06"},
    };
    for (const auto &c : cases) {
        std::string text = c.in;
        text.push_back('\0');
        dvb_text_convert_prefix(text.data());
        // The conversion shortens the text in place, so it is read back up to its new terminator
        // and not by the old size.
        EXPECT_EQ(std::string(text.c_str()), c.out);
    }
}

TEST(DvbText, SelectorMapAndLanguageMap)
{
    for (int b = 0; b < 0x10; ++b)
        EXPECT_EQ(dvb_text_get_charset(static_cast<uint8_t>(b)), b <= 12 ? b : 0) << b;
    // 0x10 opens the three-byte form and 0x41 is plain text; neither is a one-byte selector, so
    // both give table 0.
    EXPECT_EQ(dvb_text_get_charset(0x10), 0);
    EXPECT_EQ(dvb_text_get_charset(0x41), 0);

    // Codes match in upper, lower and mixed case, and Icelandic is found by both of its ISO 639-2
    // codes, ICE and isl.
    const struct {
        const char *code;
        int charset;
    } cases[] = {{"RUS", 1},  {"ara", 2},  {"Gre", 3}, {"HEB", 4},  {"SWE", 5},
                 {"ICE", 12}, {"isl", 12}, {"UKR", 1}, {"est", 11}, {"CZE", 6},
                 {"POL", 6},  {"ENG", 6},  {"GER", 6}, {"SLK", 6}};
    for (const auto &c : cases)
        EXPECT_EQ(dvb_text_charset_from_language(c.code), c.charset) << c.code;
}

TEST(DvbText, FontsHaveTheirRangesAndMetrics)
{
    const struct {
        int charset;
        const Vela_Font *font;
        uint32_t ascent, descent;
    } cases[] = {{0, &vela_font_upper_default, 19, 4},  {1, &vela_font_table1, 19, 5},
                 {2, &vela_font_table2, 20, 0},         {3, &vela_font_table3, 19, 4},
                 {4, &vela_font_table4, 19, 4},         {5, &vela_font_upper_default, 19, 4},
                 {6, &vela_font_table6, 19, 4},         {7, &vela_font_table7, 24, 5},
                 {8, &vela_font_upper_default, 19, 4},  {9, &vela_font_table9, 19, 4},
                 {10, &vela_font_upper_default, 19, 4}, {11, &vela_font_table11, 19, 4},
                 {12, &vela_font_table12, 19, 4}};
    for (const auto &c : cases) {
        EXPECT_EQ(dvb_text_get_font('A', c.charset), &vela_font_lower);
        const Vela_Font *font = dvb_text_get_font(0xC1, c.charset);
        EXPECT_EQ(font, c.font) << c.charset;
        EXPECT_EQ(font->ascent, c.ascent);
        EXPECT_EQ(font->descent, c.descent);
        EXPECT_EQ(font->first, 0x80);
        EXPECT_EQ(font->last, 0xFF);
    }
    EXPECT_EQ(vela_font_lower.first, 0);
    EXPECT_EQ(vela_font_lower.last, 0x7F);
    EXPECT_EQ((vela_font_lower.ascent), 19u);
    EXPECT_EQ((vela_font_lower.descent), 4u);
    // Table 7 has 24 + 5 = 29 pixels of ascent and descent, yet its height is given as 20: the
    // height is not the sum of the metrics.
    EXPECT_EQ(dvb_text_get_font_height("anything", &vela_font_table7), 20);
}

TEST(DvbText, GlyphsAreFilledFromTheirRecord)
{
    Vela_Glyph glyph;
    ASSERT_EQ(dvb_text_get_glyph(&vela_font_lower, 'M', &glyph), 1);
    EXPECT_GT(glyph.width, 8);
    EXPECT_EQ(glyph.advance, glyph.width);
    EXPECT_GT(glyph.rows, 10);
    EXPECT_LE(glyph.rows_above, 19);
    // Offsets count from the font's first code. That is 0 here, so 'M' indexes directly; a font
    // starting at 0x80 would need the code less 0x80.
    const uint8_t *record = vela_font_lower.glyphs + vela_font_lower.offsets['M'];
    // The bitmap points into the font's own data, just past the three header bytes.
    EXPECT_EQ(glyph.bitmap, record + 3);
    EXPECT_EQ(record[0], glyph.width);
    EXPECT_EQ(record[1], glyph.rows);
    EXPECT_EQ(record[2], glyph.rows_above);

    // Control codes and the blank have no ink; a blank still advances.
    ASSERT_EQ(dvb_text_get_glyph(&vela_font_lower, 0x0A, &glyph), 1);
    EXPECT_EQ(glyph.width, 0);
    ASSERT_EQ(dvb_text_get_glyph(&vela_font_table6, 0x8A, &glyph), 1);
    EXPECT_EQ(glyph.width, 0);
    ASSERT_EQ(dvb_text_get_glyph(&vela_font_lower, ' ', &glyph), 1);
    EXPECT_GT(glyph.width, 0);
    EXPECT_EQ(glyph.rows, 0);

    // Null arguments give -1, apart from the 0 that a code outside the font gives.
    EXPECT_EQ(dvb_text_get_glyph(nullptr, 'A', &glyph), -1);
    EXPECT_EQ(dvb_text_get_glyph(&vela_font_lower, 'A', nullptr), -1);
}

TEST_F(MachineTest, ACharacterOutsideTheFontIsReportedAndZeroed)
{
    run([&] {
        // Starts with every field non-zero, so that the zeroing shows.
        Vela_Glyph glyph{reinterpret_cast<const uint8_t *>("x"), 1, 2, 3, 4};
        EXPECT_EQ(dvb_text_get_glyph(&vela_font_table6, 0x41, &glyph), 0);
        EXPECT_EQ(glyph.bitmap, nullptr);
        EXPECT_EQ(glyph.width + glyph.rows + glyph.rows_above + glyph.advance, 0);
        EXPECT_EQ(take_console(), "\n char 0x0041, start 0x0080, end 0x00ff ");
        // Cut down to a byte, 0x100 would become code 0, which this font has; the 0 shows that the
        // whole value is compared.
        EXPECT_EQ(dvb_text_get_glyph(&vela_font_lower, 0x100, &glyph), 0);
    });
}

TEST_F(MachineTest, WidthSkipsTheSelectorAndOneBlank)
{
    run([&] {
        EXPECT_EQ(width_of("\x05 A"), width_of("A"));
        // The literal is split because A is a hexadecimal digit and would otherwise be read as
        // part of the escape.
        EXPECT_EQ(width_of("\x05"
                           "A"),
                  width_of("A"));
        // Of two blanks after the selector one is dropped and the other is measured.
        EXPECT_EQ(width_of("\x05  A"), width_of(" A"));
        EXPECT_EQ(width_of(""), 0);
        EXPECT_EQ(width_of(nullptr), 0);
        // 0x0D-0x0F select nothing: measured as a character of the lower half (no ink, width 0).
        EXPECT_EQ(width_of("\x0D"
                           "AB"),
                  width_of("AB"));
        EXPECT_EQ(width_of("AB"), width_of("A") + width_of("B"));
    });
}

TEST_F(MachineTest, TablesGiveTheirOwnLetters)
{
    run([&] {
        // 0xE8 is c with caron in Latin-2 (table 6, the default) and e with grave in Latin-5.
        Vela_Glyph latin2, latin5;
        ASSERT_EQ(dvb_text_get_glyph(dvb_text_get_font(0xE8, 6), 0xE8, &latin2), 1);
        ASSERT_EQ(dvb_text_get_glyph(dvb_text_get_font(0xE8, 5), 0xE8, &latin5), 1);
        EXPECT_NE(0, std::memcmp(latin2.bitmap, latin5.bitmap, latin2.rows));
        // Without a selector the menu language decides; all four languages use table 6.
        set_menu_language(1);
        EXPECT_EQ(width_of("\xE8"), width_of("\x06\xE8"));
    });
}

} // namespace
