// The EPG store and its queries on hand-made events.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si_store.h"
#include "tests/support/machine.h"
#include "ui/setup/setup.h"

namespace
{

using test::check_store;
using test::Event;
using test::save;
using test::TODAY;

// run_epg asserts that this lookup gives 255, so adding transponders to the database must not
// reach this index.
constexpr uint16_t OTHER_SAT_TP = 1500; ///< unknown to the database: satellite 255

// Each test passes its steps to run_epg, which builds the database, the queue and the store around
// them and checks the store afterwards. The steps store events through save, where mode 0 is the
// now/next store and mode 1 the schedule, and read them back through the queries by record index.
// Index 0 stands for no record in both stores.
class Epg : public test::MachineTest
{
protected:
    /// The database with the current channel on `current_tp` and one more transponder
    /// `other_tp`, a UI queue and the created store.
    void run_epg(const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            const uint16_t ch = test::add_channel("Current", true, 346000);
            test::add_channel("Other", true, 354000);
            set_cur_ch_index(ch);
            current_tp = db_get_channel_tp_index(ch);
            current_sid = db_get_channel_service_id(ch);
            // With only two transponders added, the other one is whichever of indexes 0 and 1 the
            // current channel does not use.
            other_tp = static_cast<uint16_t>(current_tp == 0 ? 1 : 0);
            // Both assumptions about transponder indexes are checked here; a failed ASSERT leaves
            // this lambda, so the test's steps do not run on a wrong setup.
            ASSERT_NE(db_get_tp_sat_index(other_tp), 255);
            ASSERT_EQ(db_get_tp_sat_index(OTHER_SAT_TP), 255);
            OsdRequestQueue =
                msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
            epg_init();
            si_reset_store();
            // The clock is set after the reset so that it holds during the test: noon on TODAY,
            // the day that events get by default.
            si_store.time_received = 1;
            si_store.tdt_mjd = TODAY;
            si_store.tdt_hour = 12;
            set_gmt_usage(0);
            body();
            // Runs even when an ASSERT inside the body fails, as that only leaves the body. A test
            // that edits records or links by hand must therefore put them back in order before it
            // ends.
            EXPECT_EQ(check_store(), "");
        });
    }

    // Empties the UI queue and counts only the capture notices in it. Other messages are thrown
    // away, so a call whose result is ignored serves to forget earlier notices.
    static int notices()
    {
        int n = 0;
        for (manager_msg m; os_receive_msg(OsdRequestQueue, &m, sizeof m, OS_NO_WAIT) > 0;)
            n += m.code == MSG_UI_SI_EVENT_CAPTURE_NOTIFY ? 1 : 0;
        return n;
    }

    static const epg_event_rec &nn(uint16_t i) { return epg_mem_now_next[i]; }
    static const epg_event_rec &sch(uint16_t i) { return epg_mem_schedule[i]; }

    // Gives "-" when the copy is refused, which keeps a missing record apart from an empty title.
    // The string is built from the returned length, not up to a terminator, so embedded zero bytes
    // survive.
    static std::string title(uint8_t mode, uint16_t i)
    {
        char buffer[300] = "";
        const int n = epg_copy_event_title(mode, i, buffer, sizeof buffer);
        return n < 0 ? "-" : std::string(buffer, static_cast<size_t>(n));
    }

    // Same convention as title: "" is a call that succeeded without text, "-" one that was
    // refused.
    static std::string description(uint8_t mode, uint16_t i)
    {
        char buffer[5000] = "";
        const int n = epg_copy_event_description(mode, i, buffer, sizeof buffer);
        return n < 0 ? "-" : std::string(buffer, static_cast<size_t>(n));
    }

    // Filled by run_epg before the body runs; zero until then.
    uint16_t current_tp = 0, current_sid = 0, other_tp = 0;
};

// Builds an event whose id and title follow from its start: 12:00 gives id 720 and title "T12:0",
// without zero padding. The same minute on another day gives the same id. Fields not set here keep
// the defaults of Event, among them a duration of 30 minutes and the language "ENG", which later
// tests count on.
Event at(uint16_t tp, uint16_t sid, uint8_t hour, uint8_t minute = 0, uint16_t mjd = TODAY)
{
    Event e;
    e.tp = tp;
    e.service_id = sid;
    e.hour = hour;
    e.minute = minute;
    e.mjd = mjd;
    e.event_id = static_cast<uint16_t>(hour * 60 + minute);
    e.title = "T" + std::to_string(hour) + ":" + std::to_string(minute);
    return e;
}

