// The MP3 browser and its playing overlay on the whole firmware, on the receiver set up with the
// demo network's channels and a freshly formatted disk, in each of the four menu languages:
// DVR, RED, "Music" opens the browser over the menus' still picture with the store's groups; OK
// plays a file under the overlay, whose file name, next file's name and time are FreeType's
// rendering of them; OK gives the browser back, EXIT the overlay, STOP live TV; DVR
// then opens the browser again, and the power manager's close-all key leaves it. A group's new
// name, a deletion and a move made in the browser outlive a power cycle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mw/appl_fs/appl_fs.h"
#include "mw/dvr/dvr.h"
#include "sim/network.h"
#include "sim/screen.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/media/media.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr std::streamoff MP3_MENU_LANGUAGE_BYTE = 258; // of the EEPROM image
const char *const MP3_LANGUAGES[] = {"english", "german", "czech", "slovak"};

/// A store file: the 512-byte header, then the tone's frames.
std::vector<uint8_t> song(const char *title)
{
    const std::string frames = test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp3");
    std::vector<uint8_t> file(512);
    std::memcpy(&file[3], title, std::strlen(title));
    std::memcpy(&file[93], "2007", 4);
    file[127] = 18;
    file[131] = 6;
    file.insert(file.end(), frames.begin(), frames.end());
    return file;
}

void store_file(uint32_t folder, const char *name, const std::vector<uint8_t> &data)
{
    ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
    const appl_fs_handle handle = drv_fs_appl_create(name, APPL_FS_WRITE);
    ASSERT_NE(handle, -1) << name;
    ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())), int(data.size()));
    ASSERT_EQ(drv_fs_appl_close(handle), 0);
}

void store(uint32_t folder, const char *name, const char *title)
{
    store_file(folder, name, song(title));
}

constexpr int BANNER_X = 70, BANNER_Y = 400, BANNER_W = 580, BANNER_H = 120;

/// The w x h box at (x, y) of a region's pixels.
std::vector<uint8_t> box_of(const Vela_Region *r, int x, int y, int w, int h)
{
    std::vector<uint8_t> out;
    for (int j = y; j < y + h; ++j)
        out.insert(out.end(), r->pixels + j * r->w + x, r->pixels + j * r->w + x + w);
    return out;
}

/// Whether the box at (x, y) of the banner shows `text` in `colour` over its picture as FreeType
/// renders it: FreeType's glyph and shadow pixels are there, and no other pixel has the text's
/// colour.
bool shows_over_picture(const Vela_Region *banner, int x, int y, int w, int h,
                        const std::string &text, uint8_t colour)
{
    constexpr uint8_t NONE = 1;
    const std::vector<uint8_t> want = vela_testing::freetype_picture(
        text, w, h, 0, 0, colour, Vela_GR_Shadow_Colour(colour), NONE);
    const std::vector<uint8_t> have = box_of(banner, x, y, w, h);
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != NONE ? have[i] != want[i] : have[i] == colour)
            return false;
    return true;
}

/// The overlay's time text as the player's times make it.
std::string time_text()
{
    const int shown = std::max(drv_mp3_get_play_time(), 0), total = drv_mp3_get_total_time();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d/%02d:%02d", shown / 60, shown % 60, total / 60,
                  total % 60);
    return text;
}

/// The receiver set up with the demo channels: its images copied into a state folder, and the
/// keys as a user presses them.
class Mp3Screens : public system_testing::DemoChannelsTest
{
protected:
    void press(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            DemoChannelsTest::press(name);
    }
    static void copy_demo_state(const std::filesystem::path &state)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image, state / image);
    }
    static void set_menu_language(const std::filesystem::path &state, int language)
    {
        std::fstream eeprom(state / "eeprom.bin", std::ios::in | std::ios::out | std::ios::binary);
        eeprom.seekp(MP3_MENU_LANGUAGE_BYTE);
        eeprom.put(char(language));
    }
    /// The disk is formatted first, as DVR asks.
    void format_by_dvr()
    {
        press({"dvr"});
        ASSERT_EQ(ui_current_screen(), hdd_format_handler);
        sleep(3 * sim::SECOND);
        press({"right", "up", "ok"});
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == hdd_info_handler; }));
        press({"exit"});
    }
};

class Mp3ScreensInEachLanguage : public Mp3Screens, public testing::WithParamInterface<int>
{
protected:
    /// Writes the screen as a PNG when MP3_SCREENSHOTS names a folder: for looking at by hand.
    void screenshot(const std::string &name)
    {
        const char *folder = std::getenv("MP3_SCREENSHOTS");
        if (folder)
            sim::write_png(std::filesystem::path(folder) /
                               (name + "_" + MP3_LANGUAGES[GetParam()] + ".png"),
                           machine->board.display.capture());
    }
};

