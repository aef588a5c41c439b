// DVB subtitles on screen on the whole firmware, on the receiver set up with the demo network's
// channels (menus in Czech): "Demo Info" shows its Czech page; the channel list, the guide and a
// zap hide it and it returns on the service; Language Settings' Main Subtitle English, a zap away
// and back, shows the English page; the DVB subtitle list's None stops decoding at once and
// English brings the page back; User Profile's DVB-subtitling off and a zap leave nothing decoding.
// A recording of "Demo Info" plays its Czech pages at their times, and live TV's come back after.
// The pages' pixels against their colours and against ffmpeg's overlay of the same stream. With
// DVB-subtitling off, the teletext subtitle list's None and Czech rows, live and in playback.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/subtitle/subt_osd.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subtitle.h"
#include "mw/teletext/teletext.h"
#include "mw/teletext/ttxt_state.h"
#include "sim/screen.h"
#include "sim/temp_dir.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/subtitle_testing.h"
#include "tests/system/testing/zap_testing.h"
#include "tools/tsbuild/stream.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/subtitle/stosd.h"
#include "ui/teletext/ttxt_screen.h"
#include "ui/vela/vela.h"

namespace
{

using system_testing::off_ffmpeg;
using system_testing::osd_entry;
using system_testing::stc_now;

/// The subtitle pages' places on the screen: the Czech text region, the English one with its strip.
constexpr sim::ScreenRect CZECH = {276, 480, 167, 29};
/// The English page's regions are translucent over the picture: where only they lie, the top band
/// of its text region and the left end of its strip, the OSD shows over the picture.
constexpr sim::ScreenRect ENGLISH_TOP = {266, 470, 188, 8}, ENGLISH_STRIP = {240, 506, 30, 6};
/// Where any page lies.
constexpr sim::ScreenRect PAGES = {240, 444, 244, 68};
constexpr const char *DEMO_INFO = "Demo Info", *TEST_COLOURS = "Test Colours";

class SubtitleDisplay : public system_testing::DemoChannelsTest
{
protected:
    /// Whether the screen shows one of the references in the rectangle within `limit`.
    bool shows(std::initializer_list<const char *> references, sim::ScreenRect rect,
               sim::Time limit = 6 * sim::SECOND)
    {
        return wait_for(
            [&] {
                machine->board.display.capture(shot_);
                for (const char *reference : references) {
                    const std::filesystem::path file = std::filesystem::path(SCREENS) / reference;
                    if (std::filesystem::exists(file) &&
                        sim::compare_screen(shot_, sim::read_png(file), rect, 0).empty())
                        return true;
                }
                return false;
            },
            limit);
    }
    bool czech_page(sim::Time limit = 6 * sim::SECOND)
    {
        return shows({"subtitle_czech_1.png", "subtitle_czech_2.png"}, CZECH, limit);
    }
    /// Whether the OSD shows anything over the picture in the rectangle.
    bool osd_in(sim::ScreenRect rect)
    {
        machine->board.display.capture(shot_);
        machine->board.display.capture_under_osd(under_);
        for (unsigned y = rect.y; y < rect.y + rect.height; ++y)
            for (unsigned x = rect.x; x < rect.x + rect.width; ++x)
                if (!std::equal(shot_.pixel(x, y), shot_.pixel(x, y) + 3, under_.pixel(x, y)))
                    return true;
        return false;
    }
    /// The screen now, in the buffer that shows() and osd_in() take it into.
    const sim::Image &screen()
    {
        machine->board.display.capture(shot_);
        return shot_;
    }
    /// The buffers of the screenshots that the waits take again and again.
    sim::Image shot_, under_;
    bool english_page(sim::Time limit = 6 * sim::SECOND)
    {
        return wait_for(
            [&] { return osd_no_overlay_shown() && osd_in(ENGLISH_TOP) && osd_in(ENGLISH_STRIP); },
            limit);
    }
    /// No Czech page for a whole loop of the stream; with `nothing`, then no page at all either.
    bool no_page(bool nothing = false)
    {
        for (int i = 0; i < 50; ++i) {
            if (czech_page(0))
                return false;
            sleep(100 * sim::MILLISECOND);
        }
        return !nothing || (osd_no_overlay_shown() && !osd_in(PAGES));
    }

