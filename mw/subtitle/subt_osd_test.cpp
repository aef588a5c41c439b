// The subtitle display service over a region layer that records what it is asked, and the control
// layer's states.
#include "mw/subtitle/subt_osd.h"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "drv/common/os/os.h"
#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_control.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subtitle.h"
#include "tests/support/machine.h"

namespace
{

using testing::HasSubstr;

/// What the display service asked of the layer.
struct FakeLayer {
    // The service holds this behind the opaque STOSD_Region pointer, and the operations below cast
    // between the two. No test reads a region through STOSD_Region itself.
    struct Region {
        STOSD_RegionParams params;
        int32_t x = 0, y = 0;
        bool shown = false;
        int bitmaps = 0;
        int moves = 0;
        std::map<uint32_t, STOSD_Colour> colours; ///< by entry
    };
    // Written by show_region alone, so it gives the order in which regions came on screen.
    std::vector<std::string> log;
    // Regions created and not yet deleted. delete_region frees them, or TearDown() for those a
    // test leaves behind.
    std::vector<Region *> live;
    int released = 0;

    // The table holds plain function pointers, so its lambdas cannot capture anything and reach
    // the current test's layer through this pointer.
    static FakeLayer *self;
};
FakeLayer *FakeLayer::self;

// Regions carry no id at this level, so the log tells them apart by size, such as "80x40". Tests
// that read the log need regions of different sizes.
std::string place(const FakeLayer::Region *r)
{
    return std::to_string(r->params.width) + "x" + std::to_string(r->params.height);
}

subt_osd_layer_ops fake_ops()
{
    // The entries are matched to the members of subt_osd_layer_ops by position. Showing and hiding
    // have the same signature, so swapping them would still compile.
    return {
        [](STOSD_RegionParams *p) { return p->width && p->height ? 0 : 1; },
        [](const STOSD_RegionParams *p, STOSD_Region **out) {
            auto *r = new FakeLayer::Region;
            r->params = *p;
            FakeLayer::self->live.push_back(r);
            *out = reinterpret_cast<STOSD_Region *>(r);
            return 0;
        },
        [](STOSD_Region *region) {
            auto *r = reinterpret_cast<FakeLayer::Region *>(region);
            // Taken off the list before it is freed, as TearDown() deletes whatever is still
            // listed.
            std::erase(FakeLayer::self->live, r);
            delete r;
            return 0;
        },
        [](STOSD_Region *, const STOSD_Colour *, uint32_t) { return 0; },
        [](STOSD_Region *region, uint32_t index, const STOSD_Colour *colour) {
            // Only single-entry writes are kept; the whole-palette operation above records
            // nothing. The map's size is therefore the number of different entries written,
            // however often each was.
            reinterpret_cast<FakeLayer::Region *>(region)->colours[index] = *colour;
            return 0;
        },
        [](STOSD_Region *region, int32_t, int32_t, const STOSD_Bitmap *) {
            ++reinterpret_cast<FakeLayer::Region *>(region)->bitmaps;
            return 0;
        },
        [](STOSD_Region *region) {
            auto *r = reinterpret_cast<FakeLayer::Region *>(region);
            r->shown = true;
            // The place logged is that of the last move_region, not the x and y of the creation
            // parameters. A region shown without a move would be logged at 0,0.
            FakeLayer::self->log.push_back("show " + place(r) + " at " + std::to_string(r->x) +
                                           "," + std::to_string(r->y));
            return 0;
        },
        [](STOSD_Region *region) {
            reinterpret_cast<FakeLayer::Region *>(region)->shown = false;
            return 0;
        },
        [](STOSD_Region *region, int32_t x, int32_t y) {
            auto *r = reinterpret_cast<FakeLayer::Region *>(region);
            r->x = x;
            r->y = y;
            ++r->moves;
            return 0;
        },
        [](uint8_t on) { return int(on); },
        [] {
            ++FakeLayer::self->released;
            return 0;
        },
    };
}

/// An epoch's regions and one page listing them, built by hand.
struct Epoch {
    // The records point at one another and at `clut` inside this object, so a copy of an Epoch
    // would still refer to the original's records.
    std::vector<RegionRecord> regions;
    std::vector<PixelRecord> pixels;
    std::vector<VisibleRegion> visible;
    // One buffer serves all regions. At 80 by 40 pixels the largest needs 3200 bytes even at a
    // byte per pixel, well within the 72000 here.
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(720 * 100);
    ClutRecord clut{};
    // A table of the epoch's own, for a test that changes entries; the templates are shared and
    // must stay as they are.
    std::vector<ClutEntry> table4 = std::vector<ClutEntry>(16);

