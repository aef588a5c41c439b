// Tests of the time manager, on the real front-panel link.
#include "mw/time/time_manager.h"

#include "drv/common/calendar/calendar.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/testing/front_testing.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/si/si.h"
#include "platform/core/format.h"
#include "ui/framework/ui.h"
#include "ui/setup/setup.h"

using namespace sim;
using namespace test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Drives the time manager through whole scenarios over the front-panel link and checks the local
// time it reports, the commands the panel receives and the codes left in the message queues. Each
// test runs its body through run_manager, which installs the substitute calls and starts the link,
// the database and the manager in that order. A broadcast time is stored in the shared world
// object first and then announced, because the manager fetches it back through those calls. Taking
// codes or commands between steps separates what one step caused from what the next one causes.
struct Gmt {
    uint16_t mjd;
    uint8_t hour;
    uint8_t minute;
    uint8_t second = 30;
};

/// What the subsystems that are not built answer.
struct {
    // Read by the manager when a result is announced, so it has to be filled in before
    // time_send_tdt_result is called.
    Gmt gmt{};
    int tdt_result = 0;
    int tdt_requests = 0;
    bool live_tv = true;
    const char *language = "ENG";
} world;

/// The time manager's calls of them.
constexpr time_manager_ops TIME_WORLD_OPS = {
    [](uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second) {
        *mjd = world.gmt.mjd;
        *hour = world.gmt.hour;
        *minute = world.gmt.minute;
        *second = world.gmt.second;
        // The time is handed over even when the result reports a failure, so a test with a bad
        // result shows whether the manager heeds the result.
        return world.tdt_result;
    },
    [](int) { world.tdt_requests++; },
    [] { return static_cast<int>(world.live_tv); },
    [] { return world.language; },
};

// The day before a leap day: an offset that crosses midnight has to give 29 February, not 1 March.
constexpr uint16_t FEBRUARY_28_2008 = 54524;
// Long enough for a message to cross the link and be handled, and short against the 30 s that a
// broadcast without a named second leaves until the next minute.
constexpr Time SETTLED = 400 * MILLISECOND;

class TimeManager : public FrontTest
{
protected:
    // The calls are in place before time_manager_init, and the link and the database are up by
    // then too. The body runs inside the simulation, where sleep and now follow its clock.
    void run_manager(const std::function<void()> &body)
    {
        tm_ops = TIME_WORLD_OPS;
        run([&] {
            start_link();
            start_empty_database();
            time_manager_init();
            body();
        });
    }

    /// Or the error code.
    static std::string local_time()
    {
        uint16_t mjd;
        date_ymd date;
        uint8_t hour, minute;
        // A result other than 0 becomes the whole text, so a test can compare "254" in the same
        // way as a date.
        if (const int error = time_get_local_date_time(&mjd, &date.year, &date.month, &date.day,
                                                       &hour, &minute, nullptr, &date.weekday))
            return std::to_string(error);
        // The day number and the calendar date come from the same call and must name the same day.
        EXPECT_EQ(mjd, ymd_to_mjd(&date));
        return time_text(date.year, date.month, date.day, hour, minute, date.weekday);
    }

    // In minutes, negative when local time is behind GMT. It expects an offset to be known; tests
    // of the unknown state call time_get_local_offset themselves and look for 255.
    static int offset()
    {
        int16_t minutes = 0;
        EXPECT_EQ(time_get_local_offset(&minutes), 0);
        return minutes;
    }

    // Only asks the panel for its time; the manager takes the answer when it arrives over the
    // link, hence the wait.
    void read_front_clock()
    {
        drv_front_send_full_time_req();
        sleep(SETTLED);
    }

    void broadcast(Gmt gmt)
    {
        world.gmt = gmt;
        time_send_tdt_result(1);
        sleep(SETTLED);
    }
};