TEST_P(Mp3ScreensInEachLanguage, BrowserOverlayAndBack)
{
    test::TempDir state;
    copy_demo_state(state.path());
    set_menu_language(state.path(), GetParam());
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                format_by_dvr();
                for (const char *name : {"one.mp3", "two.mp3", "three.mp3"})
                    store(2, name, name);
                for (const char *name : {"four.mp3", "five.mp3"})
                    store(5, name, name);

                // DVR, RED, "Music".
                press({"exit", "dvr"});
                ASSERT_EQ(ui_current_screen(), pvr_list_handler);
                press({"red", "down", "ok"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);
                EXPECT_EQ(media_list_get_type(), 1);
                EXPECT_EQ(mp3_current_view_item_num, 5);
                screenshot("browser");
                press({"yellow"});
                ASSERT_EQ(ui_current_screen(), popup_list_handler);
                screenshot("browser_sort");
                press({"exit"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);

                // OK plays the focused file under the overlay.
                press({"ok"});
                ASSERT_EQ(ui_current_screen(), mp3_play_handler);
                sleep(2 * sim::SECOND);
                EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
                EXPECT_STREQ(get_cur_mp3_file_name(), "one.mp3");
                screenshot("overlay");
                // The name, the next file's name and the time, as FreeType renders them.
                const Vela_Region *banner =
                    system_testing::region_at(BANNER_X, BANNER_Y, BANNER_W, BANNER_H);
                ASSERT_NE(banner, nullptr);
                EXPECT_TRUE(shows_over_picture(banner, 153, 15, 518 - 153 - 8, 24, "one.mp3", 27));
                EXPECT_TRUE(shows_over_picture(banner, 154, 58, 560 - 154, 24, "two.mp3", 70));
                EXPECT_EQ(drv_mp3_get_total_time(), 6);
                std::string expected;
                EXPECT_TRUE(wait_for(
                    [&] {
                        expected = time_text();
                        return box_of(banner, 460, 86, 100, 20) ==
                               system_testing::rendered(100, 20, 254, {{0, 0, expected, 70}});
                    },
                    2 * sim::SECOND))
                    << expected;
                press({"ok"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);
                screenshot("browser_playing");
                press({"exit"});
                ASSERT_EQ(ui_current_screen(), mp3_play_handler);
                press({"stop"});
                ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
                EXPECT_EQ(drv_mp3_get_state(), -1);

                // DVR opens the browser again; the power manager's close-all key leaves it.
                press({"dvr"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);
                ui_ring_put_key(239);
                EXPECT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            },
            true);
    });
}

// An MP3 whose ID3 tag gives a Czech title, made by ffmpeg and packed by mediapack, shows that
// title in the Czech menu: the record holds it in Latin-2 behind its table selector, cut to 29
// bytes, and the information panel draws it as FreeType renders the Czech letters.
TEST_F(Mp3Screens, ACzechTitleFromItsTagShowsInTheCzechMenu)
{
    constexpr int CZECH = 2;
    // "Příliš žluťoučký kůň úpěl ďábelské ódy" in ISO 8859-2, as far as 29 bytes hold it.
    const std::string title =
        "\x06P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1";
    ASSERT_EQ(title.size(), 29u);
    const std::string packed = test::read_file(CZECH_MP3);
    test::TempDir state;
    copy_demo_state(state.path());
    set_menu_language(state.path(), CZECH);
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                format_by_dvr();
                store_file(2, "czech.mp3", std::vector<uint8_t>(packed.begin(), packed.end()));
                press({"exit", "dvr"});
                ASSERT_EQ(ui_current_screen(), pvr_list_handler);
                press({"red", "down", "ok"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);
                ASSERT_EQ(mp3_record_file_num, 1u);
                EXPECT_EQ(std::string(mp3_file_table[0].title), title);
                // The panel under the list: "Title : " in Czech and the title, in one table.
                const Vela_Region *panel = system_testing::region_at(115, 409, 514, 50);
                ASSERT_NE(panel, nullptr);
                const std::string label = ui_text_in_column(CZECH, 1122);
                const std::string line = "\x06" +
                                         (uint8_t(label[0]) < 0x20 ? label.substr(1) : label) +
                                         " : " + title.substr(1);
                EXPECT_EQ(box_of(panel, 10, 2, 494, 24),
                          system_testing::rendered(494, 24, 254, {{0, 0, line, 70}}));
            },
            true);
    });
}

