// Tests of the Software Upgrade screen: read-only rows, digit entry and arrow limits, and how the
// check's notices and the keys move its state and pop-ups.
#include <vector>

#include "drv/minta/front/front_key.h"
#include "mw/db/ota_block.h"
#include "mw/tuner/tuner.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui_text.h"
#include "ui/ota/upgrade.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

// RECEIVING and WRITTEN carry the codes of the notices that bring them about, so the same numbers
// appear below both as posted messages and as states. Idle has no name here and is compared with a
// plain 0.
constexpr uint32_t LOOKING = 1, QUESTION = 2, RECEIVING = 0x51308, WRITTEN = 0x51309;

// The helpers press keys and read rows, so they are called inside the body handed to start().
// Their ASSERTs leave the helper alone: after a failed open_user() or focus_row() the test body
// still runs on, and later failures may only follow from the first.
class UpgradeScreen : public SetupScreenTest
{
protected:
    /// The user's slot holds this transponder; the screen opens on it.
    void open_user(uint32_t frequency, uint16_t rate)
    {
        // Slot 2 is the one the "User" choice reads, and it is filled before the screen opens. The
        // screen comes up on slot 0, so a single Left wraps round to slot 2.
        ota_set_tp_info(2, 0, frequency, rate, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        open(WM_SOFTWARE_UPGRADE, ota_upgrade_handler);
        keys({RC_LEFT}); // "Factory 1" to "User"
        ASSERT_EQ(shown(0), text(924));
    }
    static void focus_row(int r)
    {
        // Five presses are enough to go round the five rows. The bound turns a row that can't take
        // the focus into a failed ASSERT instead of an endless loop.
        for (int i = 0; i < 5 && focus() != r; ++i)
            keys({RC_DOWN});
        ASSERT_EQ(focus(), r);
    }
    /// The text in the menu language, as the rows hold it.
    static std::string text(uint16_t id) { return ui_text_table(id); }
    // Reads back what the tuner manager holds, so a test can tell a value that was really applied
    // from one that is merely displayed.
    static tuner_tp_params manual()
    {
        tuner_tp_params tp{};
        drv_tmgr_get_manual_tp(&tp);
        return tp;
    }
};

// With a factory slot chosen the focus knows two stops, the slot row 0 and Start in row 4, and
// passes over rows 1 to 3 in both directions. Choosing "User" opens those rows to the focus.
TEST_F(UpgradeScreen, FactorySlotsKeepTheTransponderRowsReadOnly)
{
    start([&] {
        open(WM_SOFTWARE_UPGRADE, ota_upgrade_handler);
        ASSERT_EQ(init_list_object->row_count, 5);
        EXPECT_EQ(title(0), text(588));
        EXPECT_EQ(title(4), "Start");
        EXPECT_EQ(focus(), 0);
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 4);
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 0);
        keys({RC_UP});
        EXPECT_EQ(focus(), 4);
        // Up first leaves Start for row 0, because Right changes the slot only while the slot row
        // has the focus.
        keys({RC_UP, RC_RIGHT}); // "Factory 2": still read only
        EXPECT_EQ(shown(0), text(286));
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 4);
        keys({RC_UP, RC_RIGHT}); // "User": every row
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 1);
    });
}

// An entry is three digits in MHz, while the tuner takes kHz: 3, 0, 6 becomes 306000. The third
// digit applies the entry without OK.
TEST_F(UpgradeScreen, TypedFrequencyTunesTheManualTransponder)
{
    start([&] {
        open_user(650000, 6875);
        EXPECT_EQ(shown(1), "650 MHz");
        focus_row(1);
        // The first digit replaces the old value at once and stands right-aligned in the three
        // places.
        keys({3});
        EXPECT_EQ(shown(1), "  3 MHz");
        keys({0, 6});
        EXPECT_EQ(shown(1), "306 MHz");
        EXPECT_EQ(manual().frequency, 306000u);
        // A new frequency must leave the symbol rate of the slot as it was.
        EXPECT_EQ(manual().symbolate, 6875);
        // Outside the cable channels: dropped, the old value shown again.
        keys({9, 9, 9});
        EXPECT_EQ(shown(1), "306 MHz");
        EXPECT_EQ(manual().frequency, 306000u);
        // Two digits and a move: the entry is dropped.
        keys({4, 5, RC_DOWN});
        EXPECT_EQ(manual().frequency, 306000u);
    });
}

