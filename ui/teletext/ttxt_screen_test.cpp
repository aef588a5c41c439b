// The teletext screen on a board: pages arrive through demultiplexer 0 and the pump, keys come
// through the ring, and the picture is read back from the display.
#include "ui/teletext/ttxt_screen.h"

#include <cstdlib>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/subtitle/subtitle.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_state.h"
#include "sim/screen.h"
#include "tests/support/scratch.h"
#include "tools/tsbuild/teletext.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/live/osd_flags.h"
#include "ui/teletext/ttxt_glyphs.h"
#include "ui/teletext/ttxt_render.h"

namespace
{

using sim::MILLISECOND;
using test::Bytes;

constexpr uint16_t SCREEN_PID = 0x1F4;

struct page_text {
    int page;
    uint16_t subcode;
    uint16_t control;
    std::vector<std::pair<int, std::string>> rows;
};

class TtxtScreen : public test::MachineTest
{
protected:
    void start(const std::function<void()> &body)
    {
        run([&] {
            test::ttx_start_board(16);
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            ASSERT_EQ(Vela_GR_Enable_Region_Chain(br_region_chain_ptr), 1);
            ASSERT_EQ(drv_ttx_start(0, SCREEN_PID), 0);
            body();
        });
    }
    void open()
    {
        ASSERT_EQ(osd_ttxt_start_page(0), 1);
        ui_switch_screen(osd_ttxt_handler, 0);
    }
    /// The pages go out once; the screen's pump runs after each PES.
    void broadcast(const std::vector<page_text> &pages)
    {
        for (const page_text &p : pages) {
            const int magazine = p.page / 100 % 8;
            const bool subtitle = p.control & (1 << 6); // C6: units of subtitle data
            const uint8_t code = uint8_t((p.page / 10 % 10) << 4 | p.page % 10);
            std::vector<Bytes> packets = {
                test::ttx_header(magazine, code, p.subcode, p.control, "DEMO TELETEXT   ")};
            for (const auto &[row, text] : p.rows) {
                packets.push_back(test::ttx_row(magazine, row, text));
                if (packets.size() == 12) {
                    send(packets, subtitle);
                    packets.clear();
                }
            }
            if (!packets.empty())
                send(packets, subtitle);
        }
    }
    /// The pages of a page description as tsbuild sends them, a dozen packets a PES.
    void broadcast_pages(std::string_view description)
    {
        const tsbuild::TeletextCycle cycle = tsbuild::read_teletext(description, "pages");
        for (size_t at = 0; at < cycle.size(); at += 12) {
            std::vector<Bytes> packets;
            for (size_t i = at; i < cycle.size() && i < at + 12; ++i)
                packets.push_back(cycle[i].bytes);
            send(packets, cycle[at].unit_id == tsbuild::UNIT_SUBTITLE);
        }
    }
    void send(const std::vector<Bytes> &packets, bool subtitle = false)
    {
        std::vector<Bytes> units;
        for (const Bytes &packet : packets)
            units.push_back(test::ttx_unit(subtitle ? 3 : 2, 0, 8, packet));
        test::ttx_send(*this,
                       test::ttx_ts(SCREEN_PID, test::ttx_pes(units, std::nullopt), &counter_));
        sleep(20 * MILLISECOND);
        for (int i = 0; i < 4; ++i) {
            if (osd_ttxt_is_started())
                ui_current_screen()();
            else
                osd_ttxt_process(); // as live TV runs the pump under teletext subtitles
        }
    }
    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }
    /// Ink of the foreground colour in the page cell (row, column).
    int ink_in_cell(int row, int column, const uint8_t rgb[3])
    {
        const sim::Image shot = board.display.capture();
        int count = 0;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 15; ++x) {
                const uint8_t *p =
                    shot.pixel(unsigned(50 + 15 * column + x), unsigned(50 + 19 * row + y));
                count += std::abs(p[0] - rgb[0]) < 40 && std::abs(p[1] - rgb[1]) < 40 &&
                         std::abs(p[2] - rgb[2]) < 40;
            }
        return count;
    }
    /// A picture to look at: into $TTXT_SHOTS when it is set, else the scratch folder.
    void shoot(const char *name)
    {
        const char *folder = std::getenv("TTXT_SHOTS");
        sim::write_png(folder ? std::filesystem::path(folder) / name : test::scratch_file(name),
                       board.display.capture());
    }
    uint8_t counter_ = 0;
};

const uint8_t WHITE[3] = {240, 240, 240};
const uint8_t YELLOW[3] = {255, 255, 60};

