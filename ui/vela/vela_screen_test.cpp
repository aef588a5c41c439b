// Tests of the main chain on the OSD: what the TV shows after a composition, pixel by pixel.
#include "ui/vela/vela_screen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "console/osd_menu.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/osd/hal_osd.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/ui.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

// Draws regions into the main chain of a simulated machine, composes them and compares the
// captured display with an expected picture. A test hands its body to start(), which sets up the
// encoder and the OSD, captures the picture without graphics and only then creates and enables the
// chain. Most bodies describe the result as 720 x 576 palette indexes, painted from the lowest
// layer up, and expect_screen() turns each index into the colour it gives over that first capture.
// Expected letters and digits come from FreeType itself. The cursor plane test compares colours
// directly.
constexpr int W = 720, H = 576;

// gtest builds a new fixture for each test, so `below` belongs to one test. expected() and
// expect_screen() read it, so they may be called only from a body that start() runs.
class Screen : public test::MachineTest
{
protected:
    // The OSD as start-up sets it up, with the main chain shown; `whole_ui` starts UI_mgr too.
    void start(const std::function<void()> &body, bool whole_ui = false)
    {
        // An ASSERT that fails returns from the lambda or function it stands in. A failed set-up
        // therefore leaves this lambda before body() and the test draws nothing.
        run([&] {
            denc_setstat(DENC_PAL);
            ASSERT_EQ(hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000,
                                          0xA01A0000, 0),
                      0);
            // Has to come after the OSD driver is up and before a chain is shown: it is the
            // picture that translucent and transparent pixels are later mixed with.
            below = board.display.capture();
            if (whole_ui) {
                os_timer_init();
                ASSERT_EQ(ui_init(), 0);
            } else {
                // Without UI_mgr the chain is made here directly, and the body itself composes
                // with Vela_OSD_Update_Screen(). With `whole_ui`, ui_init() creates the chain as
                // one of its steps.
                ui_ring_init();
                vela_create_main_chain();
            }
            ASSERT_NE(br_region_chain_ptr, nullptr);
            EXPECT_EQ(Vela_GR_Enable_Region_Chain(br_region_chain_ptr), 1);
            body();
        });
    }

    // What one palette index of the menu palette shows over the picture below.
    std::array<uint8_t, 3> expected(int x, int y, uint8_t index) const
    {
        // The mix is (colour * a + under * (255 - a)) / 255, and the added 127 rounds to nearest.
        // In class 1, a colour part of 200 over 100 gives (200 * 191 + 100 * 64 + 127) / 255 =
        // 175.
        const uint8_t *under = below.pixel(unsigned(x), unsigned(y));
        if (index == 255)
            return {under[0], under[1], under[2]};
        const Vela_Palette_Entry &e = vela_menu_palette[index];
        // Indexed by the low two bits of the entry's blend: class 0 is opaque, and each further
        // class lets about a quarter more of the picture through.
        static constexpr unsigned ALPHA[4] = {255, 191, 127, 63};
        const unsigned a = ALPHA[e.blend & 3], rest = 255 - a;
        const auto mix = [&](uint8_t c, uint8_t u) {
            return uint8_t((c * a + u * rest + 127) / 255);
        };
        return {mix(e.r, under[0]), mix(e.g, under[1]), mix(e.b, under[2])};
    }

    // Compares the screen with a picture of palette indexes (255 where nothing is drawn).
    void expect_screen(const std::vector<uint8_t> &indexes)
    {
        // One capture serves the whole comparison. Both loops stop after five wrong pixels, so a
        // misplaced region does not flood the log with hundreds of thousands of failures.
        const sim::Image shown = board.display.capture();
        int wrong = 0;
        for (int y = 0; y < H && wrong < 5; ++y)
            for (int x = 0; x < W && wrong < 5; ++x) {
                const auto want = expected(x, y, indexes[size_t(y * W + x)]);
                const uint8_t *got = shown.pixel(unsigned(x), unsigned(y));
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " index "
                                  << int(indexes[size_t(y * W + x)]);
                    ++wrong;
                }
            }
    }

    // The region starts at depth order `depth` in the main chain and must be marked visible by
    // hand, since composition takes visible regions only. The pointer is returned so that a test
    // can draw further into it.
    Vela_Region *filled(int x, int y, int w, int h, int depth, uint8_t colour)
    {
        Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
        Vela_GR_Draw_Rectangle(region, 0, 0, w, h, colour);
        region->visible = 1;
        return region;
    }

    sim::Image below;
};

// Clips to the screen, so a rectangle may hang over an edge: y 570 with h 40 paints rows 570 to
// 575. Later calls overwrite earlier ones, so a test paints the lowest layer first.
void paint(std::vector<uint8_t> &indexes, int x, int y, int w, int h, uint8_t colour)
{
    for (int j = std::max(y, 0); j < std::min(y + h, H); ++j)
        for (int i = std::max(x, 0); i < std::min(x + w, W); ++i)
            indexes[size_t(j * W + i)] = colour;
}