/// Which of the files a-d the store holds in `folder`.
std::vector<std::string> files_in(uint32_t folder)
{
    std::vector<std::string> names;
    if (drv_fs_appl_change_dir(APPL_FS_READ, folder) != 0)
        return names;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        const appl_fs_handle handle = drv_fs_appl_open(name, APPL_FS_READ, 0);
        if (handle == -1)
            continue;
        names.push_back(name);
        drv_fs_appl_close(handle);
    }
    return names;
}

/// The 20 bytes of group `group`'s name in "mp3_fav.sys".
std::string stored_group_name(uint32_t group)
{
    char name[21] = {};
    if (drv_fs_appl_change_dir(APPL_FS_RDWR, 1) != 0)
        return "no folder";
    const appl_fs_handle handle = drv_fs_appl_open("mp3_fav.sys", APPL_FS_RDWR, 0);
    if (handle == -1)
        return "no file";
    drv_fs_appl_seek(handle, int32_t(20 * group), APPL_FS_SEEK_SET);
    const int read = drv_fs_appl_read(handle, name, 20);
    drv_fs_appl_close(handle);
    return read == 20 ? std::string(name, 20) : "short";
}

class Mp3BrowserEdits : public Mp3Screens
{
protected:
    /// DVR, RED, "Music".
    void open_browser()
    {
        press({"dvr"});
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press({"red", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), mp3_list_handler);
    }
    /// Blue's Edit list, its entry `entry` (1 rename, 2 delete, 3 move).
    void edit_mode(int entry)
    {
        press({"blue"});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        for (int i = 0; i < entry; ++i)
            press({"down"});
        press({"ok"});
        ASSERT_EQ(ui_current_screen(), mp3_list_handler);
        ASSERT_EQ(mp3_display_mode.Edit, entry);
    }
    /// Exit, then "Yes" to the save question.
    void save()
    {
        press({"exit"});
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        press({"left", "ok"});
        sleep(2 * sim::SECOND);
        ASSERT_EQ(mp3_display_mode.Edit, MP3_EDIT_NONE);
    }
};

// A group renamed, two marked files deleted and a file moved to another group in the browser are
// all there after the mains are pulled and put back.
TEST_F(Mp3BrowserEdits, AreKeptAfterAPowerCycle)
{
    test::TempDir state;
    copy_demo_state(state.path());
    // "J" typed over the blank that an unnamed group's keyboard opens with, after the selector.
    const std::string group_name = std::string("\x06 J") + std::string(17, '\0');
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                format_by_dvr();
                for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
                    store(2, name, name);
                press({"exit"});
                open_browser();
                // The first visit focuses the first file of group 2, under its group's row.

                // Rename: the group's row, 5 types "J" in place of the name's first letter.
                edit_mode(MP3_EDIT_RENAME);
                press({"up", "ok"});
                ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
                press({"5", "ok"});
                ASSERT_EQ(ui_current_screen(), mp3_list_handler);
                EXPECT_EQ(stored_group_name(2), group_name);
                press({"exit"});
                ASSERT_EQ(mp3_display_mode.Edit, MP3_EDIT_NONE);

                // Delete: the first two files marked, then saved.
                edit_mode(MP3_EDIT_DELETE);
                press({"ok", "ok"});
                save();
                EXPECT_EQ(files_in(2), (std::vector<std::string>{"c.mp3", "d.mp3"}));

                // Move FAV: the focused file to group 3.
                edit_mode(MP3_EDIT_MOVE);
                press({"right", "ok"});
                save();
                EXPECT_EQ(files_in(2), (std::vector<std::string>{"d.mp3"}));
                EXPECT_EQ(files_in(3), (std::vector<std::string>{"c.mp3"}));
                sleep(3 * sim::SECOND);
            },
            true);
    });
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                open_browser();
                EXPECT_EQ(stored_group_name(2), group_name);
                char name[64] = {};
                mp3_fav_name_get(2, name);
                EXPECT_EQ(std::string(name), "\x06 J");
                EXPECT_EQ(files_in(2), (std::vector<std::string>{"d.mp3"}));
                EXPECT_EQ(files_in(3), (std::vector<std::string>{"c.mp3"}));
                // Group 2's row with its new name, its file, group 3's row.
                EXPECT_EQ(mp3_current_view_item_num, 3);
                ASSERT_NE(init_list_object, nullptr);
                EXPECT_STREQ(init_list_object->rows[0]->title, "\x06"
                                                               "FAV 2 -  J (1)");
            },
            true);
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, Mp3ScreensInEachLanguage, testing::Range(0, 4),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(MP3_LANGUAGES[info.param]);
                         });

} // namespace