TEST_F(TimeManager, FollowsTheFrontPanelsClock)
{
    run_manager([&] {
        // Before the panel has answered there is no time at all, and reading it gives 254 instead
        // of a default date.
        EXPECT_FALSE(time_is_valid());
        EXPECT_EQ(local_time(), "254");

        read_front_clock();
        EXPECT_TRUE(time_is_valid());
        EXPECT_EQ(local_time(), "07-11-26 12:00 w2");
        // The panel's clock gives a local time only. Without a broadcast GMT there is nothing to
        // measure an offset against.
        EXPECT_EQ(time_get_local_offset(nullptr), 255);
        EXPECT_THAT(take_codes(qid_rec_tmr_manager), ElementsAre(0x80301));
        EXPECT_THAT(take_codes(qid_pwr_tmr_manager), IsEmpty());
        EXPECT_EQ(world.tdt_requests, 0);
        sleep(10 * SECOND);
        EXPECT_EQ(time_get_seconds(), 10);

        // Sleeps up to a fixed moment, 20 ms past the first full minute of the run, so the waits
        // before it do not add to the total.
        sleep(MINUTE + 20 * MILLISECOND - now());
        EXPECT_EQ(local_time(), "07-11-26 12:01 w2");
        EXPECT_EQ(time_get_seconds(), 0);
        // The minute tick posts one code to each of these two queues. The first reading of the
        // clock had posted nothing to the power timer's queue.
        EXPECT_THAT(take_codes(qid_pwr_tmr_manager), ElementsAre(0xA0101));
        EXPECT_THAT(take_codes(OsdRequestQueue), ElementsAre(0x51201));
    });
}

TEST_F(TimeManager, TellsTheFrontPanelTheWeekdayAndTheLanguage)
{
    run_manager([&] {
        // The last two rows show that a language without a code of its own, and an empty one, are
        // both sent as 0.
        for (const auto &[language, code] : {std::pair<const char *, uint8_t>{"GER", 4},
                                             {"NOR", 3},
                                             {"DUT", 6},
                                             {"CZE", 0},
                                             {"", 0}}) {
            world.language = language;
            read_front_clock();
            // The request for the time is among the commands as well, so the language packet is
            // looked for and not compared with the whole list.
            EXPECT_THAT(take_commands(), Contains(Packet{0xA6, 0x50, 2, code})) << language;
        }
    });
}

TEST_F(TimeManager, AddsTheOffsetsToGmt)
{
    // Both offsets are added to GMT and may move the date either way. 23:50 plus 60 minutes is
    // 00:50 on the 29th, while 00:10 minus 59 minutes is 23:11 on the 27th.
    const struct {
        uint8_t zone_hours;
        int8_t user_offset;
        uint8_t hour, minute;
        const char *local;
    } cases[] = {
        {1, 0, 23, 50, "08-02-29 00:50 w6"},
        {0, -59, 0, 10, "08-02-27 23:11 w4"},
        {2, 59, 21, 0, "08-02-28 23:59 w5"},
        {1, -59, 23, 59, "08-02-29 00:00 w6"},
    };
    run_manager([&] {
        for (const auto &[zone_hours, user_offset, hour, minute, local] : cases) {
            // Both offsets are set before the broadcast, whose handling then works out the local
            // time from them.
            time_set_tot_local_offset("CZE", 0, zone_hours, 0, 0);
            set_time_offset(user_offset);
            broadcast({FEBRUARY_28_2008, hour, minute});
            EXPECT_EQ(local_time(), local);
            EXPECT_EQ(offset(), zone_hours * 60 + user_offset);
            // The panel must have been sent the same local time, so its day, hour and minute have
            // to appear within the expected text.
            const FrontPanel::DateTime front = board.front.state().clock;
            EXPECT_THAT(local, testing::HasSubstr(
                                   format("%d %02d:%02d", front.day, front.hour, front.minute)));
        }
        // February's length follows the year of the current date, and 2008 is a leap year.
        EXPECT_EQ(time_get_month_length(2), 29);
    });
}

