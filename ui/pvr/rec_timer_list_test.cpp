// Tests of the reserved-recording list and its editor on a board with a formatted disk, with the
// record-timer manager running: the list is filled through the manager, and what the screens send
// is what the manager does (or, where the request itself is looked at, read from its queue).
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/defaults.h"
#include "mw/db/edit.h"
#include "mw/db/list_view.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/ui_text.h"
#include "ui/live/livetv_dvr.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_timer_list.h"
#include "ui/pvr/testing/disk_testing.h"

namespace
{

// Channel indexes count from 0 while the screens show numbers from 1, so index 8 is the channel
// titled "Channel 9". Both indexes follow the order in which boot() adds the channels; changing
// that order breaks them.
constexpr uint16_t LANTERN_ONE = 0;  // channel 1
constexpr uint16_t TEST_COLOURS = 8; // channel 9

// Packs a date and a minute of the day the way the manager's items hold them: MJD in the upper 16
// bits, minute in the lower. 19:30 gives 19 * 60 + 30 = 1170. Adding 1 << 16 therefore moves a
// value one day on, and adding 5 moves it five minutes on, as long as the minute stays below 1440.
uint32_t at(int year, int month, int day, int hour, int minute)
{
    const date_ymd date{static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day), 0};
    return static_cast<uint32_t>(ymd_to_mjd(&date)) << 16 | (hour * 60u + minute);
}

// Takes a full year and passes it on counted from 2000, as at() does. It must come after
// time_manager_create_task(), since the tests call that function again to get back to a state
// without a local time.
void set_clock(int year, int month, int day, int hour, int minute)
{
    time_set_local_date_time(0, static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(month),
                             static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                             static_cast<uint8_t>(minute));
}

// The fixture reads the manager's answers in two ways. answer() takes one straight from the queue,
// so the screen does not get to see it; this suits setting up a list before it is opened. settle()
// lets time pass so that the screen itself receives the answer and refreshes. Using answer() while
// a screen waits for a reply would leave that screen waiting.
class RecTimerScreens : public pvr_testing::DiskScreenTest
{
protected:
    /// With `factory_test`, the first two channels have the names of the factory-test set.
    void boot(const std::function<void()> &body, bool factory_test = false)
    {
        // The set-up runs inside the function given to start(), so a failing ASSERT there returns
        // from that function and `body` is not run.
        start([&] {
            const char *names[] = {"Lantern One", "Two",   "Three", "Four",        "Five",
                                   "Six",         "Seven", "Eight", "Test Colours"};
            // The names are swapped before the channels are added, because the factory-test check
            // looks at the channels in the database.
            if (factory_test) {
                names[0] = DB_TEST_NAME_0;
                names[1] = DB_TEST_NAME_1;
            }
            // i % 3 spreads the nine channels over three values: 306000 for channels 0, 3 and 6,
            // 314000 for 1, 4 and 7, 322000 for 2, 5 and 8.
            for (int i = 0; i < 9; ++i)
                test::add_channel(names[i], true, 306000 + 8000 * static_cast<uint32_t>(i % 3));
            db_init_channel_list_view(0);
            set_cur_ch_index_temp(LANTERN_ONE);
            // The time manager comes first, then the clock, then the record-timer manager. The
            // tests count on this start time, Monday 2 March 2026, 19:10: the add form offers
            // 19:15 and the store checks compare with 19:10.
            time_manager_create_task();
            set_clock(2026, 3, 2, 19, 10);
            ASSERT_EQ(rec_timer_manager_init(), 0);
            body();
        });
    }

