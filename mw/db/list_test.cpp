// Tests of the list view: filters, sorts, pages, labels and zapping.
#include "mw/db/edit.h"
#include "mw/db/list_labels.h"
#include "mw/db/list_page.h"
#include "mw/db/names.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"

namespace
{

using namespace test;
using Place = std::pair<int, int>;

class DbList : public DatabaseTest
{
protected:
    /// Five TV channels on three transponders, a radio channel and a deleted one.
    void run_listed(const std::function<void()> &body)
    {
        run_empty([&] {
            add_channel("beta", true, 47000, 0, "North");
            add_channel("\x86"
                        "Alpha\x87",
                        true, 170500, 0x0012, "South");
            add_channel("(x)", true, 47000, 0x0002, "North");
            add_channel("Radio", false, 47000);
            add_channel("", true, 402000);
            add_channel("Deleted", true, 47000);
            add_channel("Bravo", true, 170500, 0, "South");
            db_set_channel_valid(0, 5, 0);
            db_set_channel_lock(2, 1);
            db_edit_channel(4).set(db_ch::SCRAMBLED, 1);
            db_edit_channel(6).set(db_ch::DIGITAL, 0);
            body();
        });
    }
};

/// A page as text: "[group]" or "[group+]" for a header, the index for a channel.
std::string page(uint8_t sort, uint16_t first_row, uint16_t rows = 20)
{
    std::vector<uint8_t> kinds(rows, 9), expanded(rows, 9);
    Indexes items(rows, 9);
    const uint16_t filled =
        db_get_list_page(sort, first_row, rows, kinds.data(), expanded.data(), items.data());
    std::string text;
    for (uint16_t row = 0; row < rows; ++row) {
        const std::string item = std::to_string(items[row]);
        if (row >= filled)
            EXPECT_EQ(std::tuple(kinds[row], expanded[row], items[row]), std::tuple(0, 0, 0x1FFF));
        else
            text += kinds[row] == 0 ? item : "[" + item + (expanded[row] ? "+]" : "]");
        EXPECT_THAT(kinds[row], testing::AnyOf(0, sort));
    }
    return text;
}

Place position(uint8_t sort, uint16_t ch, uint16_t rows_per_page)
{
    uint16_t first = 99, row = 99;
    db_get_list_position(sort, ch, rows_per_page, &first, &row);
    return {first, row};
}

TEST(DbNames, Patterns)
{
    const struct {
        const char *pattern, *name;
        bool matches;
    } cases[] = {
        {nullptr, "any", true}, {"*", "", true},      {"", "a", false},
        {"?", "", false},       {"a?c", "abc", true}, {"a?c", "abcd", false},
        {"A*", "abc", false},   {"*ab", "aab", true}, {"a*b*c", "abxbc", true},
        {"a**", "a", true},     {"*a", "ab", false},  {"*b", "*ab", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db_name_match(c.pattern, c.name), c.matches) << c.name;
}

TEST(DbNames, OrderIgnoresControlCodesAndCase)
{
    EXPECT_EQ(db_compare_names("\x05"
                               "a\x8A"
                               "b",
                               "AB"),
              0);
    EXPECT_LT(db_compare_names("AB", "abc"), 0);
    EXPECT_LT(db_compare_names("z", "_"), 0);
    EXPECT_GT(db_compare_names("\xC8T", "Z"), 0);

    char stripped[8];
    db_strip_name_controls("\x86\x10z\x87\x90", stripped);
    EXPECT_STREQ(stripped, "\x10z\x90");
}

TEST_F(DbList, Filters)
{
    run_listed([] {
        db_edit_channel(0).set(db_ch::TUNER_MASK, 2);
        db_edit_channel(6).set(db_ch::SAT, 12);
        const struct {
            uint8_t kind = 255, tuner = 255, digital = 255, lock = 255;
            uint16_t cas = 0xFFFF;
            uint8_t sat = 255;
            uint16_t tp = 0xFFFF;
            const char *name = nullptr;
            Indexes kept;
        } cases[] = {
            {.kept = {0, 1, 2, 3, 4, 6}},  {.kind = 0, .kept = {3}},
            {.tuner = 2, .kept = {0}},     {.digital = 0, .kept = {6}},
            {.lock = 1, .kept = {2}},      {.cas = 2, .kept = {2}},
            {.sat = 254, .kept = {6}},     {.kind = 1, .sat = 99, .kept = {0, 1, 2, 4}},
            {.tp = 1, .kept = {1, 6}},     {.name = "*o", .kept = {3, 6}},
            {.name = "Alpha", .kept = {}}, {.kind = 7, .kept = {}},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(db_make_list_view(c.kind, 255, c.tuner, c.digital, c.lock, c.cas, c.sat, c.tp,
                                        c.name, 0),
                      c.kept.size());
            EXPECT_EQ(view_entries(), c.kept);
        }
    });
}

TEST_F(DbList, FavouritesKeepTheirStoredOrderOnlyWithoutASort)
{
    run_listed([] {
        for (const uint16_t ch : {6, 0, 5, 1})
            db_set_channel_fav_mask(ch, 4);
        // Stored indexes that name no channel.
        db_get_fav_group(1, 2)->set(db_fav::slot(4), 7);
        db_get_fav_group(1, 2)->set(db_fav::slot(5), 0x6000);
        db_edit_channel(7).set(db_ch::SAT, 99);

        EXPECT_EQ(tv_view(0, 4), (Indexes{6, 0, 1}));
        EXPECT_EQ(tv_view(1, 4), (Indexes{1, 0, 6}));
        EXPECT_EQ(tv_view(0, 6), Indexes{}) << "several bits select group 0";
    });
}

TEST_F(DbList, EverySort)
{
    run_listed([] {
        const std::pair<uint8_t, const char *> sorts[] = {
            {0, "01246"},
            {1, "42106"},
            {2, "60124"},
            {3, "[0+]06[1+]124"},
            {4, "[0+]124[1+]06"},
            {5, "[0+]6[1+]0124"},
            {6, "[0+]0124[1+]6"},
            {7, "[0+]01246"},
            {11, "[0+]02[1+]16[2+]4"},
            {12, "[0+]4[1+]02[2+]16"},
            {13, "[0+]06[1+]4[3+]12[6+]1"},
            {14, "[0+]0146[1+]2"},
            {15, "[0+]1[1+]06[26+]42"},
            {16, "01246"},
        };
        for (const auto &[sort, rows] : sorts) {
            tv_view(sort);
            for (uint16_t group = 0; group < 27; ++group)
                db_toggle_list_group(group);
            EXPECT_EQ(page(sort, 0), rows) << int{sort};
        }
    });
}

TEST_F(DbList, SatelliteAndTransponderSortsDropWhatTheyDoNotList)
{
    run_listed([] {
        // Astra1 at 19.2 degrees, Hotbird at 13.0, and one that was never searched.
        for (const auto &[ch, sat] : {std::pair<uint16_t, int>(0, 26), {1, 12}, {2, 3}}) {
            db_edit_channel(ch).set(db_ch::SAT, sat);
            db_tables.sats[sat].set(db_sat::SEARCHED, sat != 3);
        }
        EXPECT_EQ(tv_view(7), (Indexes{1, 0, 4, 6}));
        EXPECT_EQ(tv_view(8), (Indexes{4, 6, 1, 0}));
        EXPECT_EQ(tv_view(9), (Indexes{0, 1, 4, 6}));
        db_tables.sats[26].set(db_sat::POSITION, 200);
        EXPECT_EQ(tv_view(10), (Indexes{0, 1, 4, 6}));

        db_tables.tps[0].set(db_tp::VALID, 0);
        db_tables.tps[2].set(db_tp::SAT, 12);
        EXPECT_EQ(tv_view(11), (Indexes{4, 1, 6}));
        db_toggle_list_group(1);
        EXPECT_EQ(page(11, 0), "[1+]16[2]");
    });
}

TEST_F(DbList, TheGapsOfTheSortDecideTheOrderOfEqualNames)
{
    run_empty([] {
        for (const char *name : {"b", "b", "b", "a"})
            add_channel(name);
        EXPECT_EQ(tv_view(1), (Indexes{3, 0, 1, 2})) << "4 is nearest to 1 cubed: gap 1";
        add_channel("c");
        EXPECT_EQ(tv_view(1), (Indexes{3, 1, 2, 0, 4})) << "5 is nearest to 2 cubed: gaps 3 and 1";
    });
}

TEST_F(DbList, TheCaSortStopsWhenTheViewIsFull)
{
    run_empty([] {
        for (int ch = 0; ch < 300; ++ch)
            add_channel("Everywhere", true, 346000, 0x3FFF);
        EXPECT_EQ(tv_view(13).size(), 2978u);
        EXPECT_EQ(db_get_list_row_count(13), 10);
    });
}

TEST_F(DbList, EmptyViews)
{
    run_listed([&] {
        tv_view(3);
        EXPECT_EQ(tv_view(3, 1), Indexes{});
        EXPECT_EQ(db_get_list_row_count(3), 0);
        EXPECT_EQ(page(3, 5) + page(0, 5), "");
        EXPECT_EQ(db_get_first_list_channel(), 0xFFFF);
        EXPECT_EQ(db_get_prev_list_channel_of(2), 2);

        board.kernel.fail_allocations(0);
        EXPECT_EQ(tv_view(3), Indexes{});
        EXPECT_EQ(page(3, 0), "");
    });
}

TEST_F(DbList, PagesWrap)
{
    run_listed([] {
        tv_view(0);
        EXPECT_EQ(page(0, 1, 2), "12");
        EXPECT_EQ(page(0, 3), "46");
        EXPECT_EQ(page(0, 5, 2), "01");
        EXPECT_EQ(page(0, 9), "6");
        EXPECT_EQ(db_get_page_row_key(0), 0x1000);

        tv_view(13);
        EXPECT_EQ(db_get_list_row_count(13), 4);
        db_toggle_list_group(3);
        EXPECT_EQ(db_get_list_row_count(13), 6);
        EXPECT_EQ(page(13, 6), "");
        EXPECT_EQ(page(13, 7, 3), "[1][3+]1");
        EXPECT_EQ(page(13, 4), "2[6]");
        EXPECT_EQ(db_get_page_row_key(0), 0x0002);
        EXPECT_EQ(db_get_page_row_key(1), 0x0010);
        EXPECT_EQ(db_get_page_row_key(20), 0x0002);

        tv_view(13);
        EXPECT_EQ(page(13, 0), "[0][1][3][6]") << "a rebuild folds the groups";
    });
}

TEST_F(DbList, ThePositionOfAChannel)
{
    run_listed([&] {
        tv_view(0);
        EXPECT_EQ(position(0, 4, 2), Place(2, 1));
        EXPECT_EQ(position(0, 4, 0), Place(3, 0));

        tv_view(13);
        set_cur_list_group(0x0010);
        EXPECT_EQ(position(13, 1, 3), Place(3, 1));
        EXPECT_EQ(page(13, 0), "[0][1][3][6+]1");

        uint16_t first = 9, row = 9;
        EXPECT_EQ(db_get_list_position(13, 2, 3, &first, &row), -1);
        EXPECT_EQ(Place(first, row), Place(0, 0));
        EXPECT_EQ(get_cur_ch_index(), 0);
        EXPECT_EQ(eeprom_at(256 + 40, 2), (Bytes{255, 255}));
    });
}

TEST_F(DbList, JumpsBetweenHeaders)
{
    run_listed([] {
        const auto header = [](uint8_t jump, uint8_t direction, uint16_t row, uint16_t ch = 0) {
            uint16_t first = 99, in_page = 99;
            EXPECT_EQ(db_get_list_row_position(13, ch, 4, direction, jump, row, &first, &in_page),
                      0);
            return Place(first, in_page);
        };
        tv_view(13);
        EXPECT_EQ(header(0, 0, 0, 1), Place(0, 2));
        EXPECT_EQ(page(13, 0), "[0][1][3+]12[6]");
        EXPECT_EQ(header(0, 0, 0, 3), Place(99, 99));

        EXPECT_EQ(header(1, 1, 0), Place(0, 1));
        EXPECT_EQ(header(1, 1, 2), Place(4, 1));
        EXPECT_EQ(header(1, 1, 5), Place(99, 99));
        EXPECT_EQ(header(1, 0, 5), Place(0, 2));
        EXPECT_EQ(header(1, 0, 2), Place(0, 1));
        EXPECT_EQ(header(1, 0, 0), Place(0, 0));
    });
}

TEST_F(DbList, Labels)
{
    run_listed([] {
        const struct {
            uint8_t sort;
            uint16_t key;
            const char *text;
            int result = 0;
        } headers[] = {
            {0, 6, "Bravo"},     {0, 2978, "-", -1},      {7, 100, "-"},       {10, 101, "-", -1},
            {11, 0, "47.0 MHz"}, {11, 1, "170.5 MHz"},    {11, 1638, "-", -1}, {12, 2, "South"},
            {12, 256, "-", -1},  {13, 1, "Scrambled Ch"}, {13, 13, "Aladin"},  {13, 16, "-", -1},
            {14, 0, "Unlock"},   {14, 1, "Lock"},         {15, 25, "Z"},       {15, 26, "ETC"},
        };
        for (const auto &c : headers) {
            char text[26] = "-";
            EXPECT_EQ(db_get_list_group_label(c.sort, c.key, text), c.result);
            EXPECT_STREQ(text, c.text);
        }

        const struct {
            uint8_t view_sort;
            uint16_t ch;
            const char *text;
        } channels[] = {
            {1, 0, "-"},      {11, 1, " 170.5 MHz"},   {12, 0, "North"}, {13, 0, "Free Ch"},
            {13, 1, "Conax"}, {13, 4, "Scrambled Ch"}, {14, 2, "Lock"},  {15, 0, "B"},
            {15, 1, "A"},     {15, 2, "ETC"},
        };
        for (const auto &c : channels) {
            char text[26] = "-";
            tv_view(c.view_sort);
            EXPECT_EQ(db_get_list_item_label(0, c.ch, text, 0x0010), 0);
            EXPECT_STREQ(text, c.text);
        }

        for (const auto &[key, name] : {std::pair<uint16_t, const char *>(1, "Mediaguard"),
                                        {4096, "FTA"},
                                        {8192, "CAS"},
                                        {3, ""},
                                        {0, ""}}) {
            char text[26] = "-";
            db_get_ca_key_name(key, text);
            EXPECT_STREQ(text, name);
        }
    });
}

TEST_F(DbList, NumbersIgnoreFiltersAndNumberEntryPrefersTheCurrentGroup)
{
    run_listed([] {
        EXPECT_EQ(db_get_channel_number(0), 0xFFFF);
        db_set_channel_fav_mask(6, 1);
        tv_view(2, 1);
        EXPECT_EQ(db_get_channel_number(6), 5);
        EXPECT_EQ(db_get_channel_number(3), 0xFFFF);
        EXPECT_EQ(db_get_channel_number(0xFFFF), 0xFFFF);
        EXPECT_EQ(db_find_list_channel_by_number(5), 6);
        EXPECT_EQ(db_find_list_channel_by_number(1), 0xFFFF);

        db_set_display_mode(1, 1, 255, 0xFFFF, 0xFFFF, 255, 13, 255, 255, 255, 0, "*", 0);
        tv_view(13);
        for (const auto &[current, found] :
             {std::pair<uint16_t, int>(0x0010, 0x0010), {0x1000, 0x0002}}) {
            set_cur_list_group(current);
            EXPECT_EQ(db_find_list_channel_by_number(2), 1);
            EXPECT_EQ(db_get_found_list_group(), found);
        }
        EXPECT_EQ(db_find_list_channel_by_number(6), 0xFFFF);

        EXPECT_EQ(db_nearest_channel_of_kind(5), 6);
        db_set_channel_valid(0, 6, 0);
        EXPECT_EQ(db_nearest_channel_of_kind(5), 4);
        db_set_channel_valid(0, 3, 0);
        EXPECT_EQ(db_nearest_channel_of_kind(3), 0xFFFF);
    });
}

TEST_F(DbList, ZappingWraps)
{
    run_listed([] {
        tv_view(1);
        EXPECT_EQ(db_get_next_list_channel(), 4) << "no current channel";
        EXPECT_EQ(db_get_prev_list_channel(), 4);
        EXPECT_EQ(db_get_next_list_channel_of(2), 1);
        EXPECT_EQ(db_get_next_list_channel_of(6), 4);
        EXPECT_EQ(db_get_prev_list_channel_of(4), 6);
        EXPECT_EQ(db_get_next_list_channel_of(3), 3);

        tv_view(13);
        set_cur_ch_index_temp(1);
        const struct {
            uint16_t key;
            Place next, previous; ///< channel and position
        } cases[] = {
            {0x0002, {2, 4}, {4, 2}}, {0x0010, {0, 0}, {2, 4}}, {0x1000, {1, 0xFFFF}, {1, 0xFFFF}}};
        for (const auto &c : cases) {
            set_cur_list_group(c.key);
            uint16_t at;
            EXPECT_EQ(db_get_next_list_channel_grp(&at), c.next.first);
            EXPECT_EQ(at, c.next.second);
            EXPECT_EQ(db_get_prev_list_channel_grp(&at), c.previous.first);
            EXPECT_EQ(at, c.previous.second);
        }
    });
}

TEST_F(DbList, ZappingReachesEntriesBeyondMaxCh)
{
    run_empty([] {
        add_channel("Three systems", true, 346000, 0x0007);
        add_channel("A fourth", true, 346000, 0x0008);
        EXPECT_EQ(tv_view(13), (Indexes{0, 0, 0, 1}));
        EXPECT_EQ(db_get_next_list_channel_of(1), 0);
    });
}

} // namespace