    /// Regions of (y, height, depth), all at x 40 and 80 wide, ids from 1.
    explicit Epoch(const std::vector<std::array<int, 3>> &specs)
    {
        // All three get their final size before the loop takes addresses of their elements.
        // Growing one later would leave those pointers dangling.
        regions.resize(specs.size());
        pixels.resize(specs.size());
        visible.resize(specs.size());
        clut.version = 0;
        clut.table_2bit = const_cast<ClutEntry *>(subt_clut_template(4));
        clut.table_4bit = const_cast<ClutEntry *>(subt_clut_template(16));
        clut.table_8bit = const_cast<ClutEntry *>(subt_clut_template(256));
        for (size_t i = 0; i < specs.size(); ++i) {
            const auto [y, height, depth] = specs[i];
            pixels[i] = {1, 80, uint16_t(height), uint8_t(depth), bitmap.data()};
            // Index i gets id i + 1 and links to the next element, and the last links to null.
            // Three specs give ids 1, 2 and 3, linked in that order.
            regions[i] = {uint8_t(i + 1),
                          80,
                          uint16_t(height),
                          0,
                          uint8_t(depth),
                          nullptr,
                          &clut,
                          &pixels[i],
                          i + 1 < specs.size() ? &regions[i + 1] : nullptr};
            // The position belongs to this entry and not to the region record, so a test can move
            // a region without changing its version.
            visible[i] = {uint8_t(i + 1),
                          &regions[i],
                          40,
                          uint16_t(y),
                          i + 1 < specs.size() ? &visible[i + 1] : nullptr,
                          0,
                          0};
        }
    }

    // The page points into the epoch instead of copying it. The epoch must outlive it, and a later
    // change to `visible` or `regions` shows through pages already built.
    PageRecord page(uint8_t kind) const
    {
        return {1,
                kind,
                0,
                0,
                0,
                const_cast<VisibleRegion *>(visible.data()),
                const_cast<RegionRecord *>(regions.data()),
                1};
    }
};

class SubtOsd : public test::MachineTest
{
protected:
    void SetUp() override
    {
        // Set before the table is installed, because the operations dereference it without a
        // check.
        FakeLayer::self = &layer_;
        saved_ = subt_osd_layer;
        subt_osd_layer = fake_ops();
    }
    void TearDown() override
    {
        subt_osd_layer = saved_;
        // An ASSERT that fails in a test body skips its STSUBT_OSD_TerminateService(), and the
        // regions made so far are then freed here.
        for (FakeLayer::Region *r : layer_.live)
            delete r;
    }

    /// In a task, with the semaphore and palettes as start-up makes them.
    void in_task(const std::function<void()> &body)
    {
        // The semaphore calls are for task level only, so the body runs in a task. An ASSERT
        // inside it leaves only the lambda; the test goes on after in_task().
        run([&] {
            subt_init_default_cluts();
            // A count of 1 leaves it free at first and lets one holder in at a time.
            subt_display_semaphore = subt_semaphore_create(1);
            body();
        });
    }

