// A day of broadcast into the EPG store on virtual time: schedules of many services with long
// texts, a clock that runs through midnight, versions that change midway, trimming after every
// round, and a reader task that copies texts out meanwhile. Once with events saved straight into
// the store, once with a built stream's EIT through the demultiplexer and the SI tasks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_fixture_testing.h"
#include "tests/support/machine.h"
#include "tools/tsbuild/stream_testing.h"

namespace
{

using test::check_store;
using test::Event;
using test::TODAY;

constexpr int SERVICES = 45;
constexpr int DAYS_AHEAD = 8;
constexpr int HOURS = 24;
constexpr uint16_t SOAK_OTHER_SAT_TP = 1500;

volatile bool reading;
volatile int copies;
/// The reader's services: ids from reader_first_id on, over the transponders 0 to its argument
/// - 1, from reader_day on.
uint16_t reader_first_id = 1, reader_ids = SERVICES, reader_day = TODAY;

void reader(uint32_t tp_count)
{
    char title[256];
    char description[4096];
    uint16_t service = 0;
    while (reading) {
        const auto tp = static_cast<uint16_t>(service % tp_count);
        const auto sid = static_cast<uint16_t>(reader_first_id + service % reader_ids);
        uint16_t count = 0;
        const uint32_t from = static_cast<uint32_t>(reader_day) << 16;
        if (const uint16_t *events =
                epg_get_events_in_window(1, tp, sid, from, from + 5 * 1440, 0, &count)) {
            // The indexes are copied too: the result array is shared.
            std::vector<uint16_t> mine(events, events + count);
            for (uint16_t i : mine) {
                if (epg_copy_event_title(1, i, title, sizeof title) >= 0)
                    copies = copies + 1;
                epg_copy_event_description(1, i, description, sizeof description);
            }
        }
        const uint16_t head = epg_find_first_event(tp, sid);
        epg_now_next_info *info = new epg_now_next_info;
        epg_make_now_next_info(head, info);
        delete info;
        ++service;
        os_task_delay(20);
    }
}

class EpgSoak : public test::MachineTest
{
};

TEST_F(EpgSoak, ADayOfBroadcastKeepsTheStoreSound)
{
    time_limit = 60 * sim::MINUTE;
    run([&] {
        test::start_empty_database();
        const uint16_t ch = test::add_channel("Current", true, 346000);
        test::add_channel("Other", true, 354000);
        set_cur_ch_index(ch);
        set_gmt_usage(0);
        const uint16_t tps[3] = {db_get_channel_tp_index(ch),
                                 static_cast<uint16_t>(db_get_channel_tp_index(ch) == 0 ? 1 : 0),
                                 SOAK_OTHER_SAT_TP};
        // This task stands for SI_parser and holds the SI semaphore as it does.
        si_semaphore = os_create_binary_semaphore();
        si_parser_task_id = os_task_self();
        OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
        si_reset_store();
        epg_init();
        reading = true;
        ASSERT_NE(os_create_process("reader", reader, 2, 0, 16384, 20), 0);

        int passes_with_trimming = 0;
        const std::string text(300, 't');
        for (int hour = 0; hour < HOURS; ++hour) {
            // From noon of TODAY on, through midnight.
            const int now = 12 + hour;
            const auto mjd = static_cast<uint16_t>(TODAY + now / 24);
            os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER);
            si_store.time_received = 1;
            si_store.tdt_mjd = mjd;
            si_store.tdt_hour = static_cast<uint8_t>(now % 24);
            const uint8_t version = hour < HOURS / 2 ? 0 : 1;
            for (int s = 0; s < SERVICES; ++s) {
                Event e;
                e.tp = tps[s % 3];
                e.service_id = static_cast<uint16_t>(1 + s);
                e.version = version;
                e.short_text = "Version " + std::to_string(version);
                e.extended = text;
                for (int h = 0; h < DAYS_AHEAD * 24; ++h) {
                    const int at = now + h;
                    e.mjd = static_cast<uint16_t>(TODAY + at / 24);
                    e.hour = static_cast<uint8_t>(at % 24);
                    e.duration = 60;
                    e.event_id = static_cast<uint16_t>(at);
                    e.title = "Event " + std::to_string(at);
                    test::save(1, e);
                    if (h < 2)
                        test::save(0, e);
                }
            }
            const uint16_t before = saved_event_num_of_schedule;
            epg_manage_database();
            if (saved_event_num_of_schedule != before)
                ++passes_with_trimming;
            EXPECT_EQ(check_store(), "") << "hour " << hour;
            EXPECT_LE(saved_event_num_of_schedule, 17000);
            os_signal_semaphore(si_semaphore);
            os_task_delay(200);
        }
        reading = false;
        os_task_delay(100);
        EXPECT_GT(passes_with_trimming, 0);
        EXPECT_GT(copies, 0);
        os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER);
        epg_db_clear();
        EXPECT_EQ(check_store(), "");
        EXPECT_EQ(allocated_schedule_memory, 0u);
        EXPECT_EQ(saved_event_num_of_schedule, 0);
        EXPECT_EQ(saved_event_num_of_now_next, 0);
        os_signal_semaphore(si_semaphore);
    });
}

