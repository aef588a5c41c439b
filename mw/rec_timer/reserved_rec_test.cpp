// Tests of the reserved-recording list: changes and their disk copy, conflicts, date steps.
#include <array>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "mw/rec_timer/testing/rec_timer_testing.h"
#include "tests/support/machine.h"

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

// Runs each test against a simulated recorder: the clock, disk, tuners and message queues behind
// rt_ops are fields of the global world. A test body sets those fields, calls the list functions,
// then compares the list, the disk image, the sent UI codes and the console text. Times are packed
// as day number in the high 16 bits and minute of the day in the low 16, so plain number order is
// time order.
class ReservedRec : public MachineTest
{
protected:
    // Installs the fakes before loading, because the load reads through rt_ops; use_world() has
    // just marked every disk item free, so the body starts from an empty list. The clock stands at
    // Friday 7 January 2005, 9:00, until a body changes world.now.
    void run_list(const std::function<void()> &body)
    {
        use_world();
        world.now = at(2005, 1, 7, 9, 0);
        run([&] {
            reserved_rec_load();
            body();
        });
    }

    // Goes through the checked path: the item may be refused, and either way a UI code is queued,
    // which later checks must expect or drain.
    static void add(const Item &i) { reserved_rec_item_add(i.data()); }

    /// Adds without the conflict check, as the list may hold it after a load.
    static void put(const Item &i) { reserved_rec_store_new(i.data()); }

    // Asks without storing, so several candidates can be tried against the same list. 1 means
    // conflict, 0 means the item fits.
    static uint8_t conflicts(const Item &i) { return reserved_rec_check_item_conflict(i.data()); }

    /// Starts a case of a table from an empty list.
    static void fresh_case()
    {
        // world.recording is reset by hand because use_world() leaves it alone; it restores just
        // the disk and the recording slots. The clock is kept too, so a table can set world.now
        // once before its loop.
        reserved_rec_clear_all();
        world.recording = 0;
        use_world();
        take_ui_codes();
    }
};

TEST_F(ReservedRec, AnswersEachChangeAndKeepsTheSortedDiskCopy)
{
    run_list([&] {
        // 127 once items on different days all fit; the 128th too, the 129th not.
        for (int k = 0; k < 127; ++k)
            add(item(RR_ONCE, static_cast<uint16_t>(k), at(2005, 6, 1, 10, 0) + (k << 16),
                     at(2005, 6, 1, 11, 0) + (k << 16)));
        // Adding k << 16 moves an item k days on, since the day number is the high half: k = 126
        // lands on 5 October. No two items share a day, so none is refused for a conflict.
        EXPECT_EQ(reserved_rec_get_count(), 127);
        // Drops the 127 codes from the loop, so the next check sees the answer to one add alone.
        take_ui_codes();
        // February lies before all the June to October items, so this last-added item has to move
        // to index 0. Channel 500 is outside 0 to 126 and so tells it apart from them.
        add(item(RR_ONCE, 500, at(2005, 2, 1, 10, 0), at(2005, 2, 1, 11, 0), "first"));
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_ADDED));
        EXPECT_EQ(reserved_rec_get_count(), 128);
        // Sorted by start: the earliest is first on the disk.
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), 500);
        EXPECT_STREQ(rr_get_name(disk_item(0).data()), "first");
        // The write count is saved to show that a refused add leaves the disk untouched rather
        // than rewriting the same data.
        const int writes = world.writes;
        add(item(RR_ONCE, 501, at(2005, 3, 1, 10, 0), at(2005, 3, 1, 11, 0)));
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_LIST_FULL));
        EXPECT_EQ(world.writes, writes);

        // Index 0 is the February item. With it gone the 127 others move up to 0 to 126, and slot
        // 127 has to be written back as free.
        reserved_rec_item_delete(0, 1);
        EXPECT_EQ(reserved_rec_get_count(), 127);
        // Free items last on the disk.
        EXPECT_EQ(rr_get_channel(disk_item(127).data()), RR_FREE_CHANNEL);
        EXPECT_EQ(rr_get_start(disk_item(127).data()), RR_FREE_TIME);
        EXPECT_EQ(rr_get_end(disk_item(127).data()), RR_FREE_TIME);
        // Channel 0 was the loop's first item, 1 June, and is now the earliest.
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), 0);
        for (int k = 1; k < 127; ++k)
            EXPECT_LT(rr_get_start(disk_item(k - 1).data()), rr_get_start(disk_item(k).data()));
    });
}