    /// Zaps to the service of that name by its number.
    void zap(const char *name)
    {
        system_testing::zap_to(*machine, name, 920 * sim::MILLISECOND);
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
    }
    void back_to_live_tv()
    {
        for (int i = 0; i < 6 && ui_current_screen() != livetv_handler; ++i)
            press("exit");
        ASSERT_EQ(ui_current_screen(), livetv_handler);
    }
    /// Opens the item of the main menu's User Setting group.
    void user_setting(int item)
    {
        press("menu");
        ASSERT_EQ(ui_current_screen(), main_menu_handler);
        for (int i = 0; i < 4 && main_menu_focus_column() != 0; ++i)
            press("left");
        for (int i = 0; i < 12 && main_menu_focused_group() != 0; ++i)
            press("up");
        press("right");
        for (int i = 0; i < 12 && main_menu_focused_item() != item; ++i)
            press(main_menu_focused_item() < item ? "down" : "up");
        ASSERT_EQ(main_menu_focused_item(), item);
        press("ok");
    }
    /// One boot on a copy of the demo channels' receiver, without a disk.
    void boot_on_the_demo_channels(const std::function<void()> &body)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
        boot(state.path(), DEMO_NETWORK, body);
    }

    /// Opens the DVB subtitle list and chooses the row of that track (0 None) with OK.
    void choose_in_dvb_list(int row)
    {
        press("subtitle");
        ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
        dvb_list_to(row);
        press("ok");
    }
    /// Records 20 s of the current service through the DVR manager's messages: the recording's
    /// index in the recording list.
    uint32_t record_20_seconds()
    {
        const uint16_t channel = get_cur_ch_index();
        EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, channel, 1, 0, REC_KIND_USER), 0);
        EXPECT_TRUE(wait_for([] { return zel_dvr_is_recording() != 0; }));
        sleep(20 * sim::SECOND);
        const uint32_t table_index = record_file[0].table_index;
        EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        EXPECT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        sleep(2 * sim::SECOND);
        return table_index;
    }
    void play(uint32_t table_index)
    {
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, table_index, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
    }
    void stop_play(uint32_t table_index)
    {
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, table_index, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
    }
    /// The subtitles shown as the playback screen shows them, for `duration`.
    void show_played_subtitles(sim::Time duration)
    {
        for (const sim::Time until = machine->now() + duration; machine->now() < until;) {
            if (zel_dvr_is_subtitle_on()) {
                osd_dvb_subtitle_show();
                if (drv_subt_is_shown())
                    STOSD_EnableDisplay(1);
            }
            sleep(10 * sim::MILLISECOND);
        }
    }

    /// Moves the DVB subtitle list's focus onto the row of that track (0 None).
    void dvb_list_to(int row)
    {
        for (int i = 0; i < 3 && dvb_subtitle_list_row() != row; ++i)
            press("down");
        ASSERT_EQ(dvb_subtitle_list_row(), row);
    }

    sim::TempDir state;
};

