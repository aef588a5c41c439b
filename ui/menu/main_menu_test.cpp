// Tests of the main menu: navigation, sliding, opening items, the service code, the Common
// Interface row and the menu key of live TV.
#include "ui/menu/main_menu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/ota/ota.h"
#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/service/service_menu.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

class MainMenu : public test::MachineTest
{
protected:
    void start(const std::function<void()> &body)
    {
        run([&] {
            // Live TV with one channel, past its start-up, is where the menu key is pressed.
            test::start_empty_database();
            test::add_channel("TV");
            set_cur_ch_index(0);
            db_init_channel_list_view(0);
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            // The video decoder, which shows live TV's boot picture.
            decoder_memory video = mpeg_v_start_up_record();
            ASSERT_EQ(mpeg_v_init(&video), 0);
            main_menu_create();
            main_menu_set_ci_label();
            ui_switch_screen(livetv_handler, 0);
            for (int i = 0; i < 5; ++i)
                livetv_handler();
            drain();
            body();
        });
    }

    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }
    std::vector<ui_msg> drain() { return screen_testing::drain(); }

    void enter()
    {
        keys({RC_MENU});
        ASSERT_EQ(ui_current_screen(), main_menu_handler);
        const auto posted = drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].code, MSG_UI_POPUP_LIST_ANSWER);
    }

    // The menu's regions, by their depth.
    Vela_Region *region(int32_t depth)
    {
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->depth == depth)
                return r;
        return nullptr;
    }
};

constexpr int32_t GROUPS = 20, ITEMS = 5;

TEST_F(MainMenu, TheMenuKeyOfLiveTvOpensTheMenuOnItsFirstGroup)
{
    start([&] {
        enter();
        EXPECT_EQ(ui_get_state(), UI_STATE_MAIN_MENU);
        EXPECT_EQ(main_menu_active, 1);
        ui_screen_handler previous;
        EXPECT_EQ(ui_get_prev_screen(&previous), livetv_handler);
        Vela_Region *groups = region(GROUPS);
        ASSERT_NE(groups, nullptr);
        EXPECT_EQ(groups->visible, 1);
        EXPECT_EQ(region(ITEMS)->visible, 0);
        // "User Setting" focused: 58 under its label only, the label in 252.
        const int32_t w = dvb_text_get_width(ui_text_table(927));
        const auto at = [&](int x, int y) { return groups->pixels[y * groups->w + x]; };
        EXPECT_EQ(at(1, 11), 58);
        EXPECT_EQ(at(w + 19, 39), 58);
        EXPECT_EQ(at(w + 20, 11), 254);
        EXPECT_EQ(at(1, 41), 254);
        bool label = false;
        for (int x = 10; x < 10 + w; ++x)
            for (int y = 15; y < 35; ++y)
                label |= at(x, y) == 252;
        EXPECT_TRUE(label);
    });
}

TEST_F(MainMenu, ALabelWiderThanItsColumnEndsInADotAndItsBandStopsAtTheEdge)
{
    start([&] {
        enter();
        // A group label longer than any of the table's: "User Setting" in long Slovak wording.
        static const char LONG_LABEL[] = "\x06Pou\xBE\xEDvate\xB5sk\xE9 nastavenia skupiny";
        main_menu_table[0].text = LONG_LABEL;
        main_menu_redraw();
        Vela_Region *groups = region(GROUPS);
        const char *label = LONG_LABEL;
        constexpr int32_t ROOM = 214 - 10;
        ASSERT_GT(dvb_text_get_width(label), ROOM) << "the case needs a label wider than the room";

        // The label as the cut of aligned text makes it: the first character (after the
        // selector) whose prefix and a "." no longer fit is replaced by "." at its index counted
        // from the start of the string, selector included.
        const std::string text = label;
        const size_t first = text[1] == ' ' ? 2 : 1;
        std::string cut;
        for (size_t i = 0; first + i < text.size(); ++i) {
            if (dvb_text_get_width((text.substr(0, first + i + 1) + ".").c_str()) > ROOM) {
                cut = text.substr(0, i) + ".";
                break;
            }
        }
        ASSERT_FALSE(cut.empty());
        // Group 0's band and label, as they should be.
        const auto row_is = [&](uint8_t band, uint8_t colour) {
            std::vector<uint8_t> pixels(size_t(groups->w) * 30, 254);
            Vela_Region expected{};
            expected.w = groups->w;
            expected.h = 30;
            expected.pixels = pixels.data();
            Vela_GR_Draw_Rectangle(&expected, 0, 0, groups->w, 30, band);
            Vela_GR_Put_Str(10, 5, cut.c_str(), colour, &expected, VELA_DEFAULT_FONT);
            return std::equal(pixels.begin(), pixels.end(), groups->pixels + 10 * groups->w);
        };
        EXPECT_TRUE(row_is(58, 252)) << "focused, as \"" << cut << "\" on a band to the edge";
        keys({RC_RIGHT});
        EXPECT_TRUE(row_is(254, 61)) << "open, as \"" << cut << "\"";
    });
}

TEST_F(MainMenu, GroupsAndItemsWrap)
{
    start([&] {
        enter();
        keys({RC_UP});
        EXPECT_EQ(main_menu_focused_group(), 5);
        keys({RC_DOWN});
        EXPECT_EQ(main_menu_focused_group(), 0);
        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_RIGHT}); // DVR Setup
        EXPECT_EQ(main_menu_focus_column(), 1);
        keys({RC_UP}); // HDD Format
        EXPECT_EQ(main_menu_focused_item(), 3);
        keys({RC_DOWN});
        EXPECT_EQ(main_menu_focused_item(), 0); // Record Timer Setting
    });
}

