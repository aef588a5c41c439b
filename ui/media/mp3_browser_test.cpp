// Tests of the MP3 browser and its playing overlay on the store of the board's disk: entering,
// paging, groups, the selection lists, the edit modes, playing from file to file and the overlay's
// keys.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "mw/appl_fs/appl_fs.h"
#include "sim/screen.h"
#include "tests/support/files.h"
#include "tests/support/sound.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/live/live.h"
#include "ui/media/media.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/testing/disk_testing.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_text.h"

namespace
{

/// Six seconds of a tone as MP3 frames.
std::string browser_tone_frames()
{
    return test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp3");
}

/// The RMS difference of `count` frames after the best gain, as a share of the played signal.
double rms_share(const std::vector<int16_t> &played, size_t start, size_t count,
                 const std::vector<int16_t> &reference, long lag)
{
    double ab = 0, bb = 0, aa = 0;
    for (size_t i = 0; i < count * 2; ++i) {
        const double a = played[start * 2 + i], b = reference[size_t(long(start) + lag) * 2 + i];
        ab += a * b;
        bb += b * b;
        aa += a * a;
    }
    const double gain = bb > 0 ? ab / bb : 0;
    double diff = 0;
    for (size_t i = 0; i < count * 2; ++i) {
        const double d =
            played[start * 2 + i] - gain * reference[size_t(long(start) + lag) * 2 + i];
        diff += d * d;
    }
    return aa > 0 ? std::sqrt(diff / aa) : 1;
}

struct BrowserSong {
    std::string name;
    std::string title = "Title";
    std::string year = "2007";
    uint8_t genre = 1;
    uint32_t bytes = 512;
    bool sound = false;
    int copies = 1; ///< of the tone's six seconds
};

std::vector<uint8_t> file_of(const BrowserSong &song)
{
    std::vector<uint8_t> file(song.bytes);
    if (file.size() < 512)
        return file;
    if (song.sound) {
        const std::string frames = browser_tone_frames();
        file.resize(512);
        for (int i = 0; i < song.copies; ++i)
            file.insert(file.end(), frames.begin(), frames.end());
    }
    std::memcpy(&file[3], song.title.data(), std::min<size_t>(song.title.size(), 29));
    std::memcpy(&file[93], song.year.data(), std::min<size_t>(song.year.size(), 4));
    file[127] = song.genre;
    put_be32(&file[128], song.sound ? uint32_t(6 * song.copies) : 185);
    return file;
}

class Mp3Browser : public pvr_testing::DiskScreenTest
{
protected:
    void start_browser(const std::function<void()> &body)
    {
        start([&] {
            // The audio decoder as the start-up leaves it, for the engine's clips.
            static decoder_memory memory = mpeg_a_start_up_record();
            ASSERT_EQ(mpeg_a_init(&memory), 0);
            ASSERT_EQ(mpeg_a_hw_aud_play(), 0);
            mp3_browser.first_visit = 1;
            mp3_fav_view = FAV_ALL;
            mp3_sort_mode = MP3_SORT_NONE;
            body();
        });
    }

