// DVB subtitles as ffmpeg writes them, on the whole firmware: a receiver set up by a search on a
// network whose one stream ffmpeg made, tuned to its service. In the recoded stream ffmpeg's
// dvbsub encoder wrote every page: each a new epoch whose CLUT definitions come before the regions,
// the Czech page's regions in 2 and 4 bits, the English page's anti-aliased text in 8 bits with
// each line ended by a zero byte before the end of the object line, each language on a PID of its
// own with page 1 as composition and ancillary page, and an empty page just before each change.
// In the remuxed stream the stream builder's segments stay as they are: both languages on one
// PID, their CLUT on the shared ancillary page before the English page's acquisition point, the
// English page going at its time-out. Each language is chosen in the subtitle pop-up; every page
// appears within 70 ms of its PTS and goes at its time-out or replacement, and every opaque pixel
// lies within 16 of ffmpeg's overlay of its own decoding of the same stream.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subtitle.h"
#include "sim/screen.h"
#include "sim/temp_dir.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/subtitle_testing.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/setup/setup.h"

namespace
{

using system_testing::osd_entry;
using system_testing::stc_now;

/// In 90 kHz units: the latest a page may appear after its PTS.
constexpr int64_t LATEST = 70 * 90;
constexpr unsigned VIDEO_PID = 0x100;

/// One language of a stream: its row in the DVB subtitle list, its PID and page, where it lies on
/// the screen, and how ffmpeg's overlay picks it.
struct Language {
    const char *name;
    int row;
    uint16_t pid, page;
    sim::ScreenRect rect;
    const char *ffmpeg_input, *ffmpeg_subtitles;
};

struct Stream {
    const char *name, *network, *channels, *file;
    Language languages[2];
};

/// The Czech page's text region and marker; the English page's text region.
constexpr sim::ScreenRect CZECH = {276, 444, 170, 69}, ENGLISH = {270, 470, 160, 25};

const Stream STREAMS[] = {
    {"recoded",
     RECODED_NETWORK,
     RECODED_CHANNELS,
     RECODED_STREAM,
     {{"Czech", 1, 0x102, 1, CZECH, "", "0:s:0"}, {"English", 2, 0x103, 1, ENGLISH, "", "0:s:1"}}},
    {"remuxed",
     REMUXED_NETWORK,
     REMUXED_CHANNELS,
     REMUXED_STREAM,
     {{"Czech", 1, 0x102, 1, CZECH, "-dvb_substream 0", "0:s:0"},
      {"English", 2, 0x102, 2, ENGLISH, "-dvb_substream 1", "0:s:0"}}},
};

/// A page composition of the language's page in the stream, or the time-out of one: its PTS (or
/// the time-out's time) and whether it shows regions.
struct PageEvent {
    int64_t pts;
    bool shows;
    int64_t time_out = 0; ///< 90 kHz
};

/// The page compositions of `page` on `pid` in the order of the stream, and the time-out of each
/// that shows regions where it comes before the next.
std::vector<PageEvent> page_events(const std::string &file, uint16_t pid, uint16_t page)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> packet(188), pes;
    std::vector<PageEvent> events;
    const auto take = [&] {
        if (pes.size() < 14 || !(pes[7] & 0x80))
            return;
        const uint8_t *p = &pes[9];
        const int64_t pts = int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 |
                            int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 | p[4] >> 1;
        for (size_t at = 9 + pes[8] + 2; at + 6 <= pes.size() && pes[at] == 0x0F;) {
            const unsigned type = pes[at + 1], id = pes[at + 2] << 8 | pes[at + 3];
            const size_t length = pes[at + 4] << 8 | pes[at + 5];
            if (type == 0x10 && id == page && length >= 2)
                events.push_back({pts, length > 2, int64_t(pes[at + 6]) * 90'000});
            at += 6 + length;
        }
    };
    while (in.read(reinterpret_cast<char *>(packet.data()), 188)) {
        if (((packet[1] & 0x1F) << 8 | packet[2]) != pid)
            continue;
        size_t at = 4;
        if (packet[3] & 0x20)
            at += 1 + packet[4];
        if (packet[1] & 0x40) {
            take();
            pes.clear();
        }
        if (packet[3] & 0x10 && at < 188)
            pes.insert(pes.end(), packet.begin() + long(at), packet.end());
    }
    take();
    std::vector<PageEvent> with_time_outs;
    for (size_t e = 0; e < events.size(); ++e) {
        with_time_outs.push_back(events[e]);
        const int64_t end = events[e].pts + events[e].time_out;
        if (events[e].shows && e + 1 < events.size() && end < events[e + 1].pts)
            with_time_outs.push_back({end, false});
    }
    return with_time_outs;
}

class RecodedSubtitles : public system_testing::DemoChannelsTest,
                         public testing::WithParamInterface<Stream>
{
protected:
    /// One boot on a copy of the receiver set up with the stream's service, without a disk.
    void boot_on_the_stream(const std::function<void()> &body)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(GetParam().channels) / image,
                                       state.path() / image);
        boot(state.path(), GetParam().network, body);
    }

