// Tests of the DVB and teletext subtitle lists on built services and on a recording's header.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/flash_records.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/lang/iso639.h"
#include "mw/si/testing/si_fixture_testing.h"
#include "mw/subtitle/subtitle.h"
#include "tools/tsbuild/stream_testing.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Subtitling descriptor entries: code, type, composition and ancillary page.
constexpr const char *ENG = "656e67 10 0001 0001";
// Type 20 is what brings up the note "Hard of hearing". Both pages are 2, so the saved-subtitle
// check can tell this track from ENG with its pages 1.
constexpr const char *CZE = "637a65 20 0002 0002";
// A language missing from the table, to show that the list falls back to the letters as sent.
constexpr const char *UNKNOWN = "717171 10 0003 0003"; // "qqq"

/// A service of that id with DVB subtitle entries and teletext entries (hex, 5 bytes each).
std::string service(uint16_t id, const std::vector<std::string> &dvb,
                    const std::vector<std::string> &ttx)
{
    // The lines form a stream description in which the indent gives the nesting: service under
    // transponder, component under service, descriptor under component.
    std::string s = "network id=1 name=N\nclock utc=2026-03-02T18:00:00\nrepeat nit=off sdt=off\n"
                    "transponder name=a id=1 frequency=306000 duration=1s\n";
    s += "  service id=" + std::to_string(id) + " name=S pmt_pid=0x100\n";
    s += "    component pid=0x800 type=2\n    component pid=0x801 type=3 language=eng\n";
    // With no entries the whole component is left out, so a service can carry DVB subtitles,
    // teletext, both or neither.
    if (!dvb.empty()) {
        std::string data;
        for (const std::string &e : dvb)
            data += e;
        // The entries are spaced for reading only; the spaces go before the hex is handed to the
        // descriptor.
        std::erase(data, ' ');
        s += "    component pid=0x810 type=6\n      descriptor tag=0x59 data=" + data + "\n";
    }
    if (!ttx.empty()) {
        std::string data;
        for (const std::string &e : ttx)
            data += e;
        std::erase(data, ' ');
        s += "    component pid=0x820 type=6\n      descriptor tag=0x56 data=" + data + "\n";
    }
    return s;
}

/// `n` DVB tracks, all English but the third, Czech for the hard of hearing.
std::vector<std::string> tracks(int n)
{
    std::vector<std::string> out;
    // Track i is list row i + 1, because row 0 is "None"; the Czech track is therefore row 3,
    // which the scrolling tests use as a landmark.
    for (int i = 0; i < n; ++i)
        out.push_back(i == 2 ? CZE : ENG);
    return out;
}

/// Teletext subtitle pages 881 on: type 2, magazine 0 (8), page 0x81 + i, German.
std::vector<std::string> pages(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char e[20];
        // Page digits are written as hex: i = 6 gives 0x87, page 887. Nine pages at most keep
        // decimal digits, since i = 9 would give 0x8a.
        std::snprintf(e, sizeof e, "676572 10 %02x", 0x81 + i);
        out.push_back(e);
    }
    return out;
}

/// The last text drawn into each region, and its colour.
struct drawn_text {
    std::string text;
    uint8_t colour;
};
// Keyed by region address, and emptied only in SetUp(). An entry may outlast its region, so the
// helpers look for the region in the chain first. It sits outside the class so that the drawing
// hook needs no capture.
std::map<const Vela_Region *, drawn_text> texts;