    static void add(uint32_t folder, const BrowserSong &song)
    {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
        const appl_fs_handle handle = drv_fs_appl_create(song.name.c_str(), APPL_FS_WRITE);
        ASSERT_NE(handle, -1) << song.name;
        const std::vector<uint8_t> data = file_of(song);
        if (!data.empty()) {
            ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())),
                      int(data.size()));
        }
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
    }
    static void add_songs(uint32_t folder, int count, uint32_t bytes = 512)
    {
        for (int i = 0; i < count; ++i)
            add(folder, {"f" + std::to_string(folder) + "_" + std::to_string(i) + ".mp3",
                         "T" + std::to_string(i), "2007", 1, bytes});
    }

    /// As live TV's DVR key opens it at media type 1.
    void open_browser()
    {
        open_init_list(br_region_chain_ptr, WM_MP3_LIST, INIT_LIST_EVENT_INIT);
        ui_switch_screen(mp3_list_handler, 0);
        settle();
    }

    /// a.mp3 and b.mp3 of 10 s in group 4, the first played under the overlay for a second.
    void play_two_files()
    {
        add(4, {"a.mp3", "A", "2007", 1, 512, true, 10});
        add(4, {"b.mp3", "B", "2007", 1, 512, true, 10});
        open_browser();
        keys({RC_OK});
        settle(1000);
    }

    /// Lets the player's task act and the screens take what it posts.
    void settle(int ms = 200)
    {
        for (int i = 0; i < ms / 20; ++i) {
            machine->sleep(20 * sim::MILLISECOND);
            pump();
            ui_current_screen()();
        }
    }

    /// Chooses `value` in the list that a colour key opens.
    void choose(uint8_t key, uint32_t value)
    {
        keys({key});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        ui_switch_screen(help_pop_process_function_ptr(), 0);
        const ui_msg message{MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_CHOSEN, value, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    static void answer(uint32_t p1)
    {
        osd_popup_close();
        const ui_msg message{MSG_UI_POPUP_ANSWER, p1, 0, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    static std::string focused_name()
    {
        const int row = focus();
        if (row < 0 || row >= int(MP3_PAGE_ROWS))
            return "";
        const mp3_view_row &r = mp3_file_display_buf[row];
        return r.kind == MP3_ROW_FILE ? mp3_file_table[r.index].name : "";
    }
    /// Live TV took over (with no channel stored it goes on to the first installation).
    static bool left_the_player_screens()
    {
        const ui_screen_handler now = ui_current_screen();
        return now != mp3_list_handler && now != mp3_play_handler && now != popup_list_handler;
    }
    static uint32_t files_in(uint32_t folder)
    {
        drv_fs_appl_change_dir(APPL_FS_WRITE, folder);
        return drv_fs_appl_get_file_num(APPL_FS_WRITE, "mp3");
    }

    /// Writes the screen as a PNG when MP3_SCREENSHOTS names a folder: for looking at by hand.
    void screenshot(const std::string &name)
    {
        const char *folder = std::getenv("MP3_SCREENSHOTS");
        if (!folder)
            return;
        sim::write_png(std::filesystem::path(folder) / (name + ".png"),
                       machine->board.display.capture());
    }
};

TEST_F(Mp3Browser, TheFirstVisitOpensTheLowestGroupWithFilesOnItsFirstFile)
{
    start_browser([&] {
        add_songs(2, 3);
        add_songs(5, 2);
        open_browser();
        ASSERT_EQ(ui_current_screen(), mp3_list_handler);
        EXPECT_EQ(title(0), "FAV 2 (3)");
        EXPECT_EQ(title(1), "f2_0.mp3");
        EXPECT_EQ(title(4), "FAV 5 (2)");
        EXPECT_EQ(focus(), 1);
        EXPECT_EQ(shown(1), "1");
        screenshot("browser_english");
        // OK on group 5 opens it and closes group 2, the focus on the group's row.
        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        EXPECT_EQ(title(0), "FAV 2 (3)");
        EXPECT_EQ(title(1), "FAV 5 (2)");
        EXPECT_EQ(title(2), "f5_0.mp3");
        EXPECT_EQ(focus(), 1);
        // Exit leaves to live TV and the player goes.
        keys({RC_EXIT});
        EXPECT_TRUE(left_the_player_screens());
        EXPECT_EQ(drv_mp3_get_state(), -1);
    });
}

TEST_F(Mp3Browser, PagesWrapAndTheFocusStaysOnRowsWithEntries)
{
    start_browser([&] {
        add_songs(1, 11);
        mp3_fav_view = 1;
        open_browser();
        EXPECT_EQ(mp3_current_view_item_num, 11);
        EXPECT_EQ(focus(), 0);
        // Up on the first row: the last page, its last file.
        keys({RC_UP});
        EXPECT_EQ(mp3_page_index, 8u);
        EXPECT_EQ(focus(), 2);
        EXPECT_EQ(title(3), "");
        EXPECT_EQ(init_list_object->rows[5]->skip, 1u);
        // Down on the last file: the first page.
        keys({RC_DOWN});
        EXPECT_EQ(mp3_page_index, 0u);
        EXPECT_EQ(focus(), 0);
        keys({RC_PAGE_UP, RC_PAGE_UP});
        EXPECT_EQ(mp3_page_index, 0u);
        keys({RC_PAGE_DOWN});
        EXPECT_EQ(mp3_page_index, 8u);
        // A held key repeats the last one.
        keys({RC_DOWN, RC_REPEAT});
        EXPECT_EQ(focus(), 2);
    });
}

TEST_F(Mp3Browser, SevenFilesUpOnRowZeroFocusesRowSix)
{
    start_browser([&] {
        add_songs(3, 7);
        mp3_fav_view = 3;
        open_browser();
        keys({RC_UP});
        EXPECT_EQ(mp3_page_index, 0u);
        EXPECT_EQ(focus(), 6);
    });
}

TEST_F(Mp3Browser, ThePanelShowsTheSortsFieldAndTheSize)
{
    start_browser([&] {
        add(1, {"b.mp3", "Bee", "2007", 18, 1'029'120 + 512});
        add(1, {"a.mp3", "Ay", "1999", 255, 600});
        open_browser();
        char text[128];
        mp3_size_line(1'029'120 + 512, text, sizeof text);
        EXPECT_STREQ(text, "Size : 1,005 Kbytes");
        mp3_size_line(999 * 1024, text, sizeof text);
        EXPECT_STREQ(text, "Size : 999 Kbytes");
        choose(RC_YELLOW, MP3_SORT_YEAR);
        EXPECT_EQ(mp3_sort_mode, MP3_SORT_YEAR);
        EXPECT_EQ(title(1), "a.mp3");
        EXPECT_EQ(title(2), "b.mp3");
        const struct {
            uint8_t sort;
            const char *line;
        } cases[] = {{MP3_SORT_YEAR, "Year : 2007"},
                     {MP3_SORT_GENRE, "Genre : Rock"},
                     {MP3_SORT_TITLE, "Title : Bee"},
                     {MP3_SORT_NONE, "Title : Bee"}};
        for (const auto &c : cases) {
            mp3_browser.sort_selection = c.sort;
            uint32_t record = 0;
            while (std::strcmp(mp3_file_table[record].name, "b.mp3") != 0)
                ++record;
            mp3_info_line(record, text, sizeof text);
            EXPECT_STREQ(text, c.line) << int(c.sort);
        }
        EXPECT_STREQ(ui_text_table(mp3_genre_text(1)), "Blues");
        EXPECT_STREQ(ui_text_table(mp3_genre_text(18)), "Rock");
        EXPECT_STREQ(ui_text_table(mp3_genre_text(145)), "Thrash Metal");
        EXPECT_STREQ(ui_text_table(mp3_genre_text(146)), "unknown");
        EXPECT_STREQ(ui_text_table(mp3_genre_text(255)), "unknown");
        // Sort "None" gives the store's order back.
        choose(RC_YELLOW, MP3_SORT_NONE);
        EXPECT_EQ(title(1), "b.mp3");
    });
}

TEST_F(Mp3Browser, RenamingAGroupAndAFile)
{
    start_browser([&] {
        add_songs(1, 2);
        open_browser();
        choose(RC_BLUE, MP3_EDIT_RENAME);
        EXPECT_EQ(mp3_display_mode.Edit, MP3_EDIT_RENAME);
        // The group's row.
        keys({RC_UP, RC_OK});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        ui_switch_screen(mp3_list_handler, 0);
        osd_keyboard_open(200, 210, "Jazz", 30, "");
        ui_switch_screen(mp3_list_handler, 0);
        const ui_msg typed{MSG_UI_TEXT_ENTRY_ANSWER, 0, 0, 0, 0, 0};
        ui_ring_put(&typed);
        pump();
        EXPECT_EQ(title(0), "\x06"
                            "FAV 1 -  Jazz (2)");
        char stored[MP3_GROUP_NAME_BYTES] = {};
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_RDWR, 1), 0);
        const appl_fs_handle handle = drv_fs_appl_open("mp3_fav.sys", APPL_FS_RDWR, 0);
        ASSERT_NE(handle, -1);
        drv_fs_appl_seek(handle, 20, APPL_FS_SEEK_SET);
        ASSERT_EQ(drv_fs_appl_read(handle, stored, 20), 20);
        drv_fs_appl_close(handle);
        EXPECT_STREQ(stored, "\x06 Jazz");
        // A file: the selector goes; a name the store refuses keeps the old one.
        for (const char *name : {"song.mp3", "f1_1.mp3", "song.mp2"}) {
            keys({RC_DOWN});
            osd_keyboard_open(200, 210, name, 30, "");
            ui_switch_screen(mp3_list_handler, 0);
            ui_ring_put(&typed);
            pump();
            keys({RC_UP});
        }
        keys({RC_DOWN});
        EXPECT_EQ(focused_name(), "song.mp3");
        drv_fs_appl_change_dir(APPL_FS_READ, 1);
        EXPECT_NE(drv_fs_appl_open("song.mp3", APPL_FS_READ, 0), -1);
        // Blue acts as exit and ends the mode.
        keys({RC_BLUE});
        EXPECT_EQ(mp3_display_mode.Edit, MP3_EDIT_NONE);
    });
}

TEST_F(Mp3Browser, DeletingMarkedFiles)
{
    start_browser([&] {
        add_songs(1, 4);
        open_browser();
        choose(RC_BLUE, MP3_EDIT_DELETE);
        keys({RC_OK, RC_DOWN, RC_OK});
        // Exit asks; "No" drops the marks, the menu key keeps them.
        keys({RC_EXIT});
        answer(OSD_ANSWER_CANCEL);
        EXPECT_EQ(mp3_display_mode.Edit, MP3_EDIT_DELETE);
        keys({RC_EXIT});
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(mp3_display_mode.Edit, MP3_EDIT_NONE);
        EXPECT_EQ(files_in(1), 2u);
        EXPECT_EQ(mp3_current_view_item_num, 3);
        EXPECT_EQ(title(0), "FAV 1 (2)");
    });
}

TEST_F(Mp3Browser, MovingFilesBetweenGroups)
{
    start_browser([&] {
        add_songs(1, 3);
        open_browser();
        choose(RC_BLUE, MP3_EDIT_MOVE);
        EXPECT_EQ(mp3_browser.move_target, 1);
        keys({RC_LEFT});
        EXPECT_EQ(mp3_browser.move_target, 8);
        keys({RC_RIGHT, RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(mp3_browser.move_target, 3);
        keys({RC_OK});
        keys({RC_EXIT});
        answer(OSD_ANSWER_NO);
        EXPECT_EQ(files_in(1), 3u);
        choose(RC_BLUE, MP3_EDIT_MOVE);
        keys({RC_RIGHT, RC_RIGHT, RC_OK, RC_EXIT});
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(files_in(1), 2u);
        EXPECT_EQ(files_in(3), 1u);
        EXPECT_EQ(title(0), "FAV 1 (2)");
        EXPECT_EQ(title(3), "FAV 3 (1)");
    });
}

TEST_F(Mp3Browser, EmptyStoreLeavesNoFocusAndTheKeysHarmless)
{
    start_browser([&] {
        open_browser();
        EXPECT_EQ(mp3_current_view_item_num, 0);
        EXPECT_EQ(mp3_focus_row, MP3_NO_FOCUS);
        keys({RC_UP, RC_DOWN, RC_OK, RC_PAGE_UP, RC_LEFT, RC_RIGHT});
        EXPECT_EQ(ui_current_screen(), mp3_list_handler);
        keys({RC_EXIT});
        EXPECT_TRUE(left_the_player_screens());
    });
}

TEST_F(Mp3Browser, PlayingRunsFromFileToFileAndStopReturnsToLiveTv)
{
    start_browser([&] {
        add_songs(2, 3);
        add(2, {"tone.mp3", "Tone", "2007", 1, 512, true});
        open_browser();
        // The first file holds no sound: it ends at once and the next follows.
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        settle(400);
        EXPECT_EQ(std::string(get_cur_mp3_file_name()), "tone.mp3");
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
        screenshot("overlay_english");
        // OK: the browser, the player alive.
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), mp3_list_handler);
        EXPECT_NE(drv_mp3_get_state(), -1);
        keys({RC_EXIT});
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        keys({RC_STOP});
        settle(100);
        EXPECT_TRUE(left_the_player_screens());
        EXPECT_EQ(drv_mp3_get_state(), -1);
    });
}

TEST_F(Mp3Browser, TheOverlaysKeysSeekRepeatAndSkip)
{
    start_browser([&] {
        play_two_files();
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        ASSERT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
        EXPECT_EQ(drv_mp3_get_total_time(), 60);
        // GREEN held: 12 repeats move the preview 9 x 1 + 3 x 2 s; the release seeks once.
        const int before = drv_mp3_get_play_time();
        keys({RC_GREEN});
        for (int i = 0; i < 12; ++i)
            keys({RC_REPEAT});
        keys({RC_RELEASE});
        settle(200);
        EXPECT_NEAR(drv_mp3_get_play_time(), before + 15, 1);
        // BLUE 15 s on, YELLOW 15 s back.
        const int later = drv_mp3_get_play_time();
        keys({RC_BLUE});
        settle(200);
        EXPECT_NEAR(drv_mp3_get_play_time(), later + 15, 1);
        keys({RC_YELLOW});
        settle(200);
        EXPECT_NEAR(drv_mp3_get_play_time(), later, 1);
        // Repeat one on and off.
        keys({RC_REPEAT_ALL});
        EXPECT_EQ(drv_mp3_get_repeat_one(), 1);
        keys({RC_REPEAT_ALL});
        EXPECT_EQ(drv_mp3_get_repeat_one(), 0);
        // WHITE sets A, then B, then clears; the bar shows the markers while they are set.
        keys({RC_WHITE});
        settle(1000);
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 1);
        EXPECT_NE(mp3_play_marker(0), 0xFFFF);
        keys({RC_WHITE});
        settle(200);
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 2);
        EXPECT_NE(mp3_play_marker(1), 0xFFFF);
        keys({RC_WHITE});
        settle(200);
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 0);
        EXPECT_EQ(mp3_play_marker(0), 0xFFFF);
        // Jump forward on the last file plays the first, back on the first the last.
        keys({RC_JUMP_FORWARD});
        settle(300);
        EXPECT_STREQ(get_cur_mp3_file_name(), "b.mp3");
        keys({RC_JUMP_FORWARD});
        settle(300);
        EXPECT_STREQ(get_cur_mp3_file_name(), "a.mp3");
        keys({RC_JUMP_BACK});
        settle(300);
        EXPECT_STREQ(get_cur_mp3_file_name(), "b.mp3");
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
        // PAUSE and PLAY.
        keys({RC_PAUSE});
        settle(200);
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PAUSE);
        keys({RC_PLAY});
        settle(200);
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
        // The close-all key on the way to standby leaves the player.
        keys({RC_CLOSE_ALL});
        EXPECT_TRUE(left_the_player_screens());
        EXPECT_EQ(drv_mp3_get_state(), -1);
    });
}

