// Tests of the key legend and the scroll bars.
#include "ui/framework/legend.h"

#include <vector>

#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

using test::MachineTest;

using vela_testing::canvas;

TEST_F(MachineTest, TheMenuExitLegendJoinsItsPiecesWithoutGaps)
{
    run([&] {
        for (uint8_t language : {0, 2}) {
            ui_text_select_column(language);
            canvas drawn(600, 30, 255), expected(600, 30, 255);
            write_Text_Info(5, 0x8005, 214, &drawn.region, VELA_DEFAULT_FONT);
            int32_t x = 5;
            for (const char *piece : {"MENU", "/", "EXIT", "-", ui_text_table(TEXT_CANCEL)}) {
                Vela_GR_Put_Str(x, 6, piece, 214, &expected.region, VELA_DEFAULT_FONT);
                x += dvb_text_get_width(piece);
            }
            EXPECT_TRUE(drawn.pixels == expected.pixels) << int(language);
        }
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(MachineTest, LegendCodesWithoutALegend)
{
    run([&] {
        canvas c(600, 30, 255);
        write_Text_Info(0, 0x802B, 214, &c.region, VELA_DEFAULT_FONT);
        write_Text_Info(0, LEGEND_NONE, 214, &c.region, VELA_DEFAULT_FONT);
        write_Text_Info(0, 1146, 214, &c.region, VELA_DEFAULT_FONT); // past the text table
        write_Text_Info(0, 0x7FFF, 214, &c.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(c.pixels == std::vector<uint8_t>(600 * 30, 255));
        EXPECT_EQ(take_console(), "");
        write_Text_Info(0, 0x8009, 214, &c.region, VELA_DEFAULT_FONT);
        EXPECT_EQ(take_console(), "Error - write_Text_Info_real(0x8009)\n");
        write_Text_Info_real(0, 0x0100, 214, &c.region, VELA_DEFAULT_FONT);
        EXPECT_EQ(take_console(), "Error - write_Text_Info_real(0x100)\n");
        // A text id draws its text.
        write_Text_Info(0, TEXT_YES, 214, &c.region, VELA_DEFAULT_FONT);
        EXPECT_NE(c.pixels, std::vector<uint8_t>(600 * 30, 255));
    });
}

TEST_F(MachineTest, ALegendStopsAfterThePieceThatCrossesTheEdge)
{
    run([&] {
        canvas wide(600, 30, 255), narrow(40, 30, 255);
        write_Text_Info(0, 0x8000, 214, &wide.region, VELA_DEFAULT_FONT);
        write_Text_Info(0, 0x8000, 214, &narrow.region, VELA_DEFAULT_FONT);
        // The narrow line shows the same first 40 columns as the wide one.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(narrow.pixels[y * 40 + x], wide.pixels[y * 600 + x]) << x << "," << y;
    });
}

TEST_F(MachineTest, TheListScrollBarJumpsByPages)
{
    run([&] {
        init_osd_scroll_bar(700, 100, 264, 10, 100, 120);
        auto bar = osd_scroll_bar_get_geometry();
        EXPECT_EQ(bar.thumb_region_height, 224);
        EXPECT_EQ(bar.thumb_height, 22);
        EXPECT_EQ(bar.travel, 202);
        update_osd_scroll_bar(95);
        EXPECT_EQ(osd_scroll_bar_get_geometry().thumb_top, 202);
        update_osd_scroll_bar(42);
        EXPECT_EQ(osd_scroll_bar_get_geometry().thumb_top, 4 * 202 / 9);
        // One page: the thumb fills the track and never moves.
        init_osd_scroll_bar(700, 100, 100, 5, 5, 120);
        bar = osd_scroll_bar_get_geometry();
        EXPECT_EQ(bar.thumb_height, 60);
        EXPECT_EQ(bar.travel, 0);
        delete_osd_scroll_bar();

        EXPECT_EQ(init_osd_scroll(600, 100, 12, 100, 120, 3, 5), 1);
        EXPECT_EQ(init_osd_scroll(600, 100, 12, 100, 120, 3, 5), 0);
        EXPECT_EQ(take_console(), " Error. OSD Scroll Region is already Exist!!!");
        update_osd_scroll(2);
        delete_osd_scroll();
        EXPECT_EQ(init_osd_scroll(600, 100, 12, 100, 120, 3, 5), 1);
        delete_osd_scroll();
    });
}

} // namespace