    /// Opens the DVB subtitle list and chooses the language's row with OK.
    void choose(const Language &language)
    {
        press("subtitle");
        ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
        for (int i = 0; i < 3 && dvb_subtitle_list_row() != language.row; ++i)
            press("down");
        ASSERT_EQ(dvb_subtitle_list_row(), language.row);
        press("ok");
        ASSERT_EQ(ui_current_screen(), livetv_handler);
        ASSERT_TRUE(wait_for([] { return drv_subt_is_running() != 0; }));
        EXPECT_EQ(subt_reception.pid, language.pid);
        EXPECT_EQ(subt_reception.composition_page, language.page);
    }

    /// What the OSD plane holds in the rectangle: 0 when nothing is drawn there, else a hash of
    /// its palette entries.
    static uint64_t plane_content(sim::ScreenRect rect)
    {
        uint64_t hash = 0;
        bool drawn = false;
        for (unsigned y = rect.y; y < rect.y + rect.height; ++y)
            for (unsigned x = rect.x; x < rect.x + rect.width; ++x) {
                const uint8_t *e = osd_entry(x, y);
                drawn = drawn || e[0] != 0;
                for (int c = 0; c < 4; ++c)
                    hash = (hash ^ e[c]) * 1099511628211u;
            }
        return drawn ? hash : 0;
    }

    /// Looked at every millisecond for `duration`: each change of the language's rectangle on the
    /// plane comes within 70 ms after the PTS of the last page composition or time-out before it
    /// (a page drawn, a page emptied, a page gone), every one of them in that time brings a
    /// change, and what the last change of each leaves on the plane is a page exactly when it
    /// shows regions: until the next one nothing changes, so each page goes at its time-out or
    /// replacement.
    void expect_pages_at_their_times(const Language &language, sim::Time duration)
    {
        const std::vector<PageEvent> events =
            page_events(GetParam().file, language.pid, language.page);
        ASSERT_GT(events.size(), 8u);
        struct change {
            int64_t stc;
            uint64_t content;
        };
        std::vector<change> changes;
        ASSERT_TRUE(
            wait_for([&] { return osd_no_overlay_shown() && plane_content(language.rect) != 0; },
                     8 * sim::SECOND))
            << "a first page with nothing else on the screen";
        uint64_t content = plane_content(language.rect);
        const int64_t from = stc_now();
        for (const sim::Time until = machine->now() + duration; machine->now() < until;) {
            sleep(sim::MILLISECOND);
            ASSERT_TRUE(osd_no_overlay_shown()) << "another overlay over the page";
            const uint64_t now = plane_content(language.rect);
            if (now != content)
                changes.push_back({stc_now(), now});
            content = now;
        }
        const int64_t to = stc_now();
        // The page composition each change belongs to: the last one due by then.
        std::vector<int> changes_of(events.size());
        std::vector<uint64_t> left(events.size());
        for (const change &c : changes) {
            size_t k = events.size();
            for (size_t e = 0; e < events.size(); ++e)
                if (events[e].pts <= c.stc)
                    k = e;
            ASSERT_LT(k, events.size()) << "a change before the first page";
            SCOPED_TRACE(testing::Message() << "change " << (c.stc - from) / 90 << " ms in, "
                                            << (c.stc - events[k].pts) / 90 << " ms after the PTS");
            EXPECT_LE(c.stc - events[k].pts, LATEST) << "late, or not at a page's time";
            ++changes_of[k];
            left[k] = c.content;
        }
        int shown = 0;
        for (size_t e = 0; e < events.size(); ++e) {
            // Only page compositions well inside the time looked at, and not the first one seen.
            if (events[e].pts < from + 500 * 90 || events[e].pts + LATEST > to)
                continue;
            SCOPED_TRACE(testing::Message() << "page composition at " << (events[e].pts - from) / 90
                                            << " ms, showing " << events[e].shows);
            EXPECT_GE(changes_of[e], 1) << "nothing changed at its time";
            EXPECT_EQ(left[e] != 0, events[e].shows) << "what the page left";
            shown += events[e].shows;
        }
        EXPECT_GE(shown, 2) << "pages that show regions in the time looked at";
    }