TEST_F(Mp3Browser, TheOverlaysRefreshShowsWhatAWholeDrawingShowsAfterEachChange)
{
    // The overlay's refresh draws only what changed since its last drawing; after each change the
    // banner holds the pixels of a drawing of all of it (made while someone is told of each text,
    // when everything is drawn).
    start_browser([&] {
        play_two_files();
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        // Paused, the activity dots and the time stand still between two drawings.
        keys({RC_PAUSE});
        settle(200);
        ASSERT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PAUSE);
        const Vela_Region *banner = nullptr;
        for (const Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->x == 70 && r->y == 400 && r->w == 580 && r->h == 120)
                banner = r;
        ASSERT_NE(banner, nullptr);
        const auto pixels = [&] {
            return std::vector<uint8_t>(banner->pixels, banner->pixels + banner->w * banner->h);
        };
        // A drawing of the overlay as it was, the change, the overlay's refresh: as a drawing of
        // all of it.
        const auto check = [&](const char *what, int form, int icon,
                               const std::function<void()> &change) {
            SCOPED_TRACE(what);
            mp3_play_banner_update(0, 1, 0, 0);
            change();
            mp3_play_banner_update(form, 1, 0, icon);
            const std::vector<uint8_t> refreshed = pixels();
            vela_text_drawn_notify = [](const Vela_Text_Drawn &) {};
            mp3_play_banner_update(form, 1, 0, icon);
            vela_text_drawn_notify = nullptr;
            EXPECT_EQ(refreshed, pixels());
        };
        check("unchanged", 0, 0, [] {});
        check("repeat one", 0, 0, [] { drv_mp3_set_repeat_one(1); });
        check("an icon lit", 1, 4, [] {}); // skip forward
        check("another name and next name", 0, 0, [] { set_cur_mp3_file_name("b.mp3"); });
        // The next file of a name not in the list is the first, as for b.mp3.
        check("another name alone", 0, 0, [] { set_cur_mp3_file_name("c.mp3"); });
        check("as before", 3, 0, [] {
            drv_mp3_set_repeat_one(0);
            set_cur_mp3_file_name("a.mp3");
        });
        keys({RC_CLOSE_ALL});
        EXPECT_TRUE(left_the_player_screens());
    });
}

