// Tests of the search screen's list handling: the order, the NIT replacement and its room, the
// service filter of the console's search.
#include "mw/db/fields.h"
#include "mw/db/search.h"
#include "mw/db/tables.h"
#include "ui/framework/popup.h"
#include "ui/setup/search.h"
#include "ui/setup/search_internal.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

// Each test builds its own list before anything else, because the list, its order and
// search_context are reached through free functions and a global, not through the fixture.
class SearchList : public SetupScreenTest
{
};

// A NIT of transponders from 50 MHz up in steps of 100 kHz, below the searched one.
int unlisted(uint16_t i, uint32_t *frequency, uint16_t *rate, uint8_t *modulation)
{
    *frequency = 50000 + 100u * i;
    *rate = 6875;
    *modulation = 2;
    // The largest case reads at most entry 1999, which gives 50000 + 199900 = 249900. That stays
    // under 306000, so this reader never yields the searched transponder.
    return 0;
}

// Entries 0, 1 and 2 come out as 314000, 306000 and 330000, so the searched transponder is in the
// NIT, but not first.
int lists_searched(uint16_t i, uint32_t *frequency, uint16_t *rate, uint8_t *modulation)
{
    *frequency = i == 1 ? 306000 : 314000 + 8000u * i;
    *rate = 6875;
    *modulation = 2;
    return 0;
}

// One run: how many transponders the NIT announces, who reads them, and how many the list must
// hold afterwards.
struct nit_case {
    uint16_t count;
    search_nit_reader reader;
    int entries;
};

TEST_F(SearchList, NitReplacesTheListWithinItsRoom)
{
    // A NIT without the searched transponder gains one entry for it: 3 gives 4, and 255 gives 256,
    // a count that no longer fits in 8 bits. 2000 is cut to one below the buffer size, which
    // leaves a slot for the 0xFFFF end mark.
    const nit_case cases[] = {
        {3, lists_searched, 3},
        {3, unlisted, 4},
        {255, unlisted, 256},
        {2000, unlisted, SCH_TP_BUFFER_ENTRIES - 1},
    };
    // A failed ASSERT returns from this lambda only, which skips the cases still to come.
    start([&] {
        for (const nit_case &c : cases) {
            search_list_make_manual(306000, 6875, 2);
            search_context.mode = SEARCH_MODE_NIT;
            ASSERT_EQ(make_sch_tp_buf(), 1);
            EXPECT_EQ(search_list_from_nit_entries(c.count, c.reader), c.entries);
            const uint16_t *order = search_tp_buffer();
            EXPECT_EQ(order[c.entries], 0xFFFF);
            // The last used slot holds its own index, as in an order that runs straight through
            // the list.
            EXPECT_EQ(order[c.entries - 1], c.entries - 1);
            uint32_t f = 0;
            uint16_t s = 0;
            uint8_t m = 0;
            search_list_get_tp(0, &f, &s, &m);
            // When the NIT lacks the searched transponder, it is kept at entry 0. With
            // lists_searched, entry 0 would be 314000.
            if (c.reader == unlisted) {
                EXPECT_EQ(f, 306000u);
            }
            EXPECT_EQ(search_total(), c.entries);
        }
    });
}

TEST_F(SearchList, NoNitTranspondersLeaveTheList)
{
    start([&] {
        search_list_make_manual(306000, 6875, 2);
        ASSERT_EQ(make_sch_tp_buf(), 1);
        // The 0 returned here means nothing was replaced, not that the list is empty: the manual
        // entry is still counted below.
        EXPECT_EQ(search_list_from_nit_entries(0, unlisted), 0);
        EXPECT_EQ(search_list_count(), 1);
    });
}

TEST_F(SearchList, OrderByMode)
{
    start([&] {
        search_list_make_auto(10, 12, 6875, 6900, 0, 0, 0, 1, 0, 0);
        search_context.mode = SEARCH_MODE_LIST;
        // Channels 10 to 12 at two symbol rates make 3 x 2 = 6 entries.
        EXPECT_EQ(make_sch_tp_buf(), 6);
        search_context.mode = SEARCH_MODE_FIRST;
        EXPECT_EQ(make_sch_tp_buf(), 1);
        EXPECT_EQ(search_tp_buffer()[1], 0xFFFF);
        search_list_free();
        search_list_alloc(0);
        search_context.mode = SEARCH_MODE_LIST;
        // An empty list yields -1 rather than an order of length 0.
        EXPECT_EQ(make_sch_tp_buf(), -1);
    });
}

TEST(SearchFilter, FreeCaModeByType)
{
    const uint8_t types[] = {SEARCH_STORE_ALL, SEARCH_STORE_FREE, SEARCH_STORE_SCRAMBLED};
    // Rows follow types, columns are free_ca_mode 0 and 1. The CA mask stays at 0x55 throughout,
    // so only the mode and the store setting decide.
    const int expected[3][2] = {{1, 1}, {1, 0}, {0, 1}};
    for (int t = 0; t < 3; ++t) {
        search_context.fta_cas = types[t];
        for (uint8_t mode = 0; mode < 2; ++mode)
            EXPECT_EQ(search_filter_service_kind(mode, 0x55), expected[t][mode]) << t << mode;
    }
    // search_context outlives the test, so the last setting tried must not stay behind.
    search_context.fta_cas = SEARCH_STORE_ALL;
}

} // namespace