    FakeLayer layer_;
    subt_osd_layer_ops saved_{};
};

TEST_F(SubtOsd, RegionsThatOverlapAreShownOneBelowTheOther)
{
    in_task([&] {
        const struct {
            int second_depth;
            int second_y;
        } cases[] = {{4, 140}, {8, 141}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.second_depth);
            // Both cases share one layer, and the checks below want exact contents and counts for
            // each.
            layer_.log.clear();
            layer_.released = 0;
            // The third region's bottom would pass line 576.
            Epoch epoch({{100, 40, 4}, {110, 20, c.second_depth}, {560, 20, 4}});
            void *handle = STSUBT_OSD_InitializeService();
            ASSERT_NE(handle, nullptr);
            const PageRecord page = epoch.page(PAGE_KIND_PLAN);
            void *display = nullptr;
            // Leaving out the third region, which would end at 560 + 20 = 580, does not count as a
            // failure.
            ASSERT_EQ(STSUBT_OSD_PrepareDisplay(&page, handle, &display), 0U);
            EXPECT_EQ(STSUBT_OSD_ShowDisplay(handle, display), 0U);
            // ElementsAre allows no further entries, so this also checks that the third region is
            // never shown.
            EXPECT_THAT(layer_.log,
                        testing::ElementsAre("show 80x40 at 40,100",
                                             "show 80x20 at 40," + std::to_string(c.second_y)));
            EXPECT_EQ(STSUBT_OSD_TerminateService(handle), 0U);
            EXPECT_TRUE(layer_.live.empty());
            EXPECT_EQ(layer_.released, 1);
        }
    });
}

TEST_F(SubtOsd, APageKeepingItsVersionsRedrawsNothingAndMovesOnlyMovedRegions)
{
    in_task([&] {
        Epoch epoch({{100, 40, 4}, {300, 20, 4}});
        void *handle = STSUBT_OSD_InitializeService();
        PageRecord page = epoch.page(PAGE_KIND_PLAN);
        void *display = nullptr;
        ASSERT_EQ(STSUBT_OSD_PrepareDisplay(&page, handle, &display), 0U);
        STSUBT_OSD_ShowDisplay(handle, display);
        ASSERT_EQ(layer_.live.size(), 2U);
        // Newest first: the list of the epoch made region 2 first.
        std::map<int, FakeLayer::Region *> by_height;
        // The heights 40 and 20 identify the regions. The pointers are used again after the second
        // page, which is expected to keep the same regions.
        for (FakeLayer::Region *r : layer_.live)
            by_height[int(r->params.height)] = r;
        EXPECT_EQ(by_height[40]->bitmaps, 1);
        EXPECT_EQ(by_height[20]->bitmaps, 1);

        // Only the position changes and all versions stay at 0, so the second page has to move
        // region 2 without drawing it again.
        epoch.visible[1].y = 320;
        page = epoch.page(PAGE_KIND_NORMAL);
        ASSERT_EQ(STSUBT_OSD_PrepareDisplay(&page, handle, &display), 0U);
        STSUBT_OSD_ShowDisplay(handle, display);
        EXPECT_EQ(by_height[40]->bitmaps, 1);
        EXPECT_EQ(by_height[20]->bitmaps, 1);
        // The first display moved each region into place once. The second adds a move for region 2
        // alone, which makes 1 and 2.
        EXPECT_EQ(by_height[40]->moves, 1);
        EXPECT_EQ(by_height[20]->moves, 2);
        EXPECT_EQ(by_height[20]->y, 320);
        STSUBT_OSD_TerminateService(handle);
    });
}

TEST_F(SubtOsd, AClutChangeOfOneEntryRewritesThatSlotAtTheNextPage)
{
    in_task([&] {
        Epoch epoch({{100, 40, 4}});
        epoch.clut.table_4bit = epoch.table4.data();
        // All sixteen entries start as the same opaque black, with luma 16 and neutral chroma.
        for (ClutEntry &entry : epoch.table4)
            entry = {0, {}, 16, 128, 128, 0};
        void *handle = STSUBT_OSD_InitializeService();
        PageRecord page = epoch.page(PAGE_KIND_PLAN);
        void *display = nullptr;
        STSUBT_OSD_PrepareDisplay(&page, handle, &display);
        ASSERT_EQ(layer_.live.size(), 1U);
        FakeLayer::Region *region = layer_.live[0];
        // Every entry arrives by its own single-entry write, and already while the page is
        // prepared: this test never shows a display.
        EXPECT_EQ(region->colours.size(), 16U);
        // Emptied so that the next check sees only what the second page writes.
        region->colours.clear();

        epoch.clut.version = 1;
        // Entry 5 carries a 1 in its first field, the number of the CLUT's new version, while the
        // other fifteen keep 0. That is what singles it out for rewriting.
        epoch.table4[5] = {1, {}, 235, 128, 128, 2};
        epoch.regions[0].version = 1;
        page = epoch.page(PAGE_KIND_NORMAL);
        STSUBT_OSD_PrepareDisplay(&page, handle, &display);
        ASSERT_EQ(region->colours.size(), 1U);
        // at() throws if the one entry written is not number 5.
        const STOSD_Colour &colour = region->colours.at(5);
        // Luma 235 with neutral chroma converts to 254, not 255.
        EXPECT_EQ(colour.r, 254);
        EXPECT_EQ(colour.transparency, 2);
        STSUBT_OSD_TerminateService(handle);
    });
}