    /// Adds a recording through the manager; true when it was added.
    bool add(uint16_t channel, uint32_t start, uint32_t end, uint8_t type = RR_ONCE,
             const char *name = "")
    {
        // The item is not freed here, since its address goes out with the request.
        // EditsAndOverlaps, which takes such a request in the manager's place, has to free the
        // item itself.
        auto *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
        // Fields that are not set below, such as the lock, go out as 0.
        std::memset(item, 0, RR_ITEM_BYTES);
        rr_set_update_type(item, type);
        rr_set_channel(item, channel);
        rr_set_start(item, start);
        rr_set_end(item, end);
        rr_set_name(item, name);
        zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM, address_of(item), 0, 0, 0);
        // The next message in the queue counts as the answer whatever its code, so an older
        // message still waiting there would make this return false.
        return answer() == MSG_UI_RTM_ADDED;
    }
    /// `n` recordings on Lantern One, one a day from 2 March 2026, 19:30-19:35.
    void add_days(int n)
    {
        // Entry i starts i days after 2 March, so entry 22 is on 24 March. With one recording a
        // day none overlaps another, and the list order is the order of adding. A failed ASSERT
        // here ends this helper but not the test that called it.
        for (int i = 0; i < n; ++i) {
            const uint32_t start = at(2026, 3, 2, 19, 30) + (static_cast<uint32_t>(i) << 16);
            ASSERT_TRUE(add(LANTERN_ONE, start, start + 5)) << i;
        }
    }
    /// The manager's next answer to UI_mgr, taken from its queue.
    static uint32_t answer()
    {
        // Returns 0 when nothing of the right size comes before the wait runs out, so a missing
        // answer shows up as a wrong code in the caller's check.
        manager_msg m{};
        return os_receive_msg(OsdRequestQueue, &m, sizeof m, 5000) == sizeof m ? m.code : 0;
    }
    /// The manager's answers to UI_mgr, dropped.
    static void drain()
    {
        manager_msg m;
        // With a wait of 0 the loop ends as soon as the queue is empty; an answer that comes later
        // stays in the queue.
        while (os_receive_msg(OsdRequestQueue, &m, sizeof m, 0) == sizeof m) {
        }
    }

    static void open_list() { open(WM_REC_TIMERS, rec_timer_list_handler); }
    /// Rows of the form: title and shown value.
    static std::string form_title(int row) { return mini_menu_struct.title[row]; }
    static std::string form_value(int row)
    {
        // A row can hold several texts, and value_index selects the one shown, so the tests
        // compare what the user sees and not the form's raw fields.
        return mini_menu_struct.value_text[row][mini_menu_struct.value_index[row]];
    }
    // Looks for a colour index among the region's pixels, which tells how a cell was drawn without
    // comparing its shape. A null region counts as not having the colour, so a check for absence
    // says more next to one for a colour that must be there, as for row 1 in the test of running
    // entries.
    static bool region_has(Vela_Region *r, uint8_t colour)
    {
        if (!r)
            return false;
        for (int32_t i = 0; i < r->w * r->h; ++i)
            if (r->pixels[i] == colour)
                return true;
        return false;
    }
    // Valid only while the list is open, because init_list_object is null once it has closed.
    static Vela_Region *value_cell(int row) { return init_list_object->values[row]; }

    /// Takes what is sent to the manager while `body` runs, instead of the manager.
    static std::vector<manager_msg> intercepted(const std::function<void()> &body)
    {
        // The global queue id is pointed at a private queue while `body` runs, so requests sent by
        // way of it land there, and is put back before returning. A failed ASSERT inside `body`
        // returns from `body` alone, so the id is still restored. No answer comes to what is taken
        // this way: the caller has to free items passed by address and bring the screen out of its
        // waiting state.
        const os_queue_id manager = qid_rec_tmr_manager;
        qid_rec_tmr_manager =
            msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
        body();
        std::vector<manager_msg> out;
        manager_msg m{};
        // Reading without waiting is enough, as the messages sent by `body` are already queued
        // when it returns.
        while (msgQReceive(qid_rec_tmr_manager, &m, sizeof m, NO_WAIT) == sizeof m)
            out.push_back(m);
        qid_rec_tmr_manager = manager;
        return out;
    }

    /// The manager works on the request, then its answer reaches the screen.
    void settle() { wait_ms(1200); }

    static std::array<uint8_t, RR_LIST_BYTES> disk_list()
    {
        // The array starts as zeros and is returned even when the read fails; the EXPECT reports
        // the failure and the test goes on.
        std::array<uint8_t, RR_LIST_BYTES> out{};
        EXPECT_EQ(drv_fs_read_reserved_rec(out.data()), 1);
        return out;
    }
};

TEST_F(RecTimerScreens, PagesWrapBothWaysAndRowsReadNumberAndEntry)
{
    boot([&] {
        // 23 entries make pages starting at 0, 10 and 20, the last with three rows in use, so both
        // the wrap and the step over empty rows are exercised.
        add_days(23);
        open_list();
        EXPECT_EQ(focus(), 0);
        EXPECT_EQ(title(0), "1");
        EXPECT_EQ(shown(0), "2.3.2026 19:30-19:35 Lantern One");
        keys({RC_UP});
        EXPECT_EQ(rec_timer_page_start, 20) << "up from the first row shows the last page";
        EXPECT_EQ(focus(), 2);
        // The title is the entry's index plus one: 20 + 2 + 1 = 23.
        EXPECT_EQ(title(2), "23");
        EXPECT_EQ(title(3), " ") << "a row without a recording";
        keys({RC_DOWN});
        EXPECT_EQ(rec_timer_page_start, 0) << "down from entry 22 passes the empty rows and wraps";
        EXPECT_EQ(focus(), 0);
        // Nine presses take the focus from row 0 to row 9; the tenth leaves the page and lands on
        // row 0 of the next.
        for (int i = 0; i < 10; ++i)
            keys({RC_DOWN});
        EXPECT_EQ(rec_timer_page_start, 10);
        EXPECT_EQ(focus(), 0);
        keys({RC_UP});
        EXPECT_EQ(rec_timer_page_start, 0);
        EXPECT_EQ(focus(), 9);
    });
}