TEST_F(ReservedRec, EditsDeletesAndReportsIndexErrors)
{
    run_list([&] {
        // A daily item claims every day from its start date on. The one on channel 1 therefore
        // also holds 10:00 to 11:00 on 9 January, which the once item at 10:30 that day runs into.
        add(item(RR_DAILY, 1, at(2005, 1, 8, 10, 0), at(2005, 1, 8, 11, 0)));
        add(item(RR_DAILY, 2, at(2005, 1, 8, 12, 0), at(2005, 1, 8, 13, 0)));
        // The same channel at an overlapping time.
        add(item(RR_ONCE, 1, at(2005, 1, 9, 10, 30), at(2005, 1, 9, 11, 30)));
        EXPECT_THAT(take_ui_codes(),
                    ElementsAre(MSG_UI_RTM_ADDED, MSG_UI_RTM_ADDED, MSG_UI_RTM_ADD_REFUSED));

        // Moving item 1 (channel 2) onto channel 1's time is refused and changes nothing.
        reserved_rec_item_edit(
            item(RR_DAILY, 1, at(2005, 1, 8, 10, 30), at(2005, 1, 8, 11, 0)).data(), 1);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGE_REFUSED));
        // The list is sorted, so channel 2 at 12:00 still holds index 1 after the refusal.
        EXPECT_EQ(rr_get_channel(reserved_rec_list[1].item), 2);
        // Item 0 may be moved over its own old time.
        reserved_rec_item_edit(
            item(RR_DAILY, 1, at(2005, 1, 8, 14, 0), at(2005, 1, 8, 15, 0)).data(), 0);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGED));
        // An accepted edit sorts again: moved from 10:00 to 14:00, channel 1 falls behind channel
        // 2 at 12:00, and the two swap indexes. An index held from before an edit may thus name
        // another item.
        EXPECT_THAT(list_times(),
                    ElementsAre(ElementsAre(2, at(2005, 1, 8, 12, 0), at(2005, 1, 8, 13, 0)),
                                ElementsAre(1, at(2005, 1, 8, 14, 0), at(2005, 1, 8, 15, 0))));
        EXPECT_EQ(rr_get_channel(disk_item(1).data()), 1);

        take_console();
        // With two items the valid indexes are 0 and 1, so 2 is the first one out of range. The
        // console text gives the index and the count, as in 2/2.
        reserved_rec_item_edit(item(RR_DAILY, 3, 0, 0).data(), 2);
        reserved_rec_item_delete(2, 0);
        reserved_rec_item_delete(200, 1);
        update_reserved_rec_date(2);
        EXPECT_EQ(take_console(), "reserved_rec_item_edit() index error - 2/2\n"
                                  "reserved_rec_item_delete() index error - 2/2\n"
                                  "reserved_rec_item_delete() index error - 200/2\n"
                                  "update_reserved_rec_date() index error - 2/2\n");
        // Index errors show up on the console alone; the UI gets no message, not even a refusal.
        EXPECT_THAT(take_ui_codes(), IsEmpty());
        EXPECT_EQ(reserved_rec_get_count(), 2);

        // Delete-marked deletes the indexes whose flag is 0.
        uint8_t flags[RR_MAX_ITEMS];
        // Nonzero means keep, so the whole array is filled with 1 first; a zero-filled array would
        // mark the entire list.
        std::memset(flags, 1, sizeof flags);
        flags[0] = 0;
        reserved_rec_delete_marked(flags);
        EXPECT_THAT(list_times(),
                    ElementsAre(ElementsAre(1, at(2005, 1, 8, 14, 0), at(2005, 1, 8, 15, 0))));
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), 1);
        EXPECT_EQ(rr_get_channel(disk_item(1).data()), RR_FREE_CHANNEL);

        reserved_rec_clear_all();
        EXPECT_EQ(reserved_rec_get_count(), 0);
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), RR_FREE_CHANNEL);
        uint8_t copy[RR_LIST_BYTES];
        // An empty list is reported by the return value 0; with items present the call returns 1.
        EXPECT_EQ(reserved_rec_get_list(copy), 0);
    });
}