TEST_F(SubtitleDisplay, HiddenByOtherScreensChosenByLanguageByTheListAndOff)
{
    boot_on_the_demo_channels([&] {
        zap(DEMO_INFO);
        ASSERT_TRUE(czech_page(10 * sim::SECOND)) << "the menu language's page";

        // The channel list and the guide hide the page; back on the service it returns.
        for (const char *key : {"ok", "guide"}) {
            press(key);
            ASSERT_NE(ui_current_screen(), livetv_handler) << key;
            EXPECT_TRUE(no_page()) << key;
            back_to_live_tv();
            EXPECT_TRUE(czech_page()) << "after " << key;
        }
        // A zap away stops it; back on the service it returns.
        zap(TEST_COLOURS);
        EXPECT_TRUE(wait_for([] { return drv_subt_is_running() == 0; }));
        EXPECT_TRUE(no_page(true));
        zap(DEMO_INFO);
        EXPECT_TRUE(czech_page(10 * sim::SECOND));

        // Language Settings: Main Subtitle English, then a zap away and back.
        user_setting(0);
        for (int i = 0; i < 3; ++i)
            press("down");
        const uint8_t english = static_cast<uint8_t>(iso639_code_index("eng"));
        for (int i = 0; i < 6 && get_main_subtitle_lang() != english; ++i)
            press("right");
        ASSERT_EQ(get_main_subtitle_lang(), english);
        back_to_live_tv();
        zap(TEST_COLOURS);
        zap(DEMO_INFO);
        EXPECT_TRUE(english_page(10 * sim::SECOND)) << "the English page";
        EXPECT_FALSE(czech_page(0));

        // The DVB subtitle list: None stops decoding at once; English brings the page back.
        press("subtitle");
        ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
        dvb_list_to(0);
        EXPECT_EQ(drv_subt_is_running(), 0) << "None stops the subtitles at once";
        press("ok"); // into the teletext list, which Demo Info has none of
        ASSERT_EQ(ui_current_screen(), osd_subtitle_language_handler);
        back_to_live_tv();
        EXPECT_TRUE(no_page(true));
        press("subtitle");
        ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
        dvb_list_to(2); // Czech is track 1, English track 2
        press("ok");
        ASSERT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_TRUE(english_page(10 * sim::SECOND)) << "the English track chosen in the list";

        // User Profile's DVB-subtitling off, and a zap: nothing decodes.
        user_setting(2);
        press("down");
        press("right");
        ASSERT_EQ(get_dvb_subtitling(), 0);
        back_to_live_tv();
        zap(TEST_COLOURS);
        zap(DEMO_INFO);
        sleep(5 * sim::SECOND);
        EXPECT_EQ(drv_subt_is_running(), 0);
        EXPECT_TRUE(no_page(true));
    });
}

/// The Czech page's presentation times in the stream's 4.8 s loop, which the network moves on by
/// the loop's length at each pass: the epoch's first page and its second version (90 kHz).
constexpr int64_t CZECH_PTS[] = {24'281, 240'281};
constexpr int64_t LOOP_TICKS = 432'000, TICKS_PER_MS = 90;

// "Demo Info" recorded with the subtitle of the menu language (Czech), which no choice of the
// user's named, through the DVR manager's messages, and played: the play starts the recorded Czech
// entry (its PID and pages) as live TV would choose it. Shown as the playback screen shows them,
// from the first stream's epoch on each page appears when the played clock reaches its PTS: an
// epoch's first page within 70 ms (the plan's pause and the palette's), the later one within
// 20 ms. After the stop live TV's page is back.
TEST_F(SubtitleDisplay, APlayedRecordingShowsItsPagesAtTheirTimesAndLiveTvsComeBack)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        zap(DEMO_INFO);
        ASSERT_TRUE(czech_page(10 * sim::SECOND)) << "live";
        uint8_t by_user = 1, stored = 0;
        db_get_channel_dvbsub_sel(get_cur_ch_index(), &by_user, &stored);
        ASSERT_EQ(by_user, 0) << "the language's choice, not the user's";
        const uint32_t recording = record_20_seconds();

        dvr_trace_switch = 1;
        const size_t before_play = machine->console().size();
        play(recording);
        ASSERT_TRUE(wait_for([] { return drv_subt_is_running() != 0; }, 5 * sim::SECOND));
        dvr_trace_switch = 0;
        EXPECT_NE(machine->console().find("DVR dvb subt start : index[1],  PID 0x303, comp[1], "
                                          "ancil[3]\n",
                                          before_play),
                  std::string::npos)
            << machine->console().substr(before_play);
        const dvr_play_av_info &av = dvr_play_ctrl_block.av;
        EXPECT_EQ(av.subt_count, 2);
        EXPECT_EQ(av.subt_index, 1);

        // Looked at every 10 ms: each page that appears in the Czech rectangle, with the played
        // clock then.
        struct seen {
            int page;
            int64_t late; ///< after its PTS, in 90 kHz ticks
            sim::Time at;
        };
        std::vector<seen> pages;
        const sim::Image references[] = {
            sim::read_png(std::filesystem::path(SCREENS) / "subtitle_czech_1.png"),
            sim::read_png(std::filesystem::path(SCREENS) / "subtitle_czech_2.png")};
        int shown = -1;
        const sim::Time from = machine->now();
        while (machine->now() < from + 14 * sim::SECOND) {
            show_played_subtitles(10 * sim::MILLISECOND);
            const sim::Image shot = machine->board.display.capture();
            int page = -1;
            for (int k = 0; k < 2; ++k)
                if (sim::compare_screen(shot, references[k], CZECH, 0).empty())
                    page = k;
            if (page >= 0 && page != shown) {
                const int64_t since = stc_now() - CZECH_PTS[page];
                pages.push_back({page, since - since / LOOP_TICKS * LOOP_TICKS, machine->now()});
            }
            shown = page;
        }
        ASSERT_GE(pages.size(), 4u) << "pages over 14 s of the play";
        EXPECT_LT(pages[0].at - from, 6 * sim::SECOND) << "the first epoch that the play holds";
        for (size_t k = 0; k < pages.size(); ++k) {
            const seen &p = pages[k];
            SCOPED_TRACE(testing::Message() << "page " << p.page + 1 << " at "
                                            << (p.at - from) / sim::MILLISECOND << " ms");
            EXPECT_EQ(p.page, pages[0].page ^ int(k % 2)) << "one after the other";
            EXPECT_LE(p.late, (p.page == 0 ? 70 : 20) * TICKS_PER_MS);
        }

        stop_play(recording);
        EXPECT_TRUE(czech_page(10 * sim::SECOND)) << "live again";
    });
}

