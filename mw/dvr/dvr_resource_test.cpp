// The record slots and the record resources: allocations, overlap, re-packing, input moves.
#include <string>
#include <vector>

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/fields.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/testing/rec_testing.h"
#include "platform/chip_regs/xp.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;

/// Channels: X1, X2 on one transponder, Y1, Y2 on a second one, Z1 on a third.
enum Ch : int { X1, X2, Y1, Y2, Z1, CHANNELS };

struct Slot {
    Ch channel;
    uint16_t mask;
    uint8_t kind = REC_KIND_USER;
    uint8_t state = 1;
};

class ResourceTest : public MachineTest
{
protected:
    void run_reso(const std::function<void()> &body)
    {
        run([&] {
            start_rec_drivers();
            start_empty_database();
            const uint32_t khz[CHANNELS] = {346000, 346000, 354000, 354000, 362000};
            for (int c = 0; c < CHANNELS; ++c)
                ch[c] = add_channel("Ch " + std::to_string(c), true, khz[c]);
            dvr_slots_init();
            dvr_resource_init();
            take_console();
            body();
        });
    }

    /// Live TV on `live` with the live/play mask `mask`, the slots as given.
    void setup(Ch live, uint16_t mask, const std::vector<Slot> &slots)
    {
        set_cur_ch_index_temp(ch[live]);
        dvr_set_live_resource_status(mask);
        for (uint8_t s = 0; s < slots.size(); ++s) {
            record_file_info *info = dvr_record_slot(s);
            info->state = slots[s].state;
            info->kind = slots[s].kind;
            info->channel_index = ch[slots[s].channel];
            dvr_set_rec_resource_status(s, slots[s].mask);
        }
        dvr_update_main_resource();
    }

    uint16_t tp(Ch c) const { return db_get_channel_tp_index(ch[c]); }

    uint16_t ch[CHANNELS] = {};
};

struct AllocCase {
    const char *name;
    Ch live;
    uint16_t live_mask;
    std::vector<Slot> slots;
    Ch request;
    uint16_t mask; ///< 0: refused
    std::string line;
};

TEST_F(ResourceTest, RecordAllocationTable)
{
    const std::vector<AllocCase> cases = {
        {"first on live tp", X1, 0x1100, {}, X1, 0x1104, ""},
        {"live on tuner B", X1, 0x2100, {}, X1, 0x2104, ""},
        {"another tp", X1, 0x1100, {{X1, 0x1104}}, Y1, 0x2210, ""},
        {"second of first tp", X1, 0x1100, {{X1, 0x1104}, {Y1, 0x2210}}, X2, 0x1108, ""},
        {"second of a tp not live", X1, 0x1100, {{Y1, 0x2204}}, Y2, 0x2208, ""},
        {"third tp",
         X1,
         0x1100,
         {{X1, 0x1104}, {Y1, 0x2210}, {X2, 0x1108}},
         Z1,
         0,
         "record start fail, dmx-bucket resource is full\n"},
        {"tuner B held by Y",
         X1,
         0x1100,
         {{Y1, 0x2204}},
         Z1,
         0,
         "record start fail, tuner/ts resource is used by another tp(0x2000|0x0200)\n"},
        {"all buckets",
         X1,
         0x1100,
         {{X1, 0x1104}, {X2, 0x1108}, {Y1, 0x2210}, {Y2, 0x2220}},
         Z1,
         0,
         "Rec start fail.. Bucket is full\n"},
        {"requested slot counts", X1, 0x1100, {{X1, 0x1104, REC_KIND_USER, 0}}, X2, 0x1108, ""},
        {"another tp beside a time shift",
         X1,
         0x1100,
         {{X1, 0x1104, REC_KIND_TIME_SHIFT}},
         Y1,
         0x2210,
         ""},
        // Live TV is on the new transponder but still holds the tuner and input of a recording
        // of another one: the free tuner and input are taken instead.
        {"live not yet moved off a recording", Y1, 0x1100, {{X1, 0x1104}}, Y1, 0x2210, ""},
        {"live not yet moved, both tuners recording",
         Y1,
         0x1100,
         {{X1, 0x1104}, {Z1, 0x2210}},
         Y1,
         0,
         "record start fail, tuner resource is full(i=4) 1\n"},
    };
    run_reso([&] {
        for (const AllocCase &c : cases) {
            SCOPED_TRACE(c.name);
            dvr_slots_init();
            dvr_resource_init();
            setup(c.live, c.live_mask, c.slots);
            uint16_t mask = 0xBEEF;
            const uint8_t ok = dvr_alloc_resource(DVR_ALLOC_RECORD, tp(c.request), &mask);
            EXPECT_EQ(ok, c.mask != 0);
            EXPECT_EQ(mask, c.mask ? c.mask : 0xBEEF);
            EXPECT_EQ(take_console(), c.line);
        }
    });
}