TEST_F(ReservedRec, MarksAndEditsOfAnOlderCopyFindTheirEntriesAgain)
{
    run_list([&] {
        add(item(RR_DAILY, 1, at(2005, 1, 7, 8, 0), at(2005, 1, 7, 8, 30), "daily"));
        add(item(RR_ONCE, 2, at(2005, 1, 8, 10, 0), at(2005, 1, 8, 11, 0), "second"));
        add(item(RR_ONCE, 3, at(2005, 1, 9, 10, 0), at(2005, 1, 9, 11, 0), "third"));
        add(item(RR_ONCE, 4, at(2005, 1, 10, 10, 0), at(2005, 1, 10, 11, 0), "fourth"));
        std::array<uint8_t, RR_LIST_BYTES> copy{};
        ASSERT_EQ(reserved_rec_get_list(copy.data()), 1);
        // The marks belong to the copy's order: 0 daily, 1 second, 2 third, 3 fourth. After the
        // two changes below, the live order is guide, daily, second, third, fourth. Used as live
        // indexes, marks 1 and 3 would delete the daily and the third item, so the entries have to
        // be looked up by their content.
        uint8_t marks[RR_MAX_ITEMS];
        std::memset(marks, 1, sizeof marks);
        marks[1] = marks[3] = 0; // "second" and "fourth" of the copy
        // Meanwhile the daily item steps to its next date and a guide reservation sorts in front.
        update_reserved_rec_date(0);
        add(item(RR_ONCE, 5, at(2005, 1, 7, 20, 0), at(2005, 1, 7, 21, 0), "guide"));
        take_ui_codes();
        reserved_rec_delete_marked_of(marks, copy.data());
        EXPECT_THAT(list_times(),
                    ElementsAre(ElementsAre(5, at(2005, 1, 7, 20, 0), at(2005, 1, 7, 21, 0)),
                                ElementsAre(1, at(2005, 1, 8, 8, 0), at(2005, 1, 8, 8, 30)),
                                ElementsAre(3, at(2005, 1, 9, 10, 0), at(2005, 1, 9, 11, 0))));
        // A marked entry no longer there is skipped.
        marks[1] = 1;
        // Mark 3 is still set, but "fourth" went in the first call, so nothing matches and all
        // three items stay.
        reserved_rec_delete_marked_of(marks, copy.data());
        EXPECT_EQ(reserved_rec_get_count(), 3);
        // An edit finds its entry by the old item; an entry gone changes nothing.
        Item changed = item(RR_ONCE, 3, at(2005, 1, 9, 12, 0), at(2005, 1, 9, 13, 0), "third");
        // Entry 2 of the copy is "third" with its old time of 10:00, which the live list still
        // holds. Moved to 12:00 it remains the last item, at index 2.
        reserved_rec_item_edit_of(changed.data(), copy.data() + 2 * RR_ITEM_BYTES);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGED));
        EXPECT_EQ(rr_get_start(reserved_rec_list[2].item), at(2005, 1, 9, 12, 0));
        reserved_rec_item_edit_of(changed.data(), copy.data() + 1 * RR_ITEM_BYTES);
        // Reads world.ui directly because take_ui_codes() returns the codes without their
        // parameters, and p1 is needed here. The assert stops the test before ui[0] is read from
        // an empty queue.
        ASSERT_EQ(world.ui.size(), 1u);
        EXPECT_EQ(world.ui[0].code, MSG_UI_RTM_CHANGE_REFUSED);
        EXPECT_EQ(world.ui[0].p1, 1u) << "the entry was gone";
        EXPECT_EQ(reserved_rec_get_count(), 3);
    });
}