TEST_F(Epg, AFirstEventStartsAChainAndAPreHeaderEntry)
{
    run_epg([&] {
        EXPECT_EQ(save(0, at(1, 1, 12)), 0);
        EXPECT_EQ(epg_find_first_event(1, 1), 1);
        EXPECT_EQ(be16(nn(1).prev), 0);
        EXPECT_EQ(be16(nn(1).next), 0);
        // The same event goes into both stores, as each mode looks for duplicates among its own
        // records only.
        EXPECT_EQ(save(1, at(1, 1, 12)), 0);
        EXPECT_EQ(epg_find_schedule_first(1, 1), 1) << "the first schedule index handed out";
        EXPECT_EQ(be16(sch(1).prev), 0);
        EXPECT_EQ(be16(sch(1).next), 0);
        EXPECT_EQ(be16(pre_header[0].first), 1);
        // Bit 0 marks the entry as in use and the bits above it hold the record last touched, so
        // record 1 reads as 3.
        EXPECT_EQ(be16(pre_header[0].last_in_use), 1 << 1 | 1);
        EXPECT_EQ(num_of_pre_header_link, 1);
        EXPECT_EQ(save(1, at(1, 1, 12)), -1) << "already stored";
        // Mode 2 names neither store and is refused like a duplicate, with -1.
        EXPECT_EQ(save(2, at(1, 1, 12)), -1);
    });
}

TEST_F(Epg, ANowNextChainKeepsTheTwoLatest)
{
    run_epg([&] {
        EXPECT_EQ(save(0, at(1, 1, 12)), 0);
        EXPECT_EQ(save(0, at(1, 1, 13)), 0);
        EXPECT_EQ(saved_event_num_of_now_next, 2);
        EXPECT_EQ(save(0, at(1, 1, 11)), -1) << "earlier than the present with a following";
        // With 12:00 and 13:00 stored, a later event pushes out the earliest: 13:00 becomes the
        // present and 14:00 the following, and the count stays at 2.
        EXPECT_EQ(save(0, at(1, 1, 14)), 0);
        EXPECT_EQ(saved_event_num_of_now_next, 2);
        const uint16_t head = epg_find_first_event(1, 1);
        EXPECT_EQ(title(0, head), "T13:0");
        EXPECT_EQ(title(0, epg_find_following_event(1, 1)), "T14:0");
        // 13:30 lies between 13:00 and 14:00, so it takes the place of the present instead of the
        // following.
        EXPECT_EQ(save(0, at(1, 1, 13, 30)), 0) << "between the two: the present goes";
        EXPECT_EQ(title(0, epg_find_first_event(1, 1)), "T13:30");
        EXPECT_EQ(title(0, epg_find_following_event(1, 1)), "T14:0");
        EXPECT_EQ(saved_event_num_of_now_next, 2);
    });
}

TEST_F(Epg, ChangedLanguageVersionOrStatusOverwritesInPlace)
{
    run_epg([&] {
        for (uint8_t mode : {0, 1}) {
            Event e = at(1, 1, 12);
            ASSERT_EQ(save(mode, e), 0);
            // The index is taken once and every later title is read through it, which shows that
            // the record itself was overwritten and not replaced by one at another index.
            const uint16_t first =
                mode == 0 ? epg_find_first_event(1, 1) : epg_find_schedule_first(1, 1);
            e.language = "CZE";
            // The title changes along with each tested field so that reading it back tells an
            // overwritten record from one left alone.
            e.title = "Czech";
            EXPECT_EQ(save(mode, e), 0);
            EXPECT_EQ(title(mode, first), "Czech");
            EXPECT_EQ(save(mode, e), -1) << "the same again";
            e.version = 1;
            e.title = "New version";
            EXPECT_EQ(save(mode, e), 0);
            EXPECT_EQ(title(mode, first), "New version");
            e.running = 2;
            e.title = "Not running";
            EXPECT_EQ(save(mode, e), mode == 0 ? 0 : -1)
                << "only now/next follows the running status";
            EXPECT_EQ(saved_event_num_of_now_next, 1);
            // Equal to the mode because the schedule is still empty in the first pass and holds
            // one event in the second: overwriting adds nothing to the counts.
            EXPECT_EQ(saved_event_num_of_schedule, mode);
        }
    });
}