class SubtitleList : public test::SiTest
{
protected:
    void SetUp() override
    {
        texts.clear();
        vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
            // A later draw into the same region replaces the earlier one, so the map tells what is
            // shown now and not what was drawn in between.
            texts[d.region] = {d.text ? d.text : "", d.colour};
        };
    }
    // The hook is global, so it is taken off again before code outside this test draws any text.
    void TearDown() override { vela_text_drawn_notify = nullptr; }

    /// The database with one channel whose service is `dvb` and `ttx`, its SI captured, the main
    /// chain and the English texts.
    void start(const std::vector<std::string> &dvb, const std::vector<std::string> &ttx)
    {
        test::start_empty_database();
        set_menu_language(0);
        ui_set_menu_language_texts();
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        drv_subt_init();
        channel = test::add_channel("S", true, 306000);
        set_cur_ch_index(channel);
        db_init_channel_list_view(channel);
        uint16_t program = 0;
        // The program number given to the new channel is read back because the built service must
        // carry the same one for the list to find its subtitles.
        db_get_channel_info(channel, nullptr, &program, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
        loop(tsbuild::build_first_stream(service(program, dvb, ttx)));
        // The service information has to be captured before a list opens: subtitle_info_load()
        // returns 0 for a program not yet parsed.
        capture_all(db_get_channel_tp_index(channel));
    }

    static Vela_Region *region_at(int32_t x, int32_t y)
    {
        // Only an exact corner matches. The window is at (60, 60); its rows start at x 70, or at x
        // 84 when a scroll bar stands at x 66.
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->x == x && r->y == y)
                return r;
        return nullptr;
    }
    static std::string text_at(int32_t x, int32_t y)
    {
        const Vela_Region *r = region_at(x, y);
        const auto it = texts.find(r);
        // A missing region and a region without text both give an empty string, so tests that need
        // the difference ask region_at() as well.
        return r && it != texts.end() ? it->second.text : "";
    }
    /// The window line (0-4) whose text is drawn focused, -1 when none.
    static int focused_line(int32_t x)
    {
        for (int line = 0; line < 5; ++line) {
            // Lines are 30 apart: 92, 122, 152, 182 and 212.
            const Vela_Region *r = region_at(x, 92 + 30 * line);
            const auto it = texts.find(r);
            // Both signs are needed: the text drawn in colour 252, and the pixel at column 1 of
            // row 1, index w + 1, holding 248.
            if (r && it != texts.end() && it->second.colour == 252 && r->pixels[r->w + 1] == 248)
                return line;
        }
        return -1;
    }
    // Samples the pixel at column 100 of row 15, index 200 * 15 + 100 = 3100 for a region 200
    // wide; the region must be wider than 100 and higher than 15. The value 255 counts as
    // see-through.
    static bool opaque(const Vela_Region *r) { return r && r->pixels[r->w * 15 + 100] != 255; }

    // Loading comes first because it fills the state that the open call draws from; the handler is
    // switched in last, so keys meet a list that is ready.
    void open_dvb()
    {
        ASSERT_EQ(dvb_subtitle_info_load(0), 1);
        dvb_subtitle_list_open();
        ui_switch_screen(dvb_subtitle_language_handler, 1);
    }
    // The same three steps for the teletext list, whose open call ignores its argument.
    void open_ttx()
    {
        ASSERT_EQ(subtitle_info_load(0), 1);
        osd_subtitle_language_initialize(0);
        ui_switch_screen(osd_subtitle_language_handler, 1);
    }

    uint16_t channel = 0;
};

TEST_F(SubtitleList, DvbListOfThreeTracksWithTheNoteOnTheHardOfHearingTrack)
{
    run_si([&] {
        start({ENG, CZE, UNKNOWN}, {});
        open_dvb();
        const Vela_Region *window = region_at(60, 60);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->w, 200);
        // The heights in these tests follow 40 + 30 per line: 4 lines give 160, 5 give 190 and 3
        // give 130.
        EXPECT_EQ(window->h, 160);
        EXPECT_EQ(texts[window].text, "DVB-subtitling");
        EXPECT_EQ(region_at(66, 92), nullptr) << "no scroll bar";
        ASSERT_NE(region_at(70, 92), nullptr);
        // Without a scroll bar a row is 22 narrower than its window: 200 - 178 here, 150 - 128 in
        // the teletext list.
        EXPECT_EQ(region_at(70, 92)->w, 178);
        EXPECT_EQ(text_at(70, 92), "None");
        EXPECT_EQ(text_at(70, 122), "English");
        EXPECT_EQ(text_at(70, 152), "Czech");
        EXPECT_EQ(text_at(70, 182), "qqq") << "a code not in the table, as broadcast";
        // "None" and three tracks make four lines; a fifth region is not created at all.
        EXPECT_EQ(region_at(70, 212), nullptr);
        // The note hangs 2 below the window: 60 + 160 + 2 = 222.
        const Vela_Region *note = region_at(60, 222);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(focused_line(70), 0);
        // The note shows on the Czech track only.
        const struct {
            int line;
            // The note's region exists all the time; what changes is whether it is painted.
            bool note;
        } moves[] = {{1, false}, {2, true}, {3, false}, {0, false}};
        // Four steps down from "None" visit rows 1, 2 and 3 and wrap to 0.
        for (const auto &m : moves) {
            screen_testing::keys({RC_DOWN});
            EXPECT_EQ(focused_line(70), m.line);
            EXPECT_EQ(opaque(note), m.note) << "line " << m.line;
        }
        // Up from "None" wraps to row 3, and once more up reaches the Czech track in row 2.
        screen_testing::keys({RC_UP, RC_UP});
        EXPECT_EQ(focused_line(70), 2);
        EXPECT_TRUE(opaque(note));
        EXPECT_EQ(texts[note].text, "Hard of hearing");
        EXPECT_EQ(osd_get_subtitle_list_shown(), 1);
        screen_testing::keys({RC_EXIT});
        EXPECT_EQ(osd_get_subtitle_list_shown(), 0);
        EXPECT_EQ(region_at(60, 60), nullptr);
        EXPECT_EQ(region_at(60, 222), nullptr);
    });
}