TEST_F(ReservedRec, SortMovesWholeEntriesAndCountsTheUsedOnes)
{
    run_list([&] {
        // The starts are 15:00, 1:40, 8:20 and 1:40 today. The two equal ones, k = 1 and k = 3,
        // show what the sort does with ties.
        const uint32_t today = at(2005, 1, 7);
        const uint32_t starts[] = {today + 900, today + 100, today + 500, today + 100};
        for (int k = 0; k < 4; ++k) {
            const Item i = item(RR_DAILY, static_cast<uint16_t>(k), starts[k], starts[k] + 10);
            // Writes straight into slots 2 to 5 and leaves 0 and 1 free, so the sort must also
            // close a gap at the front. Nothing is added through the list functions, as they would
            // sort by themselves.
            std::memcpy(reserved_rec_list[k + 2].item, i.data(), RR_ITEM_BYTES);
            // The status sits beside the item bytes, not in them. Giving it the same number as the
            // channel shows whether both halves of an entry moved together.
            reserved_rec_list[k + 2].status = static_cast<uint8_t>(k);
        }
        EXPECT_EQ(reserved_rec_sort(), 4);
        std::vector<int> channels, statuses;
        for (int k = 0; k < 4; ++k) {
            channels.push_back(rr_get_channel(reserved_rec_list[k].item));
            statuses.push_back(reserved_rec_list[k].status);
        }
        // 1:40, 1:40, 8:20, 15:00: channel 1 stays ahead of channel 3 because equal starts keep
        // their order.
        EXPECT_THAT(channels, ElementsAre(1, 3, 2, 0));
        EXPECT_THAT(statuses, ElementsAre(1, 3, 2, 0));
        // Sorting a sorted list must change nothing; if ties were swapped, channel 1 would now be
        // at index 1.
        EXPECT_EQ(reserved_rec_sort(), 4);
        EXPECT_EQ(rr_get_channel(reserved_rec_list[1].item), 3);

        EXPECT_EQ(reserved_rec_clear_all(), 0);
        // Makes the next disk write fail, which clear_all passes on as -1.
        world.write_fails = 1;
        EXPECT_EQ(reserved_rec_clear_all(), -1);
    });
}

TEST_F(ReservedRec, FindsItemsByValueAndByChannel)
{
    run_list([&] {
        const Item a = item(RR_DAILY, 7, at(2005, 1, 7, 8, 30), at(2005, 1, 7, 9, 30), "seven");
        add(a);
        add(item(RR_DAILY, 8, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 11, 0)));
        // Starts at 99 so that a 0 afterwards must have been written by the search.
        uint8_t index = 99;
        EXPECT_EQ(reserved_rec_find(a.data(), &index), 1);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(reserved_rec_find_index(8, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 11, 0)), 1);
        // One minute's difference in the end is enough to miss: channel, start and end all have to
        // match.
        EXPECT_EQ(reserved_rec_find_index(8, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 11, 1)),
                  RR_NONE);
        // 9:00: channel 7 runs, channel 8 has not begun.
        EXPECT_EQ(reserved_rec_find_by_channel(0, 7), 0);
        EXPECT_EQ(reserved_rec_find_by_channel(0, 8), RR_NONE);
        // The first argument selects the question. With 1 the item is not found at 9:00, halfway
        // through, but is found below once the clock reaches its end, 9:30.
        EXPECT_EQ(reserved_rec_find_by_channel(1, 7), RR_NONE);
        // With 2 the entry's status decides: the same call succeeds as soon as the status is
        // RR_RECORDING, with the clock unchanged.
        EXPECT_EQ(reserved_rec_find_by_channel(2, 7), RR_NONE);
        reserved_rec_list[0].status = RR_RECORDING;
        EXPECT_EQ(reserved_rec_find_by_channel(2, 7), 0);
        world.now = at(2005, 1, 7, 9, 30);
        EXPECT_EQ(reserved_rec_find_by_channel(1, 7), 0);
        char name[RR_NAME_BYTES];
        reserved_rec_get_name(0, name);
        EXPECT_STREQ(name, "seven");
        uint8_t copy[RR_LIST_BYTES];
        ASSERT_EQ(reserved_rec_get_list(copy), 1);
        // The copy is packed item after item in list order, so the second one begins RR_ITEM_BYTES
        // in.
        EXPECT_EQ(rr_get_channel(copy + RR_ITEM_BYTES), 8);
    });
}

