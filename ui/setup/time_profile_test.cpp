// Tests of the Local Time Setup, User Profile and STB Version screens.
#include "drv/minta/front/front_key.h"
#include "mw/db/ota_block.h"
#include "mw/time/time_manager.h"
#include "ui/framework/ui_text.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

// Drives the time, profile and version screens through their real handlers: a test opens a screen,
// sends keys or notices and checks the rows, the focus, the EEPROM bytes and the screen that is
// current afterwards. Each body runs inside start(), which gives it default settings, so settings
// a test depends on are set before open(). Expected titles are mostly looked up by text id, which
// keeps them independent of the menu language.
std::string text(uint16_t id)
{
    const char *t = ui_text_table(id);
    return t ? t : "";
}

// Asks for no field, only for the result: 0 means that the time manager has a local time.
bool time_known()
{
    return time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr) == 0;
}

class LocalTimeSetup : public SetupScreenTest
{
};

TEST_F(LocalTimeSetup, ByDefaultOnlyTheZoneTakesTheFocusAndTheTimeFollowsTheNotice)
{
    start([&] {
        open(WM_LOCAL_TIME, time_setup_handler);
        EXPECT_EQ(title(0), text(865));
        EXPECT_EQ(title(1), text(446));
        EXPECT_EQ(title(2), text(833));
        EXPECT_EQ(shown(0), text(624) + ",Bratislava");
        EXPECT_EQ(shown(1), " -- : -- ");
        EXPECT_EQ(shown(2), text(68));
        // The other two rows are marked to be skipped, so the focus comes back to the zone.
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 0);
        // The digits go into the screen's buffer and change neither the focus nor the time shown.
        keys({RC_UP, 1, 2});
        EXPECT_EQ(focus(), 0);
        EXPECT_EQ(shown(1), " -- : -- ");

        // Setting the clock does not redraw the row; the notice posted next makes the handler read
        // 21:07.
        time_set_local_date_time(0, 8, 3, 14, 21, 7);
        post(MSG_UI_TIME_UPDATE, 0);
        EXPECT_EQ(shown(1), " 21 : 07 ");
    });
}

TEST_F(LocalTimeSetup, GmtUsageNoToYesRebuildsTheRowsAndLeavingSavesTheTimeSettings)
{
    start([&] {
        // Usage 0 puts the GMT usage row third. The offset 5 and summer time 1 are stored
        // beforehand to show that they survive the switch and the saving.
        set_gmt_usage(0);
        set_time_offset(5);
        set_summer_time(1);
        open(WM_LOCAL_TIME, time_setup_handler);
        EXPECT_EQ(title(2), text(346));
        EXPECT_EQ(shown(1), " 12 : 00 "); // no time known: the fields hold 26.11.2007 12:00
        // One step down goes from row 0 to row 2, past the skipped local time.
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 2);
        keys({RC_RIGHT}); // Yes
        // The change closes the rows and opens them again, so the list object must exist anew
        // before its rows are read.
        ASSERT_NE(init_list_object, nullptr);
        EXPECT_EQ(title(2), text(833));
        EXPECT_EQ(shown(1), " -- : -- ");
        EXPECT_EQ(setting(71), 0); // nothing saved before leaving
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(setting(71), 1);
        EXPECT_EQ(setting(73), 0);
        EXPECT_EQ(setting(70), 5);
        EXPECT_EQ(setting(72), 1);
    });
}

TEST_F(LocalTimeSetup, LeavingWithoutAKnownTimeLeavesTheClockUnknown)
{
    start([&] {
        set_gmt_usage(0);
        // Without this precondition the check after leaving would prove nothing.
        ASSERT_FALSE(time_known());
        open(WM_LOCAL_TIME, time_setup_handler);
        keys({RC_MENU});
        EXPECT_FALSE(time_known());
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
    });
}