TEST_F(Mp3Browser, TheSoundIsMpg123sDecodingAndSkipsFifteenSecondsOnAndBack)
{
    const std::string chirp = std::string(MEDIA_FOLDER) + "/chirp.mp3";
    const std::vector<int16_t> reference = test::mpg123_decoding(chirp);
    ASSERT_GT(reference.size(), size_t(48000 * 2 * 39)) << "mpg123 decodes the file";
    std::vector<int16_t> played;
    start_browser([&] {
        machine->board.audio.set_output([&](uint64_t first, const int16_t *samples, size_t n) {
            played.resize(size_t(first) * 2);
            played.insert(played.end(), samples, samples + n * 2);
        });
        const std::string frames = test::read_file(chirp);
        std::vector<uint8_t> file(512);
        put_be32(&file[128], 40);
        file.insert(file.end(), frames.begin(), frames.end());
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 1), 0);
        const appl_fs_handle handle = drv_fs_appl_create("chirp.mp3", APPL_FS_WRITE);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(drv_fs_appl_write(handle, file.data(), uint32_t(file.size())), int(file.size()));
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
        open_browser();
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        settle(8000);
        keys({RC_BLUE});
        settle(4000);
        keys({RC_YELLOW});
        settle(4000);
    });
    // The first sound played: the decoding's start, at one gain, without a gap for 6 s.
    size_t start = 0;
    while (start * 2 < played.size() && std::abs(played[start * 2]) < 200)
        ++start;
    ASSERT_LT(start * 2 + 48000 * 2 * 11, played.size()) << "the sound runs 11 s";
    size_t onset = 0;
    while (onset * 2 < reference.size() && std::abs(reference[onset * 2]) < 200)
        ++onset;
    const long lag =
        test::best_lag(played, start, 4800, reference, long(onset) - long(start) - 1200,
                       long(onset) - long(start) + 1200);
    EXPECT_LT(rms_share(played, start, 48000 * 6, reference, lag), 0.01);
    size_t silent = 0, longest = 0;
    for (size_t i = start; i < start + 48000 * 6; ++i) {
        silent = played[i * 2] == 0 && played[i * 2 + 1] == 0 ? silent + 1 : 0;
        longest = std::max(longest, silent);
    }
    EXPECT_LT(longest, 48u) << "a gap in the sound";
    // BLUE, then YELLOW: each time the decoder is emptied and refilled, a short silence; after it
    // the sound is the decoding 15 s further on, or back, than where the silence began, within
    // 0.1 s.
    const struct {
        const char *key;
        long seconds;
    } seeks[] = {{"BLUE", 15}, {"YELLOW", -15}};
    size_t from = start + 48000;
    long before = lag;
    for (const auto &seek : seeks) {
        SCOPED_TRACE(seek.key);
        size_t gap = from, quiet = 0;
        for (; gap * 2 < played.size() && quiet < 480; ++gap)
            quiet = std::abs(played[gap * 2]) < 100 ? quiet + 1 : 0;
        size_t resumed = gap;
        while (resumed * 2 < played.size() && std::abs(played[resumed * 2]) < 200)
            ++resumed;
        const size_t silence_start = gap - quiet;
        ASSERT_LT((resumed + 48000 * 2) * 2, played.size()) << "the sound goes on after the key";
        EXPECT_LT(resumed - silence_start, 48000u / 2) << "the silence of the seek";
        const size_t after = resumed + 48000 / 2;
        const long expected = before + 48000 * seek.seconds - long(resumed - silence_start);
        const long found = test::best_lag(played, after, 2400, reference, expected - 48000 / 2,
                                          expected + 48000 / 2);
        EXPECT_NEAR(double(found - expected) / 48000, 0.0, 0.1);
        EXPECT_LT(rms_share(played, after, 48000, reference, found), 0.01);
        from = after;
        before = found;
    }
}

