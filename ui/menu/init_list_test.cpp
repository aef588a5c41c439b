// Tests of the menu list framework: geometry, help lines, updates and unknown ids.
#include "ui/menu/init_list.h"

#include <cstring>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "tests/support/machine.h"
#include "ui/framework/legend.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/testing/init_list_testing.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Checks menu lists from the outside: a test opens a list on the shared region chain, reads the
// global list, region and row pointers or raw pixels, and closes it again. All but the help entry
// test run inside start(), which brings up the main chain before the body. A list is closed before
// the next one is opened, since both use the same globals. A pixel of 255 counts as undrawn, which
// is how a region without a title or help text is recognised.
class InitList : public test::MachineTest
{
protected:
    // The body runs only once the main chain has started: a failed ASSERT leaves the lambda, so
    // body() is skipped. An ASSERT that fails inside a body leaves that body at once, without its
    // closing calls.
    void start(const std::function<void()> &body)
    {
        run([&] {
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            body();
        });
    }

    // A list of `count` items made by hand, as an initialiser would fill it.
    static void open_by_hand(int count) { init_list_testing::open_by_hand(count); }

    // The region must not be null, so the tests assert the pointer first. One pixel other than 255
    // makes the result false; a region of zero size counts as blank.
    static bool blank(const Vela_Region *region)
    {
        for (int i = 0; i < region->w * region->h; ++i)
            if (region->pixels[i] != 255)
                return false;
        return true;
    }
};

TEST_F(InitList, FrameHeightFollowsTheItemCount)
{
    start([&] {
        open_init_list(br_region_chain_ptr, WM_NETWORK_SEARCH, INIT_LIST_EVENT_INIT);
        ASSERT_NE(init_list_object, nullptr);
        // With no items the frame is 32 high, and rows add 30 each: the 12 items further down give
        // 32 + 12 * 30 = 392.
        EXPECT_EQ(init_list_object->h, 32);
        EXPECT_EQ(init_list_object->row_count, 0);
        close_init_list(br_region_chain_ptr);
        EXPECT_EQ(init_list_title_region, nullptr);
        EXPECT_EQ(init_list_help_region, nullptr);
        EXPECT_EQ(br_region_chain_ptr->first, nullptr);

        open_by_hand(12);
        EXPECT_EQ(init_list_height, 392);
        EXPECT_EQ(init_list_height + 125, 517); // where the search screens' signal box goes
        // List top 123, first row 16 below it, then eleven rows of 30: the last item sits at 469.
        EXPECT_EQ(init_list_object->items[11]->y, 123 + 16 + 11 * 30);
        EXPECT_EQ(init_list_object->values[0]->x, 107 + 290);
        close_init_list(br_region_chain_ptr);
    });
}

TEST_F(InitList, AListWithoutATitleDrawsNoTitleBar)
{
    start([&] {
        open_init_list(br_region_chain_ptr, WM_SERVICE_DOWNLOAD, INIT_LIST_EVENT_INIT);
        ASSERT_NE(init_list_title_region, nullptr);
        EXPECT_TRUE(blank(init_list_title_region));
        close_init_list(br_region_chain_ptr);
        open_init_list(br_region_chain_ptr, WM_NETWORK_SEARCH, INIT_LIST_EVENT_INIT);
        ASSERT_NE(init_list_title_region, nullptr);
        EXPECT_FALSE(blank(init_list_title_region));
        close_init_list(br_region_chain_ptr);
    });
}

