// The channel search on the whole firmware, with keys pressed on the remote control through the
// front-panel model: Manual Search's signal box with the network file's level and quality, and an
// Auto Search over the demo network, its texts against FreeType's rendering at their places, then
// live TV on the channel the search made current.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/search.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "sim/network.h"
#include "sim/screen.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/full_image_testing.h"
#include "tests/system/testing/media_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/setup/search.h"
#include "ui/setup/setup.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/testing/plane_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint8_t TEXT_COLOUR = 70, NEW_NAME_COLOUR = 126, BANNER_COLOUR = 54, CLEAR = 254;

sim::BoardConfig on_network(const std::filesystem::path &channel_file)
{
    sim::BoardConfig config;
    config.network = sim::load_network(channel_file);
    return config;
}

class SearchOnTheFullImage : public testing::Test, public test::Machine
{
protected:
    explicit SearchOnTheFullImage(const std::filesystem::path &channel_file)
        : Machine(on_network(channel_file))
    {
    }

    /// Boots the image and leaves factory-test mode, whose channels go with it.
    void boot_without_channels()
    {
        full_image::boot(*this, 3 * sim::SECOND);
        type("login\rpumek\rtumbak\r");
        sleep(sim::SECOND);
        type("factory\r");
        sleep(2 * sim::SECOND);
    }

    void press(const char *name) { full_image::press(*this, name); }
    void press(std::initializer_list<const char *> names) { full_image::press(*this, names); }

    void press_times(const char *name, unsigned times)
    {
        for (unsigned i = 0; i < times; ++i)
            press(name);
    }
};

using vela_testing::plane_box;

/// Both pictures as rows of hexadecimal colour indexes, "." for `quiet`.
std::string rows_of(const std::vector<uint8_t> &shown, const std::vector<uint8_t> &expected, int w,
                    uint8_t quiet)
{
    std::string text;
    for (const auto *picture : {&shown, &expected}) {
        text += picture == &shown ? "shown:\n" : "FreeType:\n";
        for (size_t i = 0; i < picture->size(); ++i) {
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02x", (*picture)[i]);
            text += (*picture)[i] == quiet ? ".." : cell;
            if ((i + 1) % size_t(w) == 0)
                text += "\n";
        }
    }
    return text;
}

/// The box at (x, y) of the screen shows `text` drawn at its top left corner in `colour`, with the
/// text drawing's shadow, on `background`, as FreeType renders it.
testing::AssertionResult shows_text(const std::string &text, int x, int y, int w, uint8_t colour,
                                    uint8_t background)
{
    constexpr int H = 26;
    const std::vector<uint8_t> expected = vela_testing::freetype_picture(
        text, w, H, 0, 0, colour, Vela_GR_Shadow_Colour(colour), background);
    const std::vector<uint8_t> shown = plane_box(x, y, w, H);
    if (shown == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" at " << x << ", " << y << "\n"
                                       << rows_of(shown, expected, w, background);
}

/// The same where the background is a picture: only the text's and its shadow's pixels count.
testing::AssertionResult shows_text_over(const std::string &text, int x, int y, int w,
                                         uint8_t colour)
{
    constexpr int H = 26;
    constexpr uint8_t NOTHING = 0;
    const std::vector<uint8_t> expected = vela_testing::freetype_picture(
        text, w, H, 0, 0, colour, Vela_GR_Shadow_Colour(colour), NOTHING);
    const std::vector<uint8_t> shown = plane_box(x, y, w, H);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != NOTHING && shown[i] != expected[i])
            return testing::AssertionFailure() << "\"" << text << "\" at " << x << ", " << y << "\n"
                                               << rows_of(shown, expected, w, NOTHING);
    }
    return testing::AssertionSuccess();
}

// ---- Manual Search's signal box

class SignalBox : public SearchOnTheFullImage
{
protected:
    SignalBox() : SearchOnTheFullImage(write_network()) {}