TEST_F(LocalTimeSetup, LeavingWithAKnownTimeAndGmtOffGivesTheClockTheFields)
{
    start([&] {
        set_gmt_usage(0);
        time_set_local_date_time(0, 8, 3, 14, 21, 7);
        open(WM_LOCAL_TIME, time_setup_handler);
        EXPECT_EQ(shown(1), " 21 : 07 ");
        // The fields were loaded at 21:07 and no notice is posted, so leaving writes 14.3.2008
        // 21:07 over the newer 1.1.2009 00:00.
        time_set_local_date_time(0, 9, 1, 1, 0, 0); // the clock moves meanwhile
        keys({RC_EXIT});
        uint8_t year, month, day, hour, minute;
        ASSERT_EQ(time_get_local_date_time(nullptr, &year, &month, &day, &hour, &minute, nullptr,
                                           nullptr),
                  0);
        EXPECT_EQ(std::vector<int>({year, month, day, hour, minute}),
                  std::vector<int>({8, 3, 14, 21, 7}));
    });
}

TEST_F(LocalTimeSetup, MenuInTheFirstInstallationMarksTheMainMenuEnteredAndGoesOn)
{
    start([&] {
        // open() is not used here, because it would mark the main menu as entered and set another
        // state. State 92 is the one the screen takes for the first installation.
        main_menu_active = 0;
        ui_set_state(92);
        open_init_list(br_region_chain_ptr, WM_LOCAL_TIME, INIT_LIST_EVENT_INIT);
        ui_switch_screen(time_setup_handler, 1);
        EXPECT_EQ(init_list.help1, 0x8015);
        keys({RC_MENU});
        EXPECT_EQ(main_menu_active, 1);
        EXPECT_EQ(ui_get_state(), 55);
        EXPECT_EQ(ui_current_screen(), manual_search_handler);
    });
}

TEST_F(LocalTimeSetup, MenuGoesBackToTheMainMenuOnlyWhenItWasEntered)
{
    start([&] {
        open(WM_LOCAL_TIME, time_setup_handler);
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        open(WM_LOCAL_TIME, time_setup_handler);
        // open() sets the flag again, so it is cleared only afterwards; MENU then leaves the way
        // EXIT does.
        main_menu_active = 0;
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

class UserProfile : public SetupScreenTest
{
};

TEST_F(UserProfile, BannerTimeoutStepsOneToTenAndWrapsSavingEachStep)
{
    start([&] {
        // The setting counts from 0 and the row from 1, so a stored 0 shows "1".
        set_banner_timeout(0);
        open(WM_USER_PROFILE, user_profile_handler);
        EXPECT_EQ(shown(0), "1");
        keys({RC_RIGHT});
        // RIGHT has moved the row to "2". Eight repeats of that key bring it to "10", and each
        // must save its value at once, such as 2 for "3".
        for (int shown_value = 3; shown_value <= 10; ++shown_value) {
            keys({RC_REPEAT});
            EXPECT_EQ(setting(18), shown_value - 1);
            EXPECT_EQ(shown(0), std::to_string(shown_value));
        }
        // One more step from "10" wraps to "1", stored as 0.
        keys({RC_REPEAT});
        EXPECT_EQ(setting(18), 0);
        EXPECT_EQ(shown(0), "1");
        // Only bit 0 is compared, against the value read before the step, so the test does not
        // depend on its default.
        const uint8_t subtitling = setting(140) & 1;
        keys({RC_DOWN, RC_RIGHT});
        EXPECT_EQ(setting(140) & 1, subtitling ^ 1);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(UserProfile, StbVersionShowsTheVersionsAndTakesNoArrowKey)
{
    start([&] {
        ota_set_sw_version(0x0105);
        // The version is kept high byte first: 0x0105 is 0x01, then 0x05, and is shown as V1.05.
        EXPECT_EQ(board.eeprom.bytes()[132], 0x01);
        EXPECT_EQ(board.eeprom.bytes()[133], 0x05);
        open(WM_STB_VERSION, about_handler);
        EXPECT_EQ(init_list.help1, 820);
        EXPECT_EQ(shown(0), "03-32CC-10");
        EXPECT_EQ(shown(1), "V1.05 (Nov 26 2007)");
        keys({RC_LEFT, RC_RIGHT, RC_UP, RC_DOWN});
        EXPECT_EQ(focus(), 0);
        EXPECT_EQ(shown(0), "03-32CC-10");
        EXPECT_EQ(ui_current_screen(), about_handler);
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
    });
}

} // namespace