TEST_F(TimeManager, TakesOnlyOurCountrysOffset)
{
    run_manager([&] {
        broadcast({FEBRUARY_28_2008, 12, 0});
        // One hour applies before any offset table has been received.
        EXPECT_EQ(offset(), 60);
        EXPECT_NE(time_set_tot_local_offset("DEU", 0, 5, 0, 0), 0);
        EXPECT_EQ(time_get_offset_hours(), 1);

        // Polarity 0 adds the offset and 1 subtracts it, so one hour and 59 minutes with 1 gives
        // -119. Another value, here 2, gives an offset of 0.
        for (const auto &[minutes, polarity, expected] :
             {std::tuple{0, 1, -60}, {30, 0, 90}, {30, 2, 0}, {59, 1, -119}}) {
            // Exactly three characters with no terminating zero, so the code must not be read as a
            // C string.
            const char country[3] = {'C', 'Z', 'E'};
            EXPECT_EQ(time_set_tot_local_offset(country, 9, 1, minutes, polarity), 0);
            time_apply_local_offset();
            EXPECT_EQ(offset(), expected);
        }
        // The hours are cut towards zero: -119 minutes is -1 hour, not -2.
        EXPECT_EQ(time_get_offset_hours(), -1);

        // The -119 minutes from the last row stay in force, and 12:00 GMT still reads 10:01.
        time_set_tot_local_offset("CZE", 0, 36, 0, 0);
        time_apply_local_offset();
        EXPECT_EQ(local_time(), "08-02-28 10:01 w5") << "more than a day ahead changes nothing";
    });
}

TEST_F(TimeManager, AlignsTheFrontPanelAtTheNextFullMinute)
{
    run_manager([&] {
        // The wait is what is left of the minute. Second 60, a leap second, is treated like 59 and
        // leaves one second.
        for (const auto &[second, wait] : {std::pair<uint8_t, int>{0, 60}, {59, 1}, {60, 1}}) {
            SCOPED_TRACE(+second);
            const Time start = now();
            broadcast({FEBRUARY_28_2008, 23, 59, second});
            // Stops 200 ms before the minute is due, counted from before the broadcast, so its
            // settling time is included.
            sleep(start + wait * SECOND - 200 * MILLISECOND - now());
            EXPECT_EQ(local_time(), "08-02-29 00:59 w6");
            EXPECT_THAT(take_codes(qid_pwr_tmr_manager), IsEmpty());

            sleep(SECOND);
            EXPECT_EQ(local_time(), "08-02-29 01:00 w6");
            // The panel's own minute has to restart with the network's, not only the manager's
            // count.
            EXPECT_NEAR(board.front.state().minute_start, start + wait * SECOND, 150 * MILLISECOND);
            EXPECT_THAT(take_codes(qid_pwr_tmr_manager), ElementsAre(0xA0101));
        }

        sleep(MINUTE);
        // Works the local time out again from GMT, which would show an hour and minute that had
        // advanced in the local time alone.
        time_apply_local_offset();
        EXPECT_EQ(local_time(), "08-02-29 01:01 w6") << "GMT has kept step";
    });
}

// The front panel's minute began anew with the mains, 40 s into the network's: its count of
// seconds lags, and the network's time gives the local time its seconds with its minute.
TEST_F(TimeManager, ABroadcastTimeGivesTheSecondsToo)
{
    run_manager([&] {
        read_front_clock();
        sleep(5 * SECOND);
        EXPECT_EQ(time_get_seconds(), 5);
        EXPECT_FALSE(time_is_network_time());
        const Time start = now();
        // Second 45 puts the network's next minute 15 s away, while the panel's count stands at
        // about 5.
        broadcast({FEBRUARY_28_2008, 10, 0, 45});
        EXPECT_TRUE(time_is_network_time());
        EXPECT_EQ(local_time(), "08-02-28 11:00 w5");
        EXPECT_EQ(time_get_seconds(), 45);
        // 10.2 s after second 45 the count must read 55, taken from the broadcast and not from the
        // panel's minute.
        sleep(start + 10 * SECOND + 200 * MILLISECOND - now());
        EXPECT_EQ(time_get_seconds(), 55);
        // The alignment at the network's next minute.
        sleep(start + 15 * SECOND + 600 * MILLISECOND - now());
        EXPECT_EQ(local_time(), "08-02-28 11:01 w5");
        EXPECT_EQ(time_get_seconds(), 0);
    });
}

