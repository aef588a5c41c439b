// Tests of the task rec_timer on virtual time: messages, the scheduler, the alarm, the disk copy.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/power/power_manager.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/testing/rec_timer_testing.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using namespace test;
using sim::MILLISECOND;
using sim::SECOND;
using sim::Time;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

namespace
{

// Runs the record-timer manager as a task on a simulated machine and watches it from outside:
// through the messages it sends to the other managers, the alarms it sets, its console lines, the
// list in memory and the copy on disk. The fixture stores items, starts the manager, and enables
// it and gives it a clock unless told otherwise. Tests then set the wall clock through world.now,
// post messages and let virtual time pass so that the task can act. Packed times carry the date in
// the upper half, so adding DAY moves a time by one day and keeps its minute.
const uint32_t DAY = 1u << 16;

class RecTimer : public MachineTest
{
protected:
    // The world's settings must be in place before a test changes them and before the manager
    // starts.
    RecTimer() { use_world(); }

    /// Puts items on the disk copy, starts the manager, enables it and gives it a clock.
    void run_manager(const std::vector<Item> &stored, const std::function<void()> &body,
                     bool enable = true, bool clock = true)
    {
        // The items go to the disk copy, 64 bytes apart, before the manager starts, because it
        // loads the list while it initialises.
        for (size_t k = 0; k < stored.size(); ++k)
            std::memcpy(world.disk.data() + k * RR_ITEM_BYTES, stored[k].data(), RR_ITEM_BYTES);
        run([&] {
            ASSERT_EQ(rec_timer_manager_init(), 0);
            if (enable)
                rec_timer_enable();
            // The manager does not take the clock as valid until this message comes, even if
            // world.now already holds a time. Tests that pass false send it themselves.
            if (clock)
                send(MSG_RTM_TIME_SET);
            sleep(100 * MILLISECOND);
            body();
        });
    }

    void send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
    {
        zel_send_msg_to_rec_timer_manager(code, p1, p2, p3, p4);
        // Gives the manager's task time to handle the message, so that the caller can check its
        // effects on the next line.
        sleep(50 * MILLISECOND);
    }

    /// Sends the DVR manager's answer to the last start, with its copy of the item.
    void answer(uint32_t code)
    {
        ASSERT_FALSE(world.dvr.empty());
        // The request's p1 is the address of the item. The answer has to carry a copy, since the
        // manager clears the block it is handed; with the list's own entry that would wipe the
        // item.
        std::memcpy(copy, pointer_to<uint8_t>(world.dvr.back().p1), RR_ITEM_BYTES);
        send(MSG_RTM_START_RESULT, code, address_of(copy));
        EXPECT_EQ(rr_get_channel(copy), 0); // cleared
    }

    /// Waits until the DVR manager has been asked `n` times in all; the time it took.
    Time wait_for_starts(size_t n, Time limit = 60 * SECOND)
    {
        const Time begin = now();
        // Counts all requests since the test began, not those since the call. A result equal to
        // the limit means that the start did not come, which is how tests show that nothing
        // happens: with a limit of 5 s they expect exactly 5 s.
        while (world.dvr.size() < n && now() - begin < limit)
            sleep(100 * MILLISECOND);
        return now() - begin;
    }

    static void add_by_message(const Item &i)
    {
        // The manager frees this block, so it must come from the heap and must not be touched
        // after the message is sent. Unlike send(), this does not wait, so several additions can
        // queue up.
        auto *block = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
        std::memcpy(block, i.data(), RR_ITEM_BYTES);
        zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM, address_of(block), 0, 0, 0);
    }

    static const uint8_t *entry_item(int i) { return reserved_rec_list[i].item; }

    // A member rather than a local of answer(), so that the block is still there whenever the
    // manager gets to it.
    uint8_t copy[RR_ITEM_BYTES] = {};
};