TEST_F(TtxtScreen, KeysMoveBetweenPages)
{
    start([&] {
        open();
        EXPECT_EQ(ui_current_screen(), osd_ttxt_handler);
        broadcast({{100, 0, 0, {{1, "Index: news 101, sport 150"}}},
                   {150, 0, 0, {{1, "Sport"}}},
                   {101, 1, 0, {{1, "News one"}}},
                   {101, 2, 0, {{1, "News two"}}},
                   {101, 3, 0, {{1, "News three"}}}});
        EXPECT_EQ(txt_cur_page, 100u);
        EXPECT_EQ(page_searching, 0);
        keys({1, 5, 0});
        EXPECT_EQ(txt_cur_page, 150u);
        keys({0});
        EXPECT_EQ(std::string(reinterpret_cast<char *>(ttxt_header_row) + 2, 4), "P???");
        EXPECT_EQ(txt_cur_page, 150u);
        keys({9});
        EXPECT_EQ(std::string(reinterpret_cast<char *>(ttxt_header_row) + 2, 4), "P???");
        keys({8, 9, 9});
        EXPECT_EQ(txt_cur_page, 899u);
        keys({RC_UP});
        EXPECT_EQ(txt_cur_page, 100u);
        keys({RC_DOWN});
        EXPECT_EQ(txt_cur_page, 899u);
        // Page 101 has three versions: its first received one is subpage 1.
        keys({1, 0, 1});
        EXPECT_EQ(txt_cur_page, 101u);
        EXPECT_EQ(txt_cur_subpage, 1u);
        keys({RC_PAGE_UP});
        EXPECT_EQ(txt_cur_subpage, 2u);
        keys({RC_PAGE_UP});
        EXPECT_EQ(txt_cur_subpage, 3u);
        keys({RC_PAGE_UP});
        EXPECT_EQ(txt_cur_subpage, 1u);
        keys({RC_PAGE_DOWN});
        EXPECT_EQ(txt_cur_subpage, 3u);
        // The yellow key goes to 100; OK without a page number under the cursor does nothing.
        keys({RC_YELLOW});
        EXPECT_EQ(txt_cur_page, 100u);
        EXPECT_EQ(osd_ttxt_pagenum_last(), 1); // 101 and 150 on the page
        keys({RC_RIGHT, RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(osd_ttxt_pagenum_cursor, 1);
        keys({RC_OK});
        EXPECT_EQ(txt_cur_page, 150u);
        keys({RC_OK}); // no page numbers on 150
        EXPECT_EQ(txt_cur_page, 150u);
        keys({RC_RECALL});
        EXPECT_EQ(txt_cur_page, 150u);
        keys({RC_EXIT});
        EXPECT_EQ(osd_ttxt_is_started(), 0);
        EXPECT_NE(ui_current_screen(), osd_ttxt_handler);
    });
}

TEST_F(TtxtScreen, APageIsDrawnInItsCellsAndColours)
{
    start([&] {
        open();
        broadcast({{100,
                    0,
                    0,
                    {{1, "ABC"},
                     {2, "\x03Yellow 123 page"},
                     {3, "\x0dTall"},
                     {4, "under the tall row"},
                     {5, "p1234 100/101"}}},
                   {150, 0, 0, {{1, "x"}}}});
        EXPECT_GT(ink_in_cell(1, 0, WHITE), 10);
        EXPECT_EQ(ink_in_cell(1, 5, WHITE), 0);
        EXPECT_GT(ink_in_cell(2, 1, YELLOW), 10);
        EXPECT_EQ(ttxt_row_state[3], 2);
        EXPECT_EQ(ttxt_row_state[4], 3);
        // "123" on row 2 and 100 and 101 on row 5 are page numbers; p1234 is none.
        ASSERT_EQ(osd_ttxt_pagenum_last(), 2);
        EXPECT_EQ(osd_ttxt_pagenums[0].page, 123u);
        EXPECT_EQ(osd_ttxt_pagenums[1].page, 100u);
        EXPECT_EQ(osd_ttxt_pagenums[2].page, 101u);
        shoot("teletext_page.png");
        keys({RC_EXIT});
    });
}

TEST_F(TtxtScreen, HeldMosaicsBoxesFlashAndTheMixWithThePicture)
{
    const uint8_t GREEN[3] = {0, 225, 0};
    start([&] {
        open();
        broadcast({{100,
                    0,
                    0,
                    {{1, "\x12\x7f\x1e\x03Text"},
                     {2, "out\x0b\x0bin box\x0a\x0aout"},
                     {3, "\x08"
                         "Flash"}}},
                   {150, 0, 0, {{1, "x"}}}});
        // The mosaic 0x7F again in the cells of 0x1E and 0x03 (all 285 pixels green).
        EXPECT_EQ(ink_in_cell(1, 1, GREEN), 285);
        EXPECT_EQ(ink_in_cell(1, 2, GREEN), 285);
        EXPECT_EQ(ink_in_cell(1, 3, GREEN), 285);
        EXPECT_EQ(ink_in_cell(1, 0, GREEN), 0);
        // Outside the box the row is transparent: the picture (black here) shows, and no text.
        EXPECT_EQ(ink_in_cell(2, 0, WHITE), 0);
        EXPECT_GT(ink_in_cell(2, 5, WHITE), 10);
        EXPECT_EQ(ink_in_cell(2, 14, WHITE), 0);
        // Flash goes and comes with each toggle of its phase.
        const int lit = ink_in_cell(3, 1, WHITE);
        EXPECT_GT(lit, 10);
        osd_ttxt_flash_toggle();
        EXPECT_EQ(ink_in_cell(3, 1, WHITE), ttxt_flash_phase ? 0 : lit);
        osd_ttxt_flash_toggle();
        EXPECT_EQ(ink_in_cell(3, 1, WHITE), ttxt_flash_phase ? 0 : lit);
        EXPECT_EQ(ttxt_mix_mode, 0);
        keys({RC_WHITE});
        EXPECT_EQ(ttxt_mix_mode, 1);
        keys({RC_WHITE, RC_WHITE});
        EXPECT_EQ(ttxt_mix_mode, 0);
        keys({RC_EXIT});
    });
}

TEST_F(TtxtScreen, ThePumpWaitsUnderTheBannerAndDrawsSixRowsAPass)
{
    start([&] {
        open();
        broadcast({{100, 0, 0, {{1, "first"}}}, {150, 0, 0, {{1, "x"}}}});
        std::vector<Bytes> units = {test::ttx_unit(2, 0, 8, test::ttx_header(1, 0x00, 0, 0, "H"))};
        for (int row = 1; row <= 12; ++row)
            units.push_back(test::ttx_unit(2, 0, 8, test::ttx_row(1, row, "changed row")));
        units.push_back(test::ttx_unit(2, 0, 8, test::ttx_header(1, 0x50, 0, 0, "H")));
        test::ttx_send(*this,
                       test::ttx_ts(SCREEN_PID, test::ttx_pes(units, std::nullopt), &counter_));
        sleep(20 * MILLISECOND);
        osd_set_banner_shown(1);
        osd_ttxt_process();
        osd_set_banner_shown(0);
        osd_ttxt_process(); // the header, then rows 1-6: more than five drawn ends the pass
        int left = 0;
        while (ttx_get_packet())
            ++left;
        EXPECT_EQ(left, 7); // rows 7-12 and the last header
        keys({RC_EXIT});
    });
}

TEST_F(TtxtScreen, SubtitlesComeBackAfterTheScreenOnlyWhenTheyWereOn)
{
    start([&] {
        osd_ttxt_subtitle_start(0, 0, 0x88);
        ASSERT_EQ(osd_ttxt_subtitle_is_on(), 1);
        open();
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0);
        keys({RC_EXIT});
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 1);
        EXPECT_EQ(txt_cur_page, 888u);
        osd_ttxt_subtitle_stop();
        open();
        keys({RC_TELETEXT});
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0);
    });
}

