// Tests of the Language Settings and TV Output screens.
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui_text.h"
#include "ui/setup/testing/setup_epg_testing.h"
#include "ui/setup/testing/setup_testing.h"

namespace
{

using setup_testing::SetupScreenTest;

// A missing text becomes an empty string, because std::string must not be built from a null
// pointer.
std::string text(uint8_t column, uint16_t id)
{
    const char *t = ui_text_in_column(column, id);
    return t ? t : "";
}

class LanguageSettings : public SetupScreenTest
{
};

// Follows one change of the menu language through everything that depends on it: the stored bytes,
// the console line, the open list and the main menu behind it.
TEST_F(LanguageSettings, EnglishToCzechSetsThePreferencesAndRedrawsInCzech)
{
    start([&] {
        set_menu_language(0);
        ui_set_menu_language_texts();
        open(WM_LANGUAGE, language_setup_handler);
        EXPECT_EQ(init_list.help1, 0x8000);
        EXPECT_EQ(title(0), text(0, 485));
        EXPECT_EQ(shown(0), text(0, 260));
        // Discards what opening the screen printed, so that the later check sees only the output
        // of the two key presses.
        take_console();
        keys({RC_RIGHT, RC_RIGHT}); // German, then Czech
        // Settings 2 to 7 are the menu language, main and second audio, main and second subtitle,
        // and teletext. Czech is language 2 with row 15 as main and row 19, English, as second
        // choice.
        const uint8_t bytes[] = {setting(2), setting(3), setting(4),
                                 setting(5), setting(6), setting(7)};
        EXPECT_THAT(bytes, testing::ElementsAre(2, 15, 19, 15, 19, 15));
        EXPECT_THAT(take_console(), testing::HasSubstr(" 2, 15, 19"));
        // The list, its title bar and the main menu behind it in the Czech column.
        EXPECT_EQ(title(0), text(2, 485));
        // The value still names the chosen language, now by the Czech word for Czech.
        EXPECT_EQ(shown(0), text(2, 177));
        EXPECT_EQ(std::string(ui_text_table(421)), text(2, 421));
        EXPECT_EQ(std::string(main_menu_table[0].text), text(2, 927));
        EXPECT_EQ(std::string(main_menu_table[1].text), text(2, 421));
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        // Leaving must also destroy the list object, not just switch the handler.
        EXPECT_EQ(init_list_object, nullptr);
    });
}

TEST_F(LanguageSettings, StoredRowsThatNoMenuCodeMatchShowEnglishAndNoneIsRowZero)
{
    start([&] {
        // Row 22 is a valid table row whose code is not among the four menu codes, so
        // position_of_row() reports an error and falls back to English.
        set_main_audio_lang(22); // French
        set_main_subtitle_lang(0);
        take_console();
        open(WM_LANGUAGE, language_setup_handler);
        const std::string console = take_console();
        EXPECT_THAT(console, testing::HasSubstr("\n error"));
        EXPECT_THAT(console, testing::HasSubstr("\n None"));
        // Column 2 is the Czech one, so the expected text is the Czech name of English.
        EXPECT_EQ(shown(1), text(2, 260));    // English
        EXPECT_EQ(shown(3), text(2, 564));    // None
        EXPECT_EQ(get_main_audio_lang(), 22); // kept until changed

        // Main Subtitle: the pop-up list's "None" stores row 0, "English" row 19.
        keys({RC_DOWN, RC_DOWN, RC_DOWN});
        // The last argument is the chosen position. Position 1 less the "None" entry is index 0,
        // "ENG", which is stored as row 19.
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 1);
        EXPECT_EQ(setting(5), 19);
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 0);
        EXPECT_EQ(setting(5), 0);
        EXPECT_EQ(shown(3), text(2, 564));
        // Audio items have no "None": position 0 is English.
        keys({RC_UP, RC_UP});
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 0);
        EXPECT_EQ(setting(3), 19);
    });
}