TEST_F(RecTimer, ATimerRecordingStartsEndsAndMovesOn)
{
    const uint32_t start = at(2005, 1, 7, 20, 0);
    // One minute early: the first wait must run to its limit without a request.
    world.now = start - 1;
    run_manager({item(RR_DAILY, 7, start, start + 3)}, [&] {
        EXPECT_EQ(wait_for_starts(1, 5 * SECOND), 5 * SECOND);
        take_console();
        world.now = start;
        wait_for_starts(1);
        ASSERT_EQ(world.dvr.size(), 1u);
        EXPECT_EQ(world.dvr[0].code, MSG_DVR_RESERVED_REC_DUE);
        // The request names the entry in the list itself, not a copy of it.
        EXPECT_EQ(world.dvr[0].p1, address_of(entry_item(0)));
        EXPECT_THAT(take_console(), HasSubstr("reserved rec start : id=0, Ch_idx=7, "
                                              "retry_count=0\n"));
        // The item stays in this state from the request until the DVR manager answers; only
        // RTM_START_OK makes it a recording and sets the attempts back to 0.
        EXPECT_EQ(reserved_rec_list[0].status, RR_STARTING);
        answer(RTM_START_OK);
        EXPECT_EQ(reserved_rec_list[0].status, RR_RECORDING);
        EXPECT_EQ(reserved_rec_list[0].attempts, 0);

        world.now = start + 3;
        // Forgets the alarms set so far, so that only the one that follows the end of the
        // recording is compared.
        world.alarms.clear();
        send(MSG_RTM_REC_ENDED, 7);
        EXPECT_EQ(reserved_rec_list[0].status, RR_IDLE);
        EXPECT_EQ(rr_get_start(entry_item(0)), start + DAY);
        EXPECT_EQ(rr_get_start(disk_item(0).data()), start + DAY);
        // The next start is a day after the last one and three minutes have passed, which leaves
        // 1437 minutes. The alarm comes two minutes before that, after 1435.
        EXPECT_THAT(world.alarms, ElementsAre(Pair(1440 - 3 - 2, FRONT_ALARM_RECORDING)));

        // The next day the user stops it: it moves on as well.
        world.now = start + DAY;
        wait_for_starts(2);
        ASSERT_EQ(world.dvr.size(), 2u);
        answer(RTM_START_OK);
        world.now = start + DAY + 1;
        // Stopped after one of its three minutes. The item must still go to the next day, or it
        // would be due again at once.
        send(MSG_RTM_REC_STOPPED, 7);
        EXPECT_EQ(reserved_rec_list[0].status, RR_IDLE);
        EXPECT_EQ(rr_get_start(entry_item(0)), start + 2 * DAY);
        // Nothing more is due today.
        EXPECT_EQ(wait_for_starts(3, 5 * SECOND), 5 * SECOND);
    });
}

TEST_F(RecTimer, ADueItemStartsWhileMessagesKeepComing)
{
    // Time notices every 200 ms, as a playing stream brings them, leave the queue never quiet
    // for a second; the step still runs once a second.
    const uint32_t start = at(2005, 1, 7, 20, 0);
    // Due from the outset, so the start depends only on the scheduler's step being run.
    world.now = start;
    run_manager({item(RR_ONCE, 7, start, start + 3)}, [&] {
        // Twenty rounds of 200 ms give the step, which runs once a second, about four seconds to
        // make the request.
        for (int k = 0; k < 20 && world.dvr.empty(); ++k) {
            // Posted directly, since send() would add its own 50 ms to the interval.
            zel_send_msg_to_rec_timer_manager(MSG_RTM_TIME_SET, 0, 0, 0, 0);
            sleep(200 * MILLISECOND);
        }
        ASSERT_EQ(world.dvr.size(), 1u);
        EXPECT_EQ(world.dvr[0].code, MSG_DVR_RESERVED_REC_DUE);
    });
}

