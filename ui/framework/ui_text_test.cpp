// Tests of the UI text columns made from ui_texts.txt.
#include "ui/framework/ui_text.h"

#include <cstring>
#include <string>

#include "tests/support/machine.h"
#include "ui/framework/ui.h"

namespace
{

TEST(UiText, ColumnsHoldTheTextsOfTheirLanguage)
{
    EXPECT_STREQ(ui_text_in_column(0, TEXT_NO_CI_MODULE), "No CI Module");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_START_RESERVED_RECORD),
                 "Do you want to start reserved record?");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_MOVING), "Moving");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_HDD_FULL), "HDD is full !");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_PRESS_OK), "Press OK");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_TUNING_FAILED_RECORDING_STOPPED),
                 "Tuning failed, Recording stopped !");
    EXPECT_STREQ(ui_text_in_column(0, TEXT_END_OF_TEXT), "End_Of_Text");
    // German letters above 0x7F are Latin-2 (as in Latin-1), without a selector.
    EXPECT_STREQ(ui_text_in_column(1, 195), "L\xF6schen");
    // Czech and Slovak begin with the selector only when they need Latin-2 letters.
    EXPECT_STREQ(ui_text_in_column(2, 195), "Smazat"); // plain ASCII: no selector
    EXPECT_STREQ(ui_text_in_column(2, 177), "\x06\xC8"
                                            "e\xB9tina");
    EXPECT_STREQ(ui_text_in_column(3, 792), "\x06Sloven\xE8ina");
    // Ids that no screen names are empty; ids past the table have no text.
    EXPECT_STREQ(ui_text_in_column(0, 1), "");
    EXPECT_EQ(ui_text_in_column(0, UI_TEXT_COUNT), nullptr);
    EXPECT_EQ(ui_text_in_column(4, 1), nullptr);
    for (int language = 0; language < UI_TEXT_LANGUAGES; ++language)
        for (int id = 0; id < UI_TEXT_COUNT; ++id)
            ASSERT_NE(ui_text_in_column(static_cast<uint8_t>(language), static_cast<uint16_t>(id)),
                      nullptr);
}

TEST(UiText, TheCurrentColumnFollowsTheSelection)
{
    EXPECT_STREQ(ui_text_table(961), "Yes");
    ui_text_select_column(1);
    EXPECT_STREQ(ui_text_table(961), "Ja");
    ui_text_select_column(3);
    EXPECT_STREQ(ui_text_table(961), "\x06\xC1no");
    ui_text_select_column(9);
    EXPECT_STREQ(ui_text_table(961), "Yes");
    EXPECT_EQ(ui_text_table(UI_TEXT_COUNT), nullptr);
}

} // namespace