// With a short text, the two are joined by a newline and the three leading bytes of the extended
// text are dropped. Without one, the extended text comes back whole, those bytes included.
TEST_F(Epg, ADescriptionJoinsTheShortAndTheExtendedText)
{
    struct Case {
        std::string short_text, extended, expected;
    };
    run_epg([&] {
        uint8_t hour = 0;
        // The length 7 is given explicitly because the literal holds a zero byte, at which a plain
        // conversion to a string would stop: three leading bytes and four letters.
        for (const Case &c :
             {Case{"Short", std::string("\x10\x00\x02Long", 7), "Short\nLong"},
              Case{"Short", "Long", "Short\nLong"}, Case{"Short", "", "Short"},
              Case{"", std::string("\x10\x00\x02Long", 7), std::string("\x10\x00\x02Long", 7)},
              Case{"", "", "-"}}) {
            // Each case starts an hour later than the one before, so its event is the last of the
            // chain and can be found as such.
            Event e = at(1, 1, ++hour);
            e.short_text = c.short_text;
            e.extended = c.extended;
            ASSERT_EQ(save(1, e), 0);
            const uint16_t i = epg_find_schedule_last(1, 1);
            const std::string got = description(1, i);
            // An event without any text may come back as empty or as refused; both count as the
            // expected "-".
            EXPECT_EQ(got == "" && c.expected == "-" ? "-" : got, c.expected) << c.short_text;
        }
    });
}

TEST_F(Epg, ScheduleChainsStayOrderedWhicheverWayEventsArrive)
{
    run_epg([&] {
        // The order makes the save use each position: 14 goes after 10, 12 between them, 8 before
        // the head.
        for (uint8_t hour : {10, 14, 12, 8, 16, 11, 13, 9, 15})
            ASSERT_EQ(save(1, at(1, 1, hour)), 0) << int(hour);
        EXPECT_EQ(save(1, at(1, 1, 12)), -1);
        std::vector<std::string> titles;
        // The walk ends because the query gives index 0 after the last record.
        for (uint16_t i = epg_find_schedule_first(1, 1); i; i = epg_get_next_event(1, i))
            titles.push_back(title(1, i));
        EXPECT_EQ(titles.size(), 9u);
        EXPECT_EQ(titles.front(), "T8:0");
        EXPECT_EQ(titles.back(), "T16:0");
        EXPECT_EQ(title(1, epg_find_schedule_last(1, 1)), "T16:0");
    });
}

TEST_F(Epg, ClearingFreesEverythingAndStartsTheFreeStackAgain)
{
    run_epg([&] {
        // The now/next events go to twenty services with one event each, the schedule events to
        // one service with a chain of twenty, so the clearing meets many short chains and a long
        // one.
        for (uint8_t hour = 0; hour < 20; ++hour) {
            save(0, at(1, hour, hour));
            Event e = at(2, 1, hour);
            e.short_text = "Some text";
            save(1, e);
        }
        EXPECT_GT(allocated_schedule_memory, 0u);
        epg_db_clear();
        EXPECT_EQ(saved_event_num_of_now_next, 0);
        EXPECT_EQ(saved_event_num_of_schedule, 0);
        EXPECT_EQ(allocated_schedule_memory, 0u);
        EXPECT_EQ(num_of_pre_header_link, 0);
        ASSERT_EQ(save(1, at(3, 3, 3)), 0);
        // Index 1 is what a fresh store hands out first, so the free stack has been rebuilt and
        // not just left as the deletes filled it.
        EXPECT_EQ(epg_find_schedule_first(3, 3), 1);
    });
}

TEST_F(Epg, APoppedIndexOfALiveEventIsDiscarded)
{
    run_epg([&] {
        ASSERT_EQ(save(1, at(1, 1, 1)), 0);
        // A stale entry on top of the stack names the live record 1.
        discard_eit_sche_db_index_array[discard_eit_sche_db_index_count++] = 1;
        // Drops what was printed so far, so that the comparison below sees the output of one save
        // only.
        take_console();
        ASSERT_EQ(save(1, at(1, 1, 2)), 0);
        // The save drops the popped index 1 with one message and pops again, getting 2. Using
        // index 1 would have overwritten the live event.
        EXPECT_EQ(take_console(), " error discard_eit_sche_db_index_array\n");
        EXPECT_EQ(title(1, 1), "T1:0");
        EXPECT_EQ(title(1, 2), "T2:0");
    });
}