// The user's choice in the DVB subtitle list goes with a recording: English chosen, the played
// recording shows the English page and not the Czech one; None chosen, a recording made then
// plays no DVB subtitle though Czech is the menu language's.
TEST_F(SubtitleDisplay, APlayedRecordingShowsTheTrackTheUserChose)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        zap(DEMO_INFO);
        ASSERT_TRUE(czech_page(10 * sim::SECOND)) << "live";
        choose_in_dvb_list(2);
        ASSERT_EQ(ui_current_screen(), livetv_handler);
        ASSERT_TRUE(english_page(10 * sim::SECOND)) << "live";
        const uint32_t english = record_20_seconds();
        play(english);
        show_played_subtitles(6 * sim::SECOND);
        EXPECT_EQ(drv_subt_is_running(), 1);
        EXPECT_EQ(subt_reception.composition_page, 2) << "the English entry";
        bool seen = false;
        for (int i = 0; i < 60 && !seen; ++i) {
            show_played_subtitles(100 * sim::MILLISECOND);
            seen = osd_in(ENGLISH_TOP) && osd_in(ENGLISH_STRIP);
            EXPECT_FALSE(czech_page(0));
        }
        EXPECT_TRUE(seen) << "the English page over the played picture";
        stop_play(english);
        EXPECT_TRUE(english_page(10 * sim::SECOND)) << "live again";

        choose_in_dvb_list(0);
        back_to_live_tv();
        const uint32_t none = record_20_seconds();
        play(none);
        show_played_subtitles(6 * sim::SECOND);
        EXPECT_EQ(dvr_play_ctrl_block.av.subt_index, 0);
        EXPECT_EQ(drv_subt_is_running(), 0);
        EXPECT_TRUE(no_page()) << "the user's None";
        stop_play(none);
    });
}

/// ffmpeg's overlay of its own decoding of subtitling entry `entry` (0 Czech, 1 English) on picture
/// `index` of its decoding of the stream, 720 x 576 R, G, B.
std::vector<uint8_t> ffmpeg_overlay(unsigned entry, unsigned index)
{
    return system_testing::ffmpeg_overlay(DEMO_STREAM, "-dvb_substream " + std::to_string(entry),
                                          "0:s", index);
}

/// The palette slot that an entry of the OSD plane's palette is.
int slot_of(const uint8_t *entry)
{
    return int(entry -
               reinterpret_cast<const uint8_t *>(uintptr_t(br_region_chain_ptr->front->palette))) /
           4;
}

