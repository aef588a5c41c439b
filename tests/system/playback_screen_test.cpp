// The playback screen on the whole firmware with the demo network's channels: REC on Lantern One
// for a minute, stopped in "REC Information", OK in the recorded-file list. The banner at (70, 400)
// over the 576-line picture shows the title, the position that moves with the play and the
// duration as FreeType renders them, and the screen is those texts and the rest of the OSD over
// ffmpeg's decoding of the picture the decoder shows; PAGE DOWN twice, then PAGE UP lists both
// bookmarks, whose rows FreeType renders alike; OK jumps, EXIT goes back to the playback screen;
// OK and DVR open the list with its play line moving, EXIT returns; STOP to live TV.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/osd.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_text.h"

namespace
{

using system_testing::region_at;

constexpr uint16_t LANTERN_ONE = 0;
constexpr uint8_t CZECH = 2;

/// The pixels of a rectangle of a region, row after row.
std::vector<uint8_t> crop(const Vela_Region *r, int x, int y, int w, int h)
{
    std::vector<uint8_t> out;
    if (!r)
        return out;
    for (int row = y; row < y + h; ++row)
        out.insert(out.end(), r->pixels + row * r->w + x, r->pixels + row * r->w + x + w);
    return out;
}

/// FreeType's rendering of one text at (0, dy) of a w x h box over a ground colour.
std::vector<uint8_t> rendered(int w, int h, uint8_t ground, int dx, int dy, const std::string &text,
                              uint8_t colour)
{
    return system_testing::rendered(w, h, ground, {{dx, dy, text, colour}});
}

std::string hms(uint32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

/// The list's play lines drawn while noted.
std::vector<std::string> play_lines;

void note_play_line(const Vela_Text_Drawn &drawn)
{
    if (std::string_view(drawn.text).find("PLAY : ") != std::string_view::npos)
        play_lines.emplace_back(drawn.text);
}

/// A text of the banner as FreeType renders it: its box, banner-relative, and the box's pixels.
struct banner_text {
    std::string what;
    int x, y, w, h;
    std::vector<uint8_t> pixels;
};

/// The banner's title, position and duration at their places.
std::vector<banner_text> banner_texts(const std::string &title, uint32_t position,
                                      uint32_t duration)
{
    std::vector<banner_text> out;
    const int title_w = dvb_text_get_width(title.c_str());
    out.push_back(
        {"the title " + title, 153, 10, title_w, 28, rendered(title_w, 28, 254, 0, 5, title, 54)});
    for (const auto &[y, seconds, what] :
         {std::tuple{58, position, "the position "}, std::tuple{86, duration, "the duration "}}) {
        const std::string text = hms(seconds);
        const int w = dvb_text_get_width(text.c_str());
        out.push_back({what + text, 483, y, w, 20, rendered(w, 20, 254, 0, 0, text, 70)});
    }
    return out;
}

/// The shown OSD with `texts` in the banner put in as FreeType renders them, blended by the
/// graphics plane's palette over `picture` (R, G, B rows of 720 x 576).
std::vector<uint8_t> composed(std::vector<uint8_t> picture, const std::vector<banner_text> &texts)
{
    const hal_osd_region &front = *br_region_chain_ptr->front;
    EXPECT_EQ(front.format, OSD_FORMAT_RGB8);
    const auto *shown = reinterpret_cast<const uint8_t *>(uintptr_t(front.current_pixel_buffer));
    const auto *palette = reinterpret_cast<const uint8_t *>(uintptr_t(front.palette));
    std::vector<uint8_t> osd(720 * 576);
    for (int y = 0; y < 576; ++y)
        std::copy_n(shown + y * front.stride, 720, osd.begin() + y * 720);
    for (const banner_text &t : texts)
        for (int row = 0; row < t.h; ++row)
            std::copy_n(t.pixels.begin() + row * t.w, t.w,
                        osd.begin() + (pvr_play.banner->y + t.y + row) * 720 + pvr_play.banner->x +
                            t.x);
    for (size_t i = 0; i < osd.size(); ++i) {
        const uint8_t *entry = palette + 4 * osd[i];
        for (int c = 0; c < 3; ++c) {
            uint8_t &out = picture[i * 3 + size_t(c)];
            out = uint8_t((entry[1 + c] * entry[0] + out * (255 - entry[0]) + 127) / 255);
        }
    }
    return picture;
}

class PlaybackScreenOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    /// The demo channels with a formatted disk, then `body`.
    void boot(const std::function<void()> &body)
    {
        boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, body);
    }

    /// The banner's texts against FreeType's rendering in the region and, over ffmpeg's decoding
    /// of the shown picture with the rest of the OSD, on the screen: there each opaque pixel of a
    /// text's box exact, the screen as a whole within the video's tolerance.
    void expect_banner(const std::string &title, uint32_t position, uint32_t duration)
    {
        const std::vector<banner_text> texts = banner_texts(title, position, duration);
        for (const banner_text &t : texts)
            EXPECT_TRUE(crop(pvr_play.banner, t.x, t.y, t.w, t.h) == t.pixels) << t.what;
        const std::vector<uint8_t> picture = system_testing::shown_media_picture(
            *machine, DEMO_DIR "/factory_a.ts", 0x200, MEDIA_DIR "/pattern.m2v", "the banner");
        ASSERT_FALSE(picture.empty());
        const std::vector<uint8_t> expected = composed(picture, texts);
        const sim::Image screen = machine->board.display.capture();
        system_testing::expect_like_picture(screen, expected, 0, 0, 720, 576,
                                            "the screen under the banner");
        const auto *palette =
            reinterpret_cast<const uint8_t *>(uintptr_t(br_region_chain_ptr->front->palette));
        for (const banner_text &t : texts) {
            int wrong = 0, opaque = 0;
            for (int row = 0; row < t.h; ++row)
                for (int col = 0; col < t.w; ++col) {
                    if (palette[4 * t.pixels[size_t(row * t.w + col)]] != 255)
                        continue;
                    const unsigned x = unsigned(pvr_play.banner->x + t.x + col);
                    const unsigned y = unsigned(pvr_play.banner->y + t.y + row);
                    ++opaque;
                    wrong += !std::equal(screen.pixel(x, y), screen.pixel(x, y) + 3,
                                         &expected[(y * 720 + x) * 3]);
                }
            EXPECT_GT(opaque, 0) << t.what;
            EXPECT_EQ(wrong, 0) << t.what << " on the screen";
        }
    }

