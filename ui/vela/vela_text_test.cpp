// Tests of text drawing: glyphs against FreeType's own rendering, cuts, alignment, wrapping.
#include "ui/vela/vela_text.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela.h"

namespace
{

using test::MachineTest;

using vela_testing::canvas;

using vela_testing::freetype_picture;

// Each picture must match pixel for pixel, so glyph shape, advance and shadow are checked
// together. The reference takes the text colour and the shadow colour separately: 214 goes with
// 159 and 1 with 252, as Vela_GR_Shadow_Colour() maps them.
TEST_F(MachineTest, CzechSlovakAndGermanLettersAreFreeTypesGlyphs)
{
    run([&] {
        // Every Latin-2 letter of the Czech and Slovak texts and the keyboard, and the umlauts.
        const std::string letters = "\xE1\xE8\xEF\xE9\xEC\xED\xF2\xF3\xF8\xB9\xBB\xFA\xF9\xFD\xBE"
                                    "\xC1\xC8\xCF\xC9\xCC\xCD\xD2\xD3\xD8\xA9\xAB\xDA\xD9\xDD\xAE"
                                    "\xB5\xE5\xE0\xF4\xA5\xC5\xC0\xD4\xE4\xF6\xFC\xDF\xC4\xD6\xDC";
        // One byte is one letter in Latin-2, so cutting the 45 bytes at 15 and 30 never splits a
        // character.
        const std::string lines[] = {letters.substr(0, 15), letters.substr(15, 15),
                                     letters.substr(30)};
        for (const std::string &line : lines) {
            canvas c(400, 30);
            // The selector 0x06 goes to the drawing alone; the reference gets the bare letters, so
            // a selector that took up any width would shift the line and fail the comparison.
            Vela_GR_Put_Str(3, 2, ("\x06" + line).c_str(), 214, &c.region, VELA_DEFAULT_FONT);
            EXPECT_TRUE(c.pixels == freetype_picture(line, 400, 30, 3, 2, 214, 159));
        }
        // German texts have no selector: the menu language's table (6) draws them.
        canvas c(400, 30);
        // The final e is written \x65 because a hex escape takes every hex digit that follows:
        // "\xDFe" would be read as one oversized escape.
        Vela_GR_Put_Str(0, 0, "Gr\xF6\xDF\x65", 1, &c.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(c.pixels == freetype_picture("Gr\xF6\xDF\x65", 400, 30, 0, 0, 1, 252));
    });
}

TEST(VelaText, ShadowColours)
{
    for (int colour : {214, 215, 230, 238, 252})
        EXPECT_EQ(Vela_GR_Shadow_Colour(static_cast<uint8_t>(colour)), 159);
    for (int colour : {1, 0, 139, 255})
        EXPECT_EQ(Vela_GR_Shadow_Colour(static_cast<uint8_t>(colour)), 252);
}

TEST_F(MachineTest, ASelectorAndTheBlankAfterItAreNotDrawn)
{
    run([&] {
        canvas a(100, 20), b(100, 20);
        Vela_GR_Put_Str(0, 0, "\x05 AB", 1, &a.region, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 0, "AB", 1, &b.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(a.pixels == b.pixels);
        // Column 100 is the first one past a region 100 pixels wide, so the advance is 0.
        EXPECT_EQ(Vela_GR_Put_Char(100, 0, 'A', 1, &a.region, VELA_DEFAULT_FONT), 0);
        canvas c(100, 20);
        // The region is 20 high and y = 21 lies past it. This call and the two after it share one
        // canvas, which must still hold no pixel of colour 1 at the end; rightmost() then gives
        // -1.
        Vela_GR_Put_Str(0, 21, "AB", 1, &c.region, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 0, nullptr, 1, &c.region, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 0, "AB", 1, &c.region, nullptr);
        EXPECT_EQ(c.rightmost(1), -1);
        Vela_GR_Put_Str(0, 0, "AB", 1, nullptr, VELA_DEFAULT_FONT);
        // A null region is reported on the console, unlike the null text and null font above, and
        // the message is compared to the letter.
        EXPECT_EQ(take_console(), "Vela_GR_Put_Str br_region is NULL\n");
    });
}

TEST_F(MachineTest, AGlyphAtTheRegionsEdgesShowsWhatOfItFallsOnTheRegion)
{
    // Each character, and a letter of an upper half, drawn with its shadow on a region that cuts
    // it at the left and top or at the right and bottom, shows the pixels that the same drawing
    // inside a larger region shows there; only the ink that falls off is counted lost.
    run([&] {
        constexpr int SIDE = 30, AT = 4;
        for (int character = 0x20; character <= 0xFF; ++character) {
            if (character > 0x7E && character != 0xE1)
                continue;
            SCOPED_TRACE(character);
            // The font is looked up for each character because Vela_GR_Put_Char() draws from the
            // font it is handed and does not switch halves itself: 0xE1 is not in the lower half.
            const Vela_Font *font = dvb_text_get_font(uint8_t(character), 2);
            // Background 7 differs from the ink 214 and its shadow 159, so a stray or missing
            // pixel of either shows up in the comparison.
            canvas whole(SIDE, SIDE, 7);
            Vela_GR_Put_Char(AT, AT, character, 214, &whole.region, font);
            for (const int cut : {2, 5, 9, 14}) {
                // The region's rows and columns from `cut` on, and those before SIDE - cut.
                canvas low(SIDE - cut, SIDE - cut, 7), high(SIDE - cut, SIDE - cut, 7);
                // Moving the origin by the cut puts the glyph partly off the region: cuts 2, 5, 9
                // and 14 give origins 2, -1, -5 and -10.
                Vela_GR_Put_Char(AT - cut, AT - cut, character, 214, &low.region, font);
                // Here the origin stays at 4 and the region shrinks instead, to 28, 25, 21 and 16
                // pixels a side, so the right and bottom edges do the cutting.
                Vela_GR_Put_Char(AT, AT, character, 214, &high.region, font);
                for (int y = 0; y < SIDE - cut; ++y)
                    for (int x = 0; x < SIDE - cut; ++x) {
                        // Pixel (0, 0) of the cut region is pixel (cut, cut) of the whole one. A
                        // failed ASSERT returns from the lambda, so the first wrong pixel ends the
                        // comparison.
                        ASSERT_EQ(low.at(x, y), whole.at(x + cut, y + cut)) << x << " " << y;
                        ASSERT_EQ(high.at(x, y), whole.at(x, y)) << x << " " << y;
                    }
            }
        }
    });
}

TEST_F(MachineTest, ATextTooWideForItsBoxEndsInADotInsideIt)
{
    run([&] {
        const int full = dvb_text_get_width("Press OK");
        // A box of full - 1 is the narrowest miss: one pixel short must already cause a cut.
        for (int box : {full - 1, full / 2, 20}) {
            canvas c(200, 20);
            Vela_GR_Put_Str_Align(10, 0, "Press OK", 1, &c.region, VELA_DEFAULT_FONT, 0, box, 20);
            // The box covers columns 10 to 10 + box - 1. Colour 1 is the text's own ink, so the
            // shadow is not measured here.
            EXPECT_LT(c.rightmost(1), 10 + box) << box;
            EXPECT_GE(c.rightmost(1), 10);
        }
        // When not even the first character fits, the whole string becomes ".".
        canvas a(200, 20), b(200, 20);
        Vela_GR_Put_Str_Align(0, 0, "\x06Press", 1, &a.region, VELA_DEFAULT_FONT, 0, 3, 20);
        Vela_GR_Put_Str(0, 0, ".", 1, &b.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(a.pixels == b.pixels);
    });
}

// The box is 100 by 40 at (10, 5) and a line is 20 high, so middle gives y = 5 + 10 = 15 and
// bottom y = 25. For a text 24 wide, centre would give x = 10 + 38 = 48 and right x = 86.
TEST_F(MachineTest, AlignmentPlacesTheText)
{
    run([&] {
        const int tw = dvb_text_get_width("OK");
        const struct {
            uint8_t flags;
            int x, y;
        } cases[] = {{0, 10, 5},
                     {4 | 64, 10 + (100 - tw) / 2, 5 + (40 - 20) / 2},
                     {8 | 128, 10 + 100 - tw, 5 + 40 - 20}};
        for (const auto &c : cases) {
            canvas aligned(200, 60), plain(200, 60);
            Vela_GR_Put_Str_Align(10, 5, "OK", 1, &aligned.region, VELA_DEFAULT_FONT, c.flags, 100,
                                  40);
            Vela_GR_Put_Str(c.x, c.y, "OK", 1, &plain.region, VELA_DEFAULT_FONT);
            // The flags are a uint8_t, which a stream would print as a character; the cast prints
            // the number.
            EXPECT_TRUE(aligned.pixels == plain.pixels) << int(c.flags);
        }
    });
}

TEST_F(MachineTest, WrappingBreaksBeforeTheWordThatDoesNotFit)
{
    run([&] {
        const char *text = "one two three";
        // The measured width includes the blank after "two". The 5 pixels added below are too few
        // for "three", so the break falls just before it.
        const int two_words = dvb_text_get_width("one two ");
        const char *next = Vela_GR_Wrap_Line(text, two_words + 5, VELA_DEFAULT_FONT, 0);
        EXPECT_STREQ(next, "three");
        EXPECT_EQ(Vela_GR_Count_Lines(text, two_words + 5, VELA_DEFAULT_FONT), 2);
        EXPECT_EQ(Vela_GR_Count_Lines("", 100, VELA_DEFAULT_FONT), 1);
        // A word wider than the line is split where it overflows.
        const int abc = dvb_text_get_width("abc");
        // The line is exactly as wide as "abc": a text that fills the width still fits, and d is
        // the first to overflow.
        const char *split = Vela_GR_Wrap_Line("abcdefgh", abc, VELA_DEFAULT_FONT, 1);
        EXPECT_STREQ(split, "defgh");
        // Without split the result is the start of the text again. A loop that steps through lines
        // this way would not advance on such a word, so it has to pass split.
        EXPECT_STREQ(Vela_GR_Wrap_Line("abcdefgh", abc, VELA_DEFAULT_FONT, 0), "abcdefgh");
        // The DVB line feed 0x8A ends a line; so does 0x0A.
        EXPECT_STREQ(Vela_GR_Wrap_Line("ab\x8A"
                                       "cd",
                                       500, VELA_DEFAULT_FONT, 1),
                     "cd");
        // The line feed itself is consumed: the next line begins at c, although 500 pixels would
        // have held the whole text.
        EXPECT_STREQ(Vela_GR_Wrap_Line("ab\ncd", 500, VELA_DEFAULT_FONT, 1), "cd");
        EXPECT_EQ(Vela_GR_Wrap_Line(nullptr, 500, VELA_DEFAULT_FONT, 1), nullptr);
        // A line narrower than any character still advances.
        EXPECT_EQ(Vela_GR_Count_Lines("abc", 1, VELA_DEFAULT_FONT), 3);
    });
}

TEST_F(MachineTest, PagesOfWrappedText)
{
    run([&] {
        const char *text = "aa aa aa aa ab";
        const int w = dvb_text_get_width("aa ");
        // The width holds one word and its blank, so the five words make five lines.
        EXPECT_EQ(Vela_GR_Count_Lines(text, w, VELA_DEFAULT_FONT), 5);
        // A page of 40 holds two lines of 20, and 5 / 2 rounds up to 3 pages.
        EXPECT_EQ(Vela_GR_Count_Pages(text, 0, 0, 20, w, 40, VELA_DEFAULT_FONT), 3);
        EXPECT_EQ(Vela_GR_Count_Pages(nullptr, 0, 0, 20, w, 40, VELA_DEFAULT_FONT), 0);
        // EXPECT_EQ compares the pointers: page 0 is the caller's own text, not a copy.
        EXPECT_EQ(Vela_GR_Page_Start(text, 0, 0, 20, w, 40, 0, VELA_DEFAULT_FONT), text);
        // Page 1 skips two lines of three bytes each, "aa aa ", and starts at offset 6.
        EXPECT_STREQ(Vela_GR_Page_Start(text, 0, 0, 20, w, 40, 1, VELA_DEFAULT_FONT), "aa aa ab");
        EXPECT_STREQ(Vela_GR_Page_Start(text, 0, 0, 20, w, 40, 2, VELA_DEFAULT_FONT), "ab");
        // Page 3 would start after six lines, but the text has five.
        EXPECT_EQ(Vela_GR_Page_Start(text, 0, 0, 20, w, 40, 3, VELA_DEFAULT_FONT), nullptr);

        // Page 1 drawn is two lines of "aa".
        canvas page(100, 60), expected(100, 60);
        // The canvas is 60 high but the page height is 40, so the fifth line, "ab", must not
        // appear at y = 40.
        Vela_GR_Put_Multiline_Str(&page.region, text, 20, 0, 0, w, 40, 1, 1, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 0, "aa ", 1, &expected.region, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 20, "aa ", 1, &expected.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(page.pixels == expected.pixels);
        // With a selector every line keeps its table.
        canvas latin2(100, 60), latin2_expected(100, 60);
        // The second line starts in mid-text, where no selector stands, yet it must look as if
        // 0x06 preceded it; the expected picture therefore repeats the selector for both lines.
        Vela_GR_Put_Multiline_Str_Width(&latin2.region, "\x06\xE8\xE8 \xB9\xB9", 20, 0, 0,
                                        dvb_text_get_width("\x06\xE8\xE8 "), 1, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 0, "\x06\xE8\xE8", 1, &latin2_expected.region, VELA_DEFAULT_FONT);
        Vela_GR_Put_Str(0, 20, "\x06\xB9\xB9", 1, &latin2_expected.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(latin2.pixels == latin2_expected.pixels);
    });
}

TEST(VelaText, ControlCharactersAreStripped)
{
    char out[32];
    // Seven bytes go in and four stay. 0x8A without its top bit is 0x0A, so it is dropped, while
    // 0x90 becomes 0x10 and is kept. Both line feeds go as well, so a stripped text has lost its
    // forced breaks. The literal is split so that the letters are not read as part of the escapes.
    EXPECT_EQ(Vela_GR_Strip_Control_Chars(out, "\x06"
                                               "ab\x8A"
                                               "c\x0A\x90"),
              4);
    EXPECT_STREQ(out, "abc\x90");
}

TEST(VelaText, Iso6937PairsFoldToLatin2)
{
    // The text is folded in place, so it has to be a writable array. Nine bytes shrink to five: CF
    // 5A becomes AE, C2 65 becomes E9, C8 75 becomes FC, and C9 78 becomes a blank.
    char text[] = "\xCF\x5A"
                  "a\xC2\x65\xC8u\xC9x";
    // The result is 1 although four pairs were replaced, so it is not a count.
    EXPECT_EQ(convert_6937_to_8859_2(text), 1);
    EXPECT_STREQ(text, "\xAE"
                       "a\xE9\xFC ");
    char plain[] = "plain text";
    EXPECT_EQ(convert_6937_to_8859_2(plain), 0);
    EXPECT_STREQ(plain, "plain text");
    char last[] = "ab\xC2";
    // An accent with no letter after it becomes a blank, yet the result is 0: a 0 does not mean
    // that the text is unchanged.
    EXPECT_EQ(convert_6937_to_8859_2(last), 0);
    EXPECT_STREQ(last, "ab ");
    // The accent is the high byte and the letter the low one, in the order they have in the text.
    EXPECT_EQ(map_6937_pair_to_8859_2(0xCF5A), 0xAE);
    EXPECT_EQ(map_6937_pair_to_8859_2(0xC25A), 0xAC);
    EXPECT_EQ(map_6937_pair_to_8859_2(0xC941), 0x20);
}

// Kept at namespace scope because vela_text_drawn_notify is a plain function pointer, and a lambda
// that captures cannot convert to one. The entries copy the text pointer, not the characters.
std::vector<Vela_Text_Drawn> told;

TEST_F(MachineTest, EachLineDrawnIsToldWithItsColoursAndWhetherItDidNotFit)
{
    run([&] {
        vela_text_drawn_notify = [](const Vela_Text_Drawn &d) { told.push_back(d); };
        canvas c(100, 40, 254);
        // The bar fills rows 20 to 39, so a line at y = 20 has 139 under it and a line at y = 0
        // has 254.
        Vela_GR_Draw_Rectangle(&c.region, 0, 20, 100, 20, 139);
        const int32_t wide = dvb_text_get_width("Wider than its box");
        struct line {
            const char *what;
            std::function<void()> draw;
            uint8_t background;
            bool clipped;
        };
        const line lines[] = {
            {"fits", [&] { Vela_GR_Put_Str(2, 0, "Fits", 70, &c.region, VELA_DEFAULT_FONT); }, 254,
             false},
            {"on the focus bar",
             [&] { Vela_GR_Put_Str(2, 20, "Bar", 252, &c.region, VELA_DEFAULT_FONT); }, 139, false},
            {"cut to its box",
             [&] {
                 Vela_GR_Put_Str_Align(0, 0, "Wider than its box", 70, &c.region, VELA_DEFAULT_FONT,
                                       0, 60, 20);
             },
             254, true},
            {"past the region's edge",
             [&] {
                 // Starting half the text's width before the right edge leaves about half of it
                 // outside the region.
                 Vela_GR_Put_Str(100 - wide / 2, 0, "Wider than its box", 70, &c.region,
                                 VELA_DEFAULT_FONT);
             },
             254, true},
            {"below the region",
             [&] { Vela_GR_Put_Str(0, 41, "Lost", 70, &c.region, VELA_DEFAULT_FONT); }, 255, true},
        };
        // The lines share one canvas and run in order, so later ones are drawn over the ink of
        // "Fits"; 254 still has to come out as the most common value.
        for (const line &l : lines) {
            // Emptying the list before each draw lets the size check prove that one call tells
            // exactly one line, even when the text is cut first.
            told.clear();
            l.draw();
            ASSERT_EQ(told.size(), 1u) << l.what;
            EXPECT_EQ(told[0].region, &c.region) << l.what;
            EXPECT_EQ(told[0].background, l.background) << l.what;
            EXPECT_EQ(told[0].clipped, l.clipped) << l.what;
        }
        // The list still holds the last case, the line below the region, which keeps its colour
        // though nothing was drawn.
        EXPECT_EQ(told[0].colour, 70);
        // The hook is global; left set, it would go on adding entries for whatever later tests
        // draw.
        vela_text_drawn_notify = nullptr;
    });
}

} // namespace