TEST_F(RecTimerScreens, ARunningEntryIsGoldFromItsStartUntilBeforeItsEnd)
{
    boot([&] {
        ASSERT_TRUE(add(LANTERN_ONE, at(2026, 3, 2, 10, 0), at(2026, 3, 2, 11, 0)));
        // The second entry has the same hours a day later. It must stay plain at 10:00 on 2 March,
        // which shows that the date is compared along with the minute.
        ASSERT_TRUE(add(1, at(2026, 3, 3, 10, 0), at(2026, 3, 3, 11, 0)));
        struct {
            int hour, minute;
            // The cases are the first minute, the last minute, the end itself and the minute
            // before the start of 10:00-11:00.
            bool gold;
        } cases[] = {{10, 0, true}, {10, 59, true}, {11, 0, false}, {9, 59, false}};
        for (const auto &c : cases) {
            // The clock is set before the list is opened, because the colour is chosen while the
            // rows are drawn.
            set_clock(2026, 3, 2, c.hour, c.minute);
            open_list();
            EXPECT_EQ(region_has(value_cell(0), 192), c.gold) << c.hour << ":" << c.minute;
            EXPECT_FALSE(region_has(value_cell(1), 192));
            EXPECT_EQ(region_has(value_cell(1), 70), true) << "not focused, not running";
            // A running entry keeps its gold even in the focused row, so the focus colour is
            // expected only when the entry is not running.
            if (!c.gold) {
                EXPECT_TRUE(region_has(value_cell(0), 252)) << "focused text";
            }
            keys({RC_EXIT});
        }
        // Green counts the end minute as running.
        set_clock(2026, 3, 2, 11, 0);
        // At this same minute, 11:00, the loop above found the entry no longer gold, yet green
        // still refuses to edit it. The two checks treat the end minute differently.
        open_list();
        keys({RC_GREEN});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Can't edit while recording !";
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler);
        osd_popup_close();
        keys({RC_EXIT});
        // Without a local time no entry runs.
        time_manager_create_task();
        // With no local time rec_timer_now() gives 0xFFFF, whose date part is 0, so the entry of 2
        // March does not match.
        open_list();
        EXPECT_FALSE(region_has(value_cell(0), 192));
        keys({RC_EXIT});
    });
}

TEST_F(RecTimerScreens, AnEmptyListHasNoFocusButAddsAndLeaves)
{
    boot([&] {
        open_list();
        // 255 stands for no focus. The keys that work on the focused entry, and the marking mode,
        // then have nothing to act on, while yellow needs no entry and still opens the form.
        EXPECT_EQ(focus(), 255);
        keys({RC_OK, RC_GREEN, RC_BLUE, RC_DOWN});
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler);
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_BROWSE);
        EXPECT_FALSE(popup_open());
        keys({RC_YELLOW});
        EXPECT_EQ(ui_current_screen(), rec_timer_edit_handler);
        keys({RC_YELLOW});
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler) << "yellow again cancels an add";
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(RecTimerScreens, MarkedEntriesAreDeletedAfterYes)
{
    boot([&] {
        add_days(4);
        open_list();
        keys({RC_BLUE});
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_MARKING);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rec_timer_delete_marks[i], 1);
        EXPECT_TRUE(region_has(value_cell(0), 70)) << "the keep mark";
        keys({RC_OK});
        EXPECT_EQ(rec_timer_delete_marks[0], 0);
        EXPECT_TRUE(region_has(value_cell(0), 196)) << "the delete mark";
        // From entry 0 two steps down reach entry 2, which is marked as well. Exit ends the
        // marking, and since marks have changed it asks first.
        keys({RC_DOWN, RC_DOWN, RC_OK, RC_EXIT});
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO) << "Do you want to delete?";
        // The answer is put into the UI ring as a message, after the popup has been closed by
        // hand, instead of being chosen with keys in the popup.
        const ui_msg yes{MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES, 0, 0, 0, 0};
        osd_popup_close();
        ui_ring_put(&yes);
        pump();
        // After the yes the saving message stays up until the manager's answer arrives, which is
        // why the closed popup and the new rows are checked only after settle().
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Saving Information";
        settle();
        EXPECT_FALSE(popup_open());
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_BROWSE);
        EXPECT_EQ(reserved_rec_get_count(), 2);
        // Entries 0 and 2 (2 and 4 March) are gone, so 3 and 5 March move up to rows 0 and 1.
        EXPECT_EQ(shown(0), "3.3.2026 19:30-19:35 Lantern One");
        EXPECT_EQ(shown(1), "5.3.2026 19:30-19:35 Lantern One");
        const auto disk = disk_list();
        EXPECT_EQ(rr_get_start(disk.data()), at(2026, 3, 3, 19, 30));
        EXPECT_EQ(rr_get_start(disk.data() + RR_ITEM_BYTES), at(2026, 3, 5, 19, 30));
        // The manager closes the gaps on disk too: the two remaining items fill the first two
        // slots and the third is unused.
        EXPECT_FALSE(rr_is_used(disk.data() + 2 * RR_ITEM_BYTES));
    });
}

TEST_F(RecTimerScreens, NoClearsTheMarksAndAnUnchangedMarkingAsksNothing)
{
    boot([&] {
        add_days(3);
        open_list();
        keys({RC_BLUE, RC_OK, RC_EXIT});
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        osd_popup_close();
        const ui_msg no{MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO, 0, 0, 0, 0};
        ui_ring_put(&no);
        pump();
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_BROWSE);
        // A no must also undo the mark made before, or the entry would still be marked for
        // deletion the next time.
        EXPECT_EQ(rec_timer_delete_marks[0], 1);
        // OK twice on the same entry sets its mark to 0 and back to 1. The blue key that ends the
        // marking then finds no entry to delete and leaves without a question.
        keys({RC_BLUE, RC_OK, RC_OK, RC_BLUE});
        EXPECT_FALSE(popup_open()) << "marked and unmarked";
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_BROWSE);
        EXPECT_EQ(reserved_rec_get_count(), 3);
        // While a recording runs, blue does not enter the marking mode at all; the mode stays at
        // browsing and a message is shown.
        dvr_set_record_state(0, 1);
        keys({RC_BLUE});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Can't edit while recording !";
        EXPECT_EQ(rec_timer_list_mode, REC_TIMER_BROWSE);
        dvr_set_record_state(0, 0);
        osd_popup_close();
    });
}