TEST_F(RecTimer, RetriesAfterEachOutcome)
{
    struct Case {
        const char *what;
        uint32_t answer; ///< 0: none
        Time from, to;   ///< the next start comes this much later
    };
    // The windows are wider than the delays because the scheduler acts in steps of a second: about
    // two seconds after a busy answer, about 21 after a failure or when no answer comes at all.
    const Case cases[] = {
        {"busy", RTM_START_BUSY, 1500 * MILLISECOND, 2500 * MILLISECOND},
        {"failed", RTM_START_RETRY, 20 * SECOND, 22 * SECOND},
        {"no answer", 0, 20 * SECOND, 22 * SECOND},
    };
    const uint32_t start = at(2005, 1, 7, 20, 0);
    world.now = start;
    run_manager({item(RR_DAILY, 7, start, start + 30)}, [&] {
        // The number of requests expected so far; it goes up by one per case, so each wait looks
        // for exactly one more.
        size_t starts = 1;
        wait_for_starts(starts);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const uint8_t attempts = reserved_rec_list[0].attempts;
            // Without an answer the item stays in its starting state, and the manager has to give
            // up waiting by itself.
            if (c.answer != 0)
                answer(c.answer);
            take_console();
            const Time waited = wait_for_starts(++starts);
            EXPECT_GE(waited, c.from);
            EXPECT_LE(waited, c.to);
            // The count goes up with each request, but the console line shows the value before
            // that. The first case begins with 1, expects "retry_count=1" and finds 2 afterwards.
            EXPECT_EQ(reserved_rec_list[0].attempts, attempts + 1);
            EXPECT_THAT(take_console(),
                        HasSubstr("retry_count=" + std::to_string(attempts) + "\n"));
        }
        // Declined: the item moves to the next day and does not start again today.
        world.alarms.clear();
        // Answers the request that the last case waited for.
        answer(RTM_START_DONE);
        EXPECT_EQ(rr_get_start(entry_item(0)), start + DAY);
        EXPECT_EQ(reserved_rec_list[0].status, RR_IDLE);
        // world.now is still the start minute, so a whole day lies ahead: 1440 less the lead of
        // two minutes.
        EXPECT_THAT(world.alarms, ElementsAre(Pair(1440 - 2, FRONT_ALARM_RECORDING)));
        EXPECT_EQ(wait_for_starts(starts + 1, 5 * SECOND), 5 * SECOND);
    });
}

TEST_F(RecTimer, ItemsDueTogetherStartOneAtATimeTheLeastTriedFirst)
{
    const uint32_t start = at(2005, 1, 7, 20, 0);
    world.now = start;
    run_manager({item(RR_DAILY, 1, start, start + 30), item(RR_DAILY, 12, start, start + 30)}, [&] {
        wait_for_starts(1);
        // Neither has been tried yet, so the one that comes first in the list is asked for first.
        EXPECT_EQ(rr_get_channel(pointer_to<uint8_t>(world.dvr[0].p1)), 1);
        // Unanswered, the first holds the second back.
        EXPECT_EQ(wait_for_starts(2, 10 * SECOND), 10 * SECOND);
        // Busy: the second, tried less often, goes first.
        answer(RTM_START_BUSY);
        wait_for_starts(2);
        ASSERT_EQ(world.dvr.size(), 2u);
        // Channel 1 has one attempt and channel 12 none, so 12 goes first although it stands later
        // in the list.
        EXPECT_EQ(rr_get_channel(pointer_to<uint8_t>(world.dvr[1].p1)), 12);
        answer(RTM_START_OK);
        wait_for_starts(3);
        ASSERT_EQ(world.dvr.size(), 3u);
        // With channel 12 recording, nothing holds channel 1 back and its retry goes out.
        EXPECT_EQ(rr_get_channel(pointer_to<uint8_t>(world.dvr[2].p1)), 1);
    });
}

TEST_F(RecTimer, NothingStartsBeforeTheClockIsValid)
{
    const uint32_t start = at(2005, 1, 7, 20, 0);
    world.now = start;
    run_manager(
        {item(RR_DAILY, 1, start, start + 30)},
        [&] {
            // The item is due by world.now, but the manager has not been told that the clock is
            // valid.
            EXPECT_EQ(wait_for_starts(1, 5 * SECOND), 5 * SECOND);
            send(MSG_RTM_TIME_SET);
            EXPECT_LT(wait_for_starts(1, 5 * SECOND), 2 * SECOND);
        },
        true, false);
}

// While the clock's seconds wait for the network's time (after a loss of the mains the front
// panel's clock is up to a minute behind), a due start waits for it, for 30 steps at most from the
// clock's becoming valid.
struct ExactClockCase {
    const char *name;
    Time exact_after; ///< the clock is exact from then on (0: never)
    bool due_later;   ///< the item comes due only 40 s after the clock became valid
    Time from, to;    ///< the start comes within this time of the valid clock
};

class RecTimerExactClock : public RecTimer, public testing::WithParamInterface<ExactClockCase>
{
};

