// Tests of the console's shell "rec_timer>".
#include <cstring>

#include "drv/minta/front/testing/front_testing.h"
#include "mw/db/fields.h"
#include "mw/db/testing/db_testing.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "mw/rec_timer/testing/rec_timer_testing.h"

using namespace test;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// Drives the shell as a user would, through typed lines and the text it prints back. The fixture
// builds a channel database with a chosen number of channels on each transponder, loads the list
// and runs the test's body on the simulated machine. Each dialogue queues its lines and a closing
// "exit", calls the shell and returns the output without prompts and echoes. The list outlives a
// dialogue, so the steps of one test build on each other, and the tests check its entries as well
// as the text.
class RecTimerShell : public FrontTest
{
protected:
    /// The shell with a database of `channels` TV channels, `per_tp` on each transponder.
    void run_shell(int channels, int per_tp, const std::function<void()> &body)
    {
        use_world();
        world.now = at(2005, 1, 7, 10, 0);
        run([&] {
            start_link();
            start_empty_database();
            // The integer division puts neighbouring channels on one frequency: with two per
            // transponder, channels 0 and 1 get 346000, channels 2 and 3 get 354000.
            for (int k = 0; k < channels; ++k)
                add_channel("TV" + std::to_string(k), true,
                            static_cast<uint32_t>(346000 + 8000 * (k / per_tp)));
            // From here the timer code looks transponders up in the database just filled, the same
            // one that generate() reads.
            rt_ops.channel_tp = db_get_channel_tp_index;
            reserved_rec_load();
            body();
        });
    }

    /// Types the lines and "exit"; what the shell printed, without the echoed lines.
    std::string dialogue(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            type(line + "\r");
        // The shell runs in the caller's own task and returns only on a leaving word or a hang-up,
        // so all input, "exit" included, must be waiting before the call.
        type("exit\r");
        // Drops what was printed so far, so that only the shell's own output is compared.
        take_console();
        rec_timer_shell("");
        std::string out = take_console();
        // The length erased is the line plus 11: ten characters of prompt and the newline.
        for (const std::string &line : lines)
            if (const size_t at = out.find("rec_timer>" + line + "\n"); at != std::string::npos)
                out.erase(at, line.size() + 11);
        const std::string tail = "rec_timer>exit\n";
        EXPECT_THAT(out, testing::EndsWith(tail));
        return out.substr(0, out.size() - tail.size());
    }
};

TEST_F(RecTimerShell, ListsChangesAndReportsBadInput)
{
    run_shell(0, 1, [&] {
        const uint32_t today = at(2005, 1, 7);
        reserved_rec_store_new(item(RR_ONCE, 3, today + 4, today + 30, "early").data());
        reserved_rec_store_new(item(RR_DAILY, 4, today + 600, today + 630, "ten").data());
        reserved_rec_store_new(
            item(RR_WEEKLY, 5, today + 1410, today + (1 << 16) + 30, "night").data());
        // Set by hand, since no recording runs here and d_start shows only items with this status.
        reserved_rec_list[1].status = RR_RECORDING;
        EXPECT_EQ(dialogue({"list"}),
                  "ALL REC ITEM(3) ===========================================\n"
                  "000 : Stat-0 Type-0 2005/01/07 00:04 ~ 2005/01/07 00:30 [early]\n"
                  "001 : Stat-2 Type-1 2005/01/07 10:00 ~ 2005/01/07 10:30 [ten]\n"
                  "002 : Stat-0 Type-2 2005/01/07 23:30 ~ 2005/01/08 00:30 [night]\n");
        // The 0 in the heading is the generators' count, while the row below it was stored
        // directly. The 7 is out of range and lists everything; the x prints only the hint.
        EXPECT_EQ(dialogue({"list 1", "list 7", "list x"}),
                  "DAILY REC ITEM(0) =========================================\n"
                  "001 : Stat-2 Type-1 2005/01/07 10:00 ~ 2005/01/07 10:30 [ten]\n"
                  "ALL REC ITEM(3) ===========================================\n"
                  "000 : Stat-0 Type-0 2005/01/07 00:04 ~ 2005/01/07 00:30 [early]\n"
                  "001 : Stat-2 Type-1 2005/01/07 10:00 ~ 2005/01/07 10:30 [ten]\n"
                  "002 : Stat-0 Type-2 2005/01/07 23:30 ~ 2005/01/08 00:30 [night]\n"
                  "ex) list 0\n");
        EXPECT_EQ(dialogue({"d_start"}),
                  "001 :Status(2) - 1 :2005/01/07 10 : 00 ~ 2005/01/07 10 : 30 [ten]\n");
        // Items at minute 5 or later move 5 minutes earlier; the one at 00:04 stays.
        EXPECT_EQ(dialogue({"tc 5"}), "");
        EXPECT_EQ(rr_get_start(reserved_rec_list[0].item), today + 4);
        EXPECT_EQ(rr_get_start(reserved_rec_list[1].item), today + 595);
        // This item ends at 00:30 on the next day. Its minutes, 1410 and 30, are both at least 5,
        // so it moves, and the end becomes minute 25 of the same date.
        EXPECT_EQ(rr_get_end(reserved_rec_list[2].item), today + (1 << 16) + 25);
        EXPECT_EQ(dialogue({"nonsense"}), "Invalid command [nonsense]\n");
        EXPECT_THAT(dialogue({"help"}),
                    StartsWith("+------------------------------------------------------+\n"
                               "|quit or exit : command exit\n"));
        EXPECT_EQ(dialogue({"all_del", "list"}),
                  "ALL REC ITEM(0) ===========================================\n");
        // Clearing must reach the disk copy too, not just the list in memory.
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), RR_FREE_CHANNEL);
    });
}