TEST_F(Epg, DroppingAServicesDescriptionsKeepsItsTitles)
{
    run_epg([&] {
        for (uint8_t hour = 1; hour < 4; ++hour) {
            Event e = at(1, 1, hour);
            e.short_text = "Text";
            save(1, e);
        }
        const uint32_t before = allocated_schedule_memory;
        epg_drop_service_descriptions(1, 1);
        // Three events give back 6 bytes each, 18 in all, though "Text" has only four letters.
        EXPECT_EQ(allocated_schedule_memory, before - 3 * 6);
        // Empty and not "-": the event is still valid and only its text is gone.
        EXPECT_EQ(description(1, 1), "");
        EXPECT_EQ(title(1, 1), "T1:0");
    });
}

// 200 events lie on the other satellite, 300 on the other transponder and 251 on the current one.
// Dropping the first group leaves 551, still above 500, so the trimming has to go on to the other
// transponder, where the wanted services 7 and 8 must survive.
TEST_F(Epg, NowNextTrimmingTakesOtherSatellitesThenTransponders)
{
    run_epg([&] {
        const uint16_t wanted_tp[] = {other_tp, other_tp};
        const uint16_t wanted_sid[] = {7, 8};
        // The window covers all times, so only the transponder and service decide what is wanted.
        epg_set_wanted_services(wanted_tp, wanted_sid, 2, 0, 0xFFFFFFFF, 0);
        int n = 0;
        for (uint16_t s = 1; s <= 200; ++s, ++n)
            ASSERT_EQ(save(0, at(OTHER_SAT_TP, s, 12)), 0);
        for (uint16_t s = 1; s <= 300; ++s, ++n)
            ASSERT_EQ(save(0, at(other_tp, s, 12)), 0);
        // Bounded by the running total and not by the service number: it starts at 500 and ends at
        // 751, which gives services 1001 to 1251.
        for (uint16_t s = 1; n < 751; ++s, ++n)
            ASSERT_EQ(save(0, at(current_tp, static_cast<uint16_t>(1000 + s), 12)), 0);
        ASSERT_EQ(saved_event_num_of_now_next, 751);
        EXPECT_EQ(epg_manage_database(), 0);
        EXPECT_LE(saved_event_num_of_now_next, 500);
        EXPECT_EQ(epg_find_first_event(OTHER_SAT_TP, 5), 0);
        EXPECT_NE(epg_find_first_event(other_tp, 7), 0);
        EXPECT_NE(epg_find_first_event(other_tp, 8), 0);
        EXPECT_NE(epg_find_first_event(current_tp, 1001), 0) << "the current transponder stays";
        EXPECT_EQ(check_store(), "");
    });
}

TEST_F(Epg, ScheduleTrimmingAgesOutFirstAndNoticesOnce)
{
    run_epg([&] {
        // 3000 events two days old on the current service, 14001 today on another transponder.
        for (int k = 0; k < 3000; ++k) {
            // One event a minute, going back a day after every 1440, so no two share a start: the
            // last, k = 2999, lands on TODAY - 4 at 01:59.
            Event e = at(current_tp, current_sid, static_cast<uint8_t>(k / 60 % 24),
                         static_cast<uint8_t>(k % 60), static_cast<uint16_t>(TODAY - 2 - k / 1440));
            ASSERT_EQ(save(1, e), 0) << k;
        }
        for (int k = 0; k < 14001; ++k) {
            // Each service gets 1000 events from 00:00 to 16:39, and the fifteenth gets the one
            // left over.
            Event e = at(other_tp, static_cast<uint16_t>(1 + k / 1000),
                         static_cast<uint8_t>(k % 1000 / 60), static_cast<uint8_t>(k % 60));
            ASSERT_EQ(save(1, e), 0) << k;
        }
        ASSERT_EQ(saved_event_num_of_schedule, 17001);
        // Forgets the notices of the saves, so that the count below belongs to the trimming.
        notices();
        epg_manage_database();
        // Age is judged before the channel: the 3000 old events go although they are on the
        // current service, and 17001 - 3000 = 14001 is low enough for the trimming to stop.
        EXPECT_EQ(saved_event_num_of_schedule, 14001) << "the old ones alone";
        EXPECT_EQ(notices(), 1);
        EXPECT_EQ(check_store(), "");
        epg_manage_database();
        EXPECT_EQ(notices(), 0) << "nothing removed, nothing said";
    });
}

