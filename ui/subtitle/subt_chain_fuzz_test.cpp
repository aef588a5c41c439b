// Seeded streams through the whole subtitle chain, from demultiplexer 0 through the decoder and the
// display service into the region layer on the main chain's plane: epochs of more than 30 regions,
// a 256-entry CLUT changed in every display set, regions past the plane, and damaged segments.
// Nothing may go wrong under the sanitizers, and after drv_subt_stop() no region of the layer, no
// region slot and no palette record of the display service is left. And the first page of an
// epoch of several regions is on the plane soon after its PTS.
#include <random>
#include <vector>

#include "drv/minta/demux/demux_init.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/subtitle/subt_osd.h"
#include "mw/subtitle/subt_port.h"
#include "mw/subtitle/subtitle.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"
#include "tests/support/machine.h"
#include "ui/framework/ui.h"
#include "ui/subtitle/stosd.h"
#include "ui/vela/vela_screen.h"

namespace
{

using test::Bytes;

constexpr uint16_t PID = 0x321, PAGE = 1, SHARED = 2;
constexpr int SEEDS = 8;
constexpr int REGIONS = 36; ///< more than the display service plans in an epoch

/// A display set of REGIONS small regions in 2, 4 and 8 bits, some of them past the plane's right
/// or bottom edge, and a CLUT whose 256 8-bit entries (and 4- and 2-bit ones) all change with
/// `version`.
std::vector<Bytes> crowded_set(uint8_t version, bool epoch, std::mt19937 &random)
{
    std::vector<tsbuild::RegionEntry> places;
    std::vector<Bytes> regions, objects;
    for (int i = 0; i < REGIONS; ++i) {
        const auto id = static_cast<uint8_t>(i + 1);
        const uint8_t depth_code = static_cast<uint8_t>(1 + i % 3);
        const int bits = depth_code == 1 ? 2 : depth_code == 2 ? 4 : 8;
        const auto w = static_cast<uint16_t>(16 + random() % 120);
        const auto h = static_cast<uint16_t>(4 + random() % 24);
        // A third of them run past the plane (720 x 576).
        const bool past = random() % 3 == 0;
        const auto x = static_cast<uint16_t>(past ? 700 - random() % 40 : random() % 560);
        const auto y = static_cast<uint16_t>(past ? 560 + random() % 10 : random() % 540);
        places.push_back({id, x, y});
        const auto object = static_cast<uint16_t>(100 + i);
        regions.push_back(test::region_composition(PAGE, id, version, true, w, h, depth_code, 1,
                                                   {{object, 0, 0}}));
        objects.push_back(test::picture_object(PAGE, object, version,
                                               test::test_picture(static_cast<uint16_t>(w - 4),
                                                                  static_cast<uint16_t>(h - 2),
                                                                  bits, int(random() % 1000)),
                                               bits));
    }
    std::vector<test::ClutColour> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back({uint8_t(i), 0x20, true, uint8_t(16 + (i * 3 + version * 17) % 220),
                           uint8_t((i + version * 31) % 256), uint8_t((255 - i) % 256),
                           uint8_t((i * 5 + version) % 256)});
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, true, uint8_t(40 + i * 10 + version), 128, 128, 0});
    for (uint8_t i = 0; i < 4; ++i)
        colours.push_back({i, 0x80, true, uint8_t(50 + i * 40 + version), 128, 128, 0});
    std::vector<Bytes> set = {test::page_composition(PAGE, 5, version, epoch ? 2 : 0, places)};
    set.insert(set.end(), regions.begin(), regions.end());
    set.push_back(test::clut_definition(SHARED, 1, uint8_t(version & 0x0F), colours));
    set.insert(set.end(), objects.begin(), objects.end());
    set.push_back(test::end_of_display_set(PAGE));
    return set;
}

class SubtChainFuzz : public test::MachineTest
{
protected:
    /// The OSD, the main chain and the demultiplexer; the control layer's start-up; decoding on
    /// the PID with the display on.
    void start()
    {
        denc_setstat(DENC_PAL);
        ASSERT_EQ(
            hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0),
            0);
        ui_ring_init();
        vela_create_main_chain();
        ASSERT_NE(br_region_chain_ptr, nullptr);
        gpio_init();
        drv_demux_init();
        drv_subt_init();
        const mpeg_v_clock clock = {test::SubtTest::STC_START >> 1, 0};
        mpeg_v_hw_write_stc(&clock);
        STOSD_EnableDisplay(1);
    }

    void decode()
    {
        drv_subt_start(PID, PAGE, SHARED);
        drv_subt_show();
        sleep(50 * sim::MILLISECOND);
    }

    static uint64_t pts_in(int ms)
    {
        uint32_t stc = 0;
        subt_get_stc(&stc);
        return uint64_t{stc} + uint64_t(ms) * 90;
    }

    /// Nothing of the chain is left once decoding stopped.
    static void expect_nothing_left(int seed)
    {
        EXPECT_EQ(stosd_region_count(), 0u) << "seed " << seed;
        const subt_service_usage usage = subt_service_usage_now();
        EXPECT_EQ(usage.region_slots, 0u) << "seed " << seed;
        EXPECT_EQ(usage.palette_records, 0u) << "seed " << seed;
        EXPECT_EQ(usage.planned_regions, 0u) << "seed " << seed;
        EXPECT_EQ(usage.display_items, 0u) << "seed " << seed;
    }

    uint8_t counter_ = 0;
};