TEST_P(RecTimerExactClock, ADueStartWaitsForTheNetworksTimeForHalfAMinuteAtMost)
{
    const ExactClockCase c = GetParam();
    const uint32_t start = at(2005, 1, 7, 20, 0);
    // Cases that come due later begin a minute early, and the loop below moves the clock to the
    // start after 40 s.
    world.now = c.due_later ? start - 1 : start;
    // Set before the manager starts, so that it never sees an exact clock in the cases without
    // network time.
    world.clock_exact = false;
    run_manager({item(RR_DAILY, 1, start, start + 30)}, [&] {
        // Taken after the pause in run_manager(), so a little later than the moment the manager
        // got its clock. The wait can therefore look shorter than it is, which the lower bound of
        // 29 s for 30 steps allows for.
        const Time valid = now();
        while (now() - valid < 45 * SECOND && world.dvr.empty()) {
            // 0 means never, so it has to be ruled out before the comparison, which would
            // otherwise hold at once.
            if (c.exact_after && now() - valid >= c.exact_after)
                world.clock_exact = true;
            if (c.due_later && now() - valid >= 40 * SECOND)
                world.now = start;
            sleep(100 * MILLISECOND);
        }
        ASSERT_EQ(world.dvr.size(), 1u);
        EXPECT_GE(now() - valid, c.from);
        EXPECT_LE(now() - valid, c.to);
    });
}

// The last case shows what the wait is counted from. The item comes due 40 s after the clock
// became valid, when the 30 steps are used up, so it starts within two seconds and does not wait
// afresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecTimerExactClock,
    testing::Values(ExactClockCase{"TheNetworksTimeComes", 5 * SECOND, false, 5 * SECOND,
                                   7 * SECOND},
                    ExactClockCase{"NoNetworkTime", 0, false, 29 * SECOND, 32 * SECOND},
                    ExactClockCase{"DueAfterTheWait", 0, true, 40 * SECOND, 42 * SECOND}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecTimer, NothingStartsBeforeStartUpIsOver)
{
    const uint32_t start = at(2005, 1, 7, 20, 0);
    world.now = start;
    run_manager(
        {item(RR_DAILY, 1, start, start + 30)},
        [&] {
            // The clock is valid and the item due; only rec_timer_enable() is still to come.
            EXPECT_EQ(wait_for_starts(1, 5 * SECOND), 5 * SECOND);
            rec_timer_enable();
            EXPECT_LT(wait_for_starts(1, 5 * SECOND), 2 * SECOND);
        },
        false, true);
}

TEST_F(RecTimer, WakeUpAlarm)
{
    // The minutes follow from the next start less a lead of two. From 600 to 690 is 90, which
    // gives 88; from 603 to minute 600 of the next day is 1437, which gives 1435. One minute ahead
    // leaves no room for the lead and gives 1. A recording already under way is passed over, so
    // the fourth case counts to 720: 120 less 2 is 118. 0 means that there is nothing to wake for.
    const uint32_t today = at(2005, 1, 7);
    struct Case {
        const char *what;
        std::vector<Item> items;
        uint32_t now;
        bool clock;
        uint32_t minutes;
        const char *line;
    };
    const Case cases[] = {
        {"90 minutes ahead",
         {item(RR_ONCE, 1, today + 690, today + 720)},
         today + 600,
         true,
         88,
         ""},
        {"a minute ahead", {item(RR_ONCE, 1, today + 601, today + 720)}, today + 600, true, 1, ""},
        {"tomorrow",
         {item(RR_DAILY, 1, today + DAY + 600, today + DAY + 630)},
         today + 603,
         true,
         1435,
         ""},
        {"after a recording that runs",
         {item(RR_ONCE, 1, today + 540, today + 630), item(RR_ONCE, 2, today + 720, today + 780)},
         today + 600,
         true,
         118,
         ""},
        {"empty", {}, today + 600, true, 0, ""},
        {"no clock",
         {item(RR_ONCE, 1, today + 690, today + 720)},
         today + 600,
         false,
         0,
         "time is not setting\n"},
    };
    run([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Starts each case from a fresh world, so that no items or settings carry over.
            use_world();
            for (size_t k = 0; k < c.items.size(); ++k)
                std::memcpy(world.disk.data() + k * RR_ITEM_BYTES, c.items[k].data(),
                            RR_ITEM_BYTES);
            // Loads the list directly: the manager's task is not started here, so nothing else
            // sets alarms in the meantime.
            reserved_rec_load();
            world.now = c.now;
            world.clock = c.clock;
            world.alarms.clear();
            world.alarm_clears = 0;
            take_console();
            EXPECT_EQ(rec_timer_minutes_to_next(), c.minutes);
            // Working out the minutes must not set an alarm; only the next call does that.
            EXPECT_THAT(world.alarms, IsEmpty());
            EXPECT_EQ(rec_timer_set_next_alarm(1), c.minutes);
            // Both calls look at the clock and complain, hence the line twice.
            EXPECT_EQ(take_console(), std::string(c.line) + c.line);
            if (c.minutes != 0)
                EXPECT_THAT(world.alarms, ElementsAre(Pair(c.minutes, FRONT_ALARM_RECORDING)));
            else
                EXPECT_THAT(world.alarms, IsEmpty());
            // The alarm is cleared only when the list is empty. Without a clock the list still has
            // an item, so an alarm set earlier is left alone.
            EXPECT_EQ(world.alarm_clears, c.items.empty() ? 1 : 0);
            world.clock = true;
        }
    });
}

