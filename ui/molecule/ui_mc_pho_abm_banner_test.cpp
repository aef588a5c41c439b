// Tests of the photo album banner: its operations on the main chain, the progress marker, the
// title copy, the items ignored and the failures reported.
#include "ui/molecule/ui_mc_pho_abm_banner.h"

#include <string>

#include "tests/support/machine.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

using test::MachineTest;

TEST(PhotoBanner, TheMarkerRunsFromTheTrackStartToItsEnd)
{
    const struct {
        int16_t progress;
        int32_t x;
    } cases[] = {{0, 152}, {50, 333}, {100, 515}, {-10, 116}};
    for (const auto &c : cases)
        EXPECT_EQ(ui_mc_pho_abm_banner_marker_x(c.progress), c.x) << c.progress;
    // At 100 the last square covers 555 to 559, the end of the 408-pixel track.
    EXPECT_EQ(ui_mc_pho_abm_banner_marker_x(100) + 5 * 8 + 4, 152 + 408 - 1);
}

TEST_F(MachineTest, PhotoBannerShowsDrawsAndHides)
{
    run([&] {
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        take_console();
        EXPECT_EQ(ui_mc_pho_abm_banner_create(80, 400, nullptr, br_region_chain_ptr, 1), nullptr);
        EXPECT_EQ(ui_mc_pho_abm_banner_create(80, 400, VELA_DEFAULT_FONT, nullptr, 1), nullptr);
        EXPECT_EQ(take_console(),
                  "EXCEPTION 0 at C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm_banner:308\n"
                  "EXCEPTION 3 at C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm_banner:308\n");
        ui_mc_pho_abm_banner_object *b =
            ui_mc_pho_abm_banner_create(80, 400, VELA_DEFAULT_FONT, br_region_chain_ptr, 1);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, 580);
        EXPECT_EQ(b->region, nullptr);
        // Hidden: draw and the refreshes succeed without drawing; the setters work.
        EXPECT_EQ(ui_mc_pho_abm_banner_draw(b), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_refresh_title(b), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_title(b, std::string(2000, 't').c_str()), 1);
        EXPECT_EQ(std::string(b->title).size(), 1024u);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_title(b, nullptr), 1);
        EXPECT_EQ(std::string(b->title).size(), 1024u);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_title(b, "1/3  sunset.pta"), 1);
        // Items that are none of the banner's change nothing and succeed.
        for (int16_t item : {3, 5})
            EXPECT_EQ(ui_mc_pho_abm_banner_set_icon(b, item, 1), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_indicator(b, 7, 1), 1);
        for (int16_t v : b->icons)
            EXPECT_EQ(v, 0);
        for (int16_t v : b->indicators)
            EXPECT_EQ(v, 0);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_icon(b, 1, 1), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_indicator(b, 3, 2), 1);
        EXPECT_EQ(b->icons[0], 1);
        EXPECT_EQ(b->indicators[2], 2);
        EXPECT_EQ(ui_mc_pho_abm_banner_set_progress(b, 100), 1);
        // Shown: a region of its own at depth 110; a second show keeps it.
        ASSERT_EQ(ui_mc_pho_abm_banner_show(b), 1);
        Vela_Region *region = b->region;
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->depth, 110);
        EXPECT_EQ(region->x, 80);
        EXPECT_EQ(ui_mc_pho_abm_banner_show(b), 1);
        EXPECT_EQ(b->region, region);
        EXPECT_EQ(ui_mc_pho_abm_banner_draw(b), 1);
        // The marker's last square at 555-559, its colour 21; the track beyond it clear.
        EXPECT_EQ(region->pixels[50 * region->w + 555], 21);
        EXPECT_EQ(region->pixels[50 * region->w + 559], 21);
        EXPECT_EQ(region->pixels[50 * region->w + 152], 255);
        // The slot background between the slots.
        EXPECT_EQ(region->pixels[64 * region->w + 152 + 23 + 1], 206);
        EXPECT_EQ(take_console(), "");
        ASSERT_EQ(ui_mc_pho_abm_banner_hide(b), 1);
        EXPECT_EQ(b->region, nullptr);
        EXPECT_EQ(b->shown, 0);
        EXPECT_EQ(ui_mc_pho_abm_banner_hide(b), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_destroy(b), 1);
        EXPECT_EQ(ui_mc_pho_abm_banner_draw(nullptr), 0);
        EXPECT_EQ(take_console(),
                  "EXCEPTION 0 at C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm_banner:556\n");
    });
}

} // namespace