// ---- Through the demultiplexer

constexpr int STREAM_SERVICES = 24, OTHER_SERVICES = 12;
constexpr int DAYS_SENT = 8;
constexpr sim::Time PIECE = 20 * sim::SECOND;
constexpr uint32_t PIECE_RATE_BPS = 4'000'000;
constexpr uint16_t FIRST_DAY = 61101; ///< 2026-03-02, the first piece's day
constexpr int HOURS_OF_BROADCAST = 24;

/// The stream of transponder 1 for the hour `hour` after noon of 2026-03-02: its clock starts
/// there, and the EIT of both transponders' services, the other one's as "other", holds two-hour
/// events with long texts from 2026-03-02 00:00 to DAYS_SENT days after that hour (the builder
/// sends those from the clock's day on). From `version_from` on, each service's EIT has version
/// 1 and other texts.
std::string soak_description(int hour, int version_from)
{
    const int now = 12 + hour; // hours after 2026-03-02 00:00
    char clock[80];
    std::snprintf(clock, sizeof clock, "clock utc=2026-03-%02dT%02d:00:00\n", 2 + now / 24,
                  now % 24);
    const int version = hour >= version_from ? 1 : 0;
    const std::string details(600, version ? 'v' : 'd');
    std::string d = "network id=0x10 name=\"Soak\"\n" + std::string(clock) +
                    "repeat schedule=10s schedule_other=10s eit_other=2s\n";
    const int events = (now + DAYS_SENT * 24) / 2;
    const auto services = [&](int first, int count) {
        for (int i = 0; i < count; ++i) {
            const int id = first + i;
            d += "  service id=" + std::to_string(id) + " name=S" + std::to_string(id) +
                 " pmt_pid=" + std::to_string(0x100 + i) + " version=" + std::to_string(version) +
                 "\n    component pid=" + std::to_string(0x800 + i) + " type=2\n";
            for (int e = 0; e < events; ++e) {
                d += "    event duration=2h name=\"Event " + std::to_string(e) + " v" +
                     std::to_string(version) + "\" text=\"Short text\" details=\"" + details +
                     (e == 0 ? "\" start=2026-03-02T00:00:00\n" : "\"\n");
            }
        }
    };
    d += "transponder name=first id=1 frequency=306000 rate=" + std::to_string(PIECE_RATE_BPS) +
         " duration=" + std::to_string(PIECE / sim::MILLISECOND) + "ms\n";
    services(101, STREAM_SERVICES);
    d += "transponder name=second id=2 frequency=314000\n";
    services(201, OTHER_SERVICES);
    return d;
}

class EpgStreamSoak : public test::SiTest
{
};