TEST_F(RecTimerScreens, AnEditOfAnEntryDeletedMeanwhileChangesNothing)
{
    boot([&] {
        add_days(3);
        open_list();
        // The form now holds entry 1, the recording of 3 March, as it was when green was pressed.
        keys({RC_DOWN, RC_GREEN});
        ASSERT_EQ(ui_current_screen(), rec_timer_edit_handler);
        EXPECT_EQ(mini_menu_struct.count, 8);
        // Entry 1 goes before the request comes to the manager.
        zel_send_msg_to_rec_timer_manager(MSG_RTM_DELETE_ITEM, 1, 0, 0, 0);
        // Taking the answer off the queue here keeps the list screen from refreshing, so the form
        // goes on referring to an entry that no longer exists.
        ASSERT_EQ(answer(), MSG_UI_RTM_DELETED);
        ASSERT_EQ(reserved_rec_get_count(), 2);
        // Up from the first row wraps to the last, which is Store in both forms; the other tests
        // use the same shortcut.
        keys({RC_UP}); // to Store
        keys({RC_OK});
        settle();
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Reserved record edit failed";
        // After the deletion index 1 belongs to the recording of 4 March. An edit that went by
        // index alone would overwrite it, so the request has to be refused and both remaining
        // entries kept.
        EXPECT_EQ(reserved_rec_get_count(), 2);
        EXPECT_EQ(shown(1), "3.3.2026 19:30-19:35 Lantern One") << "the list as it was";
    });
}

TEST_F(RecTimerScreens, TheAddFormStartsFiveMinutesOnOnTheCurrentChannel)
{
    boot([&] {
        // The channel is locked before the form opens, so the Lock row shows that the form takes
        // its first value from the channel.
        db_set_channel_lock(TEST_COLOURS, 1);
        set_cur_ch_index_temp(TEST_COLOURS);
        open_list();
        keys({RC_YELLOW});
        ASSERT_EQ(mini_menu_struct.count, 9);
        // The clock stands at 19:10: five minutes on gives 19:15, and the 90 minutes of the
        // Duration row give the stop at 20:45.
        const char *expected[9][2] = {{"Channel 9", "Test Colours"},
                                      {"Start Date", "2.3.2026"},
                                      {"Start Time", "19 : 15"},
                                      {"Duration", "90"},
                                      {"Stop Time", "20 : 45"},
                                      {"Type", "Once"},
                                      {"Lock", "On"},
                                      {"File name", "Test Colours-001"},
                                      {"Store", ""}};
        for (int row = 0; row < 9; ++row) {
            EXPECT_EQ(form_title(row), expected[row][0]) << row;
            EXPECT_EQ(form_value(row), expected[row][1]) << row;
        }
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler);
        struct {
            bool clock;
            int year, month, day, hour, minute;
            const char *date, *time, *stop;
        } cases[] = {
            {false, 0, 0, 0, 0, 0, "1.12.2003", "12 : 05", "13 : 35"},
            {true, 2026, 12, 31, 23, 58, "1.1.2027", "00 : 03", "01 : 33"},
        };
        for (const auto &c : cases) {
            if (c.clock)
                set_clock(c.year, c.month, c.day, c.hour, c.minute);
            else
                time_manager_create_task();
            keys({RC_YELLOW});
            EXPECT_EQ(form_value(1), c.date);
            EXPECT_EQ(form_value(2), c.time);
            EXPECT_EQ(form_value(4), c.stop);
            keys({RC_EXIT});
        }
    });
}

// The add form names its item with the first number that no recording and no reserved recording
// of the channel has, also when the channel is chosen again or the form was left before.
TEST_F(RecTimerScreens, TheAddFormsNameIsTheFirstFreeNumberOfItsChannel)
{
    boot([&] {
        uint32_t start = at(2026, 3, 3, 20, 0);
        // Each round adds one more taken number and expects the form to offer the one after it.
        // The entries of earlier rounds stay in the list.
        for (const char *existing : {"Lantern One-001", "Lantern One-002"}) {
            SCOPED_TRACE(existing);
            ASSERT_TRUE(add(LANTERN_ONE, start, start + 30, RR_ONCE, existing));
            // One day later, so that the second recording does not overlap the first and is
            // accepted.
            start += 1u << 16;
            drain();
            // Character 14 is the last digit of "Lantern One-001": eleven characters of the
            // channel name, the hyphen, then three digits.
            const std::string next = existing[14] == '1' ? "Lantern One-002" : "Lantern One-003";
            open_list();
            keys({RC_YELLOW});
            EXPECT_EQ(form_value(7), next);
            // The form opens with the focus on the Channel row, so right goes to the next channel
            // and the name follows it.
            keys({RC_RIGHT});
            EXPECT_EQ(form_value(7), "Two-001");
            // Going back also makes Lantern One the current channel again, which the form opened
            // next starts from.
            keys({RC_LEFT});
            EXPECT_EQ(form_value(7), next) << "the channel chosen again";
            keys({RC_EXIT});
            keys({RC_YELLOW});
            EXPECT_EQ(form_value(7), next) << "a form opened again";
            keys({RC_EXIT, RC_EXIT});
        }
    });
}