TEST_F(ReservedRec, ConflictRule)
{
    // One row: the list is filled with the given channels, a running recording is added if asked
    // for, and the added channel is then checked for the same half hour.
    struct Case {
        const char *what;
        std::vector<uint16_t> listed; ///< channels of once items 10:00-10:30 today
        uint16_t added;
        int running_channel; ///< a user-started recording from 9:50 for 60 minutes, or -1
        uint8_t expected;
    };
    // Channels 1 to 5 share one transponder, 11 to 13 a second, and 21 is on a third. Four
    // recordings at once fit, on one transponder or two; the rows with a fifth conflict, for
    // example 1, 2, 11 listed plus 13 running plus 12. {1, 11} with 21 has just three recordings
    // but needs three transponders. A channel already taken in that time conflicts even when it is
    // the sole one.
    const Case cases[] = {
        {"two transponders with two each", {1, 2, 11}, 12, -1, 0},
        {"a third on the first transponder", {1, 2, 11, 12}, 3, -1, 1},
        {"a third on the second transponder", {1, 2, 11, 12}, 13, -1, 1},
        {"a third transponder", {1, 11}, 21, -1, 1},
        {"four on one transponder", {1, 2, 3}, 4, -1, 0},
        {"five on one transponder", {1, 2, 3, 4}, 5, -1, 1},
        {"a running recording counts", {1, 2, 11}, 12, 13, 1},
        {"a running recording on the same channel", {}, 13, 13, 1},
        {"the same channel", {1}, 1, -1, 1},
    };
    run_list([&] {
        world.now = at(2005, 1, 7, 10, 0);
        for (const Case &c : cases) {
            // Puts the row's description into a failure message, since all rows share the same
            // check.
            SCOPED_TRACE(c.what);
            fresh_case();
            for (uint16_t ch : c.listed)
                put(item(RR_ONCE, ch, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 10, 30)));
            if (c.running_channel >= 0) {
                // The flag and the slot are set together. The recording runs from 9:50 for 60
                // minutes, to 10:50, and so covers the whole 10:00 to 10:30 of the candidate.
                world.recording = 1;
                world.slots[2] = {
                    1,  REC_KIND_USER,         static_cast<uint16_t>(c.running_channel),
                    60, at(2005, 1, 7, 9, 50), {},
                    0};
            }
            EXPECT_EQ(
                conflicts(item(RR_ONCE, c.added, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 10, 30))),
                c.expected);
        }
    });
}

TEST_F(ReservedRec, ConflictsNeedAnOverlapOnACommonDay)
{
    run_list([&] {
        put(item(RR_DAILY, 5, at(2005, 1, 8, 10, 0), at(2005, 1, 8, 11, 0)));
        // The same channel: on the daily item's days it conflicts, before them not.
        EXPECT_EQ(conflicts(item(RR_ONCE, 5, at(2005, 1, 9, 10, 30), at(2005, 1, 9, 11, 30))), 1);
        EXPECT_EQ(conflicts(item(RR_ONCE, 5, at(2005, 1, 7, 10, 30), at(2005, 1, 7, 11, 30))), 0);
        // Starts in the minute the daily item ends: an end time is not part of the recording, so
        // 11:00 against 11:00 fits.
        EXPECT_EQ(conflicts(item(RR_ONCE, 5, at(2005, 1, 9, 11, 0), at(2005, 1, 9, 12, 0))), 0);
        // A Monday, which the daily item covers. The end at 10:01 overlaps by a single minute,
        // 10:00 to 10:01, and that is enough.
        EXPECT_EQ(conflicts(item(RR_WEEKLY, 5, at(2005, 1, 10, 9, 0), at(2005, 1, 10, 10, 1))), 1);
    });
}