TEST_F(SubtitleList, DvbListOfSevenTracksScrollsByOneRowAndWraps)
{
    run_si([&] {
        // Seven tracks and "None" make eight rows on five lines, so the window can start at row 3
        // at the latest.
        start(tracks(7), {});
        open_dvb();
        ASSERT_NE(region_at(60, 60), nullptr);
        EXPECT_EQ(region_at(60, 60)->h, 190);
        EXPECT_NE(region_at(66, 92), nullptr) << "the scroll bar";
        ASSERT_NE(region_at(84, 92), nullptr);
        // The scroll bar takes 14 from each row: x moves from 70 to 84 and the width from 178 to
        // 164.
        EXPECT_EQ(region_at(84, 92)->w, 164);
        // Rows 0 to 4 fit without scrolling, so four steps reach the bottom line while "None"
        // stays on top.
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN});
        EXPECT_EQ(focused_line(84), 4);
        EXPECT_EQ(text_at(84, 92), "None");
        screen_testing::keys({RC_DOWN}); // scrolls: rows 1-5
        EXPECT_EQ(focused_line(84), 4);
        EXPECT_EQ(text_at(84, 92), "English");
        EXPECT_EQ(text_at(84, 152), "Czech");
        screen_testing::keys({RC_DOWN, RC_DOWN}); // the last row
        EXPECT_EQ(text_at(84, 152), "English");
        screen_testing::keys({RC_DOWN}); // wraps to None
        EXPECT_EQ(focused_line(84), 0);
        EXPECT_EQ(text_at(84, 92), "None");
        // Wrapping backwards puts the focus on the bottom line and row 3, Czech, on top.
        screen_testing::keys({RC_UP}); // wraps to the last row
        EXPECT_EQ(focused_line(84), 4);
        EXPECT_EQ(text_at(84, 182), "English");
        EXPECT_EQ(text_at(84, 92), "Czech") << "rows 3-7";
        screen_testing::keys({RC_EXIT});
    });
}

TEST_F(SubtitleList, DvbListOpensOnTheStoredTrack)
{
    run_si([&] {
        start(tracks(7), {});
        // Eight rows: a stored track places the window over the list.
        const struct {
            uint8_t stored;
            int line;
            const char *first_line;
        } cases[] = {{0, 0, "None"}, {4, 4, "None"}, {5, 2, "Czech"}, {7, 4, "Czech"}};
        for (const auto &c : cases) {
            // The choice is written before the list opens, because opening is when it is read.
            db_set_channel_dvbsub_sel(channel, DB_SELECT_BY_USER, c.stored);
            open_dvb();
            EXPECT_EQ(focused_line(84), c.line) << "stored " << int(c.stored);
            EXPECT_EQ(text_at(84, 92), c.first_line) << "stored " << int(c.stored);
            screen_testing::keys({RC_EXIT});
            EXPECT_EQ(region_at(60, 60), nullptr);
        }
    });
}

TEST_F(SubtitleList, DvbListOffersSevenOfEightTracks)
{
    run_si([&] {
        start(tracks(8), {});
        open_dvb();
        // Up from "None" shows where the list ends without counting steps.
        screen_testing::keys({RC_UP}); // the last row offered
        EXPECT_EQ(focused_line(84), 4);
        // Row 3 on top of five lines puts the last row at 3 + 4 = 7. Were the eighth track
        // offered, row 4, an English one, would be on top.
        EXPECT_EQ(text_at(84, 92), "Czech") << "rows 3-7: eight rows";
        screen_testing::keys({RC_DOWN});
        EXPECT_EQ(text_at(84, 92), "None");
        screen_testing::keys({RC_EXIT});
    });
}

