// Tests of the Factory Reset and Parental Lock screens.
#include "drv/minta/front/front_key.h"
#include "mw/db/flash_records.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "ui/framework/master_code.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui_text.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;
using Bytes = std::vector<uint8_t>;

// Drives the two setup screens with simulated remote-control keys and checks what they leave
// behind in the settings, the channel database, the pop-ups and the current screen. The test
// bodies are lambdas handed to start(); they open a screen, send keys or messages and compare the
// state in between, so the order of the steps within a body matters. The first fixture compares
// the stored settings block as a whole. The second types PINs as digit keys, starts from a stored
// PIN of 0, and can lay another prompt over the screen to check that it does not unlock anything.
class FactoryReset : public SetupScreenTest
{
protected:
    // Copies EEPROM bytes 256 to 511 into a vector of its own, so a snapshot taken early in a test
    // is not changed by later writes. Index 8 of the result is EEPROM byte 264.
    Bytes settings_block() const
    {
        const auto range = board.eeprom.bytes().subspan(256, 256);
        return {range.begin(), range.end()};
    }
};

// Row 0 holds the Yes/No value and row 1 the start action; the skip flag of row 1 has to follow
// each change of row 0, whichever way the change arrives.
TEST_F(FactoryReset, StartIsReachableOnlyWhileResetReadsYes)
{
    start([&] {
        open(WM_FACTORY_RESET, factory_reset_handler);
        EXPECT_EQ(row(1)->skip, 1u);
        keys({RC_DOWN, RC_UP});
        EXPECT_EQ(focus(), 0);
        keys({RC_RIGHT});
        EXPECT_EQ(row(1)->skip, 0u);
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 1);
        // Up comes first because Left acts on the focused row; after it row 1 is skipped again and
        // Down cannot leave row 0.
        keys({RC_UP, RC_LEFT, RC_DOWN});
        EXPECT_EQ(focus(), 0);
        // The same choice made through a pop-up list: a last argument of 1 clears the skip flag, 0
        // sets it again.
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 1);
        EXPECT_EQ(row(1)->skip, 0u);
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 0);
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 0);
        EXPECT_EQ(ui_current_screen(), factory_reset_handler);
    });
}

TEST_F(FactoryReset, KeepsTheInstallationSettingsAndStartsTheFirstInstallation)
{
    start([&] {
        // Taken before the setters below run, otherwise the changed values would count as
        // defaults.
        const Bytes defaults = settings_block();
        set_pin_code(4711);
        set_video_output(1);
        set_power_on_cfg_a(7);
        set_power_on_cfg_b(9);
        set_menu_language(0);
        set_contrast(9);
        set_power_state(0);
        for (int i = 0; i < 3; ++i)
            test::add_channel("Channel " + std::to_string(i));
        // The channels are in flash as well as in RAM before the reset starts.
        ASSERT_EQ(db_save_to_flash(), 0);
        ui_set_menu_language_texts();
        open(WM_FACTORY_RESET, factory_reset_handler);
        take_console();
        keys({RC_RIGHT, RC_DOWN, RC_OK});

        EXPECT_EQ(db_get_max_ch(), 0);
        Bytes expected = defaults;
        // The PIN is stored high byte first: 4711 is 0x1267, so byte 8 holds 0x12 and byte 9 holds
        // 0x67.
        expected[8] = 4711 >> 8;
        expected[9] = 4711 & 0xFF;
        expected[24] = 7;
        expected[25] = 9;
        expected[48] = 1;
        expected[54] = 1;
        // The whole block is compared, so a byte that changes or survives without a line above
        // fails the test.
        EXPECT_EQ(settings_block(), expected);
        // The main menu is in the default language before Language Settings opens.
        EXPECT_EQ(std::string(main_menu_table[0].text), ui_text_in_column(2, 927));
        EXPECT_EQ(ui_get_state(), 35);
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
        EXPECT_EQ(init_list.title, 421);
        EXPECT_EQ(init_list.help1, 0x8015);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        ui_screen_handler previous;
        EXPECT_EQ(ui_get_prev_screen(&previous), factory_reset_handler);
    });
}