    static std::filesystem::path write_network()
    {
        // A carrier without a stream, at a level and quality of its own.
        const std::filesystem::path file = test::scratch_file("signal_box.conf");
        std::ofstream(file) << "[CHANNEL]\n"
                               "\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n"
                               "\tFREQUENCY = 114000000\n"
                               "\tSYMBOL_RATE = 6875000\n"
                               "\tMODULATION = QAM/64\n"
                               "\tSIGNAL_LEVEL = 57\n"
                               "\tSIGNAL_QUALITY = 43\n";
        return file;
    }

    /// The box's percentages: "NN%" right in its level and quality rows, on the box's colour. A
    /// locked quality reading is up to 2 below the carrier's (the driver's jitter).
    static testing::AssertionResult box_shows(int level, int quality)
    {
        // The box is at x 107 and 530 wide; the numbers' fields are the last 78 pixels of the
        // rows at 176 + 10 and 176 + 40, the text 28 pixels into them, 5 below their top.
        const int y = osd_signal_box_last_y();
        constexpr int TEXT_X = 107 + 176 + (530 - 186) - 78 + 28;
        const auto percent = [](int value) {
            char text[8];
            std::snprintf(text, sizeof text, "%02d%%", value);
            return std::string(text);
        };
        testing::AssertionResult shown =
            shows_text(percent(level), TEXT_X, y + 10 + 5, 50, TEXT_COLOUR, CLEAR);
        if (!shown)
            return shown;
        for (int reading = quality; reading >= std::max(quality - 2, 0); --reading) {
            shown = shows_text(percent(reading), TEXT_X, y + 40 + 5, 50, TEXT_COLOUR, CLEAR);
            if (shown)
                break;
        }
        return shown;
    }
};

TEST_F(SignalBox, ShowsTheNetworksLevelAndQualityOnACarriedTransponderAndZeroElsewhere)
{
    run([&] {
        boot_without_channels();
        // "Installation", then "Manual Search" above "Auto Search".
        press({"menu", "down", "right", "up", "ok"});
        press({"1", "1", "4", "0", "down", "down", "6", "8", "7", "5"});
        // Locked, and the box refreshed (every 20 idle passes).
        sleep(3 * sim::SECOND);
        EXPECT_TRUE(box_shows(57, 43));
        press({"up", "up", "1", "2", "2", "0"});
        sleep(3 * sim::SECOND);
        EXPECT_TRUE(box_shows(0, 0));
        press({"1", "1", "4", "0"});
        sleep(3 * sim::SECOND);
        EXPECT_TRUE(box_shows(57, 43));
    });
}

// ---- Auto Search over the demo network

class AutoSearch : public SearchOnTheFullImage
{
protected:
    AutoSearch() : SearchOnTheFullImage(STB_DEMO_NETWORK) { time_limit = 20 * sim::MINUTE; }

    /// The index of the cable channel at `mhz`.
    static unsigned channel_at(uint32_t mhz)
    {
        for (unsigned n = 0; n < CABLE_CHANNEL_COUNT; ++n)
            if (get_cable_channel_freq(n) == mhz * 1000)
                return n;
        ADD_FAILURE() << mhz << " MHz is not a cable channel";
        return 0;
    }

    /// Opens the focused frequency row's selection pop-up and chooses `to` there, from `from`.
    void choose_in_popup(unsigned from, unsigned to)
    {
        press("ok");
        press_times("down", (to + CABLE_CHANNEL_COUNT - from) % CABLE_CHANNEL_COUNT);
        press("ok");
    }
};

// The search screen's regions: the transponder line at (101, 160), the found names at (101, 197).
constexpr int LINE_X = 101, LINE_Y = 160, FOUND_X = 101, FOUND_Y = 197;