TEST_F(SubtOsd, AStaleHandleGivesOneAndRegionsBeyondTheRingsAreLeftOut)
{
    in_task([&] {
        // Used again below while a newer service is open, so finding that some service exists is
        // not enough to accept a handle.
        void *old_handle = STSUBT_OSD_InitializeService();
        STSUBT_OSD_TerminateService(old_handle);
        std::vector<std::array<int, 3>> many;
        for (int i = 0; i < 34; ++i)
            many.push_back({i * 16, 10, 2});
        Epoch epoch(many);
        void *handle = STSUBT_OSD_InitializeService();
        const PageRecord page = epoch.page(PAGE_KIND_PLAN);
        void *display = nullptr;
        EXPECT_EQ(STSUBT_OSD_PrepareDisplay(&page, old_handle, &display), 1U);
        EXPECT_EQ(STSUBT_OSD_ShowDisplay(old_handle, display), 1U);
        EXPECT_EQ(STSUBT_OSD_HideDisplay(old_handle, display), 1U);
        // The first page of the epoch reports the regions that could not be made.
        EXPECT_EQ(STSUBT_OSD_PrepareDisplay(&page, handle, &display), 1U);
        EXPECT_EQ(layer_.live.size(), SUBT_SERVICE_REGION_SLOTS);
        const PageRecord next = epoch.page(PAGE_KIND_NORMAL);
        // The same regions are still missing, but a later page of the epoch no longer reports
        // them.
        ASSERT_EQ(STSUBT_OSD_PrepareDisplay(&next, handle, &display), 0U);
        EXPECT_EQ(STSUBT_OSD_ShowDisplay(handle, display), 0U);
        EXPECT_EQ(subt_service_usage_now().display_items, SUBT_SERVICE_REGION_SLOTS);
        // Displays go back to their ring once hidden: far more pages than descriptors.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(STSUBT_OSD_PrepareDisplay(&next, handle, &display), 0U) << i;
            ASSERT_EQ(STSUBT_OSD_ShowDisplay(handle, display), 0U);
        }
        // Each show retires the display before it, so after twenty rounds only the one on screen
        // is still counted.
        EXPECT_EQ(subt_service_usage_now().displays, 1U);
        EXPECT_EQ(STSUBT_OSD_HideDisplay(handle, display), 0U);
        EXPECT_EQ(subt_service_usage_now().displays, 0U);
        STSUBT_OSD_TerminateService(handle);
        EXPECT_EQ(subt_service_usage_now().region_slots, 0U);
    });
    // Outside the task, so it is checked even when an ASSERT ended the body early.
    EXPECT_TRUE(layer_.live.empty());
}

TEST(SubtPalettes, TheDefaultEightBitPaletteAndTheConversion)
{
    subt_init_default_cluts();
    for (int i = 0; i < 256; ++i) {
        // The order of the tests matters. Entry 0 is transparent and 1 to 7 are class 3; below 128
        // bit 3 then decides, so 8 to 15 are class 2 and 16 to 23 opaque. From 128 on all are
        // opaque, even 136, which has bit 3 set.
        const uint8_t want = i == 0                    ? STOSD_TRANSPARENT
                             : i < 8                   ? 3
                             : i < 128 && (i & 8) != 0 ? 2
                                                       : STOSD_OPAQUE;
        EXPECT_EQ(subt_default_clut_8bit[i].transparency, want) << i;
    }
    EXPECT_EQ(subt_default_clut_4bit[0].transparency, STOSD_TRANSPARENT);
    EXPECT_EQ(subt_default_clut_4bit[9].r, 127);
    EXPECT_EQ(subt_default_clut_2bit[3].g, 127);

    // Cr stands before Cb, as in the call. For {145, 54, 34} both chroma values lie below 128;
    // with those terms as 0 only the luma is left, 1.164 * (145 - 16) = 150, a grey.
    const struct {
        uint8_t y, cr, cb;
        uint8_t r, g, b;
    } cases[] = {
        // In range; then out of range, computed again with the negative terms as 0.
        {16, 128, 128, 0, 0, 0},        {235, 128, 128, 254, 254, 254},
        {200, 100, 150, 214, 205, 255}, {81, 90, 240, 75, 31, 255},
        {145, 54, 34, 150, 150, 150},   {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 255, 125, 255},
    };
    for (const auto &c : cases) {
        uint8_t r = 0, g = 0, b = 0;
        subt_ycrcb_to_rgb(c.y, c.cr, c.cb, &r, &g, &b);
        // Compared as int so that a failure prints numbers and not characters.
        EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b}))
            << int(c.y) << " " << int(c.cr) << " " << int(c.cb);
    }
}

