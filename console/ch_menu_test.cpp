// Tests of the console's channel menu: what its zap leaves of the channel numbers and the list.
#include "console/ch_menu.h"

#include "mw/db/list_view.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "tests/support/machine.h"
#include "ui/live/live_zap.h"

namespace
{

using test::MachineTest;

constexpr uint16_t NONE = 0xFFFF;

// Two TV channels (0 and 1) and two radio channels (2 and 3); each kind is numbered from 1 in
// table order, and a number typed in means a channel of the current channel's kind.
TEST_F(MachineTest, ChChangeGivesTheChannelTheNumbersAndTheListOfItsKind)
{
    run([&] {
        test::start_empty_database();
        test::add_channel("One");
        test::add_channel("Two");
        test::add_channel("Radio One", false);
        test::add_channel("Radio Two", false);

        const struct {
            const char *text;
            uint16_t current;
            uint16_t number_of_current; ///< NONE: the channel has no number in the list's kind
            uint16_t number_one;        ///< the channel that typing 1 finds
            int list_is_tv;
        } cases[] = {
            {"change 3", 3, 2, 2, 0}, // TV to radio
            {"change 2", 2, 1, 2, 0}, // radio to radio
            {"change 1", 1, 2, 0, 1}, // radio to TV
            {"change 7", 1, 2, 0, 1}, // beyond the table: nothing changes
            {"change x", 1, 2, 0, 1}, // no number: the usage line only
            {"change 2", 2, 1, 2, 0}, // TV to radio again
            {"change 0", 0, 1, 0, 1}, // and back
        };
        set_cur_ch_index(0);
        db_init_channel_list_view(0);
        livetv_note_list_kind();
        for (const auto &c : cases) {
            take_console();
            EXPECT_EQ(dbg_ch_menu(c.text), 0) << c.text;
            EXPECT_EQ(get_cur_ch_index(), c.current) << c.text;
            EXPECT_EQ(db_get_channel_number(c.current), c.number_of_current) << c.text;
            EXPECT_EQ(db_find_list_channel_by_number(1), c.number_one) << c.text;
            EXPECT_EQ(db_find_list_channel_by_number(3), NONE) << c.text;
            EXPECT_EQ(db_get_list_count(), 2) << c.text;
            EXPECT_EQ(livetv_list_is_tv(), c.list_is_tv) << c.text;
        }
    });
}

// A zap within one kind keeps the view the screens built, filter and all.
TEST_F(MachineTest, ChChangeWithinAKindKeepsTheView)
{
    run([&] {
        test::start_empty_database();
        test::add_channel("One");
        test::add_channel("Two");
        test::add_channel("Three");
        set_cur_ch_index(0);
        db_make_list_view(1, 255, 255, 255, 255, 0xFFFF, 255, 0xFFFF, "T*", 0);
        ASSERT_EQ(db_get_list_count(), 2);
        EXPECT_EQ(dbg_ch_menu("change 2"), 0);
        EXPECT_EQ(get_cur_ch_index(), 2);
        EXPECT_EQ(db_get_list_count(), 2);
        EXPECT_EQ(db_get_channel_number(2), 3);
        EXPECT_EQ(db_find_list_channel_by_number(3), 2);
        EXPECT_EQ(db_find_list_channel_by_number(1), NONE) << "channel 0 is not in the view";
    });
}

} // namespace
