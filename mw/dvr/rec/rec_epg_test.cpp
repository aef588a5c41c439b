// The programme event of a recording saved in the recording volume's EPG slots.
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si_store.h"
#include "tests/support/machine.h"

namespace
{

// Builds recording headers on a machine with a real volume and EPG store and checks the event that
// goes with them. run() prepares the disk, the database and bucket 0, then calls the body. air()
// puts an event into the EPG store, rec_build_header() looks it up through the bucket's channel
// and program number, and word() reads the slot and length back from the open file's header. The
// channel, program table and file are shared by these steps, so air() works only inside a body.
class RecEpg : public testing::Test
{
protected:
    RecEpg()
    {
        sim::BoardConfig config;
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 6'700'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
    }

    /// A mounted volume, the database with one channel, an empty EPG store; a recording file
    /// open for bucket 0 in normal mode.
    void run(const std::function<void()> &body)
    {
        machine->run([&] {
            // The disk driver has to be up before the file layer, and the volume is formatted
            // before a file can be opened on it.
            ASSERT_EQ(Ide_init(), 0);
            hdd_io_init();
            ASSERT_EQ(drv_fs_format(), 0);
            test::start_empty_database();
            channel = test::add_channel("Event");
            OsdRequestQueue =
                msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
            epg_init();
            si_reset_store();
            // The store gets a received time of 12:00 on TODAY, ten minutes after the 11:50 at
            // which air() starts its event.
            si_store.time_received = 1;
            si_store.tdt_mjd = test::TODAY;
            si_store.tdt_hour = 12;
            // The event is looked up by the transponder and this number, so it has to be the
            // service of the channel just added.
            program.program_number = db_get_channel_service_id(channel);
            program.pcr_pid = 0x1FFF;
            program.teletext_pid = 0x1FFF;
            ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "event", PXF_MODE_WRITE), 0);
            rec_bucket &b = rec_buckets[0];
            b.file = file;
            b.channel_index = channel;
            // Normal mode is needed for an event to be saved at all; a body that wants another
            // mode sets it itself.
            b.mode = REC_MODE_NORMAL;
            b.program = &program;
            body();
            drv_fs_fclose(file);
        });
    }

    /// An event of the channel's service now, with that rating.
    void air(uint8_t rating)
    {
        test::Event event;
        event.tp = db_get_channel_tp_index(channel);
        event.service_id = program.program_number;
        event.mjd = test::TODAY;
        event.hour = 11;
        event.minute = 50;
        event.rating = rating;
        ASSERT_GE(test::save(0, event), 0);
        // The same lookup that rec_save_epg_event() makes, so a failure here points to the EPG
        // store and not to the header.
        ASSERT_NE(epg_find_first_event(event.tp, event.service_id), 0);
    }

    uint16_t word(uint32_t offset) const { return be16(file->header + offset); }

    std::unique_ptr<test::Machine> machine;
    uint16_t channel = 0;
    pid_table_rec program{};
    pxf_file_handle *file = nullptr;
};

TEST_F(RecEpg, AnEventRatedAboveTheAgeLimitLocksTheRecordingAndHasItsSlot)
{
    run([&] {
        air(15); // the age limit is 14 by default
        rec_build_header(rec_buckets[0]);
        const uint16_t slot = word(FH_EPG_SLOT);
        EXPECT_NE(slot, 0xFFFF);
        EXPECT_NE(slot, 0);
        EXPECT_EQ(word(FH_EPG_LENGTH), 9762);
        // 15 is above 14, so the flag is set although the bucket did not ask for a lock.
        EXPECT_EQ(file->header[FH_LOCK_INFO], 1);
        std::vector<uint8_t> saved(9762);
        file_load_epg_data(slot, saved.data(), 9762);
        // The rating is read back from the saved block, which shows that the event itself reached
        // the slot and not just the header words.
        EXPECT_EQ(saved[9742], 15);
        // The save at the end of the recording writes the same slot again.
        rec_save_epg_event(rec_buckets[0]);
        EXPECT_EQ(word(FH_EPG_SLOT), slot);
        // The next slot to be given out directly follows the first one, so the second save has not
        // used up another.
        EXPECT_EQ(file_alloc_epg_slot(), slot + 1);
    });
}

TEST_F(RecEpg, AnEventWithinTheAgeLimitLeavesTheLockFlag)
{
    run([&] {
        air(10);
        // The header takes its lock flag from the bucket first. With 0 here, a 1 in the header
        // could come only from the rating.
        rec_buckets[0].lock = 0;
        rec_build_header(rec_buckets[0]);
        EXPECT_NE(word(FH_EPG_SLOT), 0xFFFF);
        EXPECT_EQ(file->header[FH_LOCK_INFO], 0);
    });
}

TEST_F(RecEpg, WithoutAnEventBothWordsAreNone)
{
    run([&] {
        rec_build_header(rec_buckets[0]);
        EXPECT_EQ(word(FH_EPG_SLOT), 0xFFFF);
        EXPECT_EQ(word(FH_EPG_LENGTH), 0xFFFF);
        // In time-shift mode an event is on air and would even lock a normal recording, but no
        // slot may be taken for it.
        rec_buckets[0].mode = REC_MODE_TIME_SHIFT;
        air(15);
        rec_build_header(rec_buckets[0]);
        EXPECT_EQ(word(FH_EPG_SLOT), 0xFFFF);
    });
}

} // namespace
