// The subtitle lists on the whole firmware, on a network whose services announce DVB subtitles and
// teletext subtitle pages: Manual Search stores the services, User Profile turns DVB-subtitling
// on, and the subtitle key opens the lists, whose rows and note are compared with FreeType's
// rendering of their texts. The choice of a track is saved and opens the list on it after a power
// cycle; None leads into the teletext list. The screens there are the references of the scenario
// networks/subtitle_lists.scn.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/lang/iso639.h"
#include "sim/network.h"
#include "sim/screen.h"
#include "sim/temp_dir.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "tests/system/testing/zap_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_text.h"

namespace
{

using system_testing::pixels_of;
using system_testing::region_at;
using system_testing::rendered;

/// The texts drawn since the last clear.
std::vector<std::string> drawn;

const char *text(uint16_t id)
{
    const char *t = ui_text_table(id);
    return t ? t : "";
}

/// The name of a language code in the menu language.
std::string language(const char *code)
{
    return text(iso639_name_text(static_cast<uint8_t>(iso639_code_index(code))));
}

class SubtitleLists : public testing::Test
{
protected:
    void boot(const std::function<void()> &body)
    {
        sim::BoardConfig config;
        config.state_dir = state.path();
        config.network = sim::load_network(SUBTITLE_NETWORK);
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->run([&] {
            usrAppInit();
            ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
            sleep(3 * sim::SECOND);
            vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
                drawn.push_back(d.text ? d.text : "");
            };
            body();
            vela_text_drawn_notify = nullptr;
        });
        machine.reset();
    }

    void sleep(sim::Time t) { machine->sleep(t); }
    /// With STB_SHOTS set to a folder, the screen as a PNG file there, for a look by hand.
    void shot(const char *name)
    {
        if (const char *folder = std::getenv("STB_SHOTS"))
            sim::write_png(std::filesystem::path(folder) / (std::string(name) + ".png"),
                           machine->board.display.capture());
    }
    void press(const char *name) { system_testing::press(*machine, name, 920 * sim::MILLISECOND); }
    void press(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            press(name);
    }
    template <typename F>
    bool wait_for(F condition, sim::Time limit = 20 * sim::SECOND)
    {
        return system_testing::wait_for(*machine, condition, limit);
    }

    /// Out of factory-test mode, Manual Search on 114 MHz at 6875 ksymbol/s, then DVB-subtitling
    /// on in User Profile.
    void search_and_turn_subtitles_on()
    {
        machine->type("login\rpumek\rtumbak\r");
        sleep(sim::SECOND);
        machine->type("factory\r");
        sleep(2 * sim::SECOND);
        press({"menu", "down", "right", "up", "ok"});
        press({"1", "1", "4", "0", "down", "down", "6", "8", "7", "5", "down", "down", "down"});
        press("ok");
        sleep(20 * sim::SECOND);
        // The result's view mode, then live TV on the first service found.
        for (int i = 0; i < 3 && ui_current_screen() != livetv_handler; ++i)
            press("exit");
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        ASSERT_EQ(db_count_channels(), 4);
        // User Setting's third row, User Profile, and its second row, DVB-subtitling.
        // The menu opens on the group last used, Installation: up to User Setting.
        press({"menu", "up", "right", "down", "down", "ok", "down"});
        // On by default: off, then on again.
        ASSERT_EQ(get_dvb_subtitling(), 1);
        press("right");
        ASSERT_EQ(get_dvb_subtitling(), 0);
        press("right");
        shot("profile");
        for (int i = 0; i < 4 && ui_current_screen() != livetv_handler; ++i)
            press("exit");
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        ASSERT_EQ(get_dvb_subtitling(), 1);
    }

    /// Whether the screen shows the scenario's reference in its rectangle: the references of
    /// networks/subtitle_lists.scn are the screens whose rows this test compares with FreeType.
    bool shows_reference(const char *name, sim::ScreenRect rect)
    {
        return sim::compare_screen(machine->board.display.capture(),
                                   sim::read_png(std::filesystem::path(SCREENS) / name), rect, 0)
            .empty();
    }

    /// Zaps to the service of that name by its number.
    void zap_to(const char *name)
    {
        system_testing::zap_to(*machine, name, 920 * sim::MILLISECOND);
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        sleep(3 * sim::SECOND);
    }