TEST_F(RecTimer, AfterAPowerCycleTheItemsAreBackAndThosePastAreSteppedOnceTheClockIsValid)
{
    const uint32_t today = at(2005, 1, 7);
    world.now = today + 600;
    // At 10:00 the daily item of 08:00 and the single one of 05:00 are over, and the third is yet
    // to come.
    std::vector<Item> stored = {item(RR_DAILY, 1, today + 480, today + 540, "past"),
                                item(RR_ONCE, 2, today + 300, today + 360, "gone"),
                                item(RR_ONCE, 3, today + 700, today + 760, "later")};
    run_manager(
        stored,
        [&] {
            // Before the clock is valid nothing can be judged as past, so all three entries are
            // still there.
            EXPECT_EQ(reserved_rec_get_count(), 3);
            for (const reserved_rec_entry &entry : reserved_rec_list)
                EXPECT_EQ(entry.status, RR_IDLE);
            send(MSG_RTM_TIME_SET);
            // The single item that is past is dropped and the daily one goes to tomorrow, which
            // sorts it behind the later one of today.
            EXPECT_THAT(list_times(),
                        ElementsAre(ElementsAre(3, today + 700, today + 760),
                                    ElementsAre(1, today + DAY + 480, today + DAY + 540)));
            // The second place on the disk now holds the daily item, so the stepped list was
            // written back.
            EXPECT_STREQ(rr_get_name(disk_item(1).data()), "past");
        },
        true, false);
}

TEST_F(RecTimer, FrontPanelNotices)
{
    struct Case {
        uint32_t type;
        uint8_t power_state;
        std::vector<uint32_t> sent;
    };
    // Type 1 matters only in passive standby, where it asks the power manager to switch on; type 0
    // only while running, where it asks for standby. Other pairs are printed but send nothing.
    const Case cases[] = {
        {1, PWR_STATE_PASSIVE_STANDBY, {MSG_PWR_TIMER_ON}},
        {0, PWR_STATE_PASSIVE_STANDBY, {}},
        {0, PWR_STATE_RUNNING, {MSG_PWR_STANDBY}},
        {1, PWR_STATE_RUNNING, {}},
        {2, PWR_STATE_RUNNING, {}},
    };
    run_manager(
        {},
        [&] {
            // Before rec_timer_enable() the notice also prints its second parameter, the pre-power
            // byte; once enabled, the cases below get only the first line.
            send(MSG_RTM_FRONT_TIMER_NOTIFY, 1, 9);
            EXPECT_EQ(take_console(), "record timer notify : type = 1\nfirst notify 9\n");
            rec_timer_enable();
            for (const Case &c : cases) {
                SCOPED_TRACE(c.type);
                world.power.clear();
                world.power_state = c.power_state;
                send(MSG_RTM_FRONT_TIMER_NOTIFY, c.type, 9);
                std::vector<uint32_t> sent;
                for (const manager_msg &m : world.power)
                    sent.push_back(m.code);
                EXPECT_EQ(sent, c.sent);
                EXPECT_EQ(take_console(),
                          "record timer notify : type = " + std::to_string(c.type) + "\n");
            }
        },
        false);
}