// One run on a freshly opened screen: the rate stored in the slot, the keys pressed on the symbol
// rate row, and the rate that both the tuner and the row must hold afterwards.
struct rate_case {
    std::vector<uint8_t> keys;
    uint16_t start, expected;
};

TEST_F(UpgradeScreen, SymbolRateDigitsAndArrows)
{
    // Four digits make an entry, taken from 1000 to 7500: 6900 is accepted, while 7501 and 0999
    // are dropped and 6875 stays. An arrow steps by 1, as from 6875 to 6876 or 6874, and wraps at
    // the ends: Left on 1000 gives 7500, Right on 7500 gives 1000.
    const rate_case cases[] = {
        {{7, 5, 0, 1}, 6875, 6875}, {{6, 9, 0, 0}, 6875, 6900}, {{RC_LEFT}, 1000, 7500},
        {{RC_RIGHT}, 7500, 1000},   {{RC_LEFT}, 7500, 7500},    {{RC_RIGHT}, 6875, 6876},
        {{RC_LEFT}, 6875, 6874},    {{0, 9, 9, 9}, 6875, 6875},
    };
    start([&] {
        for (const rate_case &c : cases) {
            open_user(650000, c.start);
            focus_row(3);
            for (uint8_t k : c.keys)
                keys({k});
            EXPECT_EQ(manual().symbolate, c.expected) << c.start << " " << int(c.keys[0]);
            EXPECT_EQ(shown(3), std::to_string(c.expected));
            // Leaves the screen, so that the next case loads its own start value through a new
            // opening.
            keys({RC_EXIT});
        }
    });
}

// Each press moves the frequency by 1 MHz and tunes at once: Right takes 650000 to 651000, then
// two Lefts pass 650000 and end at 649000.
TEST_F(UpgradeScreen, FrequencyArrowsStopAtTheCableChannels)
{
    start([&] {
        open_user(650000, 6875);
        focus_row(1);
        keys({RC_RIGHT});
        EXPECT_EQ(manual().frequency, 651000u);
        keys({RC_LEFT, RC_LEFT});
        EXPECT_EQ(manual().frequency, 649000u);
    });
}

TEST_F(UpgradeScreen, StartStoresTheTransponderAndMenuEndsTheLook)
{
    start([&] {
        open_user(650000, 6875);
        focus_row(4);
        keys({RC_OK});
        EXPECT_EQ(ota_upgrade_state(), LOOKING);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        // Reads slot 2 back, with null for the fields the test has no use for. The zeros make sure
        // that the compared values come from the slot.
        uint32_t frequency = 0;
        uint16_t rate = 0;
        ota_get_tp_info(2, nullptr, &frequency, nullptr, &rate, nullptr, nullptr);
        EXPECT_EQ(frequency, 650000u);
        EXPECT_EQ(rate, 6875);
        // During the look Menu cancels the check and closes its pop-up, but the upgrade screen
        // stays; it doesn't go back a menu.
        keys({RC_MENU});
        EXPECT_EQ(ota_upgrade_state(), 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(ui_current_screen(), ota_upgrade_handler);
    });
}

// Walks a whole download by posting the notices by hand: looking, the question, receiving,
// written. Each step relies on the state left by the one before, so the order of the posts
// matters.
TEST_F(UpgradeScreen, NoticesOfADownload)
{
    start([&] {
        open_user(650000, 6875);
        focus_row(4);
        keys({RC_OK});
        post(0x51305, 0x0200);
        EXPECT_EQ(ota_upgrade_state(), QUESTION);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        // The question opens with "Yes" selected, so OK alone accepts.
        keys({RC_OK});                                      // "Yes"
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE); // "Please Wait"
        post(0x51308, 0);
        EXPECT_EQ(ota_upgrade_state(), RECEIVING);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        post(0x51308, 40);
        // The same percent twice must be harmless: the state stays at receiving.
        post(0x51308, 40);
        EXPECT_EQ(ota_upgrade_state(), RECEIVING);
        post(0x51309, 100);
        EXPECT_EQ(ota_upgrade_state(), WRITTEN);
        // Nothing stops the write now.
        keys({RC_MENU, RC_EXIT});
        EXPECT_EQ(ota_upgrade_state(), WRITTEN);
        EXPECT_EQ(ui_current_screen(), ota_upgrade_handler);
    });
}