namespace
{

class SearchScreen : public setup_testing::SetupScreenTest
{
};

TEST_F(SearchScreen, AnEntryThatDoesNotLockEndsWithNoChannel)
{
    // The handler is run by hand, one call per pass, so a posted message has no effect until the
    // next call.
    start([&] {
        search_list_make_manual(306000, 6875, 2);
        search_context = {db_get_cable_sat_index(), SEARCH_MODE_FIRST, SEARCH_STORE_ALL};
        search_progress_open(br_region_chain_ptr, WM_MANUAL_SEARCH, INIT_LIST_EVENT_INIT);
        ui_switch_screen(search_progress_handler, 1);
        EXPECT_EQ(ui_get_state(), 79);
        ui_current_screen()();
        post(0x50D03, 3);
        ui_current_screen()(); // the entry ends
        ui_current_screen()(); // the search finishes
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
        EXPECT_EQ(db_get_max_ch(), 0);
    });
}

// Leaves the screen current without running its handler; the caller makes the first pass.
void open_one_entry_search()
{
    search_list_make_manual(306000, 6875, 2);
    search_context = {db_get_cable_sat_index(), SEARCH_MODE_FIRST, SEARCH_STORE_ALL};
    search_progress_open(br_region_chain_ptr, WM_MANUAL_SEARCH, INIT_LIST_EVENT_INIT);
    ui_switch_screen(search_progress_handler, 1);
}

TEST_F(SearchScreen, WithoutRoomForItsOrderNothingIsSearched)
{
    start([&] {
        search_list_make_manual(306000, 6875, 2);
        search_context = {db_get_cable_sat_index(), SEARCH_MODE_FIRST, SEARCH_STORE_ALL};
        take_console();
        // Set after the list is made, so the allocation that fails is the one for the order.
        board.kernel.fail_allocations(0);
        search_progress_open(br_region_chain_ptr, WM_MANUAL_SEARCH, INIT_LIST_EVENT_INIT);
        ui_switch_screen(search_progress_handler, 1);
        EXPECT_EQ(take_console(), "\r\n*(dlw) malloc(SCH_TP_BUFFER) error...."
                                  "\r\n*(dlw) make_sch_tp_buf() ERROR...");
        // The pop-up is already up before the handler has run once.
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
        ui_current_screen()();
        EXPECT_EQ(search_tp_buffer(), nullptr);
        EXPECT_EQ(db_get_max_ch(), 0);
    });
}

TEST_F(SearchScreen, AFailedFlashSaveShowsErrorAndKeepsTheServicesInRam)
{
    start([&] {
        open_one_entry_search();
        ui_current_screen()();
        post(0x50D03, 2);
        // What the database holds when it is saved, as a search would have stored it.
        const uint16_t tp = db_add_tp_from_search(0);
        ASSERT_NE(tp, 0xFFFF);
        ASSERT_GE(db_add_channel(db_get_cable_sat_index(), tp, "One", 0x101, 0x102, 0x101, 1, 1, 0,
                                 0, "Net", 1),
                  0);
        board.flash.fail_erase(0x7FFC0000);
        // Drops earlier output, so the text found below comes from the save.
        take_console();
        post(0x50D01, 1);
        // At most three passes, so a pop-up that never appears fails the check below instead of
        // hanging the test.
        for (int i = 0; i < 3 && osd_popup_get_kind() != OSD_POPUP_KEY; ++i)
            ui_current_screen()();
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
        EXPECT_NE(take_console().find("saving to flash failed"), std::string::npos);
        EXPECT_EQ(db_get_max_ch(), 1);
        board.flash.fail_erase(0x7FFC0000, 0);
    });
}

TEST_F(SearchScreen, TheResultIsBrowsedOverTheEntriesSearched)
{
    start([&] {
        // Channels 10 to 14 with the second rate 0 make five entries, one per channel.
        search_list_make_auto(10, 14, 6875, 0, 0, 0, 0, 1, 0, 0);
        search_context = {db_get_cable_sat_index(), SEARCH_MODE_LIST, SEARCH_STORE_ALL};
        search_progress_open(br_region_chain_ptr, WM_AUTO_SEARCH, INIT_LIST_EVENT_INIT);
        ui_switch_screen(search_progress_handler, 1);
        ASSERT_EQ(search_total(), 5);
        for (int entry = 0; entry < 5; ++entry) {
            ui_current_screen()();
            post(0x50D03, 3);
        }
        for (int i = 0; i < 3 && osd_popup_get_kind() != OSD_POPUP_KEY; ++i)
            ui_current_screen()();
        // The keys below only make sense with the pop-up open, so the test stops here without it.
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
        // The cursor followed the search to its last entry.
        EXPECT_EQ(search_cursor(), 4);
        post(0x50201, 15); // OK closes "No Channel"
        post(0x50201, 13);
        EXPECT_EQ(search_cursor(), 0); // down wraps
        // Up from entry 0 wraps back to the last entry, 4.
        post(0x50201, 12);
        EXPECT_EQ(search_cursor(), 4);
        post(0x50201, 40);
        EXPECT_EQ(search_cursor(), 0);
    });
}

} // namespace