TEST_F(ReservedRec, TimeOfDayOverlapAndCommonDays)
{
    run_list([&] {
        // Runs past midnight, so its end as a minute of the day (30) is smaller than its start
        // (1410). The item below begins at 0:10 on the following date and meets the part after
        // midnight.
        const Item daily = item(RR_DAILY, 1, at(2005, 1, 7, 23, 30), at(2005, 1, 8, 0, 30));
        const Item next_day = item(RR_ONCE, 2, at(2005, 1, 8, 0, 10), at(2005, 1, 8, 0, 40));
        const Item later_daily = item(RR_DAILY, 1, at(2005, 1, 9, 23, 30), at(2005, 1, 10, 0, 30));
        EXPECT_TRUE(reserved_rec_time_overlap(daily.data(), next_day.data()));
        EXPECT_TRUE(reserved_rec_time_overlap(next_day.data(), daily.data()));
        EXPECT_TRUE(reserved_rec_share_day(daily.data(), next_day.data()));
        // The later daily item first runs on 9 January, a day after the once item's date, so the
        // two have no day in common although their times of day overlap.
        EXPECT_FALSE(reserved_rec_share_day(later_daily.data(), next_day.data()));

        const Item a = item(RR_ONCE, 1, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 10, 30));
        const Item touching = item(RR_ONCE, 1, at(2005, 1, 7, 10, 30), at(2005, 1, 7, 11, 0));
        const Item inside = item(RR_ONCE, 1, at(2005, 1, 7, 10, 10), at(2005, 1, 7, 10, 20));
        // Each pair is asked in both orders, since the answer must not depend on which item comes
        // first.
        EXPECT_FALSE(reserved_rec_time_overlap(a.data(), touching.data()));
        EXPECT_FALSE(reserved_rec_time_overlap(touching.data(), a.data()));
        // Here the shorter item lies wholly within the longer one, so neither end of the longer
        // falls inside the shorter. A test of one item's ends alone would miss one of the two
        // orders.
        EXPECT_TRUE(reserved_rec_time_overlap(a.data(), inside.data()));
        EXPECT_TRUE(reserved_rec_time_overlap(inside.data(), a.data()));

        // 10 January 2005 is a Monday.
        const Item weekly = item(RR_WEEKLY, 1, at(2005, 1, 10, 10, 0), at(2005, 1, 10, 11, 0));
        // Starts on a Tuesday, after the weekly item's first Monday; the first day they share is
        // Monday 17 January.
        const Item workdays =
            item(RR_MONDAY_FRIDAY, 2, at(2005, 1, 11, 10, 0), at(2005, 1, 11, 11, 0));
        const Item weekends = item(RR_WEEKENDS, 2, at(2005, 1, 8, 10, 0), at(2005, 1, 8, 11, 0));
        const Item weekly_sunday = item(RR_WEEKLY, 2, at(2005, 1, 9, 10, 0), at(2005, 1, 9, 11, 0));
        // Begins a week after the other Monday item: the weekday counts, not an equal start date.
        const Item weekly_monday =
            item(RR_WEEKLY, 2, at(2005, 1, 17, 10, 0), at(2005, 1, 17, 11, 0));
        EXPECT_TRUE(reserved_rec_share_day(weekly.data(), workdays.data()));
        EXPECT_TRUE(reserved_rec_share_day(workdays.data(), weekly.data()));
        EXPECT_FALSE(reserved_rec_share_day(weekly.data(), weekends.data()));
        EXPECT_TRUE(reserved_rec_share_day(weekly_sunday.data(), weekends.data()));
        EXPECT_FALSE(reserved_rec_share_day(weekly.data(), weekly_sunday.data()));
        EXPECT_TRUE(reserved_rec_share_day(weekly.data(), weekly_monday.data()));
        EXPECT_FALSE(reserved_rec_share_day(workdays.data(), weekends.data()));
    });
}

