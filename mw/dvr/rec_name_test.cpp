// Tests of the recording names: the numbered forms beside the volume's recordings, the record slots
// and the reserved recordings, the default name from the guide or the channel, and naming from two
// tasks at once.
#include "mw/dvr/rec_name.h"

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drv/minta/ata/ata.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using sim::DiskConfig;

namespace
{

uint8_t *dma_buffer(size_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::calloc(1, bytes + 32));
    return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
}

/// A recording of one sector on the volume.
void add_recording(const char *name)
{
    static uint8_t *sector = dma_buffer(512);
    pxf_file_handle *file = nullptr;
    ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, name, PXF_MODE_WRITE), 0);
    ASSERT_EQ(drv_fs_fwrite(file, 0, 1, sector, 1), 0);
    ASSERT_EQ(drv_fs_fclose(file), 0);
}

std::string unique(const char *name, uint8_t length = 38, uint16_t number = 1000)
{
    char out[40];
    std::memset(out, 'x', sizeof out);
    out[39] = 0;
    if (make_unique_rec_file_name(name, out, length, number) != 1)
        return "none";
    return out;
}

class RecName : public testing::Test
{
protected:
    /// A formatted disk and an empty database, then `body`.
    void run(const std::function<void()> &body)
    {
        sim::BoardConfig config;
        config.disk.master = DiskConfig::Device::Ata;
        config.disk.new_sectors = 6'700'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->run([&] {
            test::start_empty_database();
            ASSERT_EQ(Ide_init(), 0);
            hdd_io_init();
            ASSERT_EQ(drv_fs_format(), 0);
            ASSERT_EQ(drv_fs_mount(), 0);
            body();
        });
    }

    std::unique_ptr<test::Machine> machine;
};

TEST_F(RecName, TheFirstFreeNumberBesideRecordingsSlotsAndReservations)
{
    run([] {
        // Handed out but not yet recorded, a name is not handed out again.
        EXPECT_EQ(unique("News"), "News-001");
        EXPECT_EQ(unique("News"), "News-002");
        add_recording("News-001");
        add_recording("News-002");
        rr_set_name(reserved_rec_list[5].item, "News-003");
        EXPECT_EQ(unique("News"), "News-004");
        // A name given back is free again.
        rec_name_release("News-004");
        EXPECT_EQ(unique("News"), "News-004");
        // A running recording's slot holds its name before the volume does.
        record_file[2].channel_index = 0;
        std::strcpy(record_file[2].name, "Sport-001");
        EXPECT_EQ(unique("Sport"), "Sport-002");
        // Broadcast text may open with a character-table byte; the name behind it counts.
        add_recording("\x05"
                      "Film-001");
        EXPECT_EQ(unique("Film"), "Film-002");
    });
}

TEST_F(RecName, LengthsAndNumberForms)
{
    run([] {
        struct Case {
            std::string name;
            uint8_t length;
            uint16_t number;
            std::string expected;
        };
        for (const Case &c : {
                 Case{std::string(40, 'a'), 38, 1000, std::string(33, 'a') + "-001"},
                 Case{"Ten", 38, 100, "Ten-01"},
                 Case{"Ten", 38, 10, "Ten-1"},
                 // A length above 38 counts as 38: the base is cut to 38 - 3.
                 Case{std::string(36, 'b'), 60, 10, std::string(35, 'b') + "-1"},
                 // The reserved-recording form: 32 bytes with the terminator.
                 Case{std::string(31, 'c'), 32, 1000, std::string(27, 'c') + "-001"},
             }) {
            SCOPED_TRACE(c.expected);
            EXPECT_EQ(unique(c.name.c_str(), c.length, c.number), c.expected);
        }
    });
}

TEST_F(RecName, NoFreeNumberKeepsTheBufferAndNoNameEmptiesIt)
{
    run([] {
        for (int n = 1; n <= 10; ++n)
            add_recording(("Full-" + std::to_string(n)).c_str());
        char out[38] = "kept";
        EXPECT_EQ(make_unique_rec_file_name("Full", out, 38, 10), 0);
        EXPECT_STREQ(out, "kept");
        EXPECT_EQ(make_unique_rec_file_name(nullptr, out, 38, 10), 0);
        EXPECT_STREQ(out, "");
    });
}