TEST_F(LanguageSettings, ChoosingTheLanguageAlreadySetStillResetsThePreferences)
{
    start([&] {
        open(WM_LANGUAGE, language_setup_handler);
        // Row 0 differs from the Czech default of 15, so finding 15 afterwards proves that the
        // preference was written again.
        set_main_audio_lang(0);
        take_console();
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 2); // Czech again: the preferences are reset anyway
        EXPECT_THAT(take_console(), testing::HasSubstr(" 2, 15, 19"));
        EXPECT_EQ(setting(3), 15);
        // Exit goes straight to live TV, whereas Menu goes back to the main menu.
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(LanguageSettings, LeavingAfterAMenuLanguageChangeEmptiesTheGuideStore)
{
    start([&] {
        // One stored event is enough to tell a kept store from an emptied one.
        ASSERT_EQ(setup_testing::store_guide_event(), 0);
        ASSERT_EQ(setup_testing::guide_events(), 1);
        // Czech, as it was: the store stays.
        open(WM_LANGUAGE, language_setup_handler);
        // This runs the whole language change, but the language equals the one at opening, so
        // leave() does not clear the guide.
        post(MSG_UI_POPUP_LIST_ANSWER, 2, 2);
        keys({RC_EXIT});
        EXPECT_EQ(setup_testing::guide_events(), 1);
        // German: its event texts would be in the old language.
        open(WM_LANGUAGE, language_setup_handler);
        // One step left from Czech, position 2, is German, position 1.
        keys({RC_LEFT});
        EXPECT_EQ(setup_testing::guide_events(), 1) << "only on leaving";
        keys({RC_MENU});
        EXPECT_EQ(setup_testing::guide_events(), 0);
    });
}

TEST_F(LanguageSettings, RepeatsStandOnlyForTheArrowKeys)
{
    start([&] {
        open(WM_LANGUAGE, language_setup_handler);
        // The repeat counts as a second Down: the focus goes from 0 to 1 and then to 2.
        keys({RC_DOWN, RC_REPEAT});
        EXPECT_EQ(focus(), 2);
        keys({RC_RIGHT, RC_REPEAT});
        EXPECT_EQ(setting(4), 15); // English, then German: row 25
        // Position 2 on an audio item, which has no "None", is the Czech entry, and that is why
        // row 15 is stored.
        EXPECT_EQ(row(2)->current, 2u);
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), popup_list_handler);
        keys({RC_EXIT}); // the pop-up list answers "cancelled"
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
        // The pop-up list took the Exit, so the last key this screen itself saw was OK. That is no
        // arrow key, and the repeat must not open the pop-up again.
        keys({RC_REPEAT});
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
    });
}

// The two old keys would move the focus and leave the screen if they were handled, so the checks
// on focus and current screen show that they were dropped.
TEST_F(LanguageSettings, AFlushDropsWhatWasQueuedBeforeTheScreenOpened)
{
    start([&] {
        ui_ring_put_key(RC_DOWN);
        ui_ring_put_key(RC_EXIT);
        language_setup_set_flush();
        open_init_list(br_region_chain_ptr, WM_LANGUAGE, INIT_LIST_EVENT_INIT);
        ui_switch_screen(language_setup_handler, 0);
        // Two passes drop one key each, and the third finds the ring empty and clears the flag.
        // With only two passes the flag would still be set.
        for (int i = 0; i < 3; ++i)
            language_setup_handler();
        EXPECT_EQ(ui_ring_count(), 0);
        EXPECT_EQ(focus(), 0);
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 1);
    });
}