// Nothing is old here: ten services of 1000 events lie on the other transponder and 7001 events on
// the current service, so room can only come from the other transponder.
TEST_F(Epg, ScheduleTrimmingThenTakesOtherTransponders)
{
    run_epg([&] {
        for (int k = 0; k < 17001; ++k) {
            const bool current = k >= 10000;
            Event e = at(current ? current_tp : other_tp,
                         current ? current_sid : static_cast<uint16_t>(1 + k / 1000),
                         static_cast<uint8_t>(k % 1440 / 60), static_cast<uint8_t>(k % 60),
                         static_cast<uint16_t>(TODAY + k % 10000 / 1440));
            ASSERT_EQ(save(1, e), 0) << k;
        }
        notices();
        epg_manage_database();
        EXPECT_LE(saved_event_num_of_schedule, 15000);
        EXPECT_LE(allocated_schedule_memory + 8u * saved_event_num_of_schedule, 1536000u);
        // Services go whole. Two of them would leave 15001, one above the limit of 15000, so a
        // third has to go.
        EXPECT_EQ(saved_event_num_of_schedule, 14001) << "three services of 1000 went";
        EXPECT_NE(epg_find_schedule_first(current_tp, current_sid), 0);
        EXPECT_EQ(notices(), 1);
    });
}

TEST_F(Epg, APendingNoticeGoesOutOnceAtTheNextSaveAfterARequest)
{
    run_epg([&] {
        const uint16_t tp[] = {1};
        const uint16_t sid[] = {1};
        // Times are packed with the MJD in the upper 16 bits and the minute of the day in the
        // lower, so they compare as plain numbers. This window runs from 12:00 to 14:00.
        const uint32_t window_start = static_cast<uint32_t>(TODAY) << 16 | 12 * 60;
        epg_set_wanted_services(tp, sid, 1, window_start, window_start + 120, 0);
        EXPECT_EQ(save(0, at(1, 1, 12)), 0);
        EXPECT_EQ(notices(), 0) << "not requested: pending";
        epg_request_ui_notify();
        EXPECT_EQ(save(0, at(1, 1, 12)), -1) << "not stored, yet the notice goes";
        EXPECT_EQ(notices(), 1);
        // Service 2 is not among the wanted ones, so storing its event raises no notice.
        EXPECT_EQ(save(0, at(1, 2, 12)), 0);
        EXPECT_EQ(notices(), 0);
        epg_request_ui_notify();
        // With 30 minutes each, 11:00 ends before the window and 14:00 starts where it ends, which
        // does not count as inside. The event at 11:45 lasts until 12:15 and so overlaps.
        EXPECT_EQ(save(1, at(1, 1, 11)), 0) << "ends at 11:30, before the window";
        EXPECT_EQ(save(1, at(1, 1, 14)), 0) << "starts at the window's end";
        EXPECT_EQ(notices(), 0);
        EXPECT_EQ(save(1, at(1, 1, 11, 45)), 0) << "overlaps the window's start";
        EXPECT_EQ(notices(), 1);
    });
}

TEST_F(Epg, ANoticeThatFindsTheQueueFullWaitsForTheNextSave)
{
    run_epg([&] {
        const uint16_t tp[] = {1};
        const uint16_t sid[] = {1};
        epg_set_wanted_services(tp, sid, 1, 0, 0xFFFFFFFF, 0);
        manager_msg filler{};
        filler.code = 0x50001;
        int queued = 0;
        // Fills the queue until a send is refused. The filler's code is not the notice's, so
        // notices() does not count it.
        while (os_send_msg(OsdRequestQueue, &filler, sizeof filler, OS_NO_WAIT, 0) == 0)
            ++queued;
        epg_request_ui_notify();
        // The event is stored and reported as such even though its notice cannot be sent.
        EXPECT_EQ(save(0, at(1, 1, 12)), 0);
        // This call also empties the queue, which makes room for the waiting notice.
        EXPECT_EQ(notices(), 0);
        // Service 5 is not wanted, so the notice that now arrives can only be the one left from
        // the save before.
        EXPECT_EQ(save(0, at(1, 5, 12)), 0);
        EXPECT_EQ(notices(), 1) << queued;
    });
}