TEST_F(FactoryReset, AFailedSaveIsNamedAndTheSequenceGoesOn)
{
    start([&] {
        test::add_channel("Channel");
        ASSERT_EQ(db_save_to_flash(), 0);
        // Armed only after the first save has succeeded, so the failure hits the save made by the
        // reset.
        board.flash.fail_erase(DB_CHANNEL_ADDRESS);
        open(WM_FACTORY_RESET, factory_reset_handler);
        // Empties the console, so that the text examined below comes from the reset.
        take_console();
        const auto before = now();
        keys({RC_RIGHT, RC_DOWN, RC_OK});
        const std::string console = take_console();
        EXPECT_THAT(console, testing::HasSubstr("the default database could not be stored"));
        EXPECT_GE(now() - before, 2 * sim::SECOND); // "Error" stays for 2 s
        EXPECT_EQ(db_get_max_ch(), 0);              // RAM holds the defaults all the same
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
    });
}

class ParentalLock : public SetupScreenTest
{
protected:
    // The pump lets the screen put up its PIN pop-up, so keys sent after this call reach the
    // pop-up.
    void open_screen()
    {
        open(WM_PARENTAL_LOCK, parental_lock_handler);
        pump();
    }
    // Sends four digit keys, leading zeros included: 1243 becomes 1, 2, 4, 3 and 0 becomes four
    // zeros. Digits above the thousands are dropped.
    static void pin(int value)
    {
        keys({uint8_t(value / 1000 % 10), uint8_t(value / 100 % 10), uint8_t(value / 10 % 10),
              uint8_t(value % 10)});
    }
    /// The reserved-record prompt of the UI manager over whatever is shown.
    static void prompt()
    {
        // The tests expect this to be back at 0 once the prompt is answered. The pop-up gets 0
        // where a screen would pass its handler.
        ui_popup_question = UI_QUESTION_RESERVED_RECORD;
        osd_popup_open(OSD_POPUP_YES_NO_YES, 0, -1, br_region_chain_ptr, 300, 1, "?", nullptr, 0,
                       VELA_POPUP_CENTRED);
    }
};