TEST_F(LanguageSettings, TheFirstInstallationGoesOnToTvOutputAndLocalTimeSetup)
{
    start([&] {
        // State 35 is the one in which the screen takes itself for the first step of the
        // installation, which also gives the other help line value, 0x8015.
        ui_set_state(35);
        open_init_list(br_region_chain_ptr, WM_LANGUAGE, INIT_LIST_EVENT_INIT);
        ui_switch_screen(language_setup_handler, 1);
        EXPECT_EQ(init_list.help1, 0x8015);
        ASSERT_NE(help_line_region, nullptr);
        // Exit here goes on to the next step instead of to live TV, and the following Menu does
        // the same on TV Output.
        keys({RC_EXIT});
        EXPECT_EQ(ui_get_state(), 51);
        EXPECT_EQ(ui_current_screen(), tv_output_handler);
        EXPECT_EQ(init_list.title, 903);
        EXPECT_EQ(init_list.help1, 0x8015);
        // The language screen deleted its help line region on leaving, so a region found here
        // belongs to the TV Output screen.
        ASSERT_NE(help_line_region, nullptr);
        keys({RC_MENU});
        EXPECT_EQ(ui_get_state(), 92);
        EXPECT_EQ(ui_current_screen(), time_setup_handler);
        EXPECT_EQ(init_list.title, 447);
        EXPECT_EQ(init_list.help1, 0x8015);
        keys({RC_EXIT});
        EXPECT_EQ(ui_get_state(), 55);
        EXPECT_EQ(ui_current_screen(), manual_search_handler);
        EXPECT_EQ(help_line_region, nullptr);
    });
}

class TvOutput : public SetupScreenTest
{
protected:
    uint32_t level_word() { return board.bus.dcr_read(0x2EF); }
};

TEST_F(TvOutput, ContrastDigitsMakeLevelsUpToTen)
{
    start([&] {
        open(WM_TV_OUTPUT, tv_output_handler);
        // Down moves to the contrast row; the digits 1 and 0 together then make level 10, the
        // highest accepted.
        keys({RC_DOWN, 1, 0});
        EXPECT_EQ(setting(22), 10);
        EXPECT_EQ(level_word(), 0x7BDEFu);
        // Only the low 20 bits are compared; the register may hold other bits above them.
        EXPECT_EQ(board.bus.dcr_read(0x13F) & 0xFFFFF, 0x7BDEFu);
        EXPECT_EQ(shown(1), " 10 ");
        // Leaving the row and coming back ends the earlier entry. The first 1 is then taken as
        // level 1, and the second would make 11, past the limit, so 1 remains.
        keys({RC_UP, RC_DOWN, 1, 1});
        EXPECT_EQ(setting(22), 1);
        keys({7});
        EXPECT_EQ(setting(22), 7);
        keys({RC_LEFT});
        EXPECT_EQ(setting(22), 6);
    });
}

TEST_F(TvOutput, AspectRatioWrapsAndABadStoredValueIsSavedAsLetterbox)
{
    start([&] {
        set_aspect_ratio(0);
        open(WM_TV_OUTPUT, tv_output_handler);
        EXPECT_EQ(init_list.help1, 0x8000);
        // One step left from 0 wraps round to the last value, 3.
        keys({RC_LEFT});
        EXPECT_EQ(setting(17), 3);
        EXPECT_EQ(shown(0), text(2, 8));
        keys({RC_EXIT});
        // 4 lies just past the last value. Opening the screen is enough to replace it with 1 in
        // the settings; no key is pressed.
        set_aspect_ratio(4);
        open(WM_TV_OUTPUT, tv_output_handler);
        EXPECT_EQ(shown(0), text(2, 13));
        EXPECT_EQ(setting(17), 1);
    });
}

TEST_F(TvOutput, RepeatsStandOnlyForUpAndDown)
{
    start([&] {
        open(WM_TV_OUTPUT, tv_output_handler);
        keys({RC_DOWN, RC_REPEAT});
        EXPECT_EQ(focus(), 2);
        keys({RC_RIGHT, RC_REPEAT}); // Dolby on; the repeat does not turn it off again
        EXPECT_EQ(setting(19), 1);
        // A further repeat still follows Right, so neither the value nor the focus may change.
        keys({RC_REPEAT});
        EXPECT_EQ(setting(19), 1);
        EXPECT_EQ(focus(), 2);
    });
}

} // namespace