TEST_F(TtxtScreen, SubtitlePageIsDrawnBoxedOverThePicture)
{
    start([&] {
        osd_ttxt_subtitle_start(0, 0, 0x88);
        // C6 (subtitle) and C4 (erase) on page 888, sent in magazine 0.
        broadcast({{888,
                    0,
                    (1 << 6) | (1 << 4),
                    {{20, "\x0b\x0b"
                          "Subtitle\x0a\x0a"}}}});
        const sim::Image shot = board.display.capture();
        int white = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 14 * 14; ++x) {
                const uint8_t *p = shot.pixel(unsigned(50 + x), unsigned(50 + 20 * 20 + y));
                white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        EXPECT_GT(white, 50);
        shoot("teletext_subtitle.png");
        osd_ttxt_subtitle_stop();
    });
}

TEST_F(TtxtScreen, AColourKeyShowsTheFirstReceivedVersionOfTheLinkedPage)
{
    // Page 100's links name subpages; 101 is received only as versions 2 and 3, 102 not at all.
    constexpr const char *PAGES = R"(page number=100
  links red=101/0003 green=100/0002 yellow=150/0002 cyan=102/0001
  row number=1 text="Index"
  row number=24 text="{red}101 {green}100/2 {yellow}150 {cyan}102"
page number=100 subcode=0002
  links red=101/0003 green=100/0002 yellow=150/0002 cyan=102/0001
  row number=1 text="Index, second version"
page number=101 subcode=0002
  row number=1 text="Two"
page number=101 subcode=0003
  row number=1 text="Three"
page number=150
  row number=1 text="One"
page number=150 subcode=0002
  row number=1 text="Two"
)";
    const struct {
        uint8_t key;
        uint32_t page;
        uint32_t subpage;
    } cases[] = {
        {RC_RED, 101, 2},    // another page: its first received version, not the link's 3
        {RC_YELLOW, 150, 1}, // the first version, not the link's 2
        {RC_GREEN, 100, 2},  // the page itself: the version the link names
        {RC_BLUE, 102, 1},   // never received: searched for
    };
    start([&] {
        open();
        broadcast_pages(PAGES);
        for (const auto &c : cases) {
            keys({1, 0, 0});
            ASSERT_EQ(txt_cur_page, 100u);
            ASSERT_EQ(color_key_page[0], 101u) << "the page's own links";
            keys({c.key});
            EXPECT_EQ(txt_cur_page, c.page) << int(c.key);
            EXPECT_EQ(txt_cur_subpage, c.subpage) << int(c.key);
        }
        keys({RC_EXIT});
    });
}