/// Y, Cr, Cb as the display service converts them.
std::array<uint8_t, 3> converted(uint8_t y, uint8_t cr, uint8_t cb)
{
    std::array<uint8_t, 3> rgb{};
    subt_ycrcb_to_rgb(y, cr, cb, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

/// The same with each colour clamped alone, as ffmpeg converts them.
std::array<uint8_t, 3> clamped(uint8_t y, uint8_t cr, uint8_t cb)
{
    const double yy = 1.164 * (y - 16), rr = cr - 128, bb = cb - 128;
    const auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v)); };
    return {clamp(yy + 1.596 * rr), clamp(yy - 0.813 * rr - 0.392 * bb), clamp(yy + 2.017 * bb)};
}

/// The alpha of the OSD's blend class for a transparency code of the display service.
uint8_t alpha_of(uint8_t code)
{
    switch (code) {
    case STOSD_OPAQUE:
        return 255;
    case 1:
        return 191;
    case 2:
        return 127;
    case 3:
        return 63;
    default:
        return 0;
    }
}

// "Demo Info"'s pages on the screen over live video, looked at while the picture shown is one of
// the pictures of the page's time. The Czech page: every pixel is its OSD colour blended over the
// picture by the colour's alpha; each opaque pixel is exactly the display service's conversion of
// its CLUT entry (the marker's first colour lies outside the RGB cube, where the conversion drops
// the negative chroma difference); against ffmpeg's overlay of its own decoding of the Czech
// entry on its decoding of the stream, every pixel but those of that colour, which ffmpeg clamps
// channel by channel, lies within 16 of ffmpeg's nearest one around it (its overlay blends in
// 4:2:0). The English page: its text region's CLUT 1 comes on the shared ancillary page just
// before the English page's acquisition point, with its PTS, and its codes take CLUT 1's colours;
// its strip names a CLUT that the stream never sends and keeps the default 8-bit colours exactly,
// whose half transparent ones show the picture through.
TEST_F(SubtitleDisplay, PagesOverLiveVideoInTheirColoursAndAsFfmpegOverlaysThem)
{
    boot_on_the_demo_channels([&] {
        zap(DEMO_INFO);
        unsigned index = 0;
        sim::Image shot, under;
        // Waits for the page at a picture well inside its time (its first version lasts to
        // picture 59 of the loop).
        const auto look = [&](const std::function<bool()> &shows) {
            return wait_for(
                [&] {
                    if (!osd_no_overlay_shown() || !shows())
                        return false;
                    index = system_testing::shown_picture_index(machine->board.video.picture().pts,
                                                                DEMO_STREAM, 0x301);
                    shot = machine->board.display.capture();
                    under = machine->board.display.capture_under_osd();
                    return index >= 5 && index <= 54;
                },
                20 * sim::SECOND);
        };
        const auto each_pixel = [&](const std::function<void(unsigned, unsigned)> &check) {
            for (unsigned y = PAGES.y; y < PAGES.y + PAGES.height; ++y)
                for (unsigned x = PAGES.x; x < PAGES.x + PAGES.width; ++x)
                    check(x, y);
        };
        const auto blended = [&](unsigned x, unsigned y) {
            const uint8_t *e = osd_entry(x, y);
            for (int c = 0; c < 3; ++c)
                if ((e[1 + c] * e[0] + under.pixel(x, y)[c] * (255 - e[0]) + 127) / 255 !=
                    shot.pixel(x, y)[c])
                    return false;
            return true;
        };

        ASSERT_TRUE(look([&] { return czech_page(0); })) << "the Czech page";
        // The CLUT's entries (Y, Cr, Cb) that the two regions use.
        const struct {
            sim::ScreenRect rect;
            uint8_t ycrcb[3][3];
        } regions[] = {{{348, 444, 24, 12}, {{200, 170, 60}, {120, 60, 90}, {80, 110, 200}}},
                       {{276, 480, 168, 30}, {{235, 128, 128}, {16, 128, 128}, {16, 128, 128}}}};
        const std::array<uint8_t, 3> outside = converted(200, 170, 60);
        EXPECT_NE(outside, clamped(200, 170, 60)) << "a colour outside the cube";
        int not_blended = 0, opaque = 0, wrong = 0, off = 0, outside_seen = 0;
        each_pixel([&](unsigned x, unsigned y) { not_blended += !blended(x, y); });
        for (const auto &r : regions) {
            for (unsigned y = r.rect.y; y < r.rect.y + r.rect.height; ++y)
                for (unsigned x = r.rect.x; x < r.rect.x + r.rect.width; ++x) {
                    const uint8_t *e = osd_entry(x, y);
                    if (e[0] != 255)
                        continue;
                    ++opaque;
                    const std::array<uint8_t, 3> rgb = {e[1], e[2], e[3]};
                    bool known = false;
                    for (const auto &entry : r.ycrcb)
                        known = known || rgb == converted(entry[0], entry[1], entry[2]);
                    wrong += !known || !std::equal(rgb.begin(), rgb.end(), shot.pixel(x, y));
                    outside_seen += rgb == outside;
                }
        }
        EXPECT_EQ(not_blended, 0);
        EXPECT_GT(opaque, 4000);
        EXPECT_EQ(wrong, 0) << "opaque pixels not their CLUT entry's conversion";
        EXPECT_GT(outside_seen, 0);
        const std::vector<uint8_t> overlay = ffmpeg_overlay(0, index);
        each_pixel([&](unsigned x, unsigned y) {
            const uint8_t *e = osd_entry(x, y);
            if (e[0] == 255 && std::array<uint8_t, 3>{e[1], e[2], e[3]} == outside)
                return;
            off += off_ffmpeg(shot, overlay, x, y) > 16;
        });
        EXPECT_EQ(off, 0) << "pixels away from ffmpeg's overlay, at picture " << index;

        set_main_subtitle_lang(static_cast<uint8_t>(iso639_code_index("eng")));
        zap(TEST_COLOURS);
        zap(DEMO_INFO);
        ASSERT_TRUE(look([&] { return osd_in(ENGLISH_TOP) && osd_in(ENGLISH_STRIP); }))
            << "the English page";
        // CLUT 1's 8-bit entries 1-3 (Y, Cr, Cb), the codes of the English text.
        const uint8_t clut_1[3][3] = {{210, 146, 16}, {16, 128, 128}, {41, 110, 240}};
        constexpr sim::ScreenRect ENGLISH_TEXT = {266, 470, 188, 30};
        int not_default = 0, not_clut_1 = 0, clut_1_seen = 0, through = 0;
        not_blended = 0;
        std::map<uint8_t, int> alphas;
        each_pixel([&](unsigned x, unsigned y) {
            not_blended += !blended(x, y);
            const uint8_t *e = osd_entry(x, y);
            const int slot = slot_of(e);
            if (e[0] == 0)
                return;
            ++alphas[e[0]];
            const bool text = x >= ENGLISH_TEXT.x && x < ENGLISH_TEXT.x + ENGLISH_TEXT.width &&
                              y >= ENGLISH_TEXT.y && y < ENGLISH_TEXT.y + ENGLISH_TEXT.height;
            if (text && slot >= 1 && slot <= 3) {
                const uint8_t *entry = clut_1[slot - 1];
                const std::array<uint8_t, 3> rgb = converted(entry[0], entry[1], entry[2]);
                not_clut_1 += !std::equal(rgb.begin(), rgb.end(), e + 1) || e[0] != 255;
                ++clut_1_seen;
                return;
            }
            const STOSD_Colour &colour = subt_default_clut_8bit[slot];
            not_default += colour.r != e[1] || colour.g != e[2] || colour.b != e[3] ||
                           alpha_of(colour.transparency) != e[0];
            through += e[0] != 255 && !std::equal(e + 1, e + 4, shot.pixel(x, y)) &&
                       !std::equal(e + 1, e + 4, under.pixel(x, y));
        });
        EXPECT_EQ(not_blended, 0);
        EXPECT_EQ(not_clut_1, 0) << "text colours not CLUT 1's";
        EXPECT_GT(clut_1_seen, 4000) << "the text region in CLUT 1's colours";
        EXPECT_EQ(not_default, 0) << "strip colours not the default 8-bit CLUT's";
        EXPECT_GT(alphas[127], 100) << "half transparent";
        EXPECT_GT(alphas[255], 4000) << "opaque";
        EXPECT_GT(through, 200) << "pixels that show the picture through";
    });
}