TEST_F(AutoSearch, ShowsItsProgressAndFoundNamesAndLeavesForTheChannelItMadeCurrent)
{
    run([&] {
        boot_without_channels();
        press({"menu", "down", "right", "ok"});
        uint8_t first, last, qam[5];
        uint16_t rate[3];
        get_auto_search_param(&first, &last, &rate[0], &rate[1], &rate[2], &qam[0], &qam[1],
                              &qam[2], &qam[3], &qam[4]);
        choose_in_popup(first, channel_at(306));
        press("down");
        choose_in_popup(last, channel_at(418));
        press({"down", "6", "8", "7", "5", "down", "6", "9", "0", "0", "down", "7", "0", "0", "0"});
        // 16- and 32-QAM stay off, 64 on (the stored default); 128 and 256 on.
        press({"down", "down", "down", "down", "right", "down", "right", "down", "ok"});
        sleep(500 * sim::MILLISECOND);
        ASSERT_EQ(ui_current_screen(), search_progress_handler);
        // The title centred in its bar (103, 74, 250 wide), 20 below the bar's top.
        const char *title = ui_text_table(735);
        ASSERT_STREQ(title, "Search Channels");
        EXPECT_TRUE(shows_text_over(title, 103 + (250 - dvb_text_get_width(title)) / 2, 74 + 20,
                                    dvb_text_get_width(title) + 2, 53));
        EXPECT_TRUE(shows_text("306/64/6875", LINE_X + 12, LINE_Y + 5, 150, TEXT_COLOUR, CLEAR));
        EXPECT_TRUE(shows_text("01%", LINE_X + 470, LINE_Y + 5, 50, TEXT_COLOUR, CLEAR));

        // The first entry's services, as they are found: one column of four rows, 30 apart.
        const char *names[] = {"Lantern One", "Lantern Two", "Radio Lantern"};
        const auto names_shown = [&] {
            testing::AssertionResult shown = testing::AssertionSuccess();
            for (int row = 0; row < 3 && shown; ++row)
                shown = shows_text(names[row], FOUND_X + 22, FOUND_Y + 14 + 30 * row, 154,
                                   NEW_NAME_COLOUR, CLEAR);
            return shown;
        };
        // In the colour of new names until the next entry is done.
        for (int i = 0; i < 100 && !names_shown(); ++i)
            sleep(100 * sim::MILLISECOND);
        EXPECT_TRUE(names_shown());

        // 15 channels, 3 rates, 3 modulations; 100% at the end.
        for (int i = 0;
             i < 1200 && !shows_text("100%", LINE_X + 470, LINE_Y + 5, 50, TEXT_COLOUR, CLEAR); ++i)
            sleep(500 * sim::MILLISECOND);
        EXPECT_TRUE(shows_text("100%", LINE_X + 470, LINE_Y + 5, 50, TEXT_COLOUR, CLEAR));
        sleep(3 * sim::SECOND);
        // All but the services of 402 MHz (5606 kS/s).
        EXPECT_EQ(db_get_max_ch(), 11);
        press({"ok", "exit"});
        sleep(sim::SECOND);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        const uint16_t current = get_cur_ch_index();
        ASSERT_LT(current, db_get_max_ch());
        EXPECT_STREQ(db_get_channel_name(current), "Test Colours");
        // The banner's channel line at (74, 421): number, then the name 10 pixels after it.
        char number[8];
        std::snprintf(number, sizeof number, "%d", db_get_channel_number(current));
        EXPECT_TRUE(shows_text_over(number, 74 + 4, 421 + 4, dvb_text_get_width(number) + 2,
                                    BANNER_COLOUR));
        EXPECT_TRUE(shows_text_over("Test Colours", 74 + 4 + dvb_text_get_width(number) + 10,
                                    421 + 4, dvb_text_get_width("Test Colours") + 2,
                                    BANNER_COLOUR));
        // Its picture above the banner: ffmpeg's decoding of the service's pattern, at the
        // picture that the decoder shows.
        system_testing::expect_media_picture(*this, DEMO_DIR "/factory_c.ts", 0x180, DEMO_COLOURS,
                                             0, 380, "the found channel");
    });
}

} // namespace