TEST_F(RecTimerScreens, TheEditFormHasEightRowsAndTheDurationOverMidnight)
{
    boot([&] {
        ASSERT_TRUE(
            add(LANTERN_ONE, at(2026, 3, 2, 23, 30), at(2026, 3, 3, 0, 40), RR_DAILY, "Night-001"));
        open_list();
        keys({RC_GREEN});
        ASSERT_EQ(mini_menu_struct.count, 8);
        // The edit form has no Channel row, so the others stand one row higher than in the add
        // form: Duration is row 2 here and row 3 there.
        EXPECT_EQ(form_title(0), "Start Date");
        // From 23:30 to midnight is 30 minutes and from there to 00:40 another 40, which makes 70.
        // As the stop falls on another day than the start, its date follows in brackets, month
        // before day.
        EXPECT_EQ(form_value(2), "70");
        EXPECT_EQ(form_value(3), "00 : 40(03/03)");
        EXPECT_EQ(form_value(4), "Daily");
        EXPECT_EQ(form_value(6), "Night-001");
        keys({RC_GREEN});
        EXPECT_EQ(ui_current_screen(), rec_timer_list_handler) << "green again cancels an edit";
    });
}

TEST_F(RecTimerScreens, DigitsAndArrowsOfTheForm)
{
    boot([&] {
        open_list();
        keys({RC_YELLOW, RC_DOWN, RC_DOWN}); // Start Time
        struct {
            std::initializer_list<uint8_t> digits;
            // Typed digits are read as hhmm from the right: a single 9 is 0009, or 00:09. 2500 has
            // no valid hour and comes out as 00:00.
            const char *time;
        } times[] = {{{1, 2, 3, 0}, "12 : 30"}, {{9}, "00 : 09"}, {{2, 5, 0, 0}, "00 : 00"}};
        for (const auto &t : times) {
            keys(t.digits);
            // Leaving the row applies the digits; coming back up puts the focus on Start Time for
            // the next case.
            keys({RC_DOWN, RC_UP});
            EXPECT_EQ(form_value(2), t.time);
            // The stop stays 90 minutes after the start: 12:30 gives 14:00, 00:09 gives 01:39 and
            // 00:00 gives 01:30, hence "14" or "01" as the first two characters.
            EXPECT_EQ(form_value(4).substr(0, 2), t.time[0] == '1' ? "14" : "01") << "the stop";
        }
        keys({1, 2, 3, 0, 5});
        EXPECT_EQ(rec_timer_edit_form.start_hour, 12) << "a fifth digit applies the first four";
        EXPECT_EQ(rec_timer_edit_form.start_minute, 30);
        // The fifth digit begins a new number, which the row shows at once, while start_hour and
        // start_minute still hold 12:30.
        EXPECT_EQ(form_value(2), "00 : 05");
        keys({RC_DOWN}); // Duration
        keys({1, 2, 0});
        EXPECT_EQ(rec_timer_edit_form.duration, 120) << "at once";
        // After three digits the next one starts over: 120 becomes 5, not 1205.
        keys({5});
        EXPECT_EQ(rec_timer_edit_form.duration, 5);
        keys({RC_LEFT});
        // The value is written straight into the form, sparing the many key presses needed to
        // reach the point where right wraps to 0.
        rec_timer_edit_form.duration = 1000;
        keys({RC_RIGHT});
        EXPECT_EQ(rec_timer_edit_form.duration, 0);
        // 23:30 with 60 minutes.
        rec_timer_edit_form.start_hour = 23;
        rec_timer_edit_form.start_minute = 30;
        // The start was changed behind the form's back, so typing the duration is also what makes
        // it work out the stop anew: 23:30 plus 60 minutes is 00:30 on 3 March.
        keys({6, 0});
        EXPECT_EQ(form_value(4), "00 : 30(03/03)");
        // A calendar date keeps the duration and moves the stop with it.
        const ui_msg date{MSG_UI_CALENDAR_ANSWER, 27, 2, 28, 0, 0};
        ui_ring_put(&date);
        pump();
        EXPECT_EQ(form_value(1), "28.2.2027");
        EXPECT_EQ(form_value(4), "00 : 30(03/01)");
        EXPECT_EQ(rec_timer_edit_form.duration, 60);
        // The channel: a digit, then right and left; lock and name follow.
        db_set_channel_lock(TEST_COLOURS, 1);
        keys({RC_UP, RC_UP, RC_UP}); // Channel
        keys({9});
        EXPECT_EQ(form_title(0), "Channel 9");
        EXPECT_EQ(form_value(0), "Test Colours");
        EXPECT_EQ(form_value(6), "On");
        EXPECT_EQ(form_value(7), "Test Colours-001");
        // Choosing a channel in the form also changes the current channel.
        EXPECT_EQ(get_cur_ch_index(), TEST_COLOURS);
        // Channel 9 is the last, so right wraps to channel 1, and the left below wraps back.
        keys({RC_RIGHT});
        EXPECT_EQ(form_title(0), "Channel 1");
        EXPECT_EQ(form_value(6), "Off");
        EXPECT_EQ(form_value(7), "Lantern One-001")
            << "the name of the opening, given up for Test Colours, is free again";
        keys({RC_LEFT});
        EXPECT_EQ(form_value(0), "Test Colours");
        keys({RC_EXIT});
    });
}