    /// Row `line` of the window shows `row_text`, focused or not, as FreeType renders it.
    static testing::AssertionResult row_shows(int line, bool scroll, int w_plain, int w_scroll,
                                              const std::string &row_text, bool focused)
    {
        const int32_t x = scroll ? 84 : 70, w = scroll ? w_scroll : w_plain;
        const Vela_Region *r = region_at(x, 92 + 30 * line, w, 26);
        if (!r)
            return testing::AssertionFailure() << "no row " << line;
        const uint8_t ground = focused ? 248 : 17, colour = focused ? 252 : 70;
        const int text_x = (w - dvb_text_get_width(row_text.c_str())) / 2;
        if (pixels_of(r) == rendered(w, 26, ground, {{text_x, 2, row_text, colour}}))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "row " << line << " is not " << testing::PrintToString(row_text);
    }
    static testing::AssertionResult dvb_row(int line, bool scroll, const std::string &t,
                                            bool focused)
    {
        return row_shows(line, scroll, 178, 164, t, focused);
    }
    static testing::AssertionResult ttx_row(int line, bool scroll, const std::string &t,
                                            bool focused)
    {
        return row_shows(line, scroll, 128, 114, t, focused);
    }

    /// Whether the note under a window of `rows` shows "Hard of hearing": the text's pixels, and
    /// its shadow's, as FreeType renders them, inside the message frame.
    static bool note_shown(int rows)
    {
        const Vela_Region *note = region_at(60, 30 * rows + 102, 200, 30);
        if (!note)
            return false;
        const std::string t = text(353);
        const int text_x = 10 + (180 - dvb_text_get_width(t.c_str())) / 2;
        constexpr uint8_t NOTHING = 1;
        const std::vector<uint8_t> expected = rendered(200, 30, NOTHING, {{text_x, 2, t, 70}});
        const std::vector<uint8_t> shown = pixels_of(note);
        int ink = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == NOTHING)
                continue;
            if (shown[i] != expected[i])
                return false;
            ++ink;
        }
        return ink > 0;
    }
    static bool note_clear(int rows)
    {
        const std::vector<uint8_t> shown = pixels_of(region_at(60, 30 * rows + 102, 200, 30));
        return !shown.empty() && shown == std::vector<uint8_t>(shown.size(), 255);
    }

    /// The teletext subtitle index stored for the current channel.
    static int stored_ttx()
    {
        uint8_t index = 0;
        db_get_channel_sub_sel(get_cur_ch_index(), nullptr, &index);
        return index;
    }

    sim::TempDir state;
    std::unique_ptr<test::Machine> machine;
};

