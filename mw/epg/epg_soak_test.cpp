// A day of broadcast into the EPG store on virtual time: schedules of many services with long
// texts, a clock that runs through midnight, versions that change midway, trimming after every
// round, and a reader task that copies texts out meanwhile.
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "tests/support/machine.h"

namespace
{

using test::check_store;
using test::Event;
using test::TODAY;

constexpr int SERVICES = 45;
constexpr int DAYS_AHEAD = 8;
constexpr int HOURS = 24;
constexpr uint16_t OTHER_SAT_TP = 1500;

volatile bool reading;
volatile int copies;

void reader(uint32_t tp_count)
{
    char title[256];
    char description[4096];
    uint16_t service = 0;
    while (reading) {
        const auto tp = static_cast<uint16_t>(service % tp_count);
        const auto sid = static_cast<uint16_t>(1 + service % SERVICES);
        uint16_t count = 0;
        const uint32_t from = static_cast<uint32_t>(TODAY) << 16;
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
                                 OTHER_SAT_TP};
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

} // namespace