TEST_F(TtxtScreen, TheMixShowsThePictureThroughThePageAndThenBlanksItAgain)
{
    // The decoder's background colour stands for the picture under the page's black cells.
    const auto background = [&] {
        const sim::Image shot = board.display.capture();
        const uint8_t *p = shot.pixel(355, 75); // a space of row 1, in black
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    start([&] {
        drv_video_set_background(200, 8, 8);
        open();
        broadcast_pages("page number=100\n  row number=1 text=\"Mixed\"\n");
        const std::array<int, 3> opaque = {0, 0, 0};
        EXPECT_EQ(background(), opaque);
        keys({RC_WHITE});
        EXPECT_EQ(ttxt_mix_mode, 1);
        const std::array<int, 3> mixed = background();
        EXPECT_GT(mixed[0] + mixed[1] + mixed[2], 60) << "the picture shows through";
        keys({RC_WHITE});
        EXPECT_EQ(ttxt_mix_mode, 2);
        EXPECT_NE(background(), opaque);
        keys({RC_WHITE});
        EXPECT_EQ(ttxt_mix_mode, 0);
        EXPECT_EQ(background(), opaque) << "an opaque page over a blanked picture";
        keys({RC_EXIT});
    });
}

TEST_F(TtxtScreen, DvbSubtitlesAndTeletextSubtitlesExcludeEachOther)
{
    start([&] {
        drv_subt_init();
        drv_subt_start(0x303, 1, 3);
        ASSERT_EQ(drv_subt_is_running(), 1);
        osd_ttxt_subtitle_start(0, 0, 0x88);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0) << "refused while DVB subtitles run";
        open();
        EXPECT_EQ(drv_subt_is_running(), 0) << "the screen suspends them";
        keys({RC_EXIT});
        EXPECT_EQ(drv_subt_is_running(), 1) << "and resumes them";
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0) << "no teletext subtitles after the screen";

        drv_subt_stop();
        osd_ttxt_subtitle_start(0, 0, 0x88);
        ASSERT_EQ(osd_ttxt_subtitle_is_on(), 1);
        drv_subt_start(0x303, 1, 3);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0) << "a DVB start stops them";
        drv_subt_stop();
    });
}

TEST_F(TtxtScreen, AHeaderOfTallAndNormalCellsDrawsEachWhole)
{
    start([&] {
        open();
        // Double height from column 8 of the header: the cells after it reach into row 1, which
        // the page does not send; the normal ones before it do not.
        send({test::ttx_header(1, 0x00, 0, 0, "\x0dTALL HEADER")});
        EXPECT_GT(ink_in_cell(0, 9, WHITE), 10) << "the upper half of T";
        EXPECT_GT(ink_in_cell(1, 9, WHITE), 10) << "its lower half";
        EXPECT_GT(ink_in_cell(0, 2, YELLOW), 10) << "P";
        EXPECT_EQ(ink_in_cell(1, 2, YELLOW), 0);
        keys({RC_EXIT});
    });
}

} // namespace