TEST_F(Epg, WantedServicesKeepTenPairs)
{
    run_epg([&] {
        uint16_t tps[12], sids[12];
        for (uint16_t k = 0; k < 12; ++k) {
            tps[k] = 1;
            sids[k] = k;
        }
        // Twelve pairs are offered and the first ten kept, services 0 to 9. The window spans all
        // times, so the start below does not affect the results.
        epg_set_wanted_services(tps, sids, 12, 0, 0xFFFFFFFF, 0);
        const uint8_t start[5] = {0xEA, 0x60, 12, 0, 0};
        EXPECT_EQ(epg_is_wanted_event(1, 9, start, 30), 1);
        EXPECT_EQ(epg_is_wanted_event(1, 10, start, 30), 0);
        // Service 1 is wanted on transponder 1 only: the pair has to match, not the service alone.
        EXPECT_EQ(epg_is_wanted_event(2, 1, start, 30), 0);
    });
}

TEST_F(Epg, WindowsCountWhatOverlapsThem)
{
    run_epg([&] {
        for (uint8_t hour = 8; hour < 14; ++hour) {
            Event e = at(1, 1, hour);
            e.duration = 60;
            ASSERT_EQ(save(1, e), 0);
        }
        const uint32_t day = static_cast<uint32_t>(TODAY) << 16;
        // Starts at a value no query here should return, so a count that was not written would
        // show.
        uint16_t count = 9;
        const uint16_t *events =
            epg_get_events_in_window(1, 1, 1, day | 10 * 60, day | 12 * 60, 0, &count);
        ASSERT_EQ(count, 2) << "09:00-10:00 ends at from, 12:00 starts at to";
        EXPECT_EQ(title(1, events[0]), "T10:0");
        EXPECT_EQ(title(1, events[1]), "T11:0");
        // A window without events gives a null pointer and also sets the count to 0.
        EXPECT_EQ(epg_get_events_in_window(1, 1, 1, day | 20 * 60, day | 22 * 60, 0, &count),
                  nullptr);
        EXPECT_EQ(count, 0);
        // The offset is added to the stored times before they are compared: 09:00 counts as 10:00
        // and 10:00 as 11:00, so these two fill the window.
        events = epg_get_events_in_window(1, 1, 1, day | 10 * 60, day | 12 * 60, 60, &count);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(title(1, events[0]), "T9:0") << "an hour ahead of UTC";
        // The events are those of the query with the offset, so the second is T10:0. It runs from
        // 10:00 to 11:00 and, without an offset, covers 10:59.
        EXPECT_EQ(epg_find_event_at(1, 1, 1, day | (10 * 60 + 59), 0), events[1]);
        // For an unknown mode the pointer is not null although nothing was found, so the count has
        // to be looked at, not the pointer alone.
        EXPECT_NE(epg_get_events_in_window(2, 1, 1, 0, 0xFFFFFFFF, 0, &count), nullptr);
        EXPECT_EQ(count, 0);
    });
}

TEST_F(Epg, AWindowOfMoreThanAHundredEventsKeepsAHundred)
{
    run_epg([&] {
        for (int k = 0; k < 150; ++k) {
            Event e = at(1, 1, static_cast<uint8_t>(k / 60), static_cast<uint8_t>(k % 60));
            // One minute each, so the 150 events from 00:00 to 02:29 follow one another without
            // overlapping.
            e.duration = 1;
            ASSERT_EQ(save(1, e), 0);
        }
        uint16_t count = 0;
        bool more = false;
        const uint32_t day = static_cast<uint32_t>(TODAY) << 16;
        epg_get_events_in_window(1, 1, 1, day, day | 1439, 0, &count, &more);
        EXPECT_EQ(count, 100);
        // The flag is the only sign that the list was cut: the count alone cannot tell exactly 100
        // events from more.
        EXPECT_TRUE(more);
    });
}