struct OverlapCase {
    const char *name;
    Ch live;
    std::vector<Slot> slots;
    Ch request;
    uint8_t result;
    uint16_t tp; ///< 0xFFFF none; else a channel's transponder (Ch value + 1)
};

TEST_F(ResourceTest, OverlapTable)
{
    constexpr uint16_t NONE = 0xFFFF;
    const std::vector<OverlapCase> cases = {
        {"nothing recorded", X1, {}, Z1, 0, NONE},
        {"X and Y, Z not live",
         X1,
         {{X1, 0x1104, REC_KIND_USER}, {Y1, 0x2210, REC_KIND_RESERVED}},
         Z1,
         1,
         X1 + 1},
        {"equal kinds give group 1", X1, {{X1, 0x1104}, {Y1, 0x2210}}, Z1, 1, Y1 + 1},
        {"only X, live on Y", Y1, {{X1, 0x2204}}, Z1, 1, NONE},
        {"joins X", X1, {{X1, 0x1104}, {Y1, 0x2210}}, X2, 0, NONE},
        {"live tp with a group free", Z1, {{X1, 0x2204}}, Z1, 0, NONE},
        {"three tps", X1, {{X1, 0x1104}, {Y1, 0x2210}, {Z1, 0x1108}}, X2, 2, NONE},
    };
    run_reso([&] {
        for (const OverlapCase &c : cases) {
            SCOPED_TRACE(c.name);
            dvr_slots_init();
            dvr_resource_init();
            setup(c.live, 0x1100, c.slots);
            uint16_t got = 0x1234;
            EXPECT_EQ(dvr_check_tp_overlap(ch[c.request], &got), c.result);
            const uint16_t want = c.result != 1  ? 0x1234
                                  : c.tp == NONE ? NONE
                                                 : tp(static_cast<Ch>(c.tp - 1));
            EXPECT_EQ(got, want);
            const std::string console = take_console();
            EXPECT_EQ(console.find("rec_tp_index(") != std::string::npos, c.result == 2);
        }
    });
}

TEST_F(ResourceTest, RepackingAndBuckets)
{
    run_reso([&] {
        uint16_t old = 1, fresh = 1;
        setup(X1, 0x1100, {{X1, 0x1104}, {X2, 0x2210}});
        EXPECT_EQ(dvr_realloc_rec_resource(&old, &fresh), 1);
        EXPECT_EQ(old, 0x2210);
        EXPECT_EQ(fresh, 0x1108);
        EXPECT_EQ(dvr_get_rec_bucket(1), 2);

        dvr_slots_init();
        dvr_resource_init();
        setup(X1, 0x1100, {{X1, 0x1104}, {X2, 0x1108}});
        EXPECT_EQ(dvr_realloc_rec_resource(&old, &fresh), DVR_NO_SLOT) << "already packed";
        EXPECT_EQ(old, 0);
        EXPECT_EQ(fresh, 0);

        dvr_slots_init();
        dvr_resource_init();
        setup(X1, 0x1100, {{X1, 0x1104}, {Y1, 0x2210}});
        EXPECT_EQ(dvr_realloc_rec_resource(&old, &fresh), DVR_NO_SLOT) << "two transponders";
        EXPECT_EQ(dvr_get_rec_bucket(2), 255) << "free slot";
        EXPECT_EQ(dvr_get_rec_bucket(255), 255);
    });
}