TEST_F(RecTimerShell, TimerMakesDailyItemsThatFit)
{
    run_shell(6, 2, [&] {
        EXPECT_EQ(dialogue({"timer 3"}), "add_items(3) once(0) daily(3) weekly(0)\n");
        EXPECT_EQ(reserved_rec_get_count(), 3);
        const uint8_t *first = reserved_rec_list[0].item;
        EXPECT_EQ(rr_get_start(first), at(2005, 1, 7, 10, 2));
        EXPECT_EQ(rr_get_end(first), at(2005, 1, 7, 10, 22));
        EXPECT_EQ(rr_get_update_type(first), RR_DAILY);
        // The third start: 10:02 and two gaps of five minutes.
        EXPECT_EQ(rr_get_start(reserved_rec_list[2].item), at(2005, 1, 7, 10, 12));
        char expected[32];
        // The name ends in the number of items stored before this one, hence 000 for the first.
        std::snprintf(expected, sizeof expected, "CH(%02d)_TP(%02d)_000", rr_get_channel(first),
                      db_get_channel_tp_index(rr_get_channel(first)));
        EXPECT_STREQ(rr_get_name(first), expected);
        EXPECT_THAT(dialogue({"list 1"}),
                    StartsWith("DAILY REC ITEM(3) =========================================\n"));

        // A full list of 128, each checked against those before it.
        EXPECT_EQ(dialogue({"timer"}), "add_items(128) once(0) daily(128) weekly(0)\n");
        EXPECT_EQ(reserved_rec_get_count(), 128);
        for (int i = 0; i < RR_MAX_ITEMS; ++i) {
            uint8_t copy[RR_ITEM_BYTES];
            std::memcpy(copy, reserved_rec_list[i].item, RR_ITEM_BYTES);
            // The entry is taken out while its copy is checked, or the item would be compared with
            // itself. Putting it back afterwards means that each item is checked against the 127
            // others.
            reserved_rec_item_clear(reserved_rec_list[i].item);
            EXPECT_EQ(reserved_rec_check_item_conflict(copy), 0) << i;
            std::memcpy(reserved_rec_list[i].item, copy, RR_ITEM_BYTES);
        }
    });
}

TEST_F(RecTimerShell, SameTimeKeepsNeighboursApart)
{
    // Nine channels, three on each, make three transponders. The generator rules out two at a
    // time, so one is left to pick from.
    run_shell(9, 3, [&] {
        EXPECT_EQ(dialogue({"same_time"}), "add_items(20) once(0) daily(20) weekly(0)\n");
        for (int i = 1; i < 20; ++i) {
            const uint8_t *a = reserved_rec_list[i - 1].item, *b = reserved_rec_list[i].item;
            EXPECT_EQ(rr_get_start(b) - rr_get_start(a), 5u);
            // Ten minutes long at starts five minutes apart, so each item overlaps the one before
            // it; that is why the two must differ in transponder.
            EXPECT_EQ(rr_get_end(b) - rr_get_start(b), 10u);
            EXPECT_NE(db_get_channel_tp_index(rr_get_channel(a)),
                      db_get_channel_tp_index(rr_get_channel(b)));
        }
    });
}

TEST_F(RecTimerShell, GeneratorsNeedAClockAndGiveUpWithoutChannels)
{
    run_shell(1, 1, [&] {
        // One channel cannot differ from the one picked before.
        EXPECT_EQ(dialogue({"timer 2"}), "add_items(1) once(0) daily(1) weekly(0)\n");
        world.clock = false;
        EXPECT_EQ(dialogue({"timer 2"}), "time error\n");
        // The item of the first run is still there, because the clock is asked before the list is
        // cleared.
        EXPECT_EQ(reserved_rec_get_count(), 1);
    });
}

} // namespace