// No recording layer here: these tests look at the control flags and the stream, not at regions.
class SubtControl : public test::MachineTest
{
};

TEST_F(SubtControl, TheStatesOfStartStopShowSuspendAndResume)
{
    run([&] {
        drv_subt_init();
        // The call returns 0 and the shown flag stays clear, as there is nothing to show while
        // stopped.
        EXPECT_EQ(drv_subt_show(), 0) << "while stopped";
        EXPECT_EQ(drv_subt_is_shown(), 0);

        drv_subt_suspend();
        drv_subt_resume();
        EXPECT_EQ(drv_subt_is_running(), 0) << "a suspend while stopped leaves nothing to resume";

        drv_subt_start(0x303, 1, 3);
        EXPECT_EQ(drv_subt_is_running(), 1);
        // While decoding runs, subt_main_start() changes nothing, so this start only replaces the
        // remembered stream.
        drv_subt_start(0x304, 2, 3);
        drv_subt_restart();
        EXPECT_EQ(subt_reception.pid, 0x304) << "remembered";
        EXPECT_EQ(SubtHandle.composition_page, 1) << "but the decoder keeps its stream";

        drv_subt_set_shown(1);
        EXPECT_EQ(drv_subt_osd_hook(0), 0);
        EXPECT_EQ(drv_subt_osd_hook(1), 1);
        EXPECT_EQ(drv_subt_is_shown(), 1) << "the hook keeps the shown flag";
        // Hidden again before the suspend, so the check after the resume shows that resuming does
        // not turn the display on.
        drv_subt_set_shown(0);

        drv_subt_suspend();
        EXPECT_EQ(drv_subt_is_running(), 0);
        drv_subt_resume();
        EXPECT_EQ(drv_subt_is_running(), 1);
        EXPECT_EQ(drv_subt_is_shown(), 0);
        // subt_main_start() sets a stream only when not running. The suspend cleared that flag, so
        // the resume is the first start to apply page 2.
        EXPECT_EQ(SubtHandle.composition_page, 2) << "the remembered stream";

        drv_subt_stop();
        EXPECT_EQ(drv_subt_is_running(), 0);
        // A second stop finds nothing running and has to return without harm.
        drv_subt_stop();
    });
}

TEST_F(SubtControl, MessagesOfTheControlTask)
{
    run([&] {
        drv_subt_init();
        // The high half 0xABCD is there to be dropped. The 0 returned says that the message was
        // accepted, not that it was carried out; the delay gives the control task time for that.
        EXPECT_EQ(drv_subt_send_msg(SUBT_CTRL_START, 0xABCD0303, 1, 3, 0, 0), 0);
        os_task_delay(50);
        EXPECT_EQ(drv_subt_is_running(), 1);
        EXPECT_EQ(subt_reception.pid, 0x303) << "the PID from word 1's low half";
        EXPECT_EQ(drv_subt_send_msg(7, 0, 0, 0, 0, 0), 0);
        os_task_delay(50);
        EXPECT_EQ(drv_subt_is_running(), 1) << "code 7 is consumed";
        // This also shows that the control task still takes messages after the unknown code.
        EXPECT_EQ(drv_subt_send_msg(SUBT_CTRL_STOP, 0, 0, 0, 0, 0), 0);
        os_task_delay(50);
        EXPECT_EQ(drv_subt_is_running(), 0);
    });
}

} // namespace