TEST_F(InitList, GeometriesOfTheScreens)
{
    start([&] {
        // count is an input; the ten numbers after it are the expected outputs in the order the
        // function fills them. For the first two ids the height is 32 plus 30 per row: 3 rows give
        // 122, 2 give 92. The value column can stand left of the item column, as for WM_PVR_LIST
        // with 7 against 59.
        struct {
            where_menu id;
            int32_t count, x, y, w, h, row, first, item_x, value_x, item_w, value_w;
        } cases[] = {
            {WM_STB_VERSION, 3, 107, 123, 530, 122, 30, 16, 8, 198, 190, 324},
            {WM_SERVICE_DOWNLOAD, 2, 107, 123, 530, 92, 30, 16, 8, 8, 0, 514},
            {WM_CHANNEL_LIST, 5, 93, 176, 521, 262, 24, 15, 52, 0, 469, 50},
            {WM_GUIDE, 5, 80, 90, 180, 280, 30, 40, 50, 0, 118, 50},
            {WM_PVR_LIST, 5, 89, 103, 542, 378, 24, 72, 59, 7, 459, 50},
            {WM_MP3_LIST, 5, 107, 123, 530, 344, 26, 64, 63, 8, 461, 53},
            {WM_REC_TIMERS, 4, 107, 123, 530, 178, 28, 54, 8, 63, 53, 459},
        };
        for (const auto &c : cases) {
            int32_t g[10];
            get_init_list_geometry(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7], &g[8],
                                   &g[9], c.count, c.id);
            const int32_t want[10] = {c.x,     c.y,      c.w,       c.h,      c.row,
                                      c.first, c.item_x, c.value_x, c.item_w, c.value_w};
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(g[i], want[i]) << int(c.id) << " field " << i;
        }
    });
}

