// The subtitle OSD region layer on the main chain's plane.
#include "ui/subtitle/stosd.h"

#include <gmock/gmock.h>

#include "drv/minta/denc/denc.h"
#include "drv/minta/osd/hal_osd.h"
#include "tests/support/machine.h"
#include "ui/framework/ui.h"
#include "ui/vela/testing/plane_testing.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Checks the region layer from outside: each case builds regions or parameters through the STOSD
// calls and reads the outcome from the return value, the region's view, the palette mirror or the
// pixels of the plane. Cases that need a plane hand their body to start(), which sets the video
// standard, the OSD driver and the main chain up inside the simulated machine before running it.
// In the pixel checks code 1 is a drawn region and 255 an empty plane.
class Stosd : public test::MachineTest
{
protected:
    // A failed ASSERT returns from the lambda given to run(), so the body does not run without a
    // driver or a chain.
    void start(const std::function<void()> &body)
    {
        run([&] {
            denc_setstat(DENC_PAL);
            ASSERT_EQ(hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000,
                                          0xA01A0000, 0),
                      0);
            ui_ring_init();
            vela_create_main_chain();
            ASSERT_NE(br_region_chain_ptr, nullptr);
            body();
        });
    }

    /// A region of `depth` bits at (x, y), its palette the colour (10 * i, 20, 30) per entry.
    static STOSD_Region *region(int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t depth)
    {
        STOSD_RegionParams params{x, y, w, h, depth, 1, 1};
        STOSD_Region *made = nullptr;
        EXPECT_EQ(STOSD_CreateRegion(&params, &made), 0);
        std::vector<STOSD_Colour> palette(256);
        // Red wraps at a byte: entry 25 gives 250, entry 26 gives 4. All 256 entries are filled
        // whatever the depth, so one array serves 2, 4 and 8 bits.
        for (int i = 0; i < 256; ++i)
            palette[i] = {STOSD_COLOUR_TYPE_RGB, uint8_t(10 * i), 20, 30, STOSD_OPAQUE};
        EXPECT_EQ(STOSD_SetRegionPalette(made, palette.data(), depth), 0);
        return made;
    }

    /// Every pixel of the region code 1 of `depth` bits.
    static void fill_ones(STOSD_Region *r, uint32_t depth)
    {
        const STOSD_RegionView view = stosd_region_view(r);
        // Rows are padded to whole bytes: 16 pixels of 2 bits take 4 bytes, 17 would take 5.
        const uint32_t row = (view.width * depth + 7) / 8;
        // Code 1 repeated across a byte: 0x11 holds two 4-bit pixels, 0x55 four 2-bit ones.
        const uint8_t byte = depth == 8 ? 1 : depth == 4 ? 0x11 : 0x55;
        std::vector<uint8_t> data(row * view.height, byte);
        const STOSD_Bitmap bitmap{depth, view.width, view.height, data.data()};
        EXPECT_EQ(STOSD_PutRegionBitmap(r, 0, 0, &bitmap), 0);
    }

    static uint8_t plane_at(int x, int y) { return vela_testing::plane_box(x, y, 1, 1)[0]; }
};

TEST_F(Stosd, AlignmentAndClipping)
{
    // Odd positions go up to the next even one, and a width of 17 becomes 32, 24 or 20 at 2, 4 or
    // 8 bits, each a whole number of 32-bit words. A zero width or height is refused with 1.
    const struct {
        STOSD_RegionParams in;
        int result;
        int32_t x, y;
        uint32_t w, h;
    } cases[] = {
        {{3, 5, 17, 9, 2, 1, 1}, 0, 4, 6, 32, 10}, {{0, 0, 17, 9, 4, 1, 2}, 0, 0, 0, 24, 10},
        {{0, 0, 17, 9, 8, 2, 2}, 0, 0, 0, 20, 10}, {{0, 0, 0, 9, 8, 1, 1}, 1, 0, 0, 0, 9},
        {{0, 0, 9, 0, 8, 1, 1}, 1, 0, 0, 9, 0},    {{0, 0, 9, 9, 8, 3, 1}, 1, 0, 0, 9, 9},
    };
    for (const auto &c : cases) {
        STOSD_RegionParams params = c.in;
        EXPECT_EQ(STOSD_AlignRegion(&params), c.result);
        if (c.result == 0) {
            EXPECT_EQ(params.x, c.x);
            EXPECT_EQ(params.y, c.y);
            EXPECT_EQ(params.width, c.w);
            EXPECT_EQ(params.height, c.h);
        }
    }
    start([&] {
        // One pixel too wide is not an error: creation succeeds and the view reports 720, the
        // plane's width.
        STOSD_Region *wide = region(0, 0, 721, 10, 8);
        EXPECT_EQ(stosd_region_view(wide).width, 720U);
        STOSD_RegionParams bad{0, 0, 16, 16, 3, 1, 1};
        STOSD_Region *none = nullptr;
        EXPECT_EQ(STOSD_CreateRegion(&bad, &none), 1);
        STOSD_DeleteRegion(wide);
        EXPECT_EQ(stosd_region_count(), 0U);
    });
}