TEST_F(MainMenu, OkOpensAGroupAsRightDoesAndLeftClosesIt)
{
    start([&] {
        enter();
        keys({RC_DOWN, RC_OK});
        Vela_Region *items = region(ITEMS);
        EXPECT_EQ(main_menu_focus_column(), 1);
        EXPECT_EQ(items->visible, 1);
        EXPECT_EQ(items->x, 331);
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        keys({RC_LEFT});
        EXPECT_EQ(main_menu_focus_column(), 0);
        EXPECT_EQ(items->visible, 0);
        EXPECT_EQ(items->x, 154);
        keys({RC_RIGHT});
        EXPECT_EQ(items->x, 331);
        keys({RC_RIGHT}); // nothing with the items focused
        EXPECT_EQ(main_menu_focus_column(), 1);
    });
}

TEST_F(MainMenu, OkOnAnItemOpensItsListAndHandler)
{
    start([&] {
        enter();
        keys({RC_RIGHT, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_OK}); // Local Time Setup
        EXPECT_EQ(ui_get_state(), 55);
        EXPECT_EQ(ui_current_screen(), time_setup_handler);
        ui_screen_handler previous;
        EXPECT_EQ(ui_get_prev_screen(&previous), main_menu_handler);
        ASSERT_NE(init_list_object, nullptr);
        EXPECT_EQ(init_list_object->h, 32 + 3 * 30); // its three rows
        EXPECT_EQ(region(GROUPS)->visible, 0);
        close_init_list(br_region_chain_ptr);
    });
}

TEST_F(MainMenu, TheRecordTimerRowOpensItsListAndExitLeaves)
{
    start([&] {
        enter();
        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_RIGHT, RC_OK}); // DVR Setup, Record Timer Setting
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler);
        EXPECT_EQ(ui_get_state(), WM_REC_TIMERS);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(ui_get_state(), UI_STATE_LIVE);
    });
}

TEST_F(MainMenu, ExitReturnsToLiveTvWithAnEmptyOsd)
{
    start([&] {
        enter();
        keys({RC_RIGHT, RC_EXIT});
        EXPECT_EQ(ui_get_state(), UI_STATE_LIVE);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(main_menu_active, 0);
        EXPECT_EQ(main_menu_focus_column(), 0);
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            EXPECT_NE(r->visible, 1) << r->depth;
        // Menu from live TV again: the menu key enters once more.
        enter();
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(MainMenu, TheServiceCodeOpensTheServiceDownload)
{
    start([&] {
        enter();
        keys({8, 4, 2, 2, 6});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        keys({RC_DOWN, 8, 4, 2, 6});
        EXPECT_EQ(ui_current_screen(), service_download_handler);
        ASSERT_NE(init_list_object, nullptr);
        close_init_list(br_region_chain_ptr);
        ui_back_screen();
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        keys({8, 4, 1, 2, 6}); // 1 is not in the code: the entry starts again
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
    });
}

TEST_F(MainMenu, LanguageChangesRelabelButKeepAModuleName)
{
    start([&] {
        main_menu_ci_status(0x50502, 1, 0);
        EXPECT_STREQ(main_menu_table[23].text, ui_text_table(TEXT_INITIALIZING));
        main_menu_ci_status(0x50505, 2, 0); // slot 2 changes nothing
        EXPECT_STREQ(main_menu_table[23].text, ui_text_table(TEXT_INITIALIZING));
        main_menu_ci_status(0x50505, 1, 0);
        EXPECT_STREQ(main_menu_table[23].text, ui_text_table(TEXT_NO_CI_MODULE));

        set_menu_language(1);
        ui_set_menu_language_texts();
        for (int i = 0; i < 24; ++i)
            EXPECT_STREQ(main_menu_table[i].text,
                         ui_text_in_column(1, uint16_t(main_menu_table[i].text_id)))
                << i;
        main_menu_ci_status(0x50504, 1, 0);
        EXPECT_EQ(main_menu_table[23].text_id, 0xFFFFu);
        const char *name = main_menu_table[23].text;
        set_menu_language(2);
        ui_set_menu_language_texts();
        EXPECT_EQ(main_menu_table[23].text, name);
        EXPECT_STREQ(main_menu_table[0].text, ui_text_in_column(2, 927));
    });
}

TEST(MainMenuTree, SiblingsParentsAndChildren)
{
    EXPECT_EQ(Vela_GR_Tree_Count_Siblings(0, main_menu_table), 6);
    EXPECT_EQ(Vela_GR_Tree_Count_Siblings(9, main_menu_table), 2);
    int rows[25];
    EXPECT_EQ(Vela_GR_Tree_List_Siblings(14, rows, main_menu_table), 4);
    EXPECT_EQ(rows[3], 17);
    EXPECT_EQ(Vela_GR_Tree_Parent(16, main_menu_table), 14);
    EXPECT_EQ(Vela_GR_Tree_Parent(7, main_menu_table), 0);
    EXPECT_EQ(Vela_GR_Tree_Nth_Child(8, 1, main_menu_table), 9);
}

} // namespace