TEST_F(ResourceTest, DescrambleMovesLiveToTss1)
{
    run_reso([&] {
        setup(X1, 0x1100, {});
        uint16_t mask = 0;
        ASSERT_EQ(dvr_alloc_resource(DVR_ALLOC_DESCRAMBLE, 0, &mask), 1);
        EXPECT_EQ(mask, 0x0104);
        EXPECT_EQ(dvr_get_live_resource_status(), 0x1200);
        EXPECT_EQ(dvr_get_main_resource_status(), 0x1200);
        EXPECT_EQ(gpio_get_tss1_source(), TSS_SOURCE_TUNER_A);
        EXPECT_EQ(xp_dcr_read(0, XP_REG_INPUT_SELECT) >> 1 & 3, 1u);

        // A recording on TSS-0 keeps it.
        dvr_slots_init();
        dvr_resource_init();
        setup(X1, 0x2200, {{X1, 0x1104}});
        take_console();
        EXPECT_EQ(dvr_alloc_resource(DVR_ALLOC_DESCRAMBLE, 0, &mask), 0);
        EXPECT_EQ(take_console(), "Descramble Rec start fail.. TSS-0 is not free\n");
        EXPECT_EQ(dvr_alloc_resource(7, 0, &mask), 0);
        EXPECT_EQ(take_console(), "Wrong action\n");
        EXPECT_EQ(dvr_alloc_resource(DVR_ALLOC_PLAY, 0, &mask), 1);
        EXPECT_EQ(mask, 0x2201);
    });
}

TEST_F(ResourceTest, LiveMaskAndTunerViews)
{
    run_reso([&] {
        EXPECT_EQ(dvr_get_main_resource_status(), 0x1100);
        zel_dvr_set_live_resource(2, 1);
        EXPECT_EQ(dvr_get_live_resource_status(), 0x2200);
        EXPECT_EQ(dvr_get_main_resource_status(), 0x2200);
        setup(X1, 0x2200, {{Y1, 0x1104, REC_KIND_USER, 0}});
        EXPECT_EQ(dvr_is_tuner_recording(1), 1) << "a requested slot counts";
        EXPECT_EQ(dvr_is_tuner_recording(2), 0);
        uint8_t slot = 9;
        EXPECT_EQ(dvr_alloc_record_slot(REC_KIND_USER, &slot), 1);
        EXPECT_EQ(slot, 1) << "a requested slot is taken";
        dvr_set_ts_used_by_rec(1, 1);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(1), 1);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 0);
        EXPECT_EQ(dvr_get_record_count(), 0);
        EXPECT_EQ(dvr_get_record_channel(0), DVR_NO_CHANNEL) << "requested reads free";
    });
}

TEST_F(ResourceTest, SlotFieldsNamesAndShift)
{
    run_reso([&] {
        setup(X1, 0x1100, {{X1, 0x1104}, {X2, 0x1108}, {Y1, 0x2210}});
        dvr_set_record_name(0, "0123456789012345678901234567890123456789");
        EXPECT_STREQ(dvr_get_record_name(0), "012345678901234567890123456789012345");
        dvr_set_record_file_index(0, 3);
        dvr_set_record_file_index(1, 6);
        record_file_shift_index(5);
        EXPECT_EQ(dvr_get_record_file_index(0), 3);
        EXPECT_EQ(dvr_get_record_file_index(1), 5);
        EXPECT_EQ(dvr_get_record_file_index(2), DVR_NO_FILE);
        EXPECT_EQ(dvr_slot_of_channel(ch[X2]), 1);
        EXPECT_EQ(dvr_channel_of_file(5), ch[X2]);
        EXPECT_EQ(dvr_get_record_count(), 3);
        uint8_t slot = 0;
        dvr_record_slot(3)->channel_index = ch[Z1];
        take_console();
        EXPECT_EQ(dvr_alloc_record_slot(REC_KIND_USER, &slot), 0);
        EXPECT_EQ(take_console(), "rec start fail, record index is full\n");
        record_file_info_init(3);
        EXPECT_EQ(dvr_alloc_record_slot(REC_KIND_USER, &slot), 1);
        EXPECT_EQ(slot, 3);
    });
}

} // namespace