TEST_F(TimeManager, AnAlignmentThatMeetsTheMinuteTickCountsTheMinuteOnce)
{
    run_manager([&] {
        broadcast({FEBRUARY_28_2008, 10, 0, 58});
        // A minute tick from the panel, about 1.6 s before the alignment is due. It already makes
        // 11:00 into 11:01, so the alignment must not add another minute.
        receive({0xA4, 0xC1, 1});
        sleep(3 * SECOND);
        EXPECT_EQ(local_time(), "08-02-28 11:01 w5");
        EXPECT_THAT(take_codes(qid_pwr_tmr_manager), ElementsAre(0xA0101));

        broadcast({FEBRUARY_28_2008, 10, 0, 58});
        // Installed after the broadcast has settled, so the 0xC3 packet it answers is the
        // alignment's. The tick now arrives just after the alignment instead of before it.
        board.front.on_command = [&](std::span<const uint8_t> packet) {
            if (packet[1] == 0xC3)
                board.uart1.send_to_uart(Packet{0xA4, 0xC1, 1});
        };
        sleep(3 * SECOND);
        // Repeats the check on GMT, which must also have advanced by one minute only.
        time_apply_local_offset();
        EXPECT_EQ(local_time(), "08-02-28 11:01 w5");
        EXPECT_THAT(take_codes(qid_pwr_tmr_manager), ElementsAre(0xA0101));
    });
}

TEST_F(TimeManager, IgnoresBroadcastTimeOutsideLiveTvAndAfterAFailedRead)
{
    run_manager([&] {
        // The one broadcast that counts: 10:00 GMT is 11:00 local, and either of the later ones
        // would show as an hour from 16 on.
        broadcast({FEBRUARY_28_2008, 10, 0});
        world.live_tv = false;
        broadcast({FEBRUARY_28_2008, 15, 0});
        world.live_tv = true;
        world.tdt_result = -1;
        broadcast({FEBRUARY_28_2008, 15, 61});
        time_apply_local_offset();
        EXPECT_EQ(local_time(), "08-02-28 11:00 w5");
    });
}

TEST_F(TimeManager, WithoutGmtUsageOnlyLearnsTheOffset)
{
    // The offset is local time minus GMT, brought into the range -719 to 720. 00:30 less 23:45 is
    // -1395 minutes, and a day added gives 45; 23:45 less 00:30 is 1395, and a day taken off gives
    // -45.
    const struct {
        uint8_t hour, minute, gmt_hour, gmt_minute;
        int offset;
    } cases[] = {
        {0, 30, 23, 45, 45}, {23, 45, 0, 30, -45}, {0, 0, 12, 0, 720}, {12, 1, 0, 0, -719}};
    run_manager([&] {
        set_gmt_usage(0);
        broadcast({FEBRUARY_28_2008, 1, 0});
        // The manager has no local time yet, so the broadcast has nothing to be compared with.
        EXPECT_EQ(time_get_local_offset(nullptr), 255);

        for (const auto &each : cases) {
            time_set_local_date_time(0, 9, 5, 1, each.hour, each.minute);
            sleep(SETTLED);
            // Drops what setting the time sent to the panel, so the empty list below speaks for
            // the broadcast alone.
            take_commands();
            broadcast({FEBRUARY_28_2008, each.gmt_hour, each.gmt_minute});
            EXPECT_EQ(offset(), each.offset);
            // The local date stays in 2009 although the broadcast is from 2008: only the times of
            // day enter into the offset.
            EXPECT_EQ(local_time(), time_text(9, 5, 1, each.hour, each.minute, 6));
            EXPECT_THAT(take_commands(), IsEmpty());
        }
        EXPECT_EQ(world.tdt_requests, 4);

        // At second 59 an alignment would be due after one second. Two seconds without a command
        // show that none is sent.
        time_start_minute_align_timer(59);
        sleep(2 * SECOND);
        EXPECT_THAT(take_commands(), IsEmpty());
    });
}

