// The photo album's pictures on the whole firmware, on the receiver set up with the demo network's
// channels and a formatted disk whose store holds the test pictures in folders 1 and 2: DVR, RED,
// "Photos" opens the album; the thumbnail in the hole at (436, 191) equals the source scaled to
// 176 x 144 by ffmpeg, OK's full picture the source scaled to 720 x 576, and zoom 4 panned twice
// to the right the part of it from (360, 144) to (720, 432) scaled up to the screen, each within
// the tolerance of the picture comparisons. A picture whose still is smaller than the screen is
// shown scaled to it; one whose still is larger leaves the picture on the screen. The view's banner
// title reads each picture's place among the view's pictures, their count and its name in every
// view of pictures in two or three folders. Mode "DVR" leaves a channel that waits for its PIN
// unstarted, and the album's edits outlive a power cycle on a disk the store's checker accepts.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mw/db/edit.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "platform/core/disk_image.h"
#include "sim/screen.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/photo_store.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "tools/applcheck/appl_check.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/livetv_channel.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_mc_pho_abm.h"
#include "ui/molecule/ui_mc_pho_abm_banner.h"
#include "ui/pvr/pvr.h"

namespace
{

constexpr unsigned WIDTH = 720, HEIGHT = 576;
constexpr unsigned BANNER_TOP = 400; ///< the banner covers the view's rows from here

std::filesystem::path photo(const std::string &name)
{
    return std::filesystem::path(PHOTO_FOLDER) / name;
}

/// The source picture `name`.png as ffmpeg's filter `filter` makes it, `width` x `height` R, G, B
/// bytes, placed at (`x`, `y`) of a black 720 x 576 picture.
std::vector<uint8_t> reference(const std::string &name, const std::string &filter, unsigned width,
                               unsigned height, unsigned x = 0, unsigned y = 0)
{
    const std::string out = test::scratch_file(name + "_reference.rgb").string();
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i " +
                                photo(name + ".png").string() + " -vf " + filter +
                                " -f rawvideo -pix_fmt rgb24 " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file(out);
    std::vector<uint8_t> screen(size_t(WIDTH) * HEIGHT * 3);
    if (bytes.size() != size_t(width) * height * 3) {
        ADD_FAILURE() << command << " gave " << bytes.size() << " bytes";
        return screen;
    }
    for (unsigned row = 0; row < height; ++row)
        std::copy_n(bytes.begin() + long(row) * width * 3, width * 3,
                    screen.begin() + (long(y + row) * WIDTH + x) * 3);
    return screen;
}

class PhotoAlbum : public system_testing::DemoChannelsTest
{
protected:
    /// In a process of its own: boots the receiver set up with the demo channels on a disk that
    /// is then formatted, and runs `body`.
    void on_a_formatted_disk(const std::function<void()> &body)
    {
        test::TempDir state;
        copy_demo_state(state.path());
        boot_in_a_process(state.path(), true, body);
    }
    /// In a process of its own: boots the receiver on the state folder `state` with its disk,
    /// formatted first with `format`, and runs `body`.
    void boot_in_a_process(const std::filesystem::path &state, bool format,
                           const std::function<void()> &body)
    {
        test::in_fresh_process([&] {
            boot(
                state, DEMO_NETWORK,
                [&] {
                    if (format)
                        test::format_photo_disk();
                    body();
                },
                true);
        });
    }
    /// The EEPROM and flash images of the receiver set up with the demo channels, into `state`.
    static void copy_demo_state(const std::filesystem::path &state)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image, state / image);
    }
    void press(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            DemoChannelsTest::press(name);
    }
    /// The focused picture's source name (its file name without ".pta"), or "".
    static std::string focused_source()
    {
        const pho_list_entry *entry =
            pho_abm_instance ? pho_abm_focused_picture(pho_abm_instance) : nullptr;
        if (!entry)
            return "";
        const std::string name = entry->file_name;
        return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
    }
    /// The screen, also written as a PNG when PHOTO_SCREENSHOTS names a folder: for looking at by
    /// hand.
    sim::Image screen(const std::string &name)
    {
        sim::Image image = machine->board.display.capture();
        if (const char *folder = std::getenv("PHOTO_SCREENSHOTS"))
            sim::write_png(std::filesystem::path(folder) / (name + ".png"), image);
        return image;
    }
};