TEST_F(Stosd, PaletteSlotsOfRegionsSideBySide)
{
    start([&] {
        // The 4-bit region takes slots 0 to 15, so the 2-bit one starts at 16 and its entry 1,
        // with red 10, lands in slot 17.
        STOSD_Region *four = region(0, 0, 16, 2, 4);
        STOSD_Region *two = region(0, 10, 16, 2, 2);
        EXPECT_EQ(stosd_region_view(four).palette_base, 0);
        EXPECT_EQ(stosd_region_view(two).palette_base, 16);
        EXPECT_EQ(stosd_region_view(two).palette_count, 4);
        EXPECT_EQ(stosd_mirror_slot(17)[0], 10) << "entry 1 of the 2-bit region";
        // An 8-bit region starts at slot 0 again and shares slots with the other two. Entry 254
        // has red 2540 % 256 = 236; entry 255 would bring 246, but its slot keeps 0.
        STOSD_Region *eight = region(0, 20, 16, 2, 8);
        EXPECT_EQ(stosd_region_view(eight).palette_base, 0);
        EXPECT_EQ(stosd_mirror_slot(254)[0], uint8_t(2540 % 256));
        EXPECT_EQ(stosd_mirror_slot(255)[0], 0) << "slot 255 is never written";
        for (STOSD_Region *r : {four, two, eight})
            STOSD_DeleteRegion(r);
    });
}

TEST_F(Stosd, ShownWhileOffIsDrawnOnceTheLayerIsOn)
{
    start([&] {
        STOSD_EnableDisplay(0);
        STOSD_Region *r = region(100, 200, 32, 4, 4);
        fill_ones(r, 4);
        EXPECT_EQ(STOSD_ShowRegion(r), 0);
        EXPECT_EQ(plane_at(100, 200), 255) << "the layer is off";
        EXPECT_EQ(stosd_region_view(r).lost, 1);

        EXPECT_EQ(STOSD_EnableDisplay(1), 0);
        EXPECT_EQ(plane_at(100, 200), 1);
        EXPECT_EQ(stosd_region_view(r).palette_loaded, 1);
        EXPECT_EQ(stosd_owner(), 1);
        // Writes 7 over the region's corner without the layer knowing. A redraw would bring the 1
        // back, so a 7 still standing shows that none took place.
        Vela_GR_Fill_Chain_Rect(br_region_chain_ptr, 100, 101, 200, 201, 1, 7);
        EXPECT_EQ(STOSD_EnableDisplay(1), 1);
        EXPECT_EQ(plane_at(100, 200), 7) << "a second switch-on draws nothing";

        // A menu takes the plane back: cleared, the live-TV palette loaded.
        STOSD_EnableDisplay(0);
        STOSD_ReleaseDisplay();
        EXPECT_EQ(stosd_owner(), 0);
        EXPECT_EQ(plane_at(100, 200), 255);
        EXPECT_EQ(stosd_region_view(r).palette_loaded, 0) << "its slots are written again";
        STOSD_EnableDisplay(1);
        EXPECT_EQ(STOSD_ShowRegion(r), 0);
        EXPECT_EQ(plane_at(100, 200), 1);
        EXPECT_EQ(stosd_region_view(r).palette_loaded, 1);

        EXPECT_EQ(STOSD_HideRegion(r), 0);
        EXPECT_EQ(plane_at(100, 200), 255);
        // The region is hidden here, and the next show draws it at the new place. Odd coordinates
        // go up to even ones, as in alignment.
        EXPECT_EQ(STOSD_MoveRegion(r, 301, 401), 0);
        EXPECT_EQ(stosd_region_view(r).x, 302);
        EXPECT_EQ(stosd_region_view(r).y, 402);
        STOSD_ShowRegion(r);
        EXPECT_EQ(plane_at(302, 402), 1);
        STOSD_DeleteRegion(r);
        EXPECT_EQ(plane_at(302, 402), 255) << "deleting hides";
        STOSD_EnableDisplay(0);
    });
}

} // namespace