TEST_F(TimeManager, SendsTheLocalTimeToTheFrontPanel)
{
    run_manager([&] {
        time_set_local_date_time(0, 7, 12, 24, 18, 30);
        EXPECT_TRUE(time_is_valid());
        EXPECT_EQ(local_time(), "07-12-24 18:30 w2");
        // The month goes out counted from 0, so December is 11, while the year, day, hour and
        // minute go out as they are.
        const std::vector<Packet> commands = {
            {0xAC, 0xC3, 7, 11, 24, 18, 30}, {0xA2, 0xC2}, {0xA6, 0x50, 2, 0}};
        sleep(SETTLED);
        EXPECT_EQ(take_commands(), commands);
        EXPECT_THAT(take_codes(qid_rec_tmr_manager), ElementsAre(0x80301, 0x80301));

        // With a first argument of 1 the date fields are ignored and the time already held is sent
        // again.
        time_set_local_date_time(1, 9, 9, 9, 9, 9);
        sleep(SETTLED);
        EXPECT_EQ(take_commands(), commands) << "the fields were not taken";
    });
}

TEST_F(TimeManager, NamesTheFirstFieldThatIsOutOfRange)
{
    // The fields are checked in the order month, day, hour, minute. With hour 24 and minute 60
    // both wrong the answer is 252, the hour's code.
    const struct {
        uint8_t month, day, hour, minute;
        const char *error;
    } cases[] = {{0, 0, 0, 0, "254"},  {13, 1, 0, 0, "254"},  {1, 0, 24, 0, "253"},
                 {1, 32, 0, 0, "253"}, {1, 1, 24, 60, "252"}, {1, 1, 23, 60, "251"}};
    run_manager([&] {
        for (const auto &[month, day, hour, minute, error] : cases) {
            // Setting does not refuse the values; the error appears when the time is read.
            time_set_local_date_time(0, 7, month, day, hour, minute);
            EXPECT_EQ(local_time(), error);
        }
    });
}

TEST_F(TimeManager, StandsStillWithTheFactoryTestSet)
{
    run_manager([&] {
        // These two channels in the database switch the manager to a fixed time, which it gives
        // even though no clock has been read.
        add_channel("TRT 1");
        add_channel("NTV");
        EXPECT_EQ(local_time(), "04-11-00 12:00 w0");
    });
}

TEST_F(TimeManager, GivesThePendingPrepowerAnswer)
{
    const Packet answer = {0xA6, 0xB2, 0, 0x12};
    run_manager([&] {
        time_send_tdt_result(0);
        take_commands();
        set_ac_prepower_pending(1);
        // Ten results pass in silence after the answer has become pending; the eleventh releases
        // it and clears the flag.
        for (int i = 0; i < 10; i++)
            time_send_tdt_result(0);
        EXPECT_THAT(take_commands(), IsEmpty());
        time_send_tdt_result(0);
        EXPECT_THAT(take_commands(), ElementsAre(answer));
        EXPECT_EQ(get_ac_prepower_pending(), 0);

        // The panel's clock answer releases a pending answer at once, without the count of
        // results.
        set_ac_prepower_pending(1);
        read_front_clock();
        EXPECT_THAT(take_commands(), Contains(answer));
        EXPECT_EQ(get_ac_prepower_pending(), 0);
        EXPECT_THAT(take_codes(qid_rec_tmr_manager), ElementsAre(0x80301, 0x80301));
    });
}

TEST_F(TimeManager, TheStopwatchReportsItsMinutes)
{
    run_manager([&] {
        const auto reports_in = [&](int minutes) {
            // Each packet is one minute tick from the panel, so minutes pass without waiting for
            // them.
            for (int i = 0; i < minutes; i++)
                receive({0xA4, 0xC1, 1});
            // Counts one code only, since a minute tick can leave other codes in the same queue.
            return std::ranges::count(take_codes(OsdRequestQueue), 0x51202u);
        };
        time_stopwatch_set(0x103);
        EXPECT_EQ(reports_in(1), 1);
        time_stopwatch_pause();
        // Minutes that pass during a pause give no report.
        EXPECT_EQ(reports_in(2), 0);
        time_stopwatch_resume();
        EXPECT_EQ(reports_in(4), 2);
        time_stopwatch_set(5);
        time_stopwatch_clear();
        EXPECT_EQ(reports_in(1), 0);
    });
}

} // namespace