TEST_F(RecTimer, ListMessagesAndTheirAnswers)
{
    const uint32_t today = at(2005, 1, 7);
    world.now = today + 600;
    run_manager({}, [&] {
        add_by_message(item(RR_DAILY, 1, today + 700, today + 760));
        add_by_message(item(RR_DAILY, 2, today + 800, today + 860));
        sleep(100 * MILLISECOND);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_ADDED, MSG_UI_RTM_ADDED));
        // The nearer item starts at 700 and it is 600 now, so 100 minutes less the lead of two.
        EXPECT_EQ(world.alarms.back().first, 98u);

        // Index 1 is channel 2. Its new start of 650 lies before channel 1's 700, so the two
        // change places.
        send(MSG_RTM_SET_ITEM_TIME, 1, today + 650, today + 680);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGED));
        EXPECT_THAT(list_times(), ElementsAre(ElementsAre(2, today + 650, today + 680),
                                              ElementsAre(1, today + 700, today + 760)));
        // Beyond the 128 entries. This and the free entry below change nothing, but both are
        // answered, so the sender is not left waiting.
        send(MSG_RTM_SET_ITEM_TIME, 200, today, today);
        send(MSG_RTM_SET_ITEM_TIME, 5, today, today); // a free entry
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGED, MSG_UI_RTM_CHANGED));
        EXPECT_EQ(reserved_rec_get_count(), 2);

        auto *block = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
        const Item edited = item(RR_DAILY, 2, today + 900, today + 960);
        std::memcpy(block, edited.data(), RR_ITEM_BYTES);
        // p3 is 0, so the index decides, and index 0 is channel 2 since the last sort. Its new
        // start of 900 puts it behind channel 1 again, which is why deleting index 0 next removes
        // channel 1.
        send(MSG_RTM_EDIT_ITEM, address_of(block), 0);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_CHANGED));

        send(MSG_RTM_DELETE_ITEM, 0);
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_DELETED));
        EXPECT_THAT(list_times(), ElementsAre(ElementsAre(2, today + 900, today + 960)));
        uint8_t flags[RR_MAX_ITEMS];
        // A byte of 1 keeps an entry and 0 deletes it, so only index 0 goes.
        std::memset(flags, 1, sizeof flags);
        flags[0] = 0;
        send(MSG_RTM_DELETE_MARKED, address_of(flags));
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_DELETED));
        EXPECT_EQ(reserved_rec_get_count(), 0);
        // The list was empty twice, at the start and after the last deletion, and each time the
        // alarm was cleared.
        EXPECT_EQ(world.alarm_clears, 2);

        take_console();
        // A code the manager does not know is printed and otherwise ignored.
        send(0x80999);
        send(MSG_RTM_REC_ENDED, 4);
        send(MSG_RTM_REC_STOPPED, 4);
        send(MSG_RTM_REC_DONE, 4);
        // No start was answered in this test, so the copy is still all zeros and the line names
        // channel 0. An index of 255 stands for a channel that is not in the list.
        send(MSG_RTM_START_RESULT, RTM_START_OK, address_of(copy));
        EXPECT_EQ(take_console(), "Unkonw message (RecTimerManager) : 0x00080999\n"
                                  "error 3 list_index : ch_index(4) list_index(255)\n"
                                  "error 5 list_index : ch_index(4) list_index(255)\n"
                                  "error 4 list_index : ch_index(4) list_index(255)\n"
                                  "error (0x1001) list_index : ch_index(0) list_index(255)\n");
    });
}