TEST_F(SubtitleLists, DvbChoiceIsSavedAndNoneLeadsIntoTheTeletextList)
{
    test::in_fresh_process([&] {
        boot([&] {
            search_and_turn_subtitles_on();
            zap_to("Sub A");
            // The language settings chose the Czech track: the list opens on it.
            press("subtitle");
            ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
            shot("dvb_a");
            const Vela_Region *window = region_at(60, 60, 200, 160);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(region_at(66, 92, 12, 116), nullptr) << "no scroll bar";
            EXPECT_TRUE(dvb_row(0, false, text(564), false));
            EXPECT_TRUE(dvb_row(1, false, language("eng"), false));
            EXPECT_TRUE(dvb_row(2, false, language("cze"), true));
            EXPECT_TRUE(dvb_row(3, false, "qqq", false)) << "a code of no language, as broadcast";
            EXPECT_TRUE(note_shown(4)) << "the Czech track is for the hard of hearing";
            EXPECT_TRUE(shows_reference("subtitle_dvb_list_a.png", {60, 60, 200, 160}));
            EXPECT_TRUE(shows_reference("subtitle_hard_of_hearing.png", {60, 222, 200, 30}));
            // English, saved with the user's flag.
            press("up");
            EXPECT_TRUE(note_clear(4));
            EXPECT_TRUE(dvb_row(1, false, language("eng"), true));
            drawn.clear();
            press("ok");
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            EXPECT_EQ(region_at(60, 60, 200, 160), nullptr);
            std::set<std::string> texts(drawn.begin(), drawn.end());
            EXPECT_TRUE(texts.count(text(722)) && texts.count(text(945)))
                << "\"Saving Information\" while the flash is written";
            // Then the second track, Czech: the note follows the focus.
            press("subtitle");
            EXPECT_TRUE(dvb_row(1, false, language("eng"), true));
            const struct {
                const char *key;
                int line;
                bool note;
            } moves[] = {{"down", 2, true}, {"down", 3, false}, {"up", 2, true}};
            for (const auto &m : moves) {
                press(m.key);
                EXPECT_TRUE(dvb_row(m.line, false, m.line == 2 ? language("cze") : "qqq", true));
                EXPECT_EQ(note_shown(4), m.note) << "line " << m.line;
                EXPECT_EQ(note_clear(4), !m.note) << "line " << m.line;
            }
            shot("dvb_a_note");
            drawn.clear();
            press("ok");
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            texts = std::set<std::string>(drawn.begin(), drawn.end());
            EXPECT_TRUE(texts.count(text(722)) && texts.count(text(945)));
            uint8_t by_user = 0, index = 0;
            db_get_channel_dvbsub_sel(get_cur_ch_index(), &by_user, &index);
            EXPECT_EQ(by_user, 1);
            EXPECT_EQ(index, 2);
            uint16_t pid = 0, composition = 0, ancillary = 0;
            EXPECT_EQ(zel_channel_get_saved_subtitle(&pid, &composition, &ancillary), 1);
            EXPECT_EQ(pid, 0x110);
            EXPECT_EQ(composition, 2);
            EXPECT_EQ(ancillary, 2);
        });
    });
    test::in_fresh_process([&] {
        boot([&] {
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            sleep(3 * sim::SECOND);
            ASSERT_EQ(std::string(db_get_channel_name(get_cur_ch_index())), "Sub A");
            press("subtitle");
            ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
            EXPECT_TRUE(dvb_row(2, false, language("cze"), true)) << "opens on the saved track";
            EXPECT_TRUE(note_shown(4));
            EXPECT_TRUE(shows_reference("subtitle_dvb_list_a_saved.png", {60, 60, 200, 192}));
            // Closing on the stored choice saves nothing.
            drawn.clear();
            press("exit");
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).count(text(722)), 0u);

            // None, then OK: into the teletext list of service A.
            press({"subtitle", "up", "up", "ok"});
            ASSERT_EQ(ui_current_screen(), osd_subtitle_language_handler);
            shot("ttx_a");
            EXPECT_NE(region_at(60, 60, 150, 130), nullptr);
            // On the page the language settings chose, if any.
            const int stored = stored_ttx();
            EXPECT_TRUE(ttx_row(0, false, text(564), stored == 0));
            EXPECT_TRUE(ttx_row(1, false, language("eng"), stored == 1));
            EXPECT_TRUE(ttx_row(2, false, language("cze"), stored == 2));
            EXPECT_TRUE(shows_reference("subtitle_ttx_list_a.png", {60, 60, 150, 130}));
            press("up");
            EXPECT_TRUE(ttx_row((stored + 2) % 3, false,
                                stored == 1 ? text(564) : language(stored == 0 ? "cze" : "eng"),
                                true));
            press("exit");
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            EXPECT_EQ(region_at(60, 60, 150, 130), nullptr);

            // Service B: the subtitle key without a change leads into its teletext list, whose
            // second page holds three rows.
            zap_to("Sub B");
            press("subtitle");
            ASSERT_EQ(ui_current_screen(), dvb_subtitle_language_handler);
            EXPECT_NE(region_at(60, 60, 200, 190), nullptr);
            EXPECT_NE(region_at(66, 92, 12, 146), nullptr) << "the scroll bar";
            press("subtitle");
            ASSERT_EQ(ui_current_screen(), osd_subtitle_language_handler);
            for (int row = stored_ttx(); row != 5; row = (row + 1) % 8)
                press("down");
            shot("ttx_b");
            EXPECT_TRUE(ttx_row(0, true, language("fre"), true));
            EXPECT_TRUE(ttx_row(1, true, language("ita"), false));
            EXPECT_TRUE(ttx_row(2, true, language("spa"), false));
            EXPECT_TRUE(shows_reference("subtitle_ttx_list_b_second_page.png", {60, 60, 150, 190}));
            const Vela_Region *fourth = region_at(84, 182, 114, 26);
            ASSERT_NE(fourth, nullptr);
            EXPECT_EQ(pixels_of(fourth), std::vector<uint8_t>(114 * 26, 255));
            press("exit");
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        });
    });
}

} // namespace