    test::TempDir state;
};

TEST_F(PlaybackScreenOnTheDemoChannels, BannerTextsMoveAndTheBookmarksListed)
{
    boot([&] {
        press("1");
        press("ok");
        ASSERT_TRUE(wait_for([] { return get_cur_ch_index() == LANTERN_ONE; }));
        sleep(3 * sim::SECOND);
        press("record");
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 1; }));
        sleep(60 * sim::SECOND);
        press("stop");
        press("stop");
        press("left");
        press("ok");
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        sleep(2 * sim::SECOND);
        press("dvr");
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press("ok");
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == pvr_play_handler; }));
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
        sleep(4 * sim::SECOND);
        // INFO brings a hidden banner back.
        const auto banner_shown = [&] {
            if (!pvr_play_banner_shown())
                press("info");
            return pvr_play_banner_shown() != 0;
        };

        // The banner where a 576-line picture puts it, and the icon's place.
        ASSERT_NE(pvr_play.banner, nullptr);
        EXPECT_EQ(pvr_play.banner, region_at(70, 400, 580, 120));
        EXPECT_EQ(pvr_play.icon, region_at(600, 70, 68, 64));
        ASSERT_TRUE(banner_shown());
        const std::string title = "1 " + std::string(pvr_play_get_file_name());
        // The position is the play manager's and moves with the play.
        const uint32_t first = uint32_t(pvr_play.file_position);
        EXPECT_GT(first, 0u);
        EXPECT_GE(pvr_play_file_info.seconds, 55u);
        expect_banner(title, first, pvr_play_file_info.seconds);
        sleep(3 * sim::SECOND);
        ASSERT_TRUE(banner_shown());
        const uint32_t later = uint32_t(pvr_play.file_position);
        EXPECT_GT(later, first);
        expect_banner(title, later, pvr_play_file_info.seconds);

        // Two bookmarks, listed in the pop-up with their times.
        press("pagedown");
        sleep(3 * sim::SECOND);
        press("pagedown");
        const pxf_file_handle *file = dvr_play_ctrl_block.file;
        ASSERT_NE(file, nullptr);
        const uint32_t marks[] = {be32(file->header + FH_BOOKMARKS + 4) / 1000,
                                  be32(file->header + FH_BOOKMARKS + 8) / 1000};
        EXPECT_EQ(be32(file->header + FH_BOOKMARKS), 2u);
        EXPECT_LT(marks[0], marks[1]);
        press("pageup");
        ASSERT_EQ(ui_current_screen(), osd_index_popup_handler);
        const char *index = ui_text_in_column(CZECH, 379);
        for (int row = 0; row < 2; ++row) {
            const Vela_Region *r = region_at(70, 92 + 30 * row, 248, 26);
            ASSERT_NE(r, nullptr) << row;
            const std::string text =
                std::to_string(row + 1) + ". " + index + " - " + hms(marks[row]);
            EXPECT_TRUE(system_testing::pixels_of(r) ==
                        rendered(248, 26, row == 0 ? 248 : 17, 10, 3, text, row == 0 ? 252 : 70))
                << text;
        }
        EXPECT_EQ(region_at(70, 152, 248, 26), nullptr) << "a third row";
        press("exit");
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);

        // OK and DVR open the list over the play, whose line moves with it; EXIT comes back.
        for (const char *key : {"ok", "dvr"}) {
            play_lines.clear();
            vela_text_drawn_notify = note_play_line;
            press(key);
            EXPECT_EQ(ui_current_screen(), pvr_list_handler) << key;
            sleep(4 * sim::SECOND);
            vela_text_drawn_notify = nullptr;
            const std::string head = "PLAY : 1 " + std::string(pvr_play_get_file_name()) + " (";
            std::vector<uint32_t> times;
            for (const std::string &line : play_lines) {
                unsigned h = 0, m = 0, sec = 0;
                const size_t at = line.find(head);
                ASSERT_NE(at, std::string::npos) << line;
                char end = 0;
                ASSERT_EQ(std::sscanf(line.c_str() + at + head.size(), "%2u:%2u:%2u%c", &h, &m,
                                      &sec, &end),
                          4)
                    << line;
                EXPECT_EQ(line.substr(at), head + hms(h * 3600 + m * 60 + sec) + ")") << line;
                times.push_back(h * 3600 + m * 60 + sec);
            }
            ASSERT_GE(times.size(), 2u) << key;
            EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << key;
            EXPECT_GE(times.back(), times.front() + 2) << key << ": the line moves";
            press("exit");
            EXPECT_EQ(ui_current_screen(), pvr_play_handler) << key;
            EXPECT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE) << key;
        }
        press("stop");
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
    });
}

} // namespace
