// Tests of the language code table.
#include "mw/lang/iso639.h"

#include <string>

#include "mw/db/settings.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;

// Pairs such as "cze" and "ces" lead to one row through the first and the second form. "WWW" is
// not found because the search ends before the closing row, and the byte 0xC4 is compared
// unfolded.
TEST(Iso639, CodesFindTheirRows)
{
    const struct {
        const char *code;
        uint16_t row;
    } cases[] = {
        {"eng", 19},
        {"Eng", 19},
        {"ENG", 19},
        {"cze", 15},
        {"ces", 15},
        {"XXX", 0},
        {"ger", 25},
        {"DEU", 25},
        {"slo", 49},
        {"SLK", 49},
        {"ron", 45},
        {"rum", 45},
        {"YID", 64},
        {"WWW", ISO639_NOT_FOUND},
        {"abc", ISO639_NOT_FOUND},
        {"\0\0\0", ISO639_NOT_FOUND},
        {"EN\0", ISO639_NOT_FOUND},
        {"\xC4NG", ISO639_NOT_FOUND},
        {"en1", ISO639_NOT_FOUND},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iso639_code_index(c.code), c.row) << c.code;
}

TEST(Iso639, RowsGiveTheirCodesAndNames)
{
    // The fourth byte stays 0, since iso639_get_code() writes three letters without a terminator;
    // the lookup below relies on it.
    char code[4] = {};
    iso639_get_code(19, code);
    EXPECT_EQ(std::string(code, 3), "ENG");
    iso639_get_code(65, code);
    EXPECT_EQ(std::string(code, 3), "WWW");
    for (uint8_t row : {66, 255}) {
        iso639_get_code(row, code);
        EXPECT_EQ(std::string(code, 3), "   ");
    }
    EXPECT_EQ(iso639_name_text(0), 564);
    EXPECT_EQ(iso639_name_text(37), 471);
    EXPECT_EQ(iso639_name_text(64), 962);
    EXPECT_EQ(iso639_name_text(65), 0xFFFF);
    // Every row but the last round-trips through its code.
    for (int row = 0; row < ISO639_ROWS - 1; ++row) {
        // The lookup gives the first matching row, so this also shows that no first-form code
        // occurs twice in rows 0-64.
        iso639_get_code(static_cast<uint8_t>(row), code);
        EXPECT_EQ(iso639_code_index(code), row);
    }
}

TEST_F(MachineTest, TheMenuLanguageHasItsCode)
{
    run([&] {
        const char *codes[] = {"ENG", "GER", "CZE", "SLK"};
        for (uint8_t language = 0; language < 4; ++language) {
            set_menu_language(language);
            EXPECT_STREQ(get_menu_language_code(), codes[language]);
        }
        // The loop left setting 3, "SLK". "slo" names the same row in its second form but is
        // refused, because the letters are compared and not the rows.
        EXPECT_EQ(iso639_is_menu_language("slk"), 1);
        EXPECT_EQ(iso639_is_menu_language("slo"), 0);
        set_menu_language(1);
        EXPECT_EQ(iso639_is_menu_language("Ger"), 1);
        EXPECT_EQ(iso639_is_menu_language("DEU"), 0);
    });
}

} // namespace