// Each of these notices ends a running look in the same way: back to idle, a pop-up that waits for
// a key, and the return value cleared.
TEST_F(UpgradeScreen, EndsOfACheck)
{
    struct end_case {
        uint32_t notice;
        uint32_t kind;
    };
    const end_case cases[] = {
        {0x51303, OSD_POPUP_KEY}, {0x51304, OSD_POPUP_KEY}, {0x51306, OSD_POPUP_KEY},
        {0x51307, OSD_POPUP_KEY}, {0x5130B, OSD_POPUP_KEY},
    };
    start([&] {
        for (const end_case &c : cases) {
            open_user(650000, 6875);
            focus_row(4);
            keys({RC_OK});
            // A value other than 0 is planted first; otherwise the check for 0 below would pass
            // even if the notice cleared nothing.
            ota_set_return_value(0x55);
            post(c.notice, 0);
            EXPECT_EQ(ota_upgrade_state(), 0u) << std::hex << c.notice;
            EXPECT_EQ(osd_popup_get_kind(), c.kind) << std::hex << c.notice;
            EXPECT_EQ(ota_get_return_value(), 0) << std::hex << c.notice;
            // OK answers the pop-up, and Exit then leaves the screen for the next case.
            keys({RC_OK, RC_EXIT});
        }
        // Idle, a download's nothing-found only closes what is open.
        open_user(650000, 6875);
        // The same notice opened a key pop-up in the loop above, where a look was running. In the
        // idle state it must open none.
        post(0x51304, 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
    });
}

TEST_F(UpgradeScreen, NoOnTheQuestionReturnsToIdle)
{
    start([&] {
        open_user(650000, 6875);
        focus_row(4);
        keys({RC_OK});
        post(0x51305, 0x0200);
        // Left moves the selection from the preset "Yes" to "No" before OK confirms it.
        keys({RC_LEFT, RC_OK}); // "No"
        EXPECT_EQ(ota_upgrade_state(), 0u);
        // That Exit leaves the screen shows that the question no longer holds the keys.
        keys({RC_EXIT});
        EXPECT_NE(ui_current_screen(), ota_upgrade_handler);
    });
}

// Every text of the screen in each menu language fits its place: the pop-ups' lines their box (382
// wide, a frame of 10 each side), the row titles and values their columns.
TEST_F(UpgradeScreen, TextsFitInEveryLanguage)
{
    constexpr uint16_t POPUP_TEXTS[] = {993, 227, 914, 557, 660, 723, 231, 398, 630, 615};
    constexpr uint16_t TITLES[] = {588, 330, 497, 842, 810};
    constexpr uint16_t SLOT_VALUES[] = {285, 286, 924};
    constexpr int POPUP_ROOM = 382 - 2 * 10;
    // Width kept free for the arrows beside a slot's value, added to the text before it is
    // compared with the column.
    constexpr int ARROWS = 30;
    start([&] {
        int32_t x, y, w, h, row_height, first_row, item_x, value_x, item_w, value_w;
        // Takes the column widths from the list framework for this menu with five rows, so the
        // test follows a change of the layout. Only item_w and value_w are used.
        get_init_list_geometry(&x, &y, &w, &h, &row_height, &first_row, &item_x, &value_x, &item_w,
                               &value_w, 5, WM_SOFTWARE_UPGRADE);
        for (uint8_t language = 0; language < UI_TEXT_LANGUAGES; ++language) {
            ui_text_select_column(language);
            for (uint16_t id : POPUP_TEXTS) {
                // An empty text has no width and would pass the check below, so a missing
                // translation is caught here.
                ASSERT_NE(ui_text_table(id)[0], 0) << id;
                EXPECT_LE(dvb_text_get_width(ui_text_table(id)), POPUP_ROOM)
                    << id << " in " << int(language);
            }
            for (uint16_t id : TITLES)
                EXPECT_LE(dvb_text_get_width(ui_text_table(id)), item_w - 10)
                    << id << " in " << int(language);
            for (uint16_t id : SLOT_VALUES)
                EXPECT_LE(dvb_text_get_width(ui_text_table(id)) + ARROWS, value_w)
                    << id << " in " << int(language);
        }
    });
}

} // namespace
