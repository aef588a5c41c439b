// A DVB subtitle page over live video on the whole firmware, on a receiver set up with the one
// service of networks/subtitle_page.tsd, whose page of filled regions lies over a still picture of
// colour bars: each transparency of its CLUT mixes the colour with the picture by the blend class
// that the display service gives it, and the page goes at its time-out, within one tick of the
// system clock, and not before.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/subtitle/subt_osd.h"
#include "sim/screen.h"
#include "sim/temp_dir.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/subtitle_testing.h"
#include "ui/live/osd_flags.h"

namespace
{

using system_testing::stc_now;

/// Where the page lies: nine bands of 12 lines, one a region.
constexpr sim::ScreenRect PAGE = {180, 420, 360, 108};
constexpr unsigned BAND_LINES = 12;
/// The subtitle PID, and the page's colour before its transparency (Y, Cr, Cb).
constexpr unsigned SUBTITLE_PID = 0x103;
constexpr uint8_t Y = 120, CR = 170, CB = 100;

/// In 90 kHz units: the system tick (10 ms), the stream's loop, the second page's place in it and
/// the page's time-out.
constexpr int64_t TICK = 900, LOOP = 432'000, SECOND_PAGE = 216'000, TIME_OUT = 90'000;

class SubtitlePage : public system_testing::DemoChannelsTest
{
protected:
    /// One boot on a copy of the receiver set up with the page's service, without a disk; `body`
    /// runs 200 ms after an epoch's first page has come over live TV with no other overlay, when
    /// all its regions are on the screen (they come one after the other).
    void boot_on_the_page(const std::function<void()> &body)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(PAGE_CHANNELS) / image,
                                       state.path() / image);
        first_pts = int64_t(system_testing::first_pts(PAGE_STREAM, SUBTITLE_PID));
        ASSERT_NE(first_pts, 0);
        boot(state.path(), PAGE_NETWORK, [&] {
            bool epoch = false;
            for (int i = 0; i < 3 && !epoch; ++i) {
                ASSERT_TRUE(wait_for([&] { return osd_no_overlay_shown() && !page_shown(); }));
                ASSERT_TRUE(wait_for([&] { return page_shown(); }, 3 * sim::SECOND));
                epoch = phase() < SECOND_PAGE / 2;
            }
            ASSERT_TRUE(epoch) << "an epoch's first page over live TV";
            sleep(200 * sim::MILLISECOND);
            ASSERT_TRUE(page_shown());
            body();
        });
    }

    /// The system time clock's place in the stream's loop, from the first page's PTS.
    int64_t phase() const
    {
        const int64_t since = stc_now() - first_pts;
        return since - since / LOOP * LOOP;
    }

    /// Whether the OSD shows anything over the picture where the page lies.
    bool page_shown()
    {
        machine->board.display.capture(shot);
        under = machine->board.display.capture_under_osd();
        for (unsigned y = PAGE.y; y < PAGE.y + PAGE.height; ++y)
            if (!std::equal(shot.pixel(PAGE.x, y), shot.pixel(PAGE.x + PAGE.width, y),
                            under.pixel(PAGE.x, y)))
                return true;
        return false;
    }

    sim::TempDir state;
    int64_t first_pts = 0;
    /// The screen and the picture under the OSD at the last look.
    sim::Image shot, under;
};

// The page's bands from the top, each a CLUT entry of one colour with its own T (the last with Y
// 0): on the screen every pixel is the display service's conversion of the colour blended over
// the picture by the alpha of the entry's blend class, exactly as the OSD mixes them. The light
// class (191) shows the picture through: its band follows the bars under it, and none of its
// pixels is the colour itself.
TEST_F(SubtitlePage, EachTransparencyMixesThePictureByItsBlendClass)
{
    boot_on_the_page([&] {
        std::array<uint8_t, 3> colour{};
        subt_ycrcb_to_rgb(Y, CR, CB, &colour[0], &colour[1], &colour[2]);
        const struct {
            const char *entry;
            unsigned alpha;
        } bands[] = {{"T 0, opaque", 255},  {"T 1, light", 191},  {"T 62, light", 191},
                     {"T 63, half", 127},   {"T 126, half", 127}, {"T 127, strong", 63},
                     {"T 254, strong", 63}, {"T 255, none", 0},   {"Y 0", 0}};
        for (size_t band = 0; band < std::size(bands); ++band) {
            const unsigned alpha = bands[band].alpha;
            SCOPED_TRACE(bands[band].entry);
            int wrong = 0, colour_alone = 0;
            std::vector<std::array<uint8_t, 3>> seen;
            for (unsigned y = PAGE.y + unsigned(band) * BAND_LINES;
                 y < PAGE.y + unsigned(band + 1) * BAND_LINES; ++y)
                for (unsigned x = PAGE.x; x < PAGE.x + PAGE.width; ++x) {
                    const uint8_t *on_screen = shot.pixel(x, y), *picture = under.pixel(x, y);
                    std::array<uint8_t, 3> pixel{};
                    for (int c = 0; c < 3; ++c) {
                        const unsigned mixed =
                            (colour[c] * alpha + picture[c] * (255 - alpha) + 127) / 255;
                        wrong += on_screen[c] != mixed;
                        pixel[c] = on_screen[c];
                    }
                    colour_alone += pixel == colour;
                    if (std::find(seen.begin(), seen.end(), pixel) == seen.end())
                        seen.push_back(pixel);
                }
            EXPECT_EQ(wrong, 0) << "colour bytes not mixed by alpha " << alpha;
            if (alpha == 191) {
                EXPECT_EQ(colour_alone, 0) << "pixels that hide the picture";
                EXPECT_GE(seen.size(), 4u) << "the bars under the band";
            }
        }
    });
}

// Looked at every millisecond for two loops of the stream: each time the page goes, the system
// time clock has passed the page's PTS and time-out by no more than one tick, and it was on the
// screen until then; it comes again no earlier than the next page's PTS: the new version within
// one tick, the epoch's first page within 70 ms (the plan's pause and the palette's, as for a
// played recording).
TEST_F(SubtitlePage, GoesAtItsTimeOutWithinATickAndNotBefore)
{
    boot_on_the_page([&] {
        struct change {
            bool shown;
            int64_t phase; ///< the clock's place in the loop, from the first page's PTS
        };
        std::vector<change> changes;
        bool shown = true;
        for (const sim::Time until = machine->now() + 10 * sim::SECOND; machine->now() < until;) {
            sleep(sim::MILLISECOND);
            if (page_shown() == shown)
                continue;
            shown = !shown;
            changes.push_back({shown, phase()});
        }
        // From the epoch's first page on: its time-out, the new version, its time-out and the next
        // epoch's first page, twice; when each is due in the loop and how late it may be.
        const struct {
            bool shown;
            int64_t due, late;
        } expected[] = {{false, TIME_OUT, TICK},
                        {true, SECOND_PAGE, TICK},
                        {false, SECOND_PAGE + TIME_OUT, TICK},
                        {true, 0, 70 * TICK / 10}};
        ASSERT_EQ(changes.size(), 8u) << "the page's goings and comings in 10 s";
        for (size_t k = 0; k < changes.size(); ++k) {
            const change &c = changes[k];
            const auto &e = expected[k % 4];
            SCOPED_TRACE(testing::Message() << (c.shown ? "shown" : "gone") << " at " << c.phase);
            EXPECT_EQ(c.shown, e.shown) << "one after the other";
            EXPECT_GE(c.phase - e.due, 0) << "before its time";
            EXPECT_LE(c.phase - e.due, e.late);
        }
    });
}

} // namespace