TEST_F(Mp3Browser, HostileFilesAreListedSortedDrawnAndPlayedInTurn)
{
    std::mt19937 random(58);
    const std::string frames = browser_tone_frames().substr(0, 20'000);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (int i = 0; i < 9; ++i) {
        std::vector<uint8_t> file(512);
        for (auto &byte : file)
            byte = uint8_t(1 + random() % 255); // no field is terminated
        file[127] = uint8_t(146 + random() % 110);
        put_be32(&file[128], i % 3 == 0 ? 0u : i % 3 == 1 ? 0xFFFFFFFFu : uint32_t(random()));
        if (i % 2)
            file.insert(file.end(), frames.begin(), frames.begin() + 5'000 + 77 * i);
        else
            for (int k = 0; k < 3'000; ++k)
                file.push_back(uint8_t(random()));
        files.push_back({"h" + std::to_string(i) + ".mp3", file});
    }
    for (const size_t bytes : {0u, 100u, 511u})
        files.push_back({"s" + std::to_string(bytes) + ".mp3", std::vector<uint8_t>(bytes, 0xFF)});
    start_browser([&] {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 6), 0);
        for (const auto &f : files) {
            const appl_fs_handle handle = drv_fs_appl_create(f.first.c_str(), APPL_FS_WRITE);
            ASSERT_NE(handle, -1);
            if (!f.second.empty())
                drv_fs_appl_write(handle, f.second.data(), uint32_t(f.second.size()));
            ASSERT_EQ(drv_fs_appl_close(handle), 0);
        }
        open_browser();
        EXPECT_EQ(mp3_current_view_item_num, files.size() + 1);
        for (uint32_t sort = 0; sort <= MP3_SORT_GENRE; ++sort) {
            choose(RC_YELLOW, sort);
            // Every row's panel in this order.
            for (size_t r = 0; r <= files.size(); ++r)
                keys({RC_DOWN});
        }
        // Played in turn: each ends and the next follows, round the view.
        choose(RC_YELLOW, MP3_SORT_NAME);
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), mp3_play_handler);
        std::vector<std::string> played;
        for (int pass = 0; pass < 3000 && played.size() < files.size() + 1; ++pass) {
            settle(20);
            const std::string now = get_cur_mp3_file_name();
            if (played.empty() || played.back() != now)
                played.push_back(now);
        }
        EXPECT_GE(played.size(), files.size()) << testing::PrintToString(played);
        keys({RC_STOP});
        settle(200);
        EXPECT_TRUE(left_the_player_screens());
    });
}