TEST_F(ParentalLock, AlwaysAsksThePinAndAsksAgainAfterAWrongOne)
{
    start([&] {
        open_screen();
        // 270 goes with a pending access PIN throughout these tests, and 0 with an accepted one.
        EXPECT_EQ(parental_pin_state, 270u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_NE(ui_current_screen(), parental_lock_handler);
        const auto before = now();
        pin(1111);
        // A wrong PIN takes at least half a second of simulated time before the entry is open
        // again.
        EXPECT_GE(now() - before, 500 * sim::MILLISECOND);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(parental_pin_state, 270u);
        pin(0);
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(ui_current_screen(), parental_lock_handler);
        keys({RC_RIGHT}); // the channel lock is on by default
        EXPECT_EQ(setting(12), 0);
        keys({RC_LEFT});
        EXPECT_EQ(setting(12), 0x47);
        // The next row goes the other way: one Right takes byte 11 to 0x47, the value for "on".
        keys({RC_DOWN, RC_RIGHT, RC_EXIT});
        EXPECT_EQ(setting(11), 0x47);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(ParentalLock, AfterThreeWrongPinsEvenTheRightOneWaitsAMinute)
{
    start([&] {
        open_screen();
        pin(1111);
        pin(2222);
        pin(3333);
        // The right PIN is typed while the block is running, so the state has to stay at 270.
        pin(0);
        EXPECT_EQ(parental_pin_state, 270u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        sleep(60 * sim::SECOND);
        pin(0);
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(ui_current_screen(), parental_lock_handler);
    });
}

TEST_F(ParentalLock, ExitInThePinPopUpLeavesTheScreen)
{
    start([&] {
        open_screen();
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        EXPECT_EQ(init_list_object, nullptr);
    });
}

TEST_F(ParentalLock, ThePinChangesThroughCurrentNewAndVerify)
{
    start([&] {
        open_screen();
        pin(0);
        // Three Downs lead from row 0 to the PIN row. The current PIN is asked again there
        // although the screen is already unlocked.
        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        pin(0);
        EXPECT_EQ(parental_pin_state, 1u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NEW_PIN);
        pin(1234);
        EXPECT_EQ(parental_pin_state, 2u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_CONFIRM_PIN);
        // The last two digits are swapped against 1234, so verification fails and both PIN bytes
        // stay 0.
        pin(1243);
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE); // "Wrong PIN-code"
        EXPECT_EQ(setting(8), 0);
        EXPECT_EQ(setting(9), 0);

        keys({RC_OK});
        pin(0);
        pin(1234);
        keys({RC_EXIT}); // a cancelled verification keeps the PIN
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(get_pin_code(), 0);

        keys({RC_OK});
        pin(0);
        pin(1234);
        pin(1234);
        EXPECT_EQ(parental_pin_state, 0u);
        // 1234 is 0x04D2: byte 8 holds 0x04 and byte 9 holds 0xD2.
        EXPECT_EQ(setting(8), 1234 >> 8);
        EXPECT_EQ(setting(9), 1234 & 0xFF);

        // A wrong current PIN ends the change with a message, unlike the access PIN, which is
        // asked again.
        keys({RC_OK});
        pin(0); // no longer the PIN
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        EXPECT_EQ(parental_pin_state, 0u);
    });
}

// The access PIN takes the master code only where the build allows it
// (STB_PIN_ACCEPTS_MASTER_CODE); the current PIN before a change is the stored PIN alone, whatever
// the setting.
TEST_F(ParentalLock, TheMasterCodeOpensOnlyWhereTheBuildAllowsAndNeverChangesThePin)
{
    start([&] {
        // If the two codes were equal, the refusals below would prove nothing.
        ASSERT_NE(ui_master_code, get_pin_code());
        open_screen();
        pin(ui_master_code);
        // Where the master code is refused it counts as a wrong PIN, so the stored one follows
        // after a pause. Both builds then continue from the unlocked list.
        if (!ui_pin_accepts_master_code) {
            EXPECT_EQ(parental_pin_state, 270u);
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
            sleep(sim::SECOND);
            pin(0);
        }
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(ui_current_screen(), parental_lock_handler);

        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        pin(ui_master_code);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE); // "Wrong PIN-code"
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(get_pin_code(), 0);
    });
}

TEST_F(ParentalLock, TheReservedRecordPromptNeverUnlocks)
{
    start([&] {
        // Gives byte 12 a known value, so that 0x47 at the end shows the lock was left alone.
        set_channel_lock(1);
        open_screen();
        // "No" over the access-PIN pop-up gives the pop-up back.
        prompt();
        // The prompt starts on "Yes", so Right is needed to reach "No"; OK alone answers "Yes".
        keys({RC_RIGHT, RC_OK});
        EXPECT_EQ(ui_popup_question, 0);
        EXPECT_EQ(parental_pin_state, 270u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        // "Yes" (or its time-out) leaves for live TV without unlocking.
        prompt();
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(parental_pin_state, 270u);
        EXPECT_EQ(setting(12), 0x47);
    });
}

TEST_F(ParentalLock, ThePromptOverTheUsableListLeavesWithoutOpeningANewPin)
{
    start([&] {
        open_screen();
        pin(0);
        prompt();
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(get_pin_code(), 0);
    });
}

TEST_F(ParentalLock, ThePromptDuringAChangeAbandonsIt)
{
    start([&] {
        open_screen();
        pin(0);
        // Up from row 0 wraps round to the last row, the PIN row.
        keys({RC_UP, RC_OK});
        pin(0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NEW_PIN);
        prompt();
        // "No" does not bring the new-PIN pop-up back: the change is dropped and the unlocked list
        // stays open.
        keys({RC_RIGHT, RC_OK});
        EXPECT_EQ(parental_pin_state, 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(ui_current_screen(), parental_lock_handler);
    });
}

} // namespace