TEST_F(RecTimerScreens, StoreChecksTheForm)
{
    struct store_case {
        const char *what;
        int day, hour, minute; ///< of the start in March 2026
        uint16_t duration;
        uint8_t type;
        uint32_t popup; ///< the kind shown, OSD_POPUP_NONE when sent
        bool added;
    };
    // The clock stands at Monday 2 March, 19:10. A single recording must start later than the
    // current minute, whereas a daily one may have a start in the past. 7 March is a Saturday, 8 a
    // Sunday and 9 a Monday. The two accepted cases take different hours, 21:00 and 22:00, so that
    // the daily recording does not overlap the weekend one.
    const store_case cases[] = {
        {"once at the current minute", 2, 19, 10, 30, RR_ONCE, OSD_POPUP_MESSAGE, false},
        {"once earlier", 2, 18, 0, 30, RR_ONCE, OSD_POPUP_MESSAGE, false},
        {"duration 0", 3, 19, 10, 0, RR_ONCE, OSD_POPUP_MESSAGE, false},
        {"weekdays on a Sunday", 8, 20, 0, 30, RR_MONDAY_FRIDAY, OSD_POPUP_ICON_MESSAGE, false},
        {"weekdays on a Saturday", 7, 20, 0, 30, RR_MONDAY_FRIDAY, OSD_POPUP_ICON_MESSAGE, false},
        {"weekends on a Monday", 9, 20, 0, 30, RR_WEEKENDS, OSD_POPUP_ICON_MESSAGE, false},
        {"daily from yesterday", 1, 21, 0, 30, RR_DAILY, OSD_POPUP_NONE, true},
        {"weekends on a Saturday", 7, 22, 0, 30, RR_WEEKENDS, OSD_POPUP_NONE, true},
    };
    boot([&] {
        open_list();
        for (const store_case &c : cases) {
            const uint8_t before = reserved_rec_get_count();
            keys({RC_YELLOW});
            // The month stays the one the form opened with, March, so only the day is set here.
            rec_timer_edit_form.start_day = static_cast<uint8_t>(c.day);
            rec_timer_edit_form.start_hour = static_cast<uint8_t>(c.hour);
            rec_timer_edit_form.start_minute = static_cast<uint8_t>(c.minute);
            rec_timer_edit_form.duration = c.duration;
            rec_timer_edit_form.repeat = c.type;
            keys({RC_UP, RC_OK}); // Store
            if (c.popup != OSD_POPUP_NONE) {
                EXPECT_EQ(osd_popup_get_kind(), c.popup) << c.what;
                // A refused form is not left open for correction: the list is back at once, with
                // the message over it.
                EXPECT_EQ(ui_current_screen(), rec_timer_list_handler) << c.what;
            }
            // Time passes for the refused cases as well, so a request sent by mistake would show
            // up in the count.
            settle();
            EXPECT_EQ(reserved_rec_get_count(), before + (c.added ? 1 : 0)) << c.what;
            EXPECT_EQ(ui_current_screen(), rec_timer_list_handler) << c.what;
            osd_popup_close();
        }
    });
}

TEST_F(RecTimerScreens, TheManagersAnswers)
{
    boot([&] {
        // The 127 recordings run from 2 March to 6 July, so one on 1 December comes last and fills
        // the list to 128.
        add_days(127);
        open_list();
        keys({RC_YELLOW});
        rec_timer_edit_form.start_day = 1;
        rec_timer_edit_form.start_month = 12;
        keys({RC_UP, RC_OK});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Saving Information";
        settle();
        EXPECT_EQ(reserved_rec_get_count(), 128);
        // The page starts at 121 instead of a multiple of ten; 121 + 6 = 127 is the index of the
        // last of 128 entries.
        EXPECT_EQ(rec_timer_page_start, 121);
        EXPECT_EQ(focus(), 6) << "the last entry";
        EXPECT_EQ(shown(6), "1.12.2026 19:15-20:45 Lantern One");
        // The item as the manager wrote it.
        const auto disk = disk_list();
        const uint8_t *item = disk.data() + 127 * RR_ITEM_BYTES;
        EXPECT_EQ(rr_get_lock(item), 0);
        EXPECT_EQ(rr_get_update_type(item), RR_ONCE);
        EXPECT_EQ(rr_get_channel(item), LANTERN_ONE);
        EXPECT_EQ(rr_get_start(item), at(2026, 12, 1, 19, 15));
        // Only the day and month of the start were written into the form, yet the stored end is on
        // the same day at 20:45: the end follows from the start and the duration.
        EXPECT_EQ(rr_get_end(item), at(2026, 12, 1, 20, 45));
        for (int i = 12; i < 32; ++i)
            EXPECT_EQ(item[i], 0) << i;
        // The recordings from add_days() have empty names, so 001 is still free for this channel.
        EXPECT_STREQ(rr_get_name(item), "Lantern One-001");
        // The 129th.
        keys({RC_YELLOW});
        // A free day, so that a full list is the sole ground for refusing the item.
        rec_timer_edit_form.start_day = 2;
        rec_timer_edit_form.start_month = 12;
        keys({RC_UP, RC_OK});
        settle();
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Reserved Record List is Full";
        EXPECT_EQ(reserved_rec_get_count(), 128);
        osd_popup_close();
        keys({RC_EXIT});
    });
}