TEST_F(SubtChainFuzz, CrowdedChurningAndDamagedEpochsLeaveNothingBehind)
{
    time_limit = 30 * sim::MINUTE;
    run(
        [&] {
            start();
            for (int seed = 1; seed <= SEEDS; ++seed) {
                SCOPED_TRACE(seed);
                std::mt19937 random(static_cast<unsigned>(seed * 104729));
                decode();
                for (int set = 0; set < 6; ++set) {
                    std::vector<Bytes> segments =
                        crowded_set(uint8_t(seed * 8 + set), set % 3 == 0, random);
                    for (int n = 0; n < int(random() % 3); ++n)
                        test::damage_segments(segments, random);
                    const Bytes pes = test::subtitle_pes(pts_in(60), test::joined(segments));
                    test::send_to_demux(*this, test::ts_packets(PID, pes, &counter_));
                    sleep(400 * sim::MILLISECOND);
                }
                // A page shown at the end, some regions drawn on the plane, no more planned than
                // the service holds.
                EXPECT_GT(stosd_region_count(), 0u) << take_console();
                EXPECT_LE(subt_service_usage_now().planned_regions, SUBT_SERVICE_PLANNED_REGIONS);
                EXPECT_LE(stosd_region_count(), SUBT_SERVICE_REGION_SLOTS);
                drv_subt_stop();
                sleep(100 * sim::MILLISECOND);
                expect_nothing_left(seed);
            }
        },
        18);
}

/// The plane's pixel at (x, y): 255 where nothing is drawn.
uint8_t plane_pixel(unsigned x, unsigned y)
{
    const hal_osd_region *front = br_region_chain_ptr->front;
    const auto *pixels = reinterpret_cast<const uint8_t *>(uintptr_t(front->pixel_buffer));
    return pixels[size_t(y) * unsigned(front->stride) + x];
}

// Epochs whose first page has three regions, each with colours of its own to load, due at
// places in the tick all the way round, looked at every millisecond. After the previous page's
// time-out the page is whole on the plane after its PTS (against the system time clock) by the
// plan's 40 ms pause and one palette pause, however many regions there are, and by less than 70
// ms. Sent as libavcodec's encoder sends pages, just after an empty page that ends the one on the
// screen, it comes within 30 ms: between an epoch without regions and the next one the plan does
// not pause.
TEST_F(SubtChainFuzz, AnEpochsFirstPageIsShownWithinItsPausesOfItsPts)
{
    run([&] {
        start();
        decode();
        const tsbuild::RegionEntry places[] = {{1, 100, 100}, {2, 100, 200}, {3, 100, 300}};
        const auto whole = [&] {
            bool drawn = true;
            for (const auto &place : places)
                drawn = drawn && plane_pixel(place.x + 20, place.y + 5) != 255;
            return drawn;
        };
        for (int k = 0; k < 20; ++k) {
            const bool after_empty = k % 2 == 1;
            SCOPED_TRACE(testing::Message() << k << (after_empty ? ", after an empty page" : ""));
            std::vector<Bytes> set = {
                test::page_composition(PAGE, 3, uint8_t(k), 2, {places[0], places[1], places[2]})};
            for (uint8_t id = 1; id <= 3; ++id)
                set.push_back(
                    test::region_composition(PAGE, id, 0, true, 40, 10, id, 1, {}, 0, 1, 1, 1));
            set.push_back(test::end_of_display_set(PAGE));
            const uint64_t pts = pts_in(200 + 3 * k);
            if (after_empty) {
                ASSERT_TRUE(whole()) << "the page before";
                const std::vector<Bytes> empty = {
                    test::page_composition(PAGE, 3, uint8_t(k + 100), 2, {}),
                    test::end_of_display_set(PAGE)};
                test::send_to_demux(
                    *this, test::ts_packets(PID, test::subtitle_pes(pts - 90, test::joined(empty)),
                                            &counter_));
            }
            test::send_to_demux(
                *this,
                test::ts_packets(PID, test::subtitle_pes(pts, test::joined(set)), &counter_));
            int64_t late = -1;
            bool gone_before = false;
            for (int ms = 0; ms < 600 && late < 0; ++ms) {
                sleep(sim::MILLISECOND);
                gone_before = gone_before || !whole();
                if (whole() && (gone_before || !after_empty)) {
                    uint32_t stc = 0;
                    subt_get_stc(&stc);
                    late = int64_t(stc) - int64_t(uint32_t(pts));
                }
            }
            ASSERT_GE(late, 0) << "not shown, or before its PTS";
            EXPECT_LT(late, (after_empty ? 30 : 70) * 90) << "in 90 kHz units";
            if (after_empty) {
                EXPECT_TRUE(gone_before) << "the page before went at the empty page";
            }
            sleep((after_empty ? 3500 : 1500) * sim::MILLISECOND);
        }
    });
}

} // namespace