TEST_F(SubtitleList, TeletextListPagesAndWrap)
{
    run_si([&] {
        // An initial page (type 1) beside the subtitle pages, which alone are listed.
        start({}, {"656e67 09 00", "656e67 10 88", "637a65 17 77"});
        open_ttx();
        const Vela_Region *window = region_at(60, 60);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->w, 150);
        // 40 + 30 * 3: "None" and the two subtitle pages; the initial page adds no row.
        EXPECT_EQ(window->h, 130);
        EXPECT_EQ(texts[window].text, "Subtitle");
        ASSERT_NE(region_at(70, 92), nullptr);
        EXPECT_EQ(region_at(70, 92)->w, 128);
        EXPECT_EQ(text_at(70, 122), "English");
        EXPECT_EQ(text_at(70, 152), "Czech");
        EXPECT_EQ(region_at(70, 182), nullptr);
        // From selection 0 the step goes to rows - 1 = 2.
        screen_testing::keys({RC_UP});
        EXPECT_EQ(focused_line(70), 2) << "up from None to the last";
        screen_testing::keys({RC_EXIT});
        EXPECT_EQ(region_at(60, 60), nullptr);
    });
}

TEST_F(SubtitleList, TeletextListOfEightRowsTurnsByPages)
{
    run_si([&] {
        start({}, pages(7));
        open_ttx();
        EXPECT_NE(region_at(66, 92), nullptr) << "the scroll bar";
        EXPECT_EQ(region_at(84, 92)->w, 114);
        EXPECT_EQ(text_at(84, 92), "None");
        EXPECT_EQ(text_at(84, 212), "German");
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN});
        EXPECT_EQ(focused_line(84), 0) << "the second page";
        EXPECT_EQ(text_at(84, 92), "German");
        // The window keeps its five regions on every page, so the fourth still exists on the
        // second page and is only cleared.
        const Vela_Region *fourth = region_at(84, 182);
        ASSERT_NE(fourth, nullptr);
        EXPECT_FALSE(opaque(fourth)) << "the second page has three rows";
        // From row 5 through 6 and 7, then round to "None", which brings back the full first page.
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_DOWN});
        EXPECT_EQ(focused_line(84), 0);
        EXPECT_EQ(text_at(84, 92), "None");
        // The same region as before is painted again, since turning a page redraws the lines and
        // does not rebuild them.
        EXPECT_TRUE(opaque(fourth));
        screen_testing::keys({RC_EXIT});
    });
}