TEST_F(Epg, EqualNowNextEventsCountOnce)
{
    run_epg([&] {
        // Built by hand: the save itself never chains two events of one start.
        ASSERT_EQ(save(0, at(1, 1, 12)), 0);
        ASSERT_EQ(save(0, at(1, 1, 13)), 0);
        const uint16_t head = epg_find_first_event(1, 1);
        const uint16_t following = epg_find_following_event(1, 1);
        // Copies the whole start, day and time, so both records of the chain begin at 12:00.
        std::memcpy(epg_mem_now_next[following].start, epg_mem_now_next[head].start, 5);
        uint16_t count = 0;
        const uint32_t day = static_cast<uint32_t>(TODAY) << 16;
        epg_get_events_in_window(0, 1, 1, day, day | 1439, 0, &count);
        EXPECT_EQ(count, 1);
        // Puts the hour and minute back to 13:00, as run_epg checks the store after the body. The
        // day needs no repair, being the same in both records.
        std::memcpy(epg_mem_now_next[following].start + 2, "\x0d\x00", 2);
    });
}

// The carry has to pass between the two halves of the packed time: 23:30 plus 60 minutes is 00:30
// of the next day, and 00:30 minus 60 is 23:30 of the day before.
TEST_F(Epg, MinutesRollAcrossMidnightBothWays)
{
    struct Case {
        uint32_t time;
        int16_t minutes;
        uint32_t expected;
    };
    const uint32_t d = static_cast<uint32_t>(TODAY) << 16;
    const uint32_t next = static_cast<uint32_t>(TODAY + 1) << 16;
    const uint32_t before = static_cast<uint32_t>(TODAY - 1) << 16;
    for (const Case c :
         {Case{d | (23 * 60 + 30), 60, next | 30}, Case{d | 30, -60, before | (23 * 60 + 30)},
          Case{d | 600, 60, d | 660}, Case{d | 1439, 1, next}}) {
        uint32_t t = c.time;
        epg_add_minutes(&t, c.minutes);
        EXPECT_EQ(t, c.expected);
    }
    // The minute half holds 2885, more than a day; normalizing moves two days of 1440 into the day
    // half and leaves 5.
    uint32_t t = d | (1440 * 2 + 5);
    epg_normalize_time(&t);
    EXPECT_EQ(t, (static_cast<uint32_t>(TODAY + 2) << 16) | 5);
}