TEST_F(Screen, RegionsComposeByDepthAndClipAtThePlaneEdges)
{
    start([&] {
        // Colours of all four blend classes: 16 (1), 18 (2), 20 (3), 139 (0).
        filled(100, 100, 50, 50, 10, 139);
        Vela_Region *later = filled(120, 120, 50, 50, 10, 16);
        // The hole covers 120 to 129 both ways, which lies within the first region's 100 to 149,
        // so the expected picture holds 139 there.
        Vela_GR_Draw_Rectangle(later, 0, 0, 10, 10, 255); // shows what lies below
        filled(-10, 300, 30, 20, 5, 18);
        Vela_Region *bottom = filled(300, 570, 40, 30, 5, 20);
        // A first row in another colour shows that the clipped region begins with its own row 0 at
        // screen row 570, and that it is the lower rows that are lost.
        Vela_GR_Draw_Rectangle(bottom, 0, 0, 40, 1, 139);
        ASSERT_EQ(Vela_OSD_Update_Screen(br_region_chain_ptr), 0);

        std::vector<uint8_t> indexes(W * H, 255);
        paint(indexes, 120, 120, 50, 50, 16);
        paint(indexes, 100, 100, 50, 50, 139); // the earlier of equal depths is on top
        paint(indexes, 0, 300, 20, 20, 18);    // columns 10 and up at the left edge
        paint(indexes, 300, 570, 40, 6, 20);   // six rows
        paint(indexes, 300, 570, 40, 1, 139);
        expect_screen(indexes);
    });
}

TEST_F(Screen, TheMainMenuCopiesAndOtherScreensFlip)
{
    start([&] {
        hal_osd_region *front = br_region_chain_ptr->front;
        // The address of the buffer on show tells the two ways apart: a copy leaves it as it is, a
        // flip changes it.
        const uint32_t first = front->current_pixel_buffer;
        filled(0, 0, 10, 10, 1, 139);
        ui_set_state(UI_STATE_MAIN_MENU);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        EXPECT_EQ(front->current_pixel_buffer, first);
        ui_set_state(UI_STATE_LIVE);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        EXPECT_NE(front->current_pixel_buffer, first);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        // Two buffers alternate, so the second flip returns to the first one. The picture check
        // that follows shows that the region was composed into that buffer again.
        EXPECT_EQ(front->current_pixel_buffer, first);
        std::vector<uint8_t> indexes(W * H, 255);
        paint(indexes, 0, 0, 10, 10, 139);
        expect_screen(indexes);
    });
}

TEST_F(Screen, BackFlagsKeepTheBackground)
{
    start([&] {
        // In the main menu an update copies instead of flipping, so the same back buffer serves
        // both updates and still holds what the flagged region left in it.
        ui_set_state(UI_STATE_MAIN_MENU);
        Vela_Region *kept = filled(0, 0, 100, 100, 1, 139);
        Vela_GR_Set_Back_Flag(br_region_chain_ptr);
        Vela_GR_Draw_Rectangle(kept, 0, 0, 100, 100, 16); // not composed again
        // Created after the flags were set, so this region is composed while the one below it is
        // skipped. Its pixels land on the 139 left from the earlier update.
        filled(50, 50, 10, 10, 2, 122);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        std::vector<uint8_t> indexes(W * H, 255);
        paint(indexes, 0, 0, 100, 100, 139);
        paint(indexes, 50, 50, 10, 10, 122);
        expect_screen(indexes);
        // With the flag gone the changed pixels of `kept` are composed at last. Depth 2 goes over
        // depth 1, so the small box has to be painted again after the large one.
        Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        paint(indexes, 0, 0, 100, 100, 16);
        paint(indexes, 50, 50, 10, 10, 122);
        expect_screen(indexes);
    });
}