TEST_F(RecTimerScreens, EditsAndOverlaps)
{
    boot([&] {
        add_days(15);
        open_list();
        for (int i = 0; i < 14; ++i)
            keys({RC_DOWN});
        ASSERT_EQ(rec_timer_page_start, 10);
        ASSERT_EQ(focus(), 4);
        keys({RC_GREEN, RC_UP});
        // Only the request is looked at here, so the manager must not get it: a real edit would
        // alter the entry that the second half of the test changes.
        const auto sent = intercepted([&] { keys({RC_OK}); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_RTM_EDIT_ITEM);
        EXPECT_EQ(sent[0].p2, 14u) << "row 4 of page two";
        // No manager receives this item, so the test has to free it.
        kernel::free(pointer_to<uint8_t>(sent[0].p1));
        // These steps stand in for the answer that does not come: the saving message goes, the
        // form closes and the list is browsing again. Without them the next green key would meet a
        // screen still in the middle of an edit.
        osd_popup_close();
        rec_timer_edit_close();
        rec_timer_list_mode = REC_TIMER_BROWSE;
        // A real edit: the later start, the same page after 0x51404.
        keys({RC_GREEN, RC_DOWN});
        // One step right on Start Time moves 19:30 to 19:31. The duration stays at 5 minutes, so
        // the stop moves to 19:36. Entry 14 is 14 days after 2 March, hence the 16th.
        keys({RC_RIGHT});
        keys({RC_UP, RC_UP, RC_OK});
        settle();
        EXPECT_EQ(rec_timer_page_start, 10);
        EXPECT_EQ(shown(4), "16.3.2026 19:31-19:36 Lantern One");
        // An addition on top of entry 0: the same channel at the same time.
        keys({RC_YELLOW});
        // 19:20 to 19:50 on 2 March covers entry 0, 19:30 to 19:35. The start lies after the
        // clock's 19:10, so the form's own check lets it through and it is the manager that
        // refuses it.
        rec_timer_edit_form.duration = 30;
        rec_timer_edit_form.start_hour = 19;
        rec_timer_edit_form.start_minute = 20;
        keys({RC_UP, RC_OK});
        settle();
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Timer overlaps";
        EXPECT_EQ(reserved_rec_get_count(), 15);
        osd_popup_close();
    });
}

TEST_F(RecTimerScreens, WaysInAndOut)
{
    boot([&] {
        // From the main menu.
        open_list();
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        open_list();
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        // The menu is hidden and live TV made current by hand, so that the next opening starts
        // from the same state as the first.
        main_menu_hide();
        ui_switch_screen(livetv_handler, 0);
        open_list();
        keys({RC_RESERVED_LIST});
        EXPECT_EQ(ui_current_screen(), livetv_handler) << "as exit does";
        // From live TV (its keys 105 and 113 open it so).
        livetv_open_rec_timer_list();
        ASSERT_EQ(ui_current_screen(), rec_timer_list_handler);
        // The marker is 2 while a list opened from live TV is up and returns to 0 on leaving.
        EXPECT_EQ(rec_timer_list_get_live_marker(), 2);
        EXPECT_EQ(ui_get_state(), WM_REC_TIMERS);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(ui_get_state(), UI_STATE_LIVE);
        EXPECT_EQ(rec_timer_list_get_live_marker(), 0);
        livetv_open_rec_timer_list();
        // The key is put into the ring and the list's handler run once directly, so the message it
        // passes on can be read from the queue here before another screen takes it.
        ui_ring_put_key(RC_MENU);
        ui_current_screen()();
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        manager_msg m{};
        ASSERT_EQ(os_receive_msg(OsdRequestQueue, &m, sizeof m, 0), int(sizeof m));
        EXPECT_EQ(m.code, MSG_UI_KEY);
        EXPECT_EQ(m.p1, uint32_t(RC_MENU)) << "for live TV, which opens the main menu";
    });
}

// Keys 105 and 113 as live TV's handler takes them: each opens the list, marked as opened from
// live TV.
TEST_F(RecTimerScreens, LiveTvsTimerKeysOpenTheList)
{
    boot([&] {
        for (uint8_t key : {uint8_t(RC_RESERVED_LIST), uint8_t(113)}) {
            SCOPED_TRACE(int(key));
            // Each round starts from live TV again, because it is live TV's handler that has to
            // take the key.
            ui_switch_screen(livetv_handler, 0);
            keys({key});
            ASSERT_EQ(ui_current_screen(), rec_timer_list_handler);
            EXPECT_EQ(rec_timer_list_get_live_marker(), 2);
            keys({RC_EXIT});
            EXPECT_EQ(ui_current_screen(), livetv_handler);
        }
    });
}

// In factory-test mode they do nothing.
TEST_F(RecTimerScreens, LiveTvsTimerKeysDoNothingInFactoryTestMode)
{
    boot(
        [&] {
            // Makes sure the two channel names really put the database in factory-test mode;
            // otherwise the checks below would fail for a reason unrelated to the keys.
            ASSERT_TRUE(db_is_factory_test_db());
            for (uint8_t key : {uint8_t(RC_RESERVED_LIST), uint8_t(113)}) {
                SCOPED_TRACE(int(key));
                ui_switch_screen(livetv_handler, 0);
                keys({key});
                EXPECT_EQ(ui_current_screen(), livetv_handler);
                // Besides the screen staying the same, no list object may have been made and the
                // marker may not have been set.
                EXPECT_EQ(init_list_object, nullptr);
                EXPECT_EQ(rec_timer_list_get_live_marker(), 0);
            }
        },
        true);
}

// OK on the File name row opens the keyboard with the name; what it returns, with its selector and
// blank in front, is the stored recording's name. Cancelled, the name stays.
TEST_F(RecTimerScreens, TheFileNameComesFromTheKeyboard)
{
    boot([&] {
        open_list();
        keys({RC_YELLOW});
        // At most nine presses, one for each row of the add form, so the loop ends even if no row
        // gets the focus; the ASSERT then reports it.
        for (int i = 0; i < 9 && mini_menu_struct.focus != 7; ++i)
            keys({RC_DOWN});
        ASSERT_EQ(mini_menu_struct.focus, 7);
        ASSERT_EQ(form_title(7), "File name");
        ASSERT_EQ(form_value(7), "Lantern One-001");
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        keys({RC_EXIT});
        ASSERT_EQ(ui_current_screen(), rec_timer_edit_handler);
        EXPECT_EQ(form_value(7), "Lantern One-001") << "cancelled";
        // 5 types "J" over the first letter.
        keys({RC_OK, 5, RC_OK});
        ASSERT_EQ(ui_current_screen(), rec_timer_edit_handler);
        // The 5 replaces the "L", giving "Jantern". The selector and the blank belong to the name
        // from here on and are stored with it, which the last check confirms.
        EXPECT_EQ(form_value(7), "\x06 Jantern One-001");
        keys({RC_DOWN, RC_OK}); // Store
        settle();
        ASSERT_EQ(reserved_rec_get_count(), 1);
        EXPECT_STREQ(rr_get_name(reserved_rec_list[0].item), "\x06 Jantern One-001");
    });
}

TEST_F(RecTimerScreens, TheReservedRecordPromptClosesEditorAndList)
{
    boot([&] {
        open_list();
        keys({RC_YELLOW});
        ASSERT_EQ(ui_current_screen(), rec_timer_edit_handler);
        // Setting the question by hand makes the yes below count as the answer to the
        // reserved-recording prompt, without that prompt having to appear.
        ui_popup_question = UI_QUESTION_RESERVED_RECORD;
        const ui_msg yes{MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES, 0, 0, 0, 0};
        ui_ring_put(&yes);
        pump();
        EXPECT_FALSE(mini_menu_is_open());
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(init_list_object, nullptr);
    });
}

// In the first case 63 minutes leave 3 and carry an hour; hour 24 becomes 0 and carries a day; 32
// December becomes 1 January; month 13 carries the year to 27. The cases with years 28 and 0 are
// leap years, where 28 February goes to the 29th and not to March. 19:15 checks that a valid time
// is left alone.
TEST(RecTimerDates, NormalizeCarriesEachFieldOnce)
{
    struct {
        int y, mo, d, h, mi;
        int ey, emo, ed, eh, emi;
    } cases[] = {
        {26, 12, 31, 23, 63, 27, 1, 1, 0, 3}, {26, 2, 28, 23, 60, 26, 3, 1, 0, 0},
        {28, 2, 28, 23, 60, 28, 2, 29, 0, 0}, {0, 2, 28, 23, 61, 0, 2, 29, 0, 1},
        {26, 3, 2, 19, 15, 26, 3, 2, 19, 15}, {26, 4, 30, 24, 0, 26, 5, 1, 0, 0},
    };
    for (const auto &c : cases) {
        // The function changes its arguments in place, so each case works on copies and the table
        // keeps the input for the failure message.
        uint8_t y = uint8_t(c.y), mo = uint8_t(c.mo), d = uint8_t(c.d), h = uint8_t(c.h),
                mi = uint8_t(c.mi);
        rec_timer_normalize_datetime(&y, &mo, &d, &h, &mi);
        EXPECT_EQ((std::array<int, 5>{y, mo, d, h, mi}),
                  (std::array<int, 5>{c.ey, c.emo, c.ed, c.eh, c.emi}))
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
    }
}

TEST(RecTimerDates, WeekdaysOfAMonthThatStartsOnASunday)
{
    // March 2026 starts on a Sunday.
    EXPECT_EQ(rec_timer_weekday(26, 3, 1), 0);
    // The 1st is day 0, so the weekday is (day - 1) % 7: the 7th gives 6 and the 8th starts again
    // at 0.
    EXPECT_EQ(rec_timer_weekday(26, 3, 7), 6);
    EXPECT_EQ(rec_timer_weekday(26, 3, 8), 0);
    EXPECT_EQ(rec_timer_weekday(26, 3, 14), 6);
    EXPECT_EQ(rec_timer_weekday(26, 3, 28), 6);
    EXPECT_EQ(rec_timer_weekday(26, 3, 9), 1);
    // (31 - 1) % 7 = 2, a Tuesday, which checks the last day of the month.
    EXPECT_EQ(rec_timer_weekday(26, 3, 31), 2);
}

} // namespace