/// Where the teletext subtitle page 888 shows its row 23.
constexpr sim::ScreenRect TELETEXT_ROW = {92, 510, 154, 20};

// With DVB-subtitling off, "Demo Info"'s teletext subtitle list: None removes the Czech page 888
// at once, and the Czech row chosen shows it over the picture again; a recording made then plays
// the page in the Czech national option that the row's language gives (its "á").
TEST_F(SubtitleDisplay, TeletextSubtitlesChosenInTheListLiveAndInPlayback)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        const sim::Image page =
            sim::read_png(std::filesystem::path(SCREENS) / "teletext_subtitle_888.png");
        // The page over the picture, up to the picture's noise through its cells.
        const auto teletext_page = [&](sim::Time limit) {
            return wait_for(
                [&] { return sim::compare_screen(screen(), page, TELETEXT_ROW, 40).empty(); },
                limit);
        };
        set_dvb_subtitling(0);
        zap(DEMO_INFO);
        ASSERT_TRUE(teletext_page(15 * sim::SECOND)) << "the language's page";

        // The list's rows: None and Czech; a move starts or stops the page at once.
        const struct {
            const char *what, *key;
            int on;
        } choices[] = {{"None", "up", 0}, {"Czech", "down", 1}};
        for (const auto &c : choices) {
            press("subtitle");
            ASSERT_EQ(ui_current_screen(), osd_subtitle_language_handler) << c.what;
            press(c.key);
            EXPECT_EQ(osd_ttxt_subtitle_is_on(), c.on) << c.what;
            press("ok");
            ASSERT_EQ(ui_current_screen(), livetv_handler) << c.what;
            EXPECT_EQ(teletext_page((c.on ? 15 : 6) * sim::SECOND), c.on == 1) << c.what;
        }
        uint8_t by_user = 0, stored = 0;
        db_get_channel_sub_sel(get_cur_ch_index(), &by_user, &stored);
        EXPECT_EQ(by_user, 1);
        EXPECT_EQ(stored, 1);

        const uint32_t recording = record_20_seconds();
        play(recording);
        const dvr_play_av_info &av = dvr_play_ctrl_block.av;
        EXPECT_EQ(av.ttx_index, 1);
        EXPECT_EQ(av.ttx_language[0], iso639_code_index("cze"));
        // Pumped as the playback screen pumps the teletext subtitles.
        const bool shown = wait_for(
            [&] {
                if (zel_dvr_is_subtitle_on())
                    osd_ttxt_process();
                return sim::compare_screen(screen(), page, TELETEXT_ROW, 40).empty();
            },
            15 * sim::SECOND);
        EXPECT_TRUE(shown) << "the page over the played picture";
        EXPECT_EQ(ttxt_subtitle_language, iso639_code_index("cze"));
        stop_play(recording);
    });
}