TEST_F(EpgStreamSoak, ADayOfEitThroughTheDemultiplexerKeepsTheStoreSound)
{
    time_limit = 60 * sim::MINUTE;
    run_si([&] {
        test::start_empty_database();
        set_menu_language(0);
        set_gmt_usage(0);
        const auto first = static_cast<uint16_t>(
            db_store_search_tp(DB_CABLE_SAT, 306000, 0, 6875, 2, 1, 0x10, 0x10, 0));
        const auto second = static_cast<uint16_t>(
            db_store_search_tp(DB_CABLE_SAT, 314000, 0, 6875, 2, 2, 0x10, 0x10, 0));
        ASSERT_EQ(first, 0);
        ASSERT_EQ(second, 1);
        OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
        si_set_eit_capture_mode(1); // actual and other
        reading = true;
        reader_first_id = 101;
        reader_ids = STREAM_SERVICES;
        reader_day = FIRST_DAY;
        ASSERT_NE(os_create_process("reader", reader, 1, 0, 16384, 20), 0);

        // Checked between any two trimming passes: they come at most once a simulated second.
        constexpr sim::Time CHECK_EVERY = 500 * sim::MILLISECOND;
        int passes = 0, notices = 0;
        uint32_t last_memory = 0;
        for (int hour = 0; hour < HOURS_OF_BROADCAST; ++hour) {
            // Pieces one after the other: a looped stream would start its clock again.
            loop(tsbuild::build_first_stream(soak_description(hour, HOURS_OF_BROADCAST / 2)));
            si_request_start_tdt(0);
            if (hour == 0)
                si_request_start_eit(0, first, 0, 0);
            for (sim::Time t = 0; t < PIECE; t += CHECK_EVERY) {
                sleep(CHECK_EVERY);
                for (manager_msg m; msgQReceive(OsdRequestQueue, &m, sizeof m, 0) > 0;)
                    notices += m.code == MSG_UI_SI_EVENT_CAPTURE_NOTIFY;
                ASSERT_EQ(os_wait_semaphore(si_semaphore, 5000), 0);
                EXPECT_EQ(check_store(), "") << "hour " << hour << " at " << t / sim::MILLISECOND;
                if (allocated_schedule_memory < last_memory)
                    ++passes;
                last_memory = allocated_schedule_memory;
                os_signal_semaphore(si_semaphore);
            }
            results();
        }
        reading = false;
        sleep(sim::SECOND);
        // The clock ran on through midnight, and the second half's version replaced the first.
        uint16_t mjd = 0;
        uint8_t h = 0, m = 0, sec = 0;
        ASSERT_EQ(si_get_tdt_time(&mjd, &h, &m, &sec), 0);
        EXPECT_EQ(mjd, FIRST_DAY + 1);
        EXPECT_EQ(h, 11);
        char title[256] = "";
        EXPECT_GT(epg_copy_event_title(1, epg_find_schedule_first(first, 101), title, sizeof title),
                  0);
        EXPECT_STREQ(title + std::strlen(title) - 3, " v1") << title;
        EXPECT_NE(epg_find_schedule_first(second, 201), 0) << "the other stream's schedule";
        EXPECT_EQ(notices, passes) << "one notice a pass";
        EXPECT_GT(passes, 1) << "trimmed again and again as the schedules came round";
        EXPECT_GT(copies, 0);
        EXPECT_GT(saved_event_num_of_schedule, 0);
        epg_db_clear(); // takes the SI semaphore itself
        ASSERT_EQ(os_wait_semaphore(si_semaphore, 5000), 0);
        EXPECT_EQ(check_store(), "");
        EXPECT_EQ(allocated_schedule_memory, 0u);
        EXPECT_EQ(saved_event_num_of_schedule, 0);
        EXPECT_EQ(saved_event_num_of_now_next, 0);
        os_signal_semaphore(si_semaphore);
    });
}

} // namespace
