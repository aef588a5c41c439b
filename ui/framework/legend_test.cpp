// Tests of the key legend and the scroll bars.
#include "ui/framework/legend.h"

#include <string>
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

/// The texts a legend draws from x, in order, and where the last one ends.
struct drawn_legend {
    std::vector<std::string> texts;
    int32_t end = 0;
};

drawn_legend draw_legend(legend_code code, int32_t x)
{
    static drawn_legend *out;
    drawn_legend legend;
    out = &legend;
    canvas line(4000, 40, 255);
    vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
        out->texts.emplace_back(d.text);
        out->end = d.x + d.w;
    };
    write_Text_Info(x, code, 214, &line.region, VELA_DEFAULT_FONT);
    vela_text_drawn_notify = nullptr;
    return legend;
}

TEST_F(MachineTest, EveryLabelOfALegendIsInTheMenuLanguage)
{
    // The recorded-file list's legend, the one with MENU for going back, and two help lines of
    // the channel list's edit functions; English as it always was.
    struct legend_case {
        uint8_t language;
        legend_code code;
        std::vector<std::string> texts;
    };
    const legend_case cases[] = {
        {0, 0x8030, {"-", "Navigate", "OK", "-", "Play", "EXIT", "-", "Quit"}},
        {0, 0x802D, {"-", "Navigate", "MENU", "-", "Back", "EXIT", "-", "Quit"}},
        {0, 0x8021, {"OK", "-", "Pick up a channel and put it down at selected location"}},
        {0, 0x8020, {"-", "Adjust volume offset for selected channel"}},
        {1, 0x8030, {"-", "Navigieren", "OK", "-", "Abspielen", "EXIT", "-", "Ende"}},
        {1,
         0x802D,
         {"-", "Navigieren", "MENU", "-",
          "Zur\xFC"
          "ck",
          "EXIT", "-", "Ende"}},
        {1, 0x8021, {"OK", "-", "Kanal nehmen und an gew\xE4hlter Stelle ablegen"}},
        {2,
         0x8030,
         {"-", "Pohyb", "OK", "-",
          "\x06P\xF8"
          "ehr\xE1t",
          "EXIT", "-", "Konec"}},
        {2, 0x802D, {"-", "Pohyb", "MENU", "-", "\x06Zp\xECt", "EXIT", "-", "Konec"}},
        {2, 0x801F, {"OK", "-", "\x06Zamknout/odemknout zvolen\xFD kan\xE1l"}},
        {3, 0x8030, {"-", "Pohyb", "OK", "-", "\x06Prehra\xBB", "EXIT", "-", "Koniec"}},
    };
    run([&] {
        for (const legend_case &c : cases) {
            ui_text_select_column(c.language);
            EXPECT_EQ(draw_legend(c.code, 15).texts, c.texts)
                << "language " << int(c.language) << ", legend 0x" << std::hex << c.code;
        }
        ui_text_select_column(0);
    });
}

TEST_F(MachineTest, EveryLegendFitsItsHelpLineInEachLanguage)
{
    // The legends by the narrowest line each is drawn on: the list screens' help lines (525 to
    // 550 pixels, from x 15), the channel list's for its edit functions (534), the search
    // progress screen's legend line (519, from x 0). 0x8006 is drawn by no screen.
    struct help_line {
        legend_code first, last;
        int32_t x, width;
    };
    constexpr help_line LINES[] = {
        {0x8000, 0x8002, 15, 525}, {0x8003, 0x8005, 0, 519},  {0x8007, 0x8007, 0, 519},
        {0x8008, 0x801B, 15, 525}, {0x801C, 0x802A, 15, 534}, {0x802B, 0x8031, 15, 525},
    };
    run([&] {
        for (uint8_t language = 0; language < UI_TEXT_LANGUAGES; ++language) {
            ui_text_select_column(language);
            for (const help_line &line : LINES)
                for (legend_code code = line.first; code <= line.last; ++code)
                    EXPECT_LE(draw_legend(code, line.x).end, line.width)
                        << "language " << int(language) << ", legend 0x" << std::hex << code;
        }
        ui_text_select_column(0);
        take_console(); // the codes without a legend say so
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