// A deletion or new times sent with the old item find its entry by channel, start and end, though
// the index sent has since come to name another (a recording sorted in front); without an item the
// index holds.
TEST_F(RecTimer, DeleteOneAndNewTimesFindTheirEntryByTheOldItem)
{
    const uint32_t today = at(2005, 1, 7);
    world.now = today + 600;
    const Item first = item(RR_DAILY, 1, today + 700, today + 760);
    const Item second = item(RR_DAILY, 2, today + 800, today + 860);
    const Item gone = item(RR_DAILY, 9, today + 900, today + 960);
    using Times = std::vector<std::array<uint32_t, 3>>;
    // Channel, start and end, in the order that list_times() gives them.
    const std::array<uint32_t, 3> front{3, today + 620, today + 640};
    const std::array<uint32_t, 3> one{1, today + 700, today + 760};
    const std::array<uint32_t, 3> two{2, today + 800, today + 860};
    struct Case {
        const char *name;
        uint32_t code;
        uint32_t index;
        // The item sent along as p4, or null to let the index decide.
        const Item *old;
        uint32_t answer;
        Times after;
        const char *line;
    };
    // After the three additions the order is channel 3, 1, 2, so index 1 is channel 1. With the
    // second item sent along, channel 2 goes in spite of that index; without one, channel 1 goes.
    // An item that matches no entry leaves the list as it is and prints a line, but the sender
    // gets the usual answer.
    const Case cases[] = {
        {"delete by item", MSG_RTM_DELETE_ITEM_2, 1, &second, MSG_UI_RTM_DELETED, {front, one}, ""},
        {"delete by index",
         MSG_RTM_DELETE_ITEM_2,
         1,
         nullptr,
         MSG_UI_RTM_DELETED,
         {front, two},
         ""},
        {"delete of one gone",
         MSG_RTM_DELETE_ITEM_2,
         1,
         &gone,
         MSG_UI_RTM_DELETED,
         {front, one, two},
         "reserved_rec_item_delete() entry gone - ch 9\n"},
        {"times by item",
         MSG_RTM_SET_ITEM_TIME,
         0,
         &first,
         MSG_UI_RTM_CHANGED,
         {front, two, {1, today + 870, today + 880}},
         ""},
        {"times by index",
         MSG_RTM_SET_ITEM_TIME,
         0,
         nullptr,
         MSG_UI_RTM_CHANGED,
         {one, two, {3, today + 870, today + 880}},
         ""},
        {"times of one gone",
         MSG_RTM_SET_ITEM_TIME,
         0,
         &gone,
         MSG_UI_RTM_CHANGED,
         {front, one, two},
         "set_item_time() entry gone - ch 9\n"},
    };
    run_manager({}, [&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Each case builds the list anew, since the one before changed it.
            ASSERT_EQ(reserved_rec_clear_all(), 0);
            add_by_message(first);
            add_by_message(second);
            // Index 0 named the first recording when the sender looked; now it is another's.
            add_by_message(item(RR_DAILY, 3, today + 620, today + 640));
            sleep(100 * MILLISECOND);
            // Drops the answers to the three additions, so that only the answer to the case's own
            // message is left.
            take_ui_codes();
            take_console();
            Item old{};
            if (c.old)
                old = *c.old;
            // The new start and end go with the deletions too, which use only p1 and p4.
            send(c.code, c.index, today + 870, today + 880, c.old ? address_of(old.data()) : 0);
            EXPECT_THAT(take_ui_codes(), ElementsAre(c.answer));
            EXPECT_EQ(list_times(), c.after);
            EXPECT_EQ(take_console(), c.line);
            // The sender keeps its item.
            if (c.old) {
                EXPECT_EQ(old, *c.old);
            }
        }
    });
}

TEST_F(RecTimer, AFailedReadIsTriedAgainBeforeTheListStartsEmpty)
{
    // Two reads fail and the third, the last that is tried, succeeds, so the stored item is there.
    world.read_fails = 2;
    const uint32_t today = at(2005, 1, 7);
    world.now = today;
    run_manager({item(RR_DAILY, 1, today + 700, today + 760)}, [&] {
        EXPECT_EQ(world.reads, 3);
        EXPECT_EQ(reserved_rec_get_count(), 1);
        EXPECT_EQ(console(), "reserved rec list read fail (1/3)\nreserved rec list read fail "
                             "(2/3)\n");
    });
}

TEST_F(RecTimer, AListThatCannotBeReadStartsEmpty)
{
    // With the third read failing as well there is no further try, and the manager starts all the
    // same, with no items.
    world.read_fails = 3;
    run_manager({item(RR_DAILY, 1, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 11, 0))}, [&] {
        EXPECT_EQ(world.reads, 3);
        EXPECT_EQ(reserved_rec_get_count(), 0);
        EXPECT_THAT(console(), HasSubstr("(3/3)\nreserved rec list starts empty\n"));
    });
}

TEST_F(RecTimer, AFailedWriteIsTriedAgainEachSecond)
{
    const uint32_t today = at(2005, 1, 7);
    world.now = today;
    run_manager({}, [&] {
        // The write made by the addition uses up one failure and the retries after one and two
        // seconds the others. The retry in the third second succeeds.
        world.write_fails = 3;
        add_by_message(item(RR_DAILY, 1, today + 700, today + 760));
        sleep(100 * MILLISECOND);
        // The addition is answered at once; the item is in the list in memory, and the answer does
        // not wait for the disk.
        EXPECT_THAT(take_ui_codes(), ElementsAre(MSG_UI_RTM_ADDED));
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), RR_FREE_CHANNEL);
        EXPECT_EQ(take_console(), "reserved rec list write fail, trying again\n");
        sleep(2 * SECOND);
        // Two retries have failed by now, so the disk copy is still without the item.
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), RR_FREE_CHANNEL);
        sleep(1 * SECOND);
        EXPECT_EQ(rr_get_channel(disk_item(0).data()), 1);
        // The failed retries print nothing of their own: after the first complaint comes only this
        // line.
        EXPECT_EQ(take_console(), "reserved rec list written\n");
        const int writes = world.writes;
        sleep(3 * SECOND);
        // Once a write has gone through, the retries stop.
        EXPECT_EQ(world.writes, writes);
    });
}