// The digits as FreeType draws them, with the text drawing's shadow, into a picture of indexes.
void freetype_number(std::vector<uint8_t> &indexes, int x, int y, int number, uint8_t colour)
{
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, STB_LATIN_FACE, 0, &face), 0);
    // A width of 0 makes FreeType use the height for both, here 18 pixels.
    FT_Set_Pixel_Sizes(face, 0, 18);
    for (char digit : std::to_string(number)) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(digit), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot slot = face->glyph;
        const vela_testing::glyph_cell cell = vela_testing::cell_of(slot);
        // `y` is the top of the text line and the baseline lies 19 rows below it. A glyph that
        // rises 13 rows above the baseline starts at y + 6.
        const int top = y + 19 - slot->bitmap_top;
        for (int r = 0; r < int(slot->bitmap.rows); ++r)
            for (int c = 0; c < int(slot->bitmap.width); ++c) {
                const int cx = slot->bitmap_left + cell.shift + c;
                // Ink outside the character's cell is dropped. FreeType's mono bitmaps hold eight
                // pixels a byte with the leftmost in the top bit, and rows are `pitch` bytes
                // apart.
                if (cx < 0 || cx >= cell.width ||
                    !(slot->bitmap.buffer[r * slot->bitmap.pitch + c / 8] & (0x80 >> (c % 8))))
                    continue;
                // The shadow goes one pixel right and down, to a place the scan reaches later, so
                // the glyph's own ink there overwrites it. Nothing is clipped here: the caller
                // keeps the number inside the picture.
                indexes[size_t((top + r + 1) * W + x + cx + 1)] = 252;
                indexes[size_t((top + r) * W + x + cx)] = colour;
            }
        x += cell.width;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(Screen, TheConsolesColourTestShowsNumberedBoxes)
{
    start([&] {
        ui_set_state(UI_STATE_MAIN_MENU); // shown as the main menu shows the chain
        EXPECT_EQ(osd_debug_menu("color1"), 0);
        // The test region is opaque: between the boxes its background shows nothing drawn.
        std::vector<uint8_t> indexes(W * H, 255);
        for (int i = 0; i < 100; ++i) {
            // Boxes are 60 x 40 on a 63 x 45 grid, leaving gaps of 3 columns and 5 rows. Box 57
            // stands in column 7 of row 5, at x 30 + 441 = 471 and y 30 + 225 = 255.
            const int x = 30 + 63 * (i % 10), y = 30 + 45 * (i / 10);
            paint(indexes, x, y, 60, 40, uint8_t(i));
            freetype_number(indexes, x + 1, y + 1, i, 139);
        }
        // Nothing leaves the region: its right part past the last box column stays clear.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x < 30 || y < 30 || x >= 710 || y >= 560)
                    indexes[size_t(y * W + x)] = 255;
        expect_screen(indexes);

        EXPECT_EQ(osd_debug_menu("clear"), 0);
        expect_screen(std::vector<uint8_t>(W * H, 255));
        EXPECT_EQ(osd_debug_menu("rect 300"), 0);
        EXPECT_EQ(take_console(), "num=300\n");
        std::vector<uint8_t> filled_box(W * H, 255);
        // The console echoes 300, but a palette index is one byte, so the fill uses 300 - 256 =
        // 44.
        paint(filled_box, 30, 30, 680, 530, 44);
        expect_screen(filled_box);
    });
}

TEST_F(Screen, AnotherTasksUpdateRunsInTheUiTask)
{
    start(
        [&] {
            // A screen that draws nothing, in place of live TV, whose start-up draws its own.
            ui_switch_screen(menu_idle_hook, 0);
            hal_osd_region *front = br_region_chain_ptr->front;
            sleep(50 * sim::MILLISECOND); // UI_mgr runs
            // Read after the sleep, so that a flip UI_mgr makes while starting is not taken for
            // the one under test.
            const uint32_t first = front->current_pixel_buffer;
            filled(5, 5, 10, 10, 1, 139);
            EXPECT_EQ(Vela_OSD_Update_Main_Screen(), 0); // handed over: nothing composed yet
            EXPECT_EQ(front->current_pixel_buffer, first);
            // Gives UI_mgr time to take the request and compose. The body runs in another task, so
            // the check before this line must still see the old buffer.
            sleep(100 * sim::MILLISECOND);
            EXPECT_NE(front->current_pixel_buffer, first); // UI_mgr flipped
            std::vector<uint8_t> indexes(W * H, 255);
            paint(indexes, 5, 5, 10, 10, 139);
            expect_screen(indexes);
        },
        true);
}