TEST_F(RecName, TheInstantNameIsTheEventOnAirOrElseTheChannel)
{
    run([] {
        const uint16_t with_event = test::add_channel("Lantern One");
        const uint16_t without = test::add_channel("Quiet TV");
        epg_init();
        si_reset_store();
        test::Event event;
        event.tp = db_get_channel_tp_index(with_event);
        event.service_id = db_get_channel_service_id(with_event);
        event.title = "News";
        ASSERT_EQ(test::save(0, event), 0);
        char name[38] = {};
        set_cur_ch_index(with_event);
        EXPECT_EQ(make_instant_rec_name(name), 1);
        EXPECT_STREQ(name, "News-001");
        set_cur_ch_index(without);
        EXPECT_EQ(make_instant_rec_name(name), 1);
        EXPECT_STREQ(name, "Quiet TV-001");
        // No current channel: no name, the buffer as it was.
        set_cur_ch_index(0xFFFF);
        EXPECT_EQ(make_instant_rec_name(name), 0);
        EXPECT_STREQ(name, "Quiet TV-001");
    });
}

// The title names the recording as the banner decodes it: a three-byte table selector folded to
// its one-byte table, ISO 6937 pairs folded to ISO 8859-2; the name keeps a selector only where
// characters of the upper half need it.
TEST_F(RecName, TheInstantNameTakesTheTitleAsTheBannerDecodesIt)
{
    using namespace std::string_literals;
    const struct {
        std::string title;
        const char *language;
        std::string name;
    } cases[] = {
        {"\x10\x00\x02Zpr\xE1vy"s, "CZE", "\x06Zpr\xE1vy-001"}, // 8859-2 by three bytes
        {"\x10\x00\x02Sport"s, "CZE", "Sport-001"},             // plain ASCII needs none
        {"\x10\x00\x05\xC0\xD1"s, "RUS", "\x01\xC0\xD1-001"},   // 8859-5 by three bytes
        {"K\xC8ustenk\xC8uche", "GER",
         "\x06K\xFC"
         "stenk\xFC"
         "che-001"},                               // ISO 6937 pairs
        {"\x05Tv\xE5", "SWE", "\x05Tv\xE5-001"},   // a one-byte selector kept
        {"\x06 Kino", "CZE", "Kino-001"},          // a selector and its blank dropped
        {"\x10\x00\x02"s, "CZE", "Channel 6-001"}, // no characters: the channel's name
    };
    run([&] {
        epg_init();
        si_reset_store();
        uint16_t id = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.title));
            const uint16_t channel = test::add_channel("Channel " + std::to_string(id));
            test::Event event;
            event.tp = db_get_channel_tp_index(channel);
            event.service_id = db_get_channel_service_id(channel);
            event.event_id = ++id;
            event.title = c.title;
            event.language = c.language;
            ASSERT_EQ(test::save(0, event), 0);
            set_cur_ch_index(channel);
            char name[38] = {};
            EXPECT_EQ(make_instant_rec_name(name), 1);
            EXPECT_EQ(std::string(name), c.name);
        }
    });
}

// Two tasks name and record at once, as the DVR manager and the UI do; the disk writes between
// them let the other task run, and recordings made earlier are deleted meanwhile.
TEST_F(RecName, TwoTasksNamingAtOnceNeverGetTheSameName)
{
    static std::vector<std::string> names[2];
    static int finished;
    run([] {
        const auto namer = [](uint32_t which, uint32_t) {
            for (int i = 0; i < 12; ++i) {
                char name[38];
                if (make_unique_rec_file_name("News", name, 38, 1000) == 1) {
                    names[which].push_back(name);
                    add_recording(name);
                }
                taskDelay(static_cast<int>(which) + 1);
            }
            ++finished;
        };
        taskSpawn("namer0", 20, 0, namer, 0, 0);
        taskSpawn("namer1", 20, 0, namer, 1, 0);
        // Recordings come and go beside them.
        for (int i = 0; finished < 2 && i < 200; ++i) {
            uint32_t count = 0;
            drv_fs_get_total_file_num(&count);
            if (count > 6)
                drv_fs_fdelete(0);
            taskDelay(1);
        }
        ASSERT_EQ(finished, 2);
        EXPECT_EQ(names[0].size(), 12u);
        EXPECT_EQ(names[1].size(), 12u);
        // A deleted recording's name may come back, but never while the recording is there.
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        std::set<std::string> on_volume;
        for (uint32_t i = 0; i < count; ++i) {
            char name[40] = {};
            drv_fs_get_file_info(static_cast<uint16_t>(i), name, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
            EXPECT_TRUE(on_volume.insert(name).second) << name;
        }
    });
}

} // namespace