TEST_F(RecTimer, ANameFromTheDiskIsCutAtItsLastByte)
{
    Item stored = item(RR_DAILY, 1, at(2005, 1, 7, 10, 0), at(2005, 1, 7, 11, 0));
    // Fills all 32 bytes of the name, leaving no terminator. Loading must end the string in the
    // last byte, which leaves 31 letters; otherwise reading the name would run past the item.
    std::memset(stored.data() + 32, 'A', 32);
    world.now = at(2005, 1, 7, 9, 0);
    run_manager({stored},
                [&] { EXPECT_EQ(std::string(rr_get_name(entry_item(0))), std::string(31, 'A')); });
}

/// On the disk model, through the recording volume's own sector calls.
TEST(RecTimerDisk, SectorsHoldTheSortedList)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'700'000;
    Machine machine(config);
    const uint32_t today = at(2005, 1, 7);
    // Saved before use_world() puts its own functions in place. The three that deal with the disk
    // are then put back, while the clock and the other managers stay with the world.
    const rec_timer_ops real = rt_ops;
    use_world();
    rt_ops.read_list = real.read_list;
    rt_ops.write_list = real.write_list;
    rt_ops.disk_present = real.disk_present;
    world.now = today;
    machine.time_limit = sim::HOUR;
    machine.run([&] {
        // The order matters: the drive first, then the disk I/O, then the volume, which must be
        // formatted before the manager loads its list from it.
        ASSERT_EQ(Ide_init(), 0);
        hdd_io_init();
        drv_fs_mount();
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_EQ(rec_timer_manager_init(), 0);
        // A new volume holds no items.
        EXPECT_EQ(reserved_rec_get_count(), 0);
        // Added out of order, with the start minute as the channel number, so that the channels
        // read back show how the list was sorted.
        for (uint32_t minute : {900u, 700u, 800u}) {
            auto *block = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
            const Item i =
                item(RR_ONCE, static_cast<uint16_t>(minute), today + minute, today + minute + 30);
            std::memcpy(block, i.data(), RR_ITEM_BYTES);
            zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM, address_of(block), 0, 0, 0);
        }
        // Gives the manager time to handle the three messages and the writes time to reach the
        // disk image.
        machine.sleep(30 * SECOND);
        std::array<uint8_t, RR_LIST_BYTES> sectors{};
        // The whole list: 128 items of 64 bytes are 8192 bytes, which fill 16 sectors of 512, from
        // sector 32 on.
        ASSERT_TRUE(machine.board.disk()->image().read(32, 16, sectors.data()));
        EXPECT_EQ(rr_get_channel(sectors.data()), 700);
        EXPECT_EQ(rr_get_channel(sectors.data() + 64), 800);
        EXPECT_EQ(rr_get_channel(sectors.data() + 128), 900);
        EXPECT_EQ(rr_get_start(sectors.data() + 64), today + 800);
        // The fourth place, at 3 * 64, is the first without an item and must be marked free.
        EXPECT_EQ(rr_get_channel(sectors.data() + 192), RR_FREE_CHANNEL);
        // The last entry, checked to show that the list was written to its very end.
        EXPECT_EQ(rr_get_end(sectors.data() + 127 * 64), RR_FREE_TIME);
        // Formatting a volume that was not mounted (as after a start that found no label)
        // clears the list.
        file_system_mounted = 0;
        ASSERT_EQ(drv_fs_format(), 0);
        // The list in memory must be emptied along with the sectors, or the next write would bring
        // the old items back.
        EXPECT_EQ(reserved_rec_get_count(), 0);
        ASSERT_TRUE(machine.board.disk()->image().read(32, 16, sectors.data()));
        EXPECT_EQ(rr_get_channel(sectors.data()), RR_FREE_CHANNEL);
    });
}

} // namespace