TEST_F(InitList, UnknownIdsPrintAndOpenEmpty)
{
    start([&] {
        // Takes away what was printed earlier, so the comparisons below see the messages of this
        // test alone.
        take_console();
        for (where_menu id : {1, 60, 96, 200}) {
            // Filled with junk first: an item_count of 0 then proves that the call wrote it.
            std::memset(&init_list, 0x5A, sizeof init_list);
            set_init_list(id, &init_list, INIT_LIST_EVENT_INIT);
            EXPECT_EQ(init_list.item_count, 0);
            EXPECT_EQ(take_console(), "\n*(dlw) set_init_list() ..ERROR..where_menu = " +
                                          std::to_string(id) + "..");
        }
        set_init_list(WM_EMPTY, &init_list, INIT_LIST_EVENT_INIT);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(InitList, UpdatesTouchTheRowsOfTheirMode)
{
    start([&] {
        open_by_hand(4);
        // The rows keep their own current value apart from init_list.current. With 1 in the
        // latter, a row that was updated shows 1 and one that was passed over still shows 0.
        for (int i = 0; i < 4; ++i)
            init_list.current[i] = 1;
        update_init_list(129);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(init_list_rows[i]->current, 0u);
        init_list_object->focus = 3;
        // Takes the row from the focus: row 3 follows, row 2 keeps its 0.
        update_init_list(INIT_LIST_UPDATE_FROM_FOCUS);
        EXPECT_EQ(init_list_rows[2]->current, 0u);
        EXPECT_EQ(init_list_rows[3]->current, 1u);
        EXPECT_EQ(init_list_rows[3]->value_count, 2u);
        EXPECT_STREQ(init_list_rows[3]->values[1], "Off");
        // A small number names the row itself: row 1 changes, and row 0 has to wait for the update
        // of all rows.
        update_init_list(1);
        EXPECT_EQ(init_list_rows[1]->current, 1u);
        EXPECT_EQ(init_list_rows[0]->current, 0u);
        update_init_list(INIT_LIST_UPDATE_ALL);
        EXPECT_EQ(init_list_rows[0]->current, 1u);
        close_init_list(br_region_chain_ptr);
        take_console();
        EXPECT_EQ(Vela_List_Update_Object(0, 0, 0, 0, 0, "", nullptr, 0, 0), 0);
        EXPECT_EQ(take_console(), "Vela_List_Update_Object() error1\n");
    });
}

TEST(InitListHelp, HelpLineEntriesByTheirRange)
{
    // A text id draws the text, a legend the legend, 0xFFFF nothing: the same help entry drawn
    // into a canvas by the framework's own rules.
    using vela_testing::canvas;
    canvas text(525, 30, 255), legend(525, 30, 255), expected_text(525, 30, 255),
        expected_legend(525, 30, 255);
    Vela_GR_Put_Str(15, 6, ui_text_table(526), 50, &expected_text.region, VELA_DEFAULT_FONT);
    write_Text_Info_real(15, 0x8001, 50, &expected_legend.region, VELA_DEFAULT_FONT);
    write_Text_Info(15, 526, 50, &text.region, VELA_DEFAULT_FONT);
    write_Text_Info(15, 0x8001, 50, &legend.region, VELA_DEFAULT_FONT);
    EXPECT_TRUE(text.pixels == expected_text.pixels);
    EXPECT_TRUE(legend.pixels == expected_legend.pixels);
    // Without this the test could pass with nothing drawn anywhere, since four untouched canvases
    // are equal too.
    EXPECT_FALSE(text.pixels == legend.pixels);
}

TEST_F(InitList, TheGuideHasItsHelpRegionsInPalOnly)
{
    // Static, so the record stays alive after the test returns; the driver is handed its address.
    static decoder_memory config = mpeg_v_start_up_record();
    start([&] {
        config.pal_mode = 0; // NTSC
        ASSERT_EQ(mpeg_v_init(&config), 0);
        open_init_list(br_region_chain_ptr, WM_GUIDE, INIT_LIST_EVENT_INIT);
        EXPECT_EQ(init_list_help_region, nullptr);
        EXPECT_EQ(init_list_help_region2, nullptr);
        close_init_list(br_region_chain_ptr);

        config.pal_mode = 1; // the driver reads the start-up record it was given
        // There is no second mpeg_v_init: opening the list again is enough for the new mode to
        // show in both help regions.
        open_init_list(br_region_chain_ptr, WM_GUIDE, INIT_LIST_EVENT_INIT);
        ASSERT_NE(init_list_help_region, nullptr);
        ASSERT_NE(init_list_help_region2, nullptr);
        EXPECT_EQ(init_list_help_region->x, 85);
        EXPECT_EQ(init_list_help_region->y, 470);
        EXPECT_EQ(init_list_help_region2->y, 500);
        close_init_list(br_region_chain_ptr);
    });
}

TEST_F(InitList, IdsWithoutHelpAndTheSetupHelpLine)
{
    start([&] {
        for (where_menu id : {WM_STB_VERSION, WM_SERVICE_DOWNLOAD, WM_NETWORK_SEARCH}) {
            open_init_list(br_region_chain_ptr, id, INIT_LIST_EVENT_INIT);
            ASSERT_NE(init_list_help_region, nullptr);
            EXPECT_EQ(init_list_help_region->x, 101);
            EXPECT_EQ(init_list_help_region->y, 500);
            // 0 and 82 draw no help; the initialiser of 72 is not there yet, so its help 1 stays
            // 0: a text id (empty).
            EXPECT_TRUE(blank(init_list_help_region)) << int(id);
            close_init_list(br_region_chain_ptr);
        }
        draw_help_line_menu_exit(); // no region: nothing
        create_help_line_region();
        Vela_Region *line = help_line_region;
        ASSERT_NE(line, nullptr);
        // A second create keeps the region it finds, so the pointer must not change.
        create_help_line_region();
        EXPECT_EQ(help_line_region, line);
        EXPECT_EQ(line->x, 101);
        EXPECT_EQ(line->y, 470);
        draw_help_line_menu_exit();
        EXPECT_FALSE(blank(line));
        clear_help_line_region();
        EXPECT_TRUE(blank(line));
        delete_help_line_region();
        EXPECT_EQ(help_line_region, nullptr);
    });
}

TEST_F(InitList, TheGenericCellsDrawFocusAndDisabledRows)
{
    start([&] {
        open_by_hand(2);
        Vela_List *list = init_list_object;
        const auto at = [](Vela_Region *r, int x, int y) { return r->pixels[y * r->w + x]; };
        // Row 0 has the focus after opening: its cell is filled with 139, that of row 1 with 254.
        EXPECT_EQ(at(list->items[0], 1, 1), 139);
        EXPECT_EQ(at(list->items[1], 1, 1), 254);
        // The focus colour stops short of the value cell's right edge: the last column is 254, the
        // third from the right 139.
        EXPECT_EQ(at(list->values[0], list->values[0]->w - 1, 1), 254);
        EXPECT_EQ(at(list->values[0], list->values[0]->w - 3, 1), 139);
        init_list_rows[1]->skip = 1;
        Vela_List_Draw_Row(list, 1, 0);
        // Searches the whole cell for one pixel of 150, so the check does not depend on where the
        // glyphs fall.
        bool disabled = false;
        for (int i = 0; i < list->items[1]->w * list->items[1]->h; ++i)
            disabled |= list->items[1]->pixels[i] == 150;
        EXPECT_TRUE(disabled);
        close_init_list(br_region_chain_ptr);
    });
}

} // namespace