    /// Well inside a page's time: every opaque pixel of the plane in the language's rectangle
    /// lies within 16 of ffmpeg's overlay of its own decoding of the same subtitles.
    void expect_pixels_as_ffmpeg_overlays(const Language &language)
    {
        const std::vector<PageEvent> events =
            page_events(GetParam().file, language.pid, language.page);
        // Waits until a page that shows regions has been on the screen for 500 ms.
        int64_t page_pts = -1;
        ASSERT_TRUE(wait_for(
            [&] {
                const int64_t now = stc_now();
                for (size_t e = 0; e + 1 < events.size(); ++e)
                    if (events[e].shows && events[e].pts + 500 * 90 <= now &&
                        now + 500 * 90 <= events[e + 1].pts)
                        page_pts = events[e].pts;
                return page_pts >= 0 && osd_no_overlay_shown();
            },
            5 * sim::SECOND));
        const sim::Image shot = machine->board.display.capture();
        const uint64_t first = system_testing::first_pts(GetParam().file, VIDEO_PID);
        const int64_t shown_pts = int64_t(machine->board.video.picture().pts);
        const auto index = unsigned((shown_pts - int64_t(first) + 1800) / 3600);
        const std::vector<uint8_t> overlay = system_testing::ffmpeg_overlay(
            GetParam().file, language.ffmpeg_input, language.ffmpeg_subtitles, index);
        int opaque = 0, off = 0;
        const sim::ScreenRect &r = language.rect;
        for (unsigned y = r.y; y < r.y + r.height; ++y)
            for (unsigned x = r.x; x < r.x + r.width; ++x) {
                if (osd_entry(x, y)[0] != 255)
                    continue;
                ++opaque;
                off += system_testing::off_ffmpeg(shot, overlay, x, y) > 16;
            }
        EXPECT_GT(opaque, 2000) << "opaque pixels of the page";
        EXPECT_EQ(off, 0) << "pixels away from ffmpeg's overlay, at picture " << index;
    }

    sim::TempDir state;
};

TEST_P(RecodedSubtitles, EachLanguageChosenInThePopUpShowsItsPagesAtTheirTimesAsFfmpegDoes)
{
    boot_on_the_stream([&] {
        for (const Language &language : GetParam().languages) {
            SCOPED_TRACE(language.name);
            choose(language);
            expect_pages_at_their_times(language, 6 * sim::SECOND);
            expect_pixels_as_ffmpeg_overlays(language);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Streams, RecodedSubtitles, testing::ValuesIn(STREAMS),
                         [](const testing::TestParamInfo<Stream> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