TEST_F(SubtitleList, LiveChoicesAreStoredWithTheUserFlag)
{
    run_si([&] {
        start({ENG, CZE, UNKNOWN}, {"656e67 10 88", "637a65 17 77"});
        set_dvb_subtitling(1);
        uint8_t by_user = 0, index = 0;

        // OK on the second track stores it.
        open_dvb();
        // Two steps down and OK choose row 2, the CZE entry, whose composition and ancillary pages
        // are the 2 and 2 checked below.
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_OK});
        db_get_channel_dvbsub_sel(channel, &by_user, &index);
        EXPECT_EQ(by_user, 1);
        EXPECT_EQ(index, 2);
        // A chosen DVB track returns straight to live TV; the teletext list follows only in the
        // two cases after this.
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_get_subtitle_list_shown(), 0);
        uint16_t pid = 0, composition = 0, ancillary = 0;
        EXPECT_EQ(zel_channel_get_saved_subtitle(&pid, &composition, &ancillary), 1);
        EXPECT_EQ(pid, 0x810);
        EXPECT_EQ(composition, 2);
        EXPECT_EQ(ancillary, 2);

        // The subtitle key without a change goes on into the teletext list.
        open_dvb();
        // Opens on the track stored a moment ago.
        EXPECT_EQ(focused_line(70), 2);
        screen_testing::keys({RC_SUBTITLE});
        EXPECT_EQ(ui_current_screen(), osd_subtitle_language_handler);
        ASSERT_NE(region_at(60, 60), nullptr);
        // A width of 150 identifies the teletext window; the DVB one is 200 wide.
        EXPECT_EQ(region_at(60, 60)->w, 150);
        // The teletext row is still the stored 0, so this Exit writes no choice.
        screen_testing::keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);

        // None stores 0 and opens the teletext list, whose row is stored in turn.
        open_dvb();
        // The list opens on row 2, so two steps up reach "None".
        screen_testing::keys({RC_UP, RC_UP, RC_OK});
        db_get_channel_dvbsub_sel(channel, &by_user, &index);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(drv_subt_is_running(), 0);
        EXPECT_EQ(ui_current_screen(), osd_subtitle_language_handler);
        // The change is still unsaved here: the flag travels on into the teletext list, which does
        // the saving when it closes.
        EXPECT_EQ(osd_get_subtitle_changed(), 1);
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_OK});
        db_get_channel_sub_sel(channel, &by_user, &index);
        EXPECT_EQ(by_user, 1);
        EXPECT_EQ(index, 2);
        // close_live() clears the flag and saves, which covers the DVB change to 0 and the
        // teletext change to 2 together.
        EXPECT_EQ(osd_get_subtitle_changed(), 0) << "saved";
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(SubtitleList, AFailedSaveSaysErrorAndKeepsTheChoice)
{
    run_si([&] {
        start({}, {"656e67 10 88"});
        // A save that works comes first, so the failure below can only stem from the erase error
        // set up next.
        ASSERT_EQ(db_save_to_flash(), 0);
        board.flash.fail_erase(DB_CHANNEL_ADDRESS);
        // Drops the output so far, so that the message found later belongs to this save.
        take_console();
        open_ttx();
        screen_testing::keys({RC_DOWN, RC_OK});
        EXPECT_THAT(take_console(), testing::HasSubstr("saving the choice to flash failed"));
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Error";
        uint8_t index = 0;
        db_get_channel_sub_sel(channel, nullptr, &index);
        // The channel record in memory keeps the new index although writing it to flash failed,
        // and the list closes to live TV all the same.
        EXPECT_EQ(index, 1);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(SubtitleList, RowsNotAllocatedStillCloseToLiveTv)
{
    run_si([&] {
        start({ENG}, {"656e67 10 88"});
        const struct {
            bool dvb;
            const char *line;
        } cases[] = {{true, "malloc error in DVBSubtitleLang_Item_Region_ptr\n"},
                     {false, "malloc error in SubTitle_Lang_Item_Region_ptr\n"}};
        // The same steps run for both lists, each with its own console line.
        for (const auto &c : cases) {
            ASSERT_EQ(c.dvb ? dvb_subtitle_info_load(0) : subtitle_info_load(0), 1);
            // Clears the console so that the second round cannot match output of the first.
            take_console();
            // The window's region and its pixels come first, then the row array.
            board.kernel.fail_allocations(2, 1);
            if (c.dvb) {
                dvb_subtitle_list_open();
                ui_switch_screen(dvb_subtitle_language_handler, 1);
            } else {
                osd_subtitle_language_initialize(0);
                ui_switch_screen(osd_subtitle_language_handler, 1);
            }
            EXPECT_THAT(take_console(), testing::HasSubstr(c.line));
            // The window region, which had been allocated, is gone again once the row array has
            // failed.
            EXPECT_EQ(region_at(60, 60), nullptr);
            // The handler is in place although there is no window; Exit must still lead back to
            // live TV instead of leaving the screen stuck.
            screen_testing::keys({RC_EXIT});
            EXPECT_EQ(ui_current_screen(), livetv_handler);
            EXPECT_EQ(osd_get_subtitle_list_shown(), 0);
        }
    });
}

/// A recording's header with two DVB tracks (English, and a language the table lacks) and two
/// teletext subtitle entries (Czech, and none).
std::vector<uint8_t> recording_header()
{
    std::vector<uint8_t> h(1536, 0);
    // Header fields of 16 bits are stored high byte first: 0x820 becomes 0x08, 0x20.
    const auto be16 = [&](uint32_t at, uint16_t v) {
        h[at] = static_cast<uint8_t>(v >> 8);
        h[at + 1] = static_cast<uint8_t>(v);
    };
    h[FH_VIDEO_FLAG] = 1;
    be16(RH_TTX_COUNT, 2);
    be16(RH_TTX_PID, 0x820);
    h[RH_TTX_MAGAZINE] = 0, h[RH_TTX_PAGE] = 0x88;
    h[RH_TTX_MAGAZINE + 1] = 7, h[RH_TTX_PAGE + 1] = 0x77;
    // The fourth byte is the closing zero. The later copy of "eng" overwrites three bytes only and
    // so keeps it.
    char code[4] = "cze";
    h[RH_TTX_LANGUAGE] = static_cast<uint8_t>(iso639_code_index(code));
    // Shown as "unknown" in the list: a recording holds a table index and not the broadcast
    // letters, so there is no code to fall back on.
    h[RH_TTX_LANGUAGE + 1] = REC_NO_LANGUAGE;
    be16(RH_SUBTITLE_COUNT, 2);
    be16(RH_SUBTITLE_PIDS, 0x810);
    be16(RH_SUBTITLE_PIDS + 2, 0x811);
    // One byte per track; the second type, 0x20, makes the note appear on track 2.
    h[RH_SUBTITLE_TYPE] = 0x10, h[RH_SUBTITLE_TYPE + 1] = 0x20;
    std::memcpy(code, "eng", 3);
    h[RH_SUBTITLE_LANGUAGE] = static_cast<uint8_t>(iso639_code_index(code));
    h[RH_SUBTITLE_LANGUAGE + 1] = REC_NO_LANGUAGE;
    for (uint32_t k = 0; k < 2; ++k) {
        // Two bytes per track, hence the step of 2 * k; track k gets page k + 1, that is 1 and 2.
        be16(RH_SUBTITLE_COMPOSITION + 2 * k, static_cast<uint16_t>(k + 1));
        be16(RH_SUBTITLE_ANCILLARY + 2 * k, static_cast<uint16_t>(k + 1));
    }
    return h;
}

TEST_F(SubtitleList, PlaybackListsSwitchTheRecordingsSubtitles)
{
    run_si([&] {
        test::start_empty_database();
        set_menu_language(0);
        ui_set_menu_language_texts();
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        drv_subt_init();
        set_dvb_subtitling(1);
        // No subtitle language set: a recording without the user's choice plays no subtitle.
        set_main_subtitle_lang(0);
        set_second_subtitle_lang(0);
        std::vector<uint8_t> header = recording_header();
        dvr_play_av_info av{};
        // The lists work on this record in place, so the test can follow each move by reading av.
        rec_header_to_play_info(header.data(), &av);
        EXPECT_EQ(av.ttx_language[1], REC_NO_LANGUAGE);
        EXPECT_EQ(av.subt_index, 0);

        ASSERT_EQ(dvb_subtitle_list_open_play(&av), 1);
        ui_switch_screen(dvb_subtitle_language_handler, 1);
        EXPECT_EQ(text_at(70, 92), "None");
        EXPECT_EQ(text_at(70, 122), "English");
        EXPECT_EQ(text_at(70, 152), "unknown");
        // Three lines make a window 130 high, so the note is at 60 + 130 + 2 = 192.
        const Vela_Region *note = region_at(60, 192);
        ASSERT_NE(note, nullptr);
        const struct {
            uint16_t index;
            uint8_t on;
            bool note;
        } moves[] = {{1, 1, false}, {2, 1, true}, {0, 0, false}};
        for (const auto &m : moves) {
            screen_testing::keys({RC_DOWN});
            // In playback the index in the record changes with every step, before any key closes
            // the list.
            EXPECT_EQ(av.subt_index, m.index);
            EXPECT_EQ(zel_dvr_is_subtitle_on(), m.on) << "track " << m.index;
            EXPECT_EQ(opaque(note), m.note) << "track " << m.index;
        }
        // None on closing goes on into the teletext list of the recording.
        screen_testing::keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), osd_subtitle_language_handler);
        EXPECT_EQ(text_at(70, 122), "Czech");
        EXPECT_EQ(text_at(70, 152), "unknown");
        screen_testing::keys({RC_DOWN, RC_DOWN});
        // The recording's index counts from 1, with 0 for "None", so the second entry is 2.
        EXPECT_EQ(av.ttx_index, 2);
        screen_testing::keys({RC_UP});
        EXPECT_EQ(av.ttx_index, 1);
        screen_testing::keys({RC_OK});
        // Closing with OK starts the entry again and writes the same index.
        EXPECT_EQ(av.ttx_index, 1);
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);

        // The play-state notice hands over to the playback screen.
        ASSERT_EQ(dvb_subtitle_list_open_play(&av), 1);
        ui_switch_screen(dvb_subtitle_language_handler, 1);
        // Empties the ring so that the single handler call below takes the notice and nothing
        // older.
        screen_testing::drain();
        // Posted with 7 and 7, so the 0 and 1 found afterwards can only come from the notice the
        // list posts itself.
        ui_post_message(0x50a01, 7, 7, 0, 0);
        // Runs the current handler exactly once; the drain below then finds its new notice before
        // the playback screen has taken it.
        ui_current_screen()();
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        EXPECT_EQ(osd_get_subtitle_list_shown(), 0);
        const std::vector<ui_msg> posted = screen_testing::drain(0x50a01);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].p1, 0u);
        EXPECT_EQ(posted[0].p2, 1u);
    });
}

} // namespace