TEST(Mp3Overlay, KeysPreviewStepsAndPercent)
{
    const struct {
        uint8_t key, mapped;
    } keys[] = {{RC_RED, RC_REWIND},
                {RC_GREEN, RC_FAST_FORWARD},
                {RC_YELLOW, RC_SLOW_BACK},
                {RC_BLUE, RC_SLOW_FORWARD},
                {RC_WHITE, 68},
                {RC_OK, RC_OK}};
    for (const auto &k : keys)
        EXPECT_EQ(mp3_play_map_key(k.key), k.mapped) << int(k.key);
    const struct {
        uint32_t repeats, step;
    } steps[] = {{1, 1}, {9, 1}, {10, 2}, {39, 4}, {40, 5}, {200, 5}};
    for (const auto &s : steps)
        EXPECT_EQ(mp3_play_preview_step(s.repeats), s.step) << s.repeats;
    const struct {
        uint32_t shown;
        int32_t total;
        uint32_t percent;
    } percents[] = {{0, 0, 0}, {10, -1, 0}, {50, 100, 50}, {100, 100, 0}, {1, 3, 33}};
    for (const auto &p : percents)
        EXPECT_EQ(mp3_play_percent(p.shown, p.total), p.percent) << p.shown << "/" << p.total;
}

TEST_F(Mp3Browser, ModePhotosOpensThePhotoAlbumAndMusicStays)
{
    start_browser([&] {
        add_songs(1, 2);
        open_browser();
        choose(RC_RED, MP3_MODE_MUSIC);
        EXPECT_EQ(ui_current_screen(), mp3_list_handler);
        choose(RC_RED, MP3_MODE_PHOTOS);
        EXPECT_EQ(ui_current_screen(), pho_abm_handler);
        EXPECT_EQ(media_list_get_type(), 2);
        EXPECT_EQ(drv_mp3_get_state(), -1);
        keys({RC_EXIT});
        EXPECT_TRUE(left_the_player_screens());
        EXPECT_NE(ui_current_screen(), pho_abm_handler);
    });
}

} // namespace
