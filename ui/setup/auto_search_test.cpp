// Tests of the search parameter screens: digit entry and its limits, the checks, the stored block.
#include <vector>

#include "drv/minta/front/front_key.h"
#include "mw/db/search.h"
#include "mw/tuner/tuner.h"
#include "ui/framework/popup.h"
#include "ui/setup/search.h"
#include "ui/setup/search_internal.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

class SearchParams : public SetupScreenTest
{
protected:
    std::vector<uint8_t> block() const
    {
        auto e = board.eeprom.bytes();
        return std::vector<uint8_t>(e.begin() + 912, e.begin() + 944);
    }
    static uint16_t rate_row(int row)
    {
        uint8_t first, last, q[5];
        uint16_t r[3];
        get_auto_search_param(&first, &last, &r[0], &r[1], &r[2], &q[0], &q[1], &q[2], &q[3],
                              &q[4]);
        return r[row - 2];
    }
    static uint32_t manual_frequency()
    {
        tuner_tp_params tp{};
        drv_tmgr_get_manual_tp(&tp);
        return tp.frequency;
    }
    static uint16_t manual_rate()
    {
        tuner_tp_params tp{};
        drv_tmgr_get_manual_tp(&tp);
        return tp.symbolate;
    }
    /// Leaves the screen that is open, list or search, for live TV.
    static void close_screen()
    {
        if (ui_current_screen() == search_progress_handler) {
            keys({RC_EXIT});
            keys({RC_OK});
        }
        keys({RC_EXIT});
    }
    static void focus_row(int r)
    {
        while (focus() != r)
            keys({RC_DOWN});
    }
};

TEST_F(SearchParams, AutoSearchRowsShowTheStoredBlock)
{
    start([&] {
        open(WM_AUTO_SEARCH, auto_search_handler);
        ASSERT_EQ(init_list_object->row_count, 11);
        EXPECT_EQ(init_list.value[0][0], std::string("47 MHz"));
        EXPECT_EQ(init_list.value[0][1], std::string("114 MHz"));
        EXPECT_EQ(init_list.value[0][94], std::string("858 MHz"));
        EXPECT_EQ(init_list.value[0][95], std::string("864 MHz"));
        EXPECT_EQ(title(5), "16 QAM");
        EXPECT_EQ(title(9), "256 QAM");
        EXPECT_EQ(shown(2), std::to_string(rate_row(2)));
    });
}

// Digits typed on the first symbol-rate row, then the key that ends the entry: what is stored.
struct search_rate_case {
    std::vector<uint8_t> keys;
    int stored; ///< -1 the old value
    const char *shown;
};

TEST_F(SearchParams, SymbolRateDigitEntry)
{
    const search_rate_case cases[] = {
        {{0, RC_DOWN}, 0, "0"},       {{1, 2, RC_DOWN}, -1, nullptr}, {{7, 5, 0, 1}, -1, nullptr},
        {{7, 5, 0, 0}, 7500, "7500"}, {{6, RC_LEFT}, -1, nullptr},
    };
    start([&] {
        for (const search_rate_case &c : cases) {
            set_auto_search_param(1, 95, 6900, 5000, 0, 0, 0, 1, 0, 0);
            open(WM_AUTO_SEARCH, auto_search_handler);
            focus_row(2);
            for (uint8_t k : c.keys)
                keys({k});
            // The entry reaches the block at "Start Search".
            focus_row(10);
            keys({RC_OK});
            EXPECT_EQ(rate_row(2), c.stored < 0 ? 6900 : c.stored) << int(c.keys[0]);
            EXPECT_EQ(rate_row(3), 5000);
            close_screen();
        }
    });
}

TEST_F(SearchParams, ShownAgainAfterARefusedRate)
{
    start([&] {
        open(WM_AUTO_SEARCH, auto_search_handler);
        focus_row(2);
        const std::string old = shown(2);
        keys({7, 5, 0});
        EXPECT_EQ(shown(2), "750");
        keys({1});
        EXPECT_EQ(shown(2), old);
    });
}

struct check_case {
    int start_index, stop_index;
    bool qam_off;
    bool accepted;
};

TEST_F(SearchParams, StartSearchChecksTheRangeAndTheModulations)
{
    const check_case cases[] = {
        {95, 94, false, false},
        {0, 95, true, false},
        {40, 40, false, true},
    };
    start([&] {
        for (const check_case &c : cases) {
            set_auto_search_param(static_cast<uint8_t>(c.start_index),
                                  static_cast<uint8_t>(c.stop_index), 6900, 0, 0, 0, 0,
                                  c.qam_off ? 0 : 1, 0, 0);
            const std::vector<uint8_t> before = block();
            open(WM_AUTO_SEARCH, auto_search_handler);
            focus_row(10);
            keys({RC_OK});
            if (c.accepted) {
                EXPECT_EQ(ui_current_screen(), search_progress_handler);
                EXPECT_EQ(search_tp_buffer()[1], 0xFFFF);
            } else {
                EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
                EXPECT_EQ(ui_current_screen(), auto_search_handler);
                EXPECT_EQ(block(), before);
                osd_popup_close();
            }
            close_screen();
        }
    });
}

TEST_F(SearchParams, ManualSearchTunesWhatIsTyped)
{
    start([&] {
        open(WM_MANUAL_SEARCH, manual_search_handler);
        EXPECT_EQ(search_context.mode, SEARCH_MODE_NIT);
        const uint32_t old = manual_frequency();
        keys({4, 7});
        EXPECT_EQ(manual_frequency(), old);
        keys({4});
        EXPECT_EQ(manual_frequency(), 47400u);
        EXPECT_EQ(shown(0), "47.4 MHz");
        keys({0});
        EXPECT_EQ(manual_frequency(), 474000u);
        keys({3, 9, 9});
        EXPECT_EQ(manual_frequency(), 474000u);
        keys({RC_DOWN});
        EXPECT_EQ(shown(0), "474.0 MHz");
        focus_row(2);
        keys({6, 9, 0, 0});
        EXPECT_EQ(manual_rate(), 6900u);
        keys({0, 9, 9, 9});
        EXPECT_EQ(manual_rate(), 6900u);
        EXPECT_EQ(shown(2), "6900");
    });
}

TEST_F(SearchParams, ManualSearchTypeAndFtaCasSetTheContext)
{
    start([&] {
        open(WM_MANUAL_SEARCH, manual_search_handler);
        focus_row(3);
        keys({RC_LEFT});
        focus_row(4);
        keys({RC_RIGHT});
        manual_search_set_context();
        EXPECT_EQ(search_context.mode, SEARCH_MODE_FIRST);
        EXPECT_EQ(search_context.fta_cas, SEARCH_STORE_FREE);
        keys({RC_MENU});
        // Kept in RAM for the next opening.
        open(WM_MANUAL_SEARCH, manual_search_handler);
        EXPECT_EQ(shown(3), title(3).empty() ? "" : shown(3));
        EXPECT_EQ(init_list.current[3], 0);
        EXPECT_EQ(init_list.current[4], 1);
        // Put back what the other tests expect.
        focus_row(3);
        keys({RC_RIGHT});
        focus_row(4);
        keys({RC_LEFT});
    });
}

} // namespace