TEST_F(Screen, CzechLettersAppearAsFreeTypeDrawsThem)
{
    start([&] {
        ui_set_state(UI_STATE_MAIN_MENU);
        Vela_Region *text = filled(40, 200, 600, 30, 10, 255);
        const std::string letters = "\xC8\xE8\xCF\xEF\xCC\xEC\xD2\xF2\xD8\xF8\xA9\xB9\xAB\xBB"
                                    "\xD9\xF9\xAE\xBE\xE1\xED\xFD\xE4\xF6\xFC\xDF";
        // The leading byte 6 selects the character table and takes no room. Position 2,4 in a
        // region at 40,200 puts the first cell at 42,204 on the screen, where the expected picture
        // starts.
        Vela_GR_Put_Str(2, 4, ("\x06" + letters).c_str(), 214, text, VELA_DEFAULT_FONT);
        Vela_OSD_Update_Screen(br_region_chain_ptr);

        FT_Library library;
        FT_Face face;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, STB_LATIN_FACE, 0, &face), 0);
        FT_Set_Pixel_Sizes(face, 0, 18);
        // Latin-2 to Unicode for these letters, written out here rather than taken from a table.
        static const uint32_t UNICODE[] = {0x10C, 0x10D, 0x10E, 0x10F, 0x11A, 0x11B, 0x147,
                                           0x148, 0x158, 0x159, 0x160, 0x161, 0x164, 0x165,
                                           0x16E, 0x16F, 0x17D, 0x17E, 0xE1,  0xED,  0xFD,
                                           0xE4,  0xF6,  0xFC,  0xDF};
        std::vector<uint8_t> indexes(W * H, 255);
        int x = 42;
        for (uint32_t character : UNICODE) {
            ASSERT_EQ(FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
            const FT_GlyphSlot slot = face->glyph;
            const vela_testing::glyph_cell cell = vela_testing::cell_of(slot);
            const int top = 204 + 19 - slot->bitmap_top;
            for (int r = 0; r < int(slot->bitmap.rows); ++r)
                for (int c = 0; c < int(slot->bitmap.width); ++c) {
                    const int cx = slot->bitmap_left + cell.shift + c;
                    if (cx < 0 || cx >= cell.width ||
                        !(slot->bitmap.buffer[r * slot->bitmap.pitch + c / 8] & (0x80 >> (c % 8))))
                        continue;
                    // Colour 214 is one of those with shadow 159, unlike the 139 of the digits,
                    // whose shadow is 252.
                    indexes[size_t((top + r + 1) * W + x + cx + 1)] = 159;
                    indexes[size_t((top + r) * W + x + cx)] = 214;
                }
            x += cell.width;
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        expect_screen(indexes);
    });
}

TEST_F(Screen, TheVolumeCellsAndTheMuteIconOnTheCursorPlane)
{
    start([&] {
        EXPECT_EQ(cur_region_create(), 0);
        // A newly created plane must show nothing, so this capture has to equal the one taken
        // before the chain existed.
        const sim::Image empty = board.display.capture();
        EXPECT_EQ(std::vector<uint8_t>(empty.rgb), std::vector<uint8_t>(below.rgb));
        EXPECT_EQ(cur_region_draw_volume(0, 32), 0);
        sim::Image shown = board.display.capture();
        // Colour 5 of class 1 (alpha 191) over the picture below, x 46 to 110, rows 3 to 16.
        const auto cell = [&](int x, int y) {
            const uint8_t *under = below.pixel(unsigned(x), unsigned(y));
            const Vela_Palette_Entry &c = cursor_palette[CURSOR_VOLUME_COLOUR];
            const auto mix = [](uint8_t v, uint8_t u) {
                return uint8_t((v * 191 + u * 64 + 127) / 255);
            };
            return std::array<uint8_t, 3>{mix(c.r, under[0]), mix(c.g, under[1]),
                                          mix(c.b, under[2])};
        };
        for (int y = 60; y < 80; ++y)
            for (int x = 460 + 41; x < 460 + 120; ++x) {
                // The plane's corner is at 460,60, so its columns 46 to 109 and rows 3 to 16 are
                // screen columns 506 to 569 and rows 63 to 76. The loops also cover pixels around
                // the cells, which must stay untouched.
                const bool in_cells = x >= 460 + 46 && x < 460 + 110 && y >= 63 && y < 77;
                const uint8_t *got = shown.pixel(unsigned(x), unsigned(y));
                const uint8_t *under = below.pixel(unsigned(x), unsigned(y));
                const auto want =
                    in_cells ? cell(x, y) : std::array<uint8_t, 3>{under[0], under[1], under[2]};
                ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                    << x << "," << y;
            }
        // Muted: the cells go and the icon stands at x 135, each of its pixels twice as wide. The
        // plane keeps two pixels a byte, so the copy to x 135 starts at byte 67: pixel 134.
        EXPECT_EQ(cur_region_draw_volume(1, 32), 0);
        shown = board.display.capture();
        int icon_pixels = 0;
        for (int y = 60; y < 80; ++y)
            for (int x = 460; x < 652; ++x) {
                const bool differs = std::memcmp(shown.pixel(unsigned(x), unsigned(y)),
                                                 below.pixel(unsigned(x), unsigned(y)), 3) != 0;
                // The columns left of the icon include those where the cells were, so equality
                // with `below` also proves that muting erased them.
                if (x < 460 + 134 || x >= 460 + 174)
                    ASSERT_FALSE(differs) << x << "," << y;
                else if (differs)
                    ++icon_pixels;
            }
        EXPECT_GT(icon_pixels, 100);
        // Doubled pixels can only give an even count. The icon's exact shape is not compared.
        EXPECT_EQ(icon_pixels % 2, 0);
    });
}

} // namespace