// The record is read by byte offset because it is also copied out and loaded back as raw bytes;
// moving a field would make earlier copies unreadable. Its numbers are big-endian.
TEST_F(Epg, TheNowNextRecordHasItsFixedLayout)
{
    run_epg([&] {
        Event now = at(3, 0x1234, 0, 30);
        now.event_id = 0xBEEF;
        now.duration = 45;
        now.title = "Present";
        now.short_text = "About it";
        now.extended = "More";
        now.rating = 7;
        now.content = 0x12;
        now.running = 4;
        now.version = 9;
        ASSERT_EQ(save(0, now), 0);
        Event next = at(3, 0x1234, 1, 15);
        next.title = "Following";
        next.short_text = "Then";
        next.language = "CZE";
        next.duration = 50;
        ASSERT_EQ(save(0, next), 0);
        const uint16_t head = epg_find_first_event(3, 0x1234);
        epg_now_next_info info;
        ASSERT_TRUE(epg_make_now_next_info(head, &info));
        const auto *b = reinterpret_cast<const uint8_t *>(&info);
        EXPECT_EQ(be16(b + 2), epg_find_following_event(3, 0x1234));
        EXPECT_EQ(be16(b + 4), 3);
        EXPECT_EQ(be16(b + 6), 0x1234);
        EXPECT_EQ(be16(b + 8), 0xBEEF);
        EXPECT_EQ(be16(b + 10), 45);
        EXPECT_EQ(be16(b + 12), 50);
        EXPECT_STREQ(reinterpret_cast<const char *>(b + 14), "Present");
        // The title takes 256 bytes from 14 and the description 4608 from 270, which puts the
        // following event's texts at 4878 and 5134 and the next field at 9742.
        EXPECT_STREQ(reinterpret_cast<const char *>(b + 270), "About it\nMore");
        EXPECT_STREQ(reinterpret_cast<const char *>(b + 4878), "Following");
        EXPECT_STREQ(reinterpret_cast<const char *>(b + 5134), "Then");
        EXPECT_EQ(b[9742], 7);
        EXPECT_EQ(b[9743], 0x12);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 9744), 3), "ENG");
        EXPECT_EQ(be16(b + 9747), TODAY);
        EXPECT_EQ(b[9749], 0);
        EXPECT_EQ(b[9750], 30) << "the minute of 00:30 kept";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 9752), 3), "CZE");
        EXPECT_EQ(b[9757], 1);
        EXPECT_EQ(b[9758], 15);
        // The running status sits in the top three bits and the version in the five below: 4 and 9
        // with 0x80 give 0x8980.
        EXPECT_EQ(be16(b + 9760), 4 << 13 | 9 << 8 | 0x80);

        // A copy loaded back, as for playback.
        std::vector<uint8_t> disk(b, b + sizeof info);
        // The store is emptied first, so the getters below can only answer from the loaded bytes.
        epg_db_clear();
        std::memcpy(epg_get_now_next_info(), disk.data(), disk.size());
        EXPECT_STREQ(epg_get_now_title(), "Present");
        EXPECT_STREQ(epg_get_now_description(), "About it\nMore");
        EXPECT_STREQ(epg_get_next_title(), "Following");
        EXPECT_STREQ(epg_get_next_description(), "Then");
        EXPECT_EQ(std::memcmp(epg_get_next_language(), "CZE", 3), 0);
        EXPECT_EQ(std::memcmp(epg_get_now_language(), "ENG", 3), 0);
        uint32_t start, end;
        // The present starts at 00:30, minute 30; with 60 added it runs from 90 to 135, its 45
        // minutes later.
        ASSERT_EQ(epg_get_now_next_time(0, &start, &end, 60), 0);
        EXPECT_EQ(start, static_cast<uint32_t>(TODAY) << 16 | 90);
        EXPECT_EQ(end, static_cast<uint32_t>(TODAY) << 16 | 135);
        // The following starts at minute 75; minus 120 that is 45 minutes before midnight, on the
        // day before. Its 50 minutes then end at minute 5 of TODAY.
        ASSERT_EQ(epg_get_now_next_time(1, &start, &end, -120), 0);
        EXPECT_EQ(start, static_cast<uint32_t>(TODAY - 1) << 16 | (1440 - 45));
        EXPECT_EQ(end, static_cast<uint32_t>(TODAY) << 16 | 5);

        std::memset(epg_get_now_next_info(), 0, sizeof(epg_now_next_info));
        // A zeroed record counts as holding no event, so no times are given.
        EXPECT_EQ(epg_get_now_next_time(0, &start, &end, 0), -1);
        // Index 5 holds no live event after the clearing, and the call says so by returning false.
        EXPECT_FALSE(epg_make_now_next_info(5, &info));
    });
}

TEST_F(Epg, FieldQueriesRefuseWhatIsNotThere)
{
    run_epg([&] {
        uint32_t start, end;
        uint16_t duration;
        char language[3];
        // Index 0, two large indexes, a mode that is no store, and a plain index without an event:
        // the queries have to refuse them all alike.
        for (const auto &[mode, index] : {std::pair{0, 0}, {0, 1000}, {1, 20000}, {2, 1}, {0, 5}}) {
            const auto m = static_cast<uint8_t>(mode);
            const auto i = static_cast<uint16_t>(index);
            EXPECT_EQ(epg_is_event_valid(m, i), 0);
            EXPECT_EQ(epg_get_event_time(m, i, &start, &end, 0), -1);
            EXPECT_EQ(epg_get_event_start_duration(m, i, &start, &duration, 0), -1);
            EXPECT_EQ(epg_copy_event_language(m, i, language), -1);
            EXPECT_EQ(title(m, i), "-");
            // Here a refusal looks the same as the end of a chain, so a walk that starts from a
            // bad index simply stops.
            EXPECT_EQ(epg_get_next_event(m, i), 0);
        }
        ASSERT_EQ(save(1, at(1, 1, 23, 50)), 0);
        ASSERT_EQ(epg_get_event_time(1, 1, &start, &end, 0), 0);
        EXPECT_EQ(start, static_cast<uint32_t>(TODAY) << 16 | (23 * 60 + 50));
        // 23:50 plus the default 30 minutes passes midnight and gives minute 20 of the next day.
        EXPECT_EQ(end, static_cast<uint32_t>(TODAY + 1) << 16 | 20);
        char small[4];
        // The title "T23:50" is cut to three characters to leave room for the terminator, and the
        // result is the length copied, not the full one.
        EXPECT_EQ(epg_copy_event_title(1, 1, small, sizeof small), 3);
        EXPECT_STREQ(small, "T23");
    });
}

} // namespace