TEST_F(ReservedRec, DateSteps)
{
    // One row: an item before and after a single date step, and the exact console text expected,
    // empty where nothing is printed.
    struct Case {
        const char *what;
        uint8_t type;
        uint32_t start, end;
        uint32_t new_start, new_end; ///< 0: freed
        const char *line;
    };
    // Friday to Monday is 3 days, Sunday to Saturday 6. Monthly adds the length of the start's
    // month: 31 January plus 31 days is 3 March 2005, but 2 March 2008 because of 29 February. 22
    // April 2038 is day 65535, the last that fits 16 bits, so there is no next date and the item
    // is freed. A weekend item on a Wednesday and an unknown kind keep their dates and print a
    // line.
    const Case cases[] = {
        {"Monday-Friday on a Friday", RR_MONDAY_FRIDAY, at(2005, 1, 7, 20, 0),
         at(2005, 1, 7, 21, 0), at(2005, 1, 10, 20, 0), at(2005, 1, 10, 21, 0), ""},
        {"Monday-Friday on a Tuesday", RR_MONDAY_FRIDAY, at(2005, 1, 11, 20, 0),
         at(2005, 1, 11, 21, 0), at(2005, 1, 12, 20, 0), at(2005, 1, 12, 21, 0), ""},
        {"weekends on a Sunday", RR_WEEKENDS, at(2005, 1, 9, 20, 0), at(2005, 1, 9, 21, 0),
         at(2005, 1, 15, 20, 0), at(2005, 1, 15, 21, 0), ""},
        {"weekends on a Saturday", RR_WEEKENDS, at(2005, 1, 8, 20, 0), at(2005, 1, 8, 21, 0),
         at(2005, 1, 9, 20, 0), at(2005, 1, 9, 21, 0), ""},
        {"weekends on a Wednesday", RR_WEEKENDS, at(2005, 1, 12, 20, 0), at(2005, 1, 12, 21, 0),
         at(2005, 1, 12, 20, 0), at(2005, 1, 12, 21, 0), "error weekends\n"},
        {"monthly in a common year", RR_MONTHLY, at(2005, 1, 31, 20, 0), at(2005, 1, 31, 21, 0),
         at(2005, 3, 3, 20, 0), at(2005, 3, 3, 21, 0), ""},
        {"monthly in a leap year", RR_MONTHLY, at(2008, 1, 31, 20, 0), at(2008, 1, 31, 21, 0),
         at(2008, 3, 2, 20, 0), at(2008, 3, 2, 21, 0), ""},
        {"monthly in December", RR_MONTHLY, at(2005, 12, 15, 20, 0), at(2005, 12, 15, 21, 0),
         at(2006, 1, 15, 20, 0), at(2006, 1, 15, 21, 0), ""},
        {"daily on 31 December", RR_DAILY, at(2004, 12, 31, 20, 0), at(2004, 12, 31, 21, 0),
         at(2005, 1, 1, 20, 0), at(2005, 1, 1, 21, 0), ""},
        {"weekly at the end of the year", RR_WEEKLY, at(2005, 12, 28, 20, 0),
         at(2005, 12, 28, 21, 0), at(2006, 1, 4, 20, 0), at(2006, 1, 4, 21, 0), ""},
        {"daily over midnight", RR_DAILY, at(2005, 2, 28, 23, 30), at(2005, 3, 1, 0, 30),
         at(2005, 3, 1, 23, 30), at(2005, 3, 2, 0, 30), ""},
        {"daily on 22 April 2038", RR_DAILY, at(2038, 4, 22, 20, 0), at(2038, 4, 22, 21, 0), 0, 0,
         " Next Recording Time is not allowed to This system above 2098\n"},
        {"once", RR_ONCE, at(2005, 1, 7, 20, 0), at(2005, 1, 7, 21, 0), 0, 0, ""},
        {"an unknown kind", 9, at(2005, 1, 7, 20, 0), at(2005, 1, 7, 21, 0), at(2005, 1, 7, 20, 0),
         at(2005, 1, 7, 21, 0), "unkwon update type\n"},
    };
    run_list([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fresh_case();
            // A second item from 2001 sorts first, so the item under test is at index 1. This
            // shows that the step changes the entry it was given and leaves the neighbour alone.
            put(item(RR_DAILY, 1, at(2001, 1, 1, 8, 0), at(2001, 1, 1, 9, 0)));
            put(item(c.type, 2, c.start, c.end));
            // Looked up by its old times, before the step changes them.
            const uint8_t i = reserved_rec_find_index(2, c.start, c.end);
            take_console();
            update_reserved_rec_date(i);
            EXPECT_EQ(take_console(), c.line);
            if (c.new_start == 0) {
                EXPECT_EQ(reserved_rec_get_count(), 1);
                EXPECT_THAT(list_times(), ElementsAre(ElementsAre(1, testing::_, testing::_)));
            } else {
                // Finding the item needs both new times, so this also fails if the end did not
                // move with the start.
                EXPECT_NE(reserved_rec_find_index(2, c.new_start, c.new_end), RR_NONE);
                EXPECT_EQ(reserved_rec_get_count(), 2);
            }
            // The disk copy has followed.
            EXPECT_EQ(rr_get_channel(disk_item(reserved_rec_get_count() - 1).data()),
                      c.new_start == 0 ? 1 : 2);
            // The slot behind the last used one must be free, so a freed item leaves no stale copy
            // on the disk.
            EXPECT_EQ(rr_get_channel(disk_item(reserved_rec_get_count()).data()), RR_FREE_CHANNEL);
        }
    });
}