TEST_F(PhotoAlbum, ThumbnailPictureAndZoomEqualFfmpegsScaling)
{
    on_a_formatted_disk([&] {
        test::put_photos(
            {{1, photo("testsrc2.pta")}, {1, photo("smptebars.pta")}, {2, photo("gradients.pta")}});

        // DVR, RED, "Photos": the first folder opens with its pictures.
        press({"dvr"});
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press({"red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        ASSERT_NE(pho_abm_instance, nullptr);
        for (int down = 0; down < 3 && focused_source().empty(); ++down)
            press({"down"});
        const std::string source = focused_source();
        ASSERT_FALSE(source.empty()) << "no picture row has the focus";
        sleep(sim::SECOND);
        system_testing::expect_like_picture(
            screen("album"), reference(source, "scale=176:144", 176, 144, PHO_THUMB_X, PHO_THUMB_Y),
            PHO_THUMB_X, PHO_THUMB_Y, PHO_THUMB_X + PHO_THUMB_W, PHO_THUMB_Y + PHO_THUMB_H,
            source + " thumbnail");

        // OK: the full picture.
        press({"ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_VIEW);
        sleep(2 * sim::SECOND);
        system_testing::expect_like_picture(screen("picture"),
                                            reference(source, "scale=720:576", WIDTH, HEIGHT), 0, 0,
                                            WIDTH, BANNER_TOP, source + " full picture");

        // RED four times, RIGHT twice: zoom 4, pan x 180.
        for (int i = 0; i < 4; ++i) {
            press({"red"});
            sleep(1200 * sim::MILLISECOND);
        }
        press({"right"});
        sleep(sim::SECOND);
        press({"right"});
        sleep(2 * sim::SECOND);
        EXPECT_EQ(pho_abm_instance->zoom, 4);
        EXPECT_EQ(pho_abm_instance->pan_x, 180);
        system_testing::expect_like_picture(
            screen("zoomed"),
            reference(source, "scale=720:576,crop=360:288:360:144,scale=720:576", WIDTH, HEIGHT), 0,
            0, WIDTH, BANNER_TOP, source + " zoomed and panned");
        press({"stop"});
        EXPECT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
    });
}

TEST_F(PhotoAlbum, ASmallerStillIsShownScaledAndALargerOneLeavesThePictureOnTheScreen)
{
    const auto still = [](const char *name) {
        const std::string bytes = test::read_file(photo(name));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    on_a_formatted_disk([&] {
        test::put_photo_data(1, "small.pta",
                             test::photo_with_still(photo("testsrc2.pta"), still("small.m2v")));
        test::put_photo_data(1, "large.pta",
                             test::photo_with_still(photo("gradients.pta"), still("large.m2v")));
        press({"dvr"});
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press({"red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        ASSERT_EQ(focused_source(), "small");

        // The 352 x 288 still fills the screen as ffmpeg scales it.
        press({"ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_VIEW);
        sleep(2 * sim::SECOND);
        const std::string out = test::scratch_file("small_scaled.rgb").string();
        const std::string command = "ffmpeg -nostdin -loglevel error -y -i " +
                                    photo("small.m2v").string() +
                                    " -vf scale=720:576 -f rawvideo -pix_fmt rgb24 " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string scaled = test::read_file(out);
        const sim::Image small = screen("small");
        system_testing::expect_like_picture(small, {scaled.begin(), scaled.end()}, 0, 0, WIDTH,
                                            BANNER_TOP, "352 x 288 scaled");

        // The next picture's 1920 x 1088 still is refused: the small one stays.
        machine->take_console();
        press({"jump-forward"});
        sleep(2 * sim::SECOND);
        EXPECT_EQ(focused_source(), "large");
        system_testing::expect_like_picture(screen("large"), small.rgb, 0, 0, WIDTH, BANNER_TOP,
                                            "after the refused still");
        EXPECT_THAT(machine->console(),
                    testing::HasSubstr("video decoder: still picture of 1920 x 1088 is "
                                       "larger than 720 x 576, refused"));
        press({"stop"});
        EXPECT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
    });
}

// ---- The view's banner title "n/N  name"

/// A set-up of the store: the pictures put into each folder, by name, in this order.
using Folders = std::map<uint32_t, std::vector<std::string>>;

std::string title()
{
    const char *t = pho_abm_instance ? pho_abm_instance->banner->title : nullptr;
    return t ? t : "";
}

const ui_ev_txt_fld_object *name_row(int r)
{
    return ui_ev_txt_list_get_row(pho_abm_instance->names, r);
}

/// The rows of the page that hold pictures.
std::vector<int> picture_rows()
{
    std::vector<int> rows;
    for (int r = 0; r < pho_abm_instance->names->row_count; ++r)
        if (name_row(r) && name_row(r)->item_flag == PHO_ROW_PICTURE)
            rows.push_back(r);
    return rows;
}

/// The row of FAV `folder`'s folder row on the page, or -1.
int folder_row(uint32_t folder)
{
    for (int r = 0; r < pho_abm_instance->names->row_count; ++r)
        if (name_row(r) && name_row(r)->item_flag == PHO_ROW_FOLDER &&
            name_row(r)->item_id == folder - 1)
            return r;
    return -1;
}

class PhotoAlbumViews : public PhotoAlbum
{
protected:
    void focus(int row)
    {
        for (int i = 0; i < 12 && pho_abm_focus_on_page(pho_abm_instance) != row; ++i)
            press({pho_abm_focus_on_page(pho_abm_instance) < row ? "down" : "up"});
        ASSERT_EQ(pho_abm_focus_on_page(pho_abm_instance), row);
    }
    /// OK on every picture row of the view, whose pictures are `names`: each picture's title is
    /// its place among the view's pictures, their count and its name; from the first, jumping
    /// forward round all of them, back round all of them and one slide-show step give theirs.
    void walk(const std::string &view, const std::vector<std::string> &names)
    {
        SCOPED_TRACE(view);
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);
        const std::vector<int> rows = picture_rows();
        std::vector<std::string> shown;
        for (int r : rows)
            shown.push_back(name_row(r)->text ? name_row(r)->text : "");
        ASSERT_EQ(std::multiset<std::string>(shown.begin(), shown.end()),
                  std::multiset<std::string>(names.begin(), names.end()));
        const int count = int(rows.size());
        const auto expected = [&](int i) {
            return std::to_string(i % count + 1) + "/" + std::to_string(count) + "  " +
                   shown[size_t(i % count)];
        };
        for (int i = 0; i < count; ++i) {
            focus(rows[size_t(i)]);
            press({"ok"});
            ASSERT_EQ(pho_abm_instance->state, PHO_STATE_VIEW);
            EXPECT_EQ(title(), expected(i)) << "OK in the list";
            if (i == 0) {
                for (int step = 1; step <= count; ++step) {
                    press({"jump-forward"});
                    EXPECT_EQ(title(), expected(step)) << "jump forward " << step;
                }
                for (int step = 1; step <= count; ++step) {
                    press({"jump-back"});
                    EXPECT_EQ(title(), expected(count - step)) << "jump back " << step;
                }
                press({"play"});
                EXPECT_TRUE(wait_for([&] { return focused_source() != shown[0] || count == 1; }))
                    << "no slide-show step";
                sleep(sim::SECOND);
                EXPECT_EQ(title(), expected(1)) << "slide-show step";
                press({"pause"});
                ASSERT_EQ(pho_abm_instance->state, PHO_STATE_VIEW);
            }
            press({"ok"});
            ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);
        }
    }
    /// OK on FAV `folder`'s folder row of the All view: opened, or closed when it was open.
    void toggle(uint32_t folder)
    {
        const int r = folder_row(folder);
        ASSERT_GE(r, 0) << "FAV " << folder;
        focus(r);
        press({"ok"});
    }
    /// GREEN and row `choice` of the FAV menu (0 All).
    void choose_fav(int choice)
    {
        press({"green"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_FAV_MENU);
        const ui_ev_txt_list_object *menu = pho_abm_instance->menus[PHO_TAB_FAV];
        for (int i = 0; i < 10 && menu->focus != choice; ++i)
            press({menu->focus < choice ? "down" : "up"});
        press({"ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);
    }
    void open_album()
    {
        press({"dvr"});
        if (ui_current_screen() == pvr_list_handler)
            press({"red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
    }
};

class PhotoAlbumTitles : public PhotoAlbumViews, public testing::WithParamInterface<Folders>
{
};

// The All view with each folder opened in turn and with none, each FAV n view, All again, and
// the album opened a second time.
TEST_P(PhotoAlbumTitles, EveryPictureOfEveryViewHasItsPlaceCountAndName)
{
    const Folders &folders = GetParam();
    on_a_formatted_disk([&] {
        const std::string bytes = test::read_file(photo("testsrc2.pta"));
        for (const auto &[folder, names] : folders)
            for (const std::string &name : names)
                test::put_photo_data(folder, name + ".pta", {bytes.begin(), bytes.end()});
        const uint32_t first = folders.begin()->first;
        open_album();
        walk("All, opened", folders.at(first));
        for (const auto &[folder, names] : folders) {
            if (folder != first)
                toggle(folder);
            walk("All, FAV " + std::to_string(folder) + " open", names);
        }
        toggle(folders.rbegin()->first);
        EXPECT_TRUE(picture_rows().empty()) << "every folder closed";
        for (const auto &[folder, names] : folders) {
            choose_fav(int(folder));
            walk("FAV " + std::to_string(folder), names);
        }
        choose_fav(0);
        walk("All again", folders.at(first));
        press({"exit"});
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        sleep(2 * sim::SECOND);
        open_album();
        walk("All, opened again", folders.at(first));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PhotoAlbumTitles,
    testing::Values(Folders{{1, {"a1", "a2"}}, {2, {"b1", "b2", "b3"}}},
                    Folders{{1, {"a1", "a2", "a3"}}, {3, {"c1", "c2"}}},
                    Folders{{1, {"a1"}}, {2, {"b1", "b2", "b3"}}, {3, {"c1", "c2"}}}),
    [](const testing::TestParamInfo<Folders> &info) {
        std::string name = "InFolders";
        for (const auto &[folder, names] : info.param)
            name += std::to_string(folder);
        return name;
    });

// Eleven pictures in folder 1 and one in folder 2: the All view's rows run onto a second page.
// Jumping forward from the first picture reads 1/11 to 11/11, each with the focused picture's name,
// then 1/11 again; jumping back from there 11/11.
TEST_F(PhotoAlbumViews, PicturesCountOnAcrossThePages)
{
    on_a_formatted_disk([&] {
        const std::string bytes = test::read_file(photo("testsrc2.pta"));
        std::set<std::string> names;
        for (int i = 0; i < 11; ++i) {
            names.insert("a" + std::to_string(i));
            test::put_photo_data(1, "a" + std::to_string(i) + ".pta", {bytes.begin(), bytes.end()});
        }
        test::put_photo_data(2, "b0.pta", {bytes.begin(), bytes.end()});
        open_album();
        ASSERT_EQ(focused_source(), name_row(1)->text);
        press({"ok"});
        std::set<std::string> seen;
        for (int n = 1; n <= 12; ++n) {
            const std::string name = focused_source();
            EXPECT_EQ(title(), std::to_string((n - 1) % 11 + 1) + "/11  " + name);
            seen.insert(name);
            press({"jump-forward"});
        }
        EXPECT_EQ(seen, names);
        press({"jump-back", "jump-back"});
        EXPECT_EQ(title(), "11/11  " + focused_source());
        EXPECT_EQ(pho_view_first, 10u) << "the second page";
    });
}

// ---- Leaving for the recorded-file list

// A channel that waits for its PIN stays so through Mode "DVR": the album's restart asks for the
// PIN (lock pending, not the last channel started) instead of starting the locked channel. Left
// by EXIT, the album's restart brings live TV's PIN entry.
TEST_F(PhotoAlbum, ModeDvrAsksALockedChannelsPinInsteadOfStartingIt)
{
    on_a_formatted_disk([&] {
        const uint16_t before = get_cur_ch_index();
        const uint16_t locked = uint16_t(before + 1);
        db_set_channel_lock(locked, 1);
        set_channel_lock(1);
        press({"up"});
        ASSERT_EQ(get_cur_ch_index(), locked);
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        // DVR from the PIN entry: the recorded-file list, the PIN still owed.
        press({"dvr"});
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press({"red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        press({"red", "up", "up", "ok"});
        sleep(2 * sim::SECOND);
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        EXPECT_EQ(get_cur_ch_index(), locked);
        EXPECT_EQ(livetv_get_lock_pending(), 1);
        EXPECT_EQ(livetv_last_zap_channel, before);
        EXPECT_NE(livetv_get_current_started(), locked);
        // The album again, left by EXIT: live TV asks for the PIN.
        press({"red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        press({"exit"});
        EXPECT_EQ(pho_abm_instance, nullptr);
        EXPECT_TRUE(wait_for([] { return osd_popup_get_kind() == OSD_POPUP_PIN; }));
        EXPECT_EQ(livetv_last_zap_channel, before);
    });
}

// ---- The Edit actions after a power cycle

/// The 30-byte record `index` of "pho_fav_cfg.sys".
std::string favourite_record(uint32_t index)
{
    if (drv_fs_appl_change_dir(APPL_FS_READ, 1) != 0)
        return "no folder";
    const appl_fs_handle handle = drv_fs_appl_open("pho_fav_cfg.sys", APPL_FS_READ, 0);
    if (handle == -1)
        return "no file";
    std::string record(30, '\0');
    drv_fs_appl_seek(handle, int32_t(30 * index), APPL_FS_SEEK_SET);
    const int read = drv_fs_appl_read(handle, record.data(), 30);
    drv_fs_appl_close(handle);
    return read == 30 ? record : "short";
}

/// The pictures of folder `folder` of the store, sorted.
std::vector<std::string> pictures_in(uint32_t folder)
{
    std::vector<std::string> found;
    if (drv_fs_appl_change_dir(APPL_FS_READ, folder) != 0)
        return {"no folder"};
    for (const char *name = drv_fs_appl_find_first("pta", 3, APPL_FS_READ); name;
         name = drv_fs_appl_find_next("pta", 3, APPL_FS_READ))
        found.emplace_back(name);
    std::sort(found.begin(), found.end());
    return found;
}

// A folder's and a picture's new names, a deletion and a move to FAV 4 made in the album are all
// there after the mains are pulled and put back, and the store's checker accepts the disk.
TEST_F(PhotoAlbum, EditsAreKeptAfterAPowerCycleAndTheCheckerAcceptsTheDisk)
{
    // "J" typed in place of the first character, after the keyboard's selector.
    const std::string folder_name = std::string("\x06 J") + std::string(27, '\0');
    test::TempDir state;
    copy_demo_state(state.path());
    boot_in_a_process(state.path(), true, [&] {
        const std::string bytes = test::read_file(photo("testsrc2.pta"));
        for (const char *name : {"p1_000.pta", "p1_001.pta", "p1_002.pta"})
            test::put_photo_data(1, name, {bytes.begin(), bytes.end()});
        press({"dvr", "red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        ASSERT_EQ(focused_source(), "p1_000");

        // Rename: the picture, then the folder's row above it; 5 types "J".
        press({"blue", "down", "ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_RENAME);
        press({"ok"});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        press({"5", "ok"});
        ASSERT_EQ(focused_source(), "J1_000");
        press({"up", "ok", "5", "ok"});
        EXPECT_EQ(favourite_record(0), folder_name);
        press({"exit"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);

        // Delete: p1_001 marked, then "Yes".
        press({"blue", "down", "down", "ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_DELETE);
        for (int i = 0; i < 4 && focused_source() != "p1_001"; ++i)
            press({"down"});
        ASSERT_EQ(focused_source(), "p1_001");
        press({"ok", "exit"});
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        press({"left", "ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);

        // Move FAV: p1_002 to the fourth column, then "Yes".
        press({"blue", "up", "ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_MOVE_FAV);
        for (int i = 0; i < 4 && focused_source() != "p1_002"; ++i)
            press({"down"});
        ASSERT_EQ(focused_source(), "p1_002");
        press({"right", "right", "right", "ok", "exit"});
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        press({"left", "ok"});
        ASSERT_EQ(pho_abm_instance->state, PHO_STATE_LIST);
        EXPECT_EQ(pictures_in(1), std::vector<std::string>{"J1_000.pta"});
        EXPECT_EQ(pictures_in(4), std::vector<std::string>{"p1_002.pta"});
        press({"exit"});
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        sleep(3 * sim::SECOND);
    });
    boot_in_a_process(state.path(), false, [&] {
        EXPECT_EQ(pictures_in(1), std::vector<std::string>{"J1_000.pta"});
        EXPECT_EQ(pictures_in(4), std::vector<std::string>{"p1_002.pta"});
        for (uint32_t folder : {2u, 3u, 5u, 6u, 7u, 8u})
            EXPECT_TRUE(pictures_in(folder).empty()) << folder;
        EXPECT_EQ(favourite_record(0), folder_name);
        press({"dvr", "red", "down", "down", "ok"});
        ASSERT_EQ(ui_current_screen(), pho_abm_handler);
        std::vector<std::string> rows;
        for (int r = 0; r < pho_abm_instance->names->row_count; ++r)
            rows.push_back(name_row(r)->text ? name_row(r)->text : "");
        EXPECT_EQ(rows, (std::vector<std::string>{"FAV 1 - J (1)", "J1_000", "FAV 4 (1)"}));
    });
    const sim::DiskImage disk(state.path(), "disk.img", 0);
    const applcheck::Report report = applcheck::check(
        [&](uint64_t lba, uint32_t count, uint8_t *out) { return disk.read(lba, count, out); });
    EXPECT_TRUE(report.ok());
    for (const std::string &error : report.errors)
        ADD_FAILURE() << error;
}

} // namespace