/// "Demo Info"'s transponder with the service's PMT in version 1: its teletext on another PID, with
/// a second subtitle entry, English on page 889, beside the Czech one.
constexpr const char *SECOND_TELETEXT_ENTRY = R"(network id=0xFF01 name="Demo Cable"
clock utc=2026-03-02T18:10:00
transponder name=special id=3 frequency=338000 symbol_rate=6900 qam=256 rate=4000000 duration=4800ms
  service id=301 name="Demo Info" provider="Demo Cable" pmt_pid=0x300 version=1
    video pid=0x301 file=counter.m2v
    audio pid=0x302 file=low.mp2 language=eng
    subtitle pid=0x303 file=demo_info.sub
      entry language=cze composition=1 ancillary=3
      entry language=eng composition=2 ancillary=3
    teletext pid=0x305 file=demo_info.ttx
      entry language=eng type=1 magazine=1 page=0x00
      entry language=cze type=2 magazine=8 page=0x88
      entry language=eng type=2 magazine=8 page=0x89
  service id=351 name="Tuning Fork" provider="Demo Cable" type=radio pmt_pid=0x310
    audio pid=0x311 file=beep.mp2 language=eng
)";

// With DVB-subtitling off, the teletext subtitle list's None on "Demo Info" holds through a
// recording: live TV shows no teletext subtitle while it records (the Czech page that the menu
// language chose before stays off), also after the service's PMT gains a second teletext entry
// in the middle of it; the recording plays none, from its start and from the blocks written
// after the change, and the playback's pause and play start none either.
TEST_F(SubtitleDisplay, TeletextNoneHoldsWhileRecordingAndInThePlayback)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        const sim::Image page =
            sim::read_png(std::filesystem::path(SCREENS) / "teletext_subtitle_888.png");
        const auto page_shown = [&] {
            return sim::compare_screen(screen(), page, TELETEXT_ROW, 40).empty();
        };
        set_dvb_subtitling(0);
        zap(DEMO_INFO);
        ASSERT_TRUE(wait_for(page_shown, 15 * sim::SECOND)) << "the language's page";
        press("subtitle");
        ASSERT_EQ(ui_current_screen(), osd_subtitle_language_handler);
        press("up");
        press("ok");
        ASSERT_EQ(ui_current_screen(), livetv_handler);
        uint8_t by_user = 0, stored = 1;
        db_get_channel_sub_sel(get_cur_ch_index(), &by_user, &stored);
        ASSERT_EQ(by_user, 1);
        ASSERT_EQ(stored, 0);

        /// None on live TV for `duration`, looked at every 100 ms.
        const auto none_live = [&](sim::Time duration, const char *when) {
            for (const sim::Time until = machine->now() + duration; machine->now() < until;) {
                ASSERT_EQ(osd_ttxt_subtitle_is_on(), 0) << when;
                ASSERT_FALSE(page_shown()) << when;
                sleep(100 * sim::MILLISECOND);
            }
        };
        none_live(5 * sim::SECOND, "before the recording");
        const uint16_t channel = get_cur_ch_index();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, channel, 2, 0, REC_KIND_USER), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() != 0; }));
        const uint32_t recording = record_file[0].table_index;
        none_live(15 * sim::SECOND, "while recording");

        // The network gives the service a second teletext subtitle entry.
        const tsbuild::Network moved = tsbuild::read_network(SECOND_TELETEXT_ENTRY);
        const auto stream = std::make_shared<const std::vector<uint8_t>>(
            tsbuild::build_stream(moved, moved.transponders.at(0), MEDIA_DIR));
        machine->take_console();
        for (sim::CableTuner *tuner : {&machine->board.tuner_a, &machine->board.tuner_b}) {
            if (const sim::CableTransponder *on = tuner->transponder())
                tuner->player().play_padded(stream, on->stream_rate, on->channel_rate());
        }
        ASSERT_TRUE(wait_for([&] {
            return machine->console().find("REC: version change") != std::string::npos;
        })) << machine->console();
        none_live(15 * sim::SECOND, "while recording, after the change");
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        none_live(3 * sim::SECOND, "after the recording");

        machine->take_console();
        play(recording);
        const dvr_play_av_info &av = dvr_play_ctrl_block.av;
        EXPECT_EQ(av.ttx_index, 0) << "the user's None";
        /// No teletext subtitle over the played picture for `duration`, pumped as the playback
        /// screen pumps them.
        const auto none_played = [&](sim::Time duration, const char *when) {
            for (const sim::Time until = machine->now() + duration; machine->now() < until;) {
                if (zel_dvr_is_subtitle_on())
                    osd_ttxt_process();
                ASSERT_EQ(osd_ttxt_subtitle_is_on(), 0) << when;
                ASSERT_FALSE(page_shown()) << when;
                sleep(100 * sim::MILLISECOND);
            }
        };
        none_played(10 * sim::SECOND, "from the start");
        ASSERT_TRUE(wait_for([&] {
            return machine->console().find("play pid changed") != std::string::npos;
        })) << machine->console();
        EXPECT_EQ(av.ttx_count, 2) << "the blocks after the change";
        EXPECT_EQ(av.ttx_index, 0) << "the user's None, after the change";
        none_played(3 * sim::SECOND, "after the change");
        // Pause and play: the play starts the chosen subtitles again.
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PAUSE, 0, 0), 0);
        sleep(2 * sim::SECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0), 0);
        none_played(6 * sim::SECOND, "after pause and play");
        stop_play(recording);
    });
}

} // namespace