TEST_F(ReservedRec, ADailyItemOverMidnightStaysWhole)
{
    run_list([&] {
        put(item(RR_DAILY, 1, at(2005, 12, 25, 23, 30), at(2005, 12, 26, 0, 30)));
        for (int day = 0; day < 40; ++day) {
            update_reserved_rec_date(0);
            const uint8_t *i = reserved_rec_list[0].item;
            // 23:30 to 0:30 crosses a date: one day up in the high half (1 << 16) and 23 hours
            // back in the minutes, 30 - 1410 = -1380. The difference stays the same as long as
            // both dates step together, also across the month and year ends in these 40 days.
            EXPECT_EQ(rr_get_end(i) - rr_get_start(i), (1u << 16) - 23 * 60);
        }
        EXPECT_EQ(rr_get_start(reserved_rec_list[0].item), at(2006, 2, 3, 23, 30));
    });
}

TEST_F(ReservedRec, OverlapListsForAnInstantRecording)
{
    run_list([&] {
        // The request below is for 60 minutes from now, 10:00 to 11:00. Channel 11 overlaps it
        // from 10:30; channels 13 and 14 fall outside it.
        world.now = at(2005, 1, 7, 10, 0);
        put(item(RR_ONCE, 11, at(2005, 1, 7, 10, 30), at(2005, 1, 7, 11, 30)));
        put(item(RR_DAILY, 12, at(2005, 1, 7, 10, 45), at(2005, 1, 7, 11, 0)));
        put(item(RR_ONCE, 13, at(2005, 1, 8, 10, 30), at(2005, 1, 8, 11, 30))); // tomorrow
        put(item(RR_ONCE, 14, at(2005, 1, 7, 12, 0), at(2005, 1, 7, 13, 0)));   // later
        // Index 1 is channel 12 at 10:45. It overlaps the request, but an entry already marked as
        // recording is not listed as a reservation.
        reserved_rec_list[1].status = RR_RECORDING;
        world.recording = 1;
        // The user recording runs from 9:45 for 60 minutes, to 10:45. The descrambling job lasts
        // until 10:15 and overlaps as well, yet is left out of the list because of its kind.
        world.slots[0] = {1, REC_KIND_USER, 21, 60, at(2005, 1, 7, 9, 45), {}, 0};
        world.slots[1] = {1, REC_KIND_DESCRAMBLE, 0xFFFE, 30, at(2005, 1, 7, 9, 45), {}, 0};

        rec_overlap_entry out[RR_OVERLAP_LIST_ENTRIES] = {};
        // The order is the request itself, then running recordings, then reservations.
        ASSERT_EQ(dvr_get_rec_overlap_list(3, 60, out), 3);
        EXPECT_EQ(out[0].type, RR_OVERLAP_REQUEST);
        EXPECT_EQ(out[0].channel, 3);
        EXPECT_EQ(out[0].tp_index, 0);
        EXPECT_EQ(out[0].start, at(2005, 1, 7, 10, 0));
        EXPECT_EQ(out[0].end, at(2005, 1, 7, 11, 0));
        EXPECT_EQ(out[1].type, RR_OVERLAP_RUNNING);
        EXPECT_EQ(out[1].channel, 21);
        EXPECT_EQ(out[1].tp_index, 2);
        EXPECT_EQ(out[1].end, at(2005, 1, 7, 10, 45));
        EXPECT_EQ(out[2].type, RR_OVERLAP_RESERVED);
        EXPECT_EQ(out[2].channel, 11);
        EXPECT_EQ(reserved_rec_check_conflict(3, out), 1); // three transponders

        // Past midnight the end moves to the next date.
        world.now = at(2005, 1, 7, 23, 50);
        uint8_t items[RR_LIST_BYTES];
        // 23:50 plus 30 minutes is minute 1460, which becomes minute 20 of 8 January. The count of
        // 1 is the request alone, and the item after it is marked free.
        ASSERT_EQ(reserved_rec_get_overlap_list(30, 4, items), 1);
        EXPECT_EQ(rr_get_end(items), at(2005, 1, 8, 0, 20));
        EXPECT_EQ(rr_get_channel(items + RR_ITEM_BYTES), RR_FREE_CHANNEL);

        // Without a set clock there is no time to compare with, so the list comes back empty with
        // a console line.
        world.clock = false;
        take_console();
        EXPECT_EQ(dvr_get_rec_overlap_list(3, 60, out), 0);
        EXPECT_EQ(take_console(), "time is not setting\n");
    });
}

} // namespace
