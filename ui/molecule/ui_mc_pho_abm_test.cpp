// Tests of the photo album screen on the store of the board's disk: opening, the rows and their
// navigation, the menus, the Edit actions, the full picture with zoom and pan, the slide show and
// hostile picture files.
#include "ui/molecule/ui_mc_pho_abm.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "drv/minta/front/front_key.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/usb/usb_file.h"
#include "sim/screen.h"
#include "tests/support/files.h"
#include "tests/system/testing/text_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/live/live.h"
#include "ui/media/media.h"
#include "ui/molecule/ui_ev_selm_dlg.h"
#include "ui/molecule/ui_ev_txt_area.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_ev_vsbar.h"
#include "ui/molecule/ui_mc_pho_abm_banner.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/testing/disk_testing.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Each test runs its body inside start_album: it writes .pta files into the numbered folders,
// opens the album, feeds it remote keys or ring messages and compares the album object, the texts
// drawn, the console and the files on the disk with what is expected. Files and the remembered
// folder or sort order are set before open_album, because opening reads them; files added later
// need files_changed to appear in the list. SOURCE is the path the album prints in its EXCEPTION
// lines, and the line numbers expected after it are those the album passes on.
const std::string SOURCE = "C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm";

// Collects every text drawn while the hook is set and grows until it is cleared. Tests clear it
// just before the action they are interested in, so that saw() answers for that action alone.
std::vector<std::string> drawn;
void note_text(const Vela_Text_Drawn &d)
{
    drawn.emplace_back(d.text);
}

// What goes into a made-up picture file. The default size reaches 100 bytes past
// PHO_PICTURE_OFFSET, so both thumbnail planes are complete and a little picture data follows;
// those bytes are zero and hold no real picture.
struct Picture {
    std::string title = "T";
    std::string photographer = "P";
    std::string album = "A";
    size_t bytes = PHO_PICTURE_OFFSET + 100;
};

// Builds the file as zeros with the three texts at bytes 3, 33 and 63, 30 bytes apart. A text of
// 30 characters or more fills its field and leaves no zero behind it. Writes past the end of a
// small file are dropped, so any size may be asked for.
std::vector<uint8_t> album_file_of(const Picture &p)
{
    std::vector<uint8_t> file(p.bytes);
    const auto put = [&](size_t at, const std::string &text) {
        for (size_t i = 0; i < text.size() && i < 30 && at + i < file.size(); ++i)
            file[at + i] = uint8_t(text[i]);
    };
    put(3, p.title);
    put(33, p.photographer);
    put(63, p.album);
    return file;
}

// The fixture: a machine with a disk, the album's globals put back to their starting values, and
// helpers that read the album through its global objects.
class PhotoAlbum : public pvr_testing::DiskScreenTest
{
protected:
    void start_album(const std::function<void()> &body)
    {
        start([&] {
            // What a machine before this one left is gone with it.
            pho_abm_instance = nullptr;
            pho_still_region = nullptr;
            pho_abm_forget_list();
            // Folder names, counts and open flags are globals that outlive one machine, so a
            // folder opened by an earlier test would otherwise still be open here.
            for (pho_fav_folder &f : pho_fav_folders)
                f = {};
            // 0 is the All view with its folder rows, 1 to 8 a single folder. Tests that want one
            // folder set this again before they open the album.
            pho_last_folder = 0;
            pho_last_sort = 0;
            drawn.clear();
            vela_text_drawn_notify = note_text;
            body();
            // Reached after a failed ASSERT too, since that returns from `body` only. The hook
            // therefore does not outlast the test.
            vela_text_drawn_notify = nullptr;
        });
    }

    // Writes one file into a folder through the album's own file system layer. Empty data skips
    // the write and leaves a file of 0 bytes. A failed ASSERT returns from this helper but does
    // not stop the test that called it.
    static void add(uint32_t folder, const std::string &name, const std::vector<uint8_t> &data)
    {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
        const appl_fs_handle handle = drv_fs_appl_create(name.c_str(), APPL_FS_WRITE);
        ASSERT_NE(handle, -1) << name;
        if (!data.empty()) {
            ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())),
                      int(data.size()));
        }
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
    }
    // Names run from "p2_000.pta" for folder 2, so their order is known. The 600 bytes by default
    // cover the three texts, which end at byte 93; tests that open the full picture or the slide
    // show ask for more than PHO_PICTURE_OFFSET.
    static void add_pictures(uint32_t folder, int count, size_t bytes = 600)
    {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%u_%03d.pta", unsigned(folder), i);
            add(folder, name, album_file_of({"T" + std::to_string(i), "P", "A", bytes}));
        }
    }
    // A file with a real picture in it, for the tests that compare the planes or need something to
    // decode.
    static std::vector<uint8_t> card()
    {
        const std::string bytes = test::read_file(PHO_CARD);
        return {bytes.begin(), bytes.end()};
    }

    /// As live TV's DVR key opens it at media type 2.
    void open_album()
    {
        // The object has to exist before its handler runs: without one the handler leaves for live
        // TV at once.
        pho_abm_open();
        ui_switch_screen(pho_abm_handler, 0);
        pump();
    }
    // Null once the album has been left, which is how the tests recognise the exit.
    static pho_abm_object *album() { return pho_abm_instance; }
    // An absent row or a row without text gives "", so a comparison fails with a message instead
    // of reading through a null pointer.
    static std::string row_text(ui_ev_txt_list_object *list, int r)
    {
        const ui_ev_txt_fld_object *f = ui_ev_txt_list_get_row(list, r);
        return f && f->text ? f->text : "";
    }
    static std::string name(int r) { return row_text(album()->names, r); }
    static std::string number(int r) { return row_text(album()->numbers, r); }
    static int focus() { return pho_abm_focus_on_page(album()); }
    /// Passes of the handler with an empty ring.
    static void idle(int passes)
    {
        for (int i = 0; i < passes; ++i)
            ui_current_screen()();
    }
    // Looks for a part of a text, so "Zoom In" matches "Zoom In (1.25)" as well.
    static bool saw(const std::string &text)
    {
        for (const std::string &d : drawn)
            if (d.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Stands in for a pop-up's or the keyboard's own answer: the pop-up is closed first, then the
    // message goes through the ring to the screen that is current, and `p1` carries the choice.
    static void answer(uint32_t code, uint32_t p1)
    {
        osd_popup_close();
        const ui_msg message{code, p1, 0, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    void reload_to_one_more(int before, bool wait);
    /// Writes the screen as a PNG when PHO_SCREENSHOTS names a folder: for looking at by hand.
    void screenshot(const std::string &name)
    {
        const char *folder = std::getenv("PHO_SCREENSHOTS");
        // The fixture's chain leaves the graphics plane as the start-up found it.
        Vela_GR_Enable_Region_Chain(br_region_chain_ptr);
        enable_osd_plane(HAL_OSD_KIND_GRAPHICS);
        // Without the variable nothing is written, so an ordinary run leaves no files behind.
        if (folder)
            sim::write_png(std::filesystem::path(folder) / (name + ".png"),
                           machine->board.display.capture());
    }
    // The message that makes the album read its folders and the folder names' file again.
    static void files_changed()
    {
        const ui_msg message{MSG_UI_USB_HDD_LIST_CHANGED, 0, 0, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    /// The keyboard's answer OK with `text` typed.
    static void type_in(const std::string &text)
    {
        // The text is handed to the keyboard as its starting text, which saves pressing its keys.
        // The album's handler must be current again before the answer is put, as it is the one
        // that has to receive it.
        osd_keyboard_open(200, 210, text.c_str(), 30, "Rename");
        ui_switch_screen(pho_abm_handler, 0);
        answer(MSG_UI_TEXT_ENTRY_ANSWER, 0);
    }
    // "" when a folder row or nothing has the focus.
    static std::string focused_file()
    {
        const pho_list_entry *e = pho_abm_focused_picture(album());
        return e ? e->file_name : "";
    }
    // Counted on the disk, not in pho_file_list, so it shows whether a delete or a move really
    // reached the files.
    static uint32_t files_in(uint32_t folder)
    {
        drv_fs_appl_change_dir(APPL_FS_WRITE, folder);
        return drv_fs_appl_get_file_num(APPL_FS_WRITE, "pta");
    }
    // The 240 bytes are eight records of 30, one for each folder, index 0 being FAV 1. A missing
    // file or a short read comes back as words, which makes the failed comparison readable.
    static std::string store_record(uint32_t index)
    {
        drv_fs_appl_change_dir(APPL_FS_READ, 1);
        const appl_fs_handle h = drv_fs_appl_open("pho_fav_cfg.sys", APPL_FS_READ, 0);
        std::string out(240, '\0');
        if (h == -1)
            return "missing";
        const int n = drv_fs_appl_read(h, out.data(), 240);
        drv_fs_appl_close(h);
        if (n != 240)
            return "size " + std::to_string(n);
        return out.substr(index * 30, 30);
    }
    /// The still plane's luma under the thumbnail's hole, first row.
    static std::vector<uint8_t> thumbnail_luma_row()
    {
        const std::vector<uint8_t> planes = thumbnail_planes();
        return {planes.begin(), planes.begin() + PHO_THUMB_W};
    }
    /// The still plane under the hole: the luma rows, then the chroma rows.
    static std::vector<uint8_t> thumbnail_planes()
    {
        std::vector<uint8_t> out;
        // Both planes are read with the same rows, width and line length of 720 bytes, so the
        // result has twice PHO_THUMB_W * PHO_THUMB_H bytes, in the order in which the file stores
        // them.
        for (uint32_t buffer : {pho_still_region->pixel_buffer, pho_still_region->chroma_buffer}) {
            const uint8_t *plane = reinterpret_cast<const uint8_t *>(uintptr_t(buffer));
            for (int y = PHO_THUMB_Y; y < PHO_THUMB_Y + PHO_THUMB_H; ++y) {
                const uint8_t *row = plane + y * 720 + PHO_THUMB_X;
                out.insert(out.end(), row, row + PHO_THUMB_W);
            }
        }
        return out;
    }
};

// In the All view opening expands the first folder that has pictures, here FAV 1, and leaves FAV 3
// closed. That makes four rows: FAV 1, b, a and FAV 3.
TEST_F(PhotoAlbum, OpensOnTheFirstFolderWithPicturesAndLeavesToLiveTv)
{
    start_album([&] {
        add(1, "b.pta", album_file_of({"Bee", "Ann", "Trip"}));
        add(1, "a.pta", album_file_of({"Ay"}));
        add(3, "c.pta", album_file_of({"Sea"}));
        // Read before opening, to be compared once the album has been left.
        const int muted = get_mute_flag();
        open_album();
        ASSERT_NE(album(), nullptr);
        EXPECT_EQ(ui_current_screen(), pho_abm_handler);
        // A first opening makes the folder names' file of 240 zero bytes.
        EXPECT_EQ(store_record(0), std::string(30, '\0'));
        EXPECT_EQ(name(0), "FAV 1 (2)");
        EXPECT_EQ(name(1), "b");
        EXPECT_EQ(number(1), "1"); // its place in the list, not on the screen
        EXPECT_EQ(number(2), "2");
        EXPECT_EQ(name(2), "a");
        EXPECT_EQ(name(3), "FAV 3 (1)");
        EXPECT_EQ(pho_view_row_count, 4u);
        // The first picture has the focus; the info area tells its texts.
        EXPECT_EQ(focus(), 1);
        EXPECT_STREQ(album()->info->text, "[Title] Bee\n[Photographer] Ann\n[Album] Trip");
        EXPECT_TRUE(saw("Photos"));
        EXPECT_EQ(album()->page_bar->ac, 1);
        // The menus: Edit has four rows in All.
        EXPECT_EQ(album()->menus[PHO_TAB_MODE]->row_count, 3);
        // All and the eight folders.
        EXPECT_EQ(album()->menus[PHO_TAB_FAV]->row_count, 9);
        EXPECT_EQ(album()->menus[PHO_TAB_SORT]->row_count, 5);
        EXPECT_EQ(album()->menus[PHO_TAB_EDIT]->row_count, 4);
        EXPECT_EQ(std::string(album()->values[PHO_TAB_MODE]->text), "Photos");
        // A folder with a name shows it.
        drv_fs_appl_change_dir(APPL_FS_RDWR, 1);
        const appl_fs_handle h = drv_fs_appl_open("pho_fav_cfg.sys", APPL_FS_RDWR, 0);
        ASSERT_NE(h, -1);
        // Byte 60 is the start of the third record, 2 * 30, which belongs to FAV 3.
        drv_fs_appl_seek(h, 60, APPL_FS_SEEK_SET);
        drv_fs_appl_write(h, "Beach", 5);
        drv_fs_appl_close(h);
        files_changed();
        EXPECT_EQ(name(3), "FAV 3 - Beach (1)");
        screenshot("album");
        keys({RC_GREEN});
        screenshot("album_fav_menu");
        // EXIT closes the FAV menu first. In Edit the fourth row is Move FAV, three steps below
        // the first.
        keys({RC_EXIT, RC_BLUE, RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        screenshot("album_move_fav");
        keys({RC_EXIT});
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO);
        // EXIT: live TV, the user's mute state as before.
        keys({RC_EXIT});
        EXPECT_EQ(album(), nullptr);
        EXPECT_NE(ui_current_screen(), pho_abm_handler);
        EXPECT_EQ(get_mute_flag(), muted);
    });
}

// Compares the album's pixels with the same texts drawn afresh by rendered(). The crops have to
// match byte for byte, so a shift of one pixel or another colour fails.
TEST_F(PhotoAlbum, TabsRowsAndTheInfoAreaAreFreeTypesTexts)
{
    start_album([&] {
        add(2, "sunset.pta", album_file_of({"Sunset", "Jan", "Coast"}));
        add(2, "dawn.pta", album_file_of({"Dawn", "", ""}));
        open_album();
        ASSERT_NE(album(), nullptr);
        const Vela_Region *r = album()->region;
        // Copies a rectangle out of the region, one byte for each pixel, with the region's width
        // as the line length.
        const auto crop = [r](int x, int y, int w, int h) {
            std::vector<uint8_t> out;
            for (int row = y; row < y + h; ++row)
                out.insert(out.end(), r->pixels + row * r->w + x, r->pixels + row * r->w + x + w);
            return out;
        };
        using system_testing::rendered;
        // The tabs' titles after their key icons, the values under them.
        const struct {
            int tab;
            const char *title, *value;
        } tabs[] = {
            {0, "Mode", "Photos"}, {1, "FAV", "All"}, {2, "Sort", "None"}, {3, "Edit", "None"}};
        static constexpr int TAB_X[] = {98, 227, 356, 485}, VALUE_X[] = {125, 254, 384, 514};
        for (const auto &t : tabs) {
            // The crop starts 31 pixels into the tab, past its key icon.
            EXPECT_TRUE(crop(TAB_X[t.tab] + 31, 131, 94, 26) ==
                        rendered(94, 26, 254, {{0, 2, t.title, 70}}))
                << t.title;
            EXPECT_TRUE(crop(VALUE_X[t.tab] + 2, 157, 96, 22) ==
                        rendered(96, 22, 254, {{0, 2, t.value, 100}}))
                << t.value;
        }
        // The name rows: the focused picture on the focus bar, the next one plain.
        EXPECT_TRUE(crop(160, 189 + 29, 256, 29) ==
                    rendered(256, 29, 248, {{6, 4, "sunset", 252}}));
        // Rows are 29 pixels high from 189 down. Row 0 is the folder, so the two pictures are rows
        // 1 and 2, and this plain one differs from the focused row in both colour numbers.
        EXPECT_TRUE(crop(160, 189 + 2 * 29, 256, 29) ==
                    rendered(256, 29, 254, {{6, 4, "dawn", 70}}));
        // The numbers are centred between their margins.
        const int centred = 4 + (52 - dvb_text_get_width("2")) / 2;
        EXPECT_TRUE(crop(98, 189 + 2 * 29, 60, 29) ==
                    rendered(60, 29, 254, {{centred, 4, "2", 70}}));
        // The info area's three lines.
        EXPECT_TRUE(crop(432, 341, 184, 156) == rendered(184, 156, 254,
                                                         {{6, 6, "[Title] Sunset", 70},
                                                          {6, 26, "[Photographer] Jan", 70},
                                                          {6, 46, "[Album] Coast", 70}}));
    });
}

// With no file in any folder the view has no row at all, not even a folder row.
TEST_F(PhotoAlbum, NoPicturesGiveEmptyListsAndABlackThumbnail)
{
    start_album([&] {
        open_album();
        ASSERT_NE(album(), nullptr);
        EXPECT_EQ(album()->names->row_count, 0);
        EXPECT_EQ(album()->page_bar->ac, 0);
        EXPECT_EQ(focus(), -1);
        // 0x10 is black in video-range luma.
        EXPECT_EQ(thumbnail_luma_row(), std::vector<uint8_t>(PHO_THUMB_W, 0x10));
        // OK, the keys of the rows and the menus on an empty list change nothing.
        keys({RC_OK, RC_DOWN, RC_PAGE_DOWN, RC_BLUE, RC_DOWN, RC_DOWN, RC_OK});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        // MENU leaves the album just as EXIT does.
        keys({RC_MENU});
        EXPECT_EQ(album(), nullptr);
    });
}

// A reload while the album is shown, from `before` files to one more.
void PhotoAlbum::reload_to_one_more(int before, bool wait)
{
    start_album([&] {
        // A single folder's view, so the files are the rows and nothing else counts.
        pho_last_folder = 1;
        add_pictures(1, before);
        open_album();
        ASSERT_NE(album(), nullptr);
        add(1, "zz.pta", album_file_of({}));
        // Cleared after opening, so a wait pop-up drawn by the opening itself is not taken for the
        // reload's.
        drawn.clear();
        files_changed();
        EXPECT_EQ(pho_file_count, uint32_t(before + 1));
        EXPECT_EQ(saw("Please Wait"), wait) << before + 1;
        // Whether or not the pop-up was shown, none may be left open after the reload.
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
    });
}

// 98 files and one more make 99, the largest count that still reloads without the pop-up. The next
// test sits on the other side of the edge, at 100.
TEST_F(PhotoAlbum, NinetyNineFilesShowNoWaitPopUp)
{
    reload_to_one_more(98, false);
}

TEST_F(PhotoAlbum, AHundredFilesShowTheWaitPopUpAndCloseIt)
{
    reload_to_one_more(99, true);
}

// Eleven rows are the smallest view with a second page, and that page has a single row, which
// brings out the wrapping and the clamping of the focus together.
TEST_F(PhotoAlbum, ElevenRowsPageAndWrap)
{
    start_album([&] {
        pho_last_folder = 1;
        add_pictures(1, 11);
        open_album();
        ASSERT_EQ(pho_view_row_count, 11u);
        // A folder's view has one Edit row more than All, which has four.
        EXPECT_EQ(album()->menus[PHO_TAB_EDIT]->row_count, 5);
        EXPECT_EQ(focus(), 0);
        keys({RC_DOWN, RC_DOWN, RC_DOWN});
        // The steps build on each other: every entry starts from where the one before it ended, so
        // their order matters. RIGHT and LEFT turn the page as PAGE DOWN and PAGE UP do.
        const struct {
            uint8_t key;
            uint32_t first;
            int focus;
        } steps[] = {
            {RC_PAGE_DOWN, 10, 0},                 // row 3 of page 1: row 0 of page 2, its only row
            {RC_PAGE_UP, 0, 0},    {RC_UP, 10, 0}, // up from the first row: the last one
            {RC_DOWN, 0, 0},                       // down from the last: the first
            {RC_RIGHT, 10, 0},     {RC_LEFT, 0, 0},
            {RC_DOWN, 0, 1},       {RC_REPEAT, 0, 1}, // a held key moves once
        };
        for (const auto &s : steps) {
            keys({s.key});
            EXPECT_EQ(pho_view_first, s.first) << int(s.key);
            EXPECT_EQ(focus(), s.focus) << int(s.key);
        }
        EXPECT_EQ(album()->page_bar->ac, 2);
        EXPECT_EQ(number(1), "2");
    });
}

// FAV 2 opens with its two pictures and the focus on the first of them, so the rows are FAV 2, two
// pictures and the closed FAV 5.
TEST_F(PhotoAlbum, OkOnAFolderRowTogglesItAndKeepsTheFocus)
{
    start_album([&] {
        add_pictures(2, 2);
        add_pictures(5, 3);
        open_album();
        EXPECT_EQ(name(0), "FAV 2 (2)");
        EXPECT_EQ(name(3), "FAV 5 (3)");
        // Up onto the expanded folder, OK: it closes, its row keeps the focus.
        keys({RC_UP, RC_OK});
        EXPECT_EQ(pho_view_row_count, 2u);
        EXPECT_EQ(focus(), 0);
        // A folder row has no picture, so the thumbnail turns black.
        EXPECT_EQ(thumbnail_luma_row(), std::vector<uint8_t>(PHO_THUMB_W, 0x10));
        // Folder 5 opens, folder 2 stays closed.
        keys({RC_DOWN, RC_OK});
        // Two folder rows and the three pictures of FAV 5. The focus stays on the folder at row 1,
        // and its first picture follows at row 2.
        EXPECT_EQ(pho_view_row_count, 5u);
        EXPECT_EQ(focus(), 1);
        EXPECT_EQ(name(2), "p5_000");
    });
}

// The second file is one byte too short for its planes. Moving onto it must report code 12 and
// leave the first file's thumbnail where it is.
TEST_F(PhotoAlbum, TheThumbnailIsTheFilesPlanesAndAShortFileLeavesTheLastOne)
{
    start_album([&] {
        pho_last_folder = 4;
        add(4, "card.pta", card());
        add(4, "short.pta", album_file_of({"S", "", "", PHO_PICTURE_OFFSET - 1}));
        open_album();
        ASSERT_EQ(pho_file_count, 2u);
        ASSERT_EQ(focused_file(), "card.pta");
        // Both planes as ffmpeg scaled them into the file, unchanged.
        const std::vector<uint8_t> file = card();
        const std::vector<uint8_t> planes(file.begin() + PHO_HEADER_BYTES,
                                          file.begin() + PHO_PICTURE_OFFSET);
        EXPECT_TRUE(thumbnail_planes() == planes);
        // Empties the console, so the report looked for below can come only from the next key.
        machine->take_console();
        keys({RC_DOWN});
        EXPECT_EQ(focused_file(), "short.pta");
        EXPECT_NE(machine->take_console().find("EXCEPTION 12 at " + SOURCE + ":3830"),
                  std::string::npos);
        EXPECT_TRUE(thumbnail_planes() == planes);
    });
}

TEST_F(PhotoAlbum, ThePictureViewZoomsAndPans)
{
    start_album([&] {
        pho_last_folder = 1;
        add(1, "card.pta", card());
        open_album();
        keys({RC_OK});
        ASSERT_EQ(album()->state, PHO_STATE_VIEW);
        // The list's region is hidden while the full picture is shown; going back to the list
        // turns it on again.
        EXPECT_EQ(album()->region->visible, 0);
        EXPECT_EQ(album()->banner_hidden, 0);
        EXPECT_EQ(album()->banner->x, 80);
        EXPECT_EQ(album()->banner->y, 400);
        EXPECT_STREQ(album()->banner->title, "1/1  card");
        screenshot("album_view");
        // Zoom in four times; the fifth does nothing.
        for (const char *factor : {"(1.25)", "(1.50)", "(1.75)", "(2.00)"}) {
            // Cleared in every turn, so each factor has to be drawn by its own key press.
            drawn.clear();
            keys({RC_RED});
            EXPECT_TRUE(saw(std::string("Zoom In ") + factor)) << factor;
        }
        drawn.clear();
        keys({RC_RED});
        EXPECT_FALSE(saw("Zoom In"));
        EXPECT_EQ(album()->zoom, 4);
        // Indicator 0 goes out because zooming in has reached its end; indicator 1 stays lit
        // because zooming out is possible.
        EXPECT_EQ(album()->banner->indicators[0], 0);
        EXPECT_EQ(album()->banner->indicators[1], 1);
        keys({RC_RIGHT, RC_RIGHT});
        // At zoom 4 half of the 720 columns are visible, starting at 180 when centred, so the
        // window can move 180 to either side. The second RIGHT is held at that limit.
        EXPECT_EQ(album()->pan_x, 180);
        int16_t sx, sy, sw, sh, dx, dy, dw, dh;
        ASSERT_EQ(pho_abm_zoom_window(album(), &sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh), 1);
        // 180 from centring plus 180 of pan. The rows are not panned: (576 - 288) / 2 = 144.
        EXPECT_EQ(sx, 360);
        EXPECT_EQ(sx + sw, 720);
        EXPECT_EQ(sy, 144);
        EXPECT_EQ(sy + sh, 432);
        EXPECT_EQ(album()->banner->indicators[3], 0); // right: no further
        EXPECT_EQ(album()->banner->indicators[2], 1); // left
        // Jump forward with one picture shows it again, pan and zoom back to 0.
        keys({RC_JUMP_FORWARD});
        EXPECT_EQ(album()->zoom, 0);
        EXPECT_EQ(album()->pan_x, 0);
        EXPECT_EQ(focused_file(), "card.pta");
        // Zoom out twice: the picture in the middle, no arrow.
        keys({RC_GREEN, RC_GREEN, RC_GREEN});
        // The third press changes nothing, as -2 is the lowest step.
        EXPECT_EQ(album()->zoom, -2);
        ASSERT_EQ(pho_abm_zoom_window(album(), &sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh), 1);
        // Half size, centred on the screen: (720 - 360) / 2 = 180 and (576 - 288) / 2 = 144.
        EXPECT_EQ((std::vector<int>{dx, dy, dw, dh}), (std::vector<int>{180, 144, 360, 288}));
        for (int k = 2; k < 6; ++k)
            EXPECT_EQ(album()->banner->indicators[k], 0) << k;
        // INFO with the banner up: the colour-key help, INFO again takes it away; another key
        // takes it away too.
        keys({RC_INFO});
        EXPECT_NE(osd_help_popup_region(), nullptr);
        keys({RC_INFO});
        EXPECT_EQ(osd_help_popup_region(), nullptr);
        keys({RC_INFO, RC_UP});
        EXPECT_EQ(osd_help_popup_region(), nullptr);
        // EXIT only hides the banner; OK goes back to the list.
        keys({RC_EXIT});
        EXPECT_EQ(album()->state, PHO_STATE_VIEW);
        EXPECT_EQ(album()->banner_hidden, 1);
        keys({RC_OK});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        EXPECT_EQ(album()->zoom, 0);
        EXPECT_EQ(album()->region->visible, 1);
        // STOP in the view leaves for live TV.
        const int muted = get_mute_flag();
        // The first OK opens the view again from the list, so that STOP is pressed there.
        keys({RC_OK, RC_STOP});
        EXPECT_EQ(album(), nullptr);
        EXPECT_EQ(get_mute_flag(), muted);
    });
}

// Sets zoom and pan directly, which needs no picture. Zooming in narrows the source and fills the
// screen, zooming out keeps the whole source and shrinks the destination.
TEST_F(PhotoAlbum, ZoomWindowTable)
{
    start_album([&] {
        open_album();
        // Each step in takes 90 columns and 72 rows off the source: zoom 1 leaves 630 by 504,
        // starting at 45 and 36. Each step out takes 180 and 144 off the destination: -1 gives 540
        // by 432. At zoom 4 a pan of 288 is cut to 180, and -576 with -460 to -180 with -144,
        // which puts the window in the top left corner.
        const struct {
            int16_t zoom, pan_x, pan_y;
            std::vector<int> window; ///< source then destination
            int16_t corrected_x, corrected_y;
        } cases[] = {
            {0, 144, 115, {0, 0, 720, 576, 0, 0, 720, 576}, 0, 0},
            {1, 0, 0, {45, 36, 630, 504, 0, 0, 720, 576}, 0, 0},
            {4, 288, 0, {360, 144, 360, 288, 0, 0, 720, 576}, 180, 0},
            {4, -576, -460, {0, 0, 360, 288, 0, 0, 720, 576}, -180, -144},
            {-1, 0, 0, {0, 0, 720, 576, 90, 72, 540, 432}, 0, 0},
            {-2, 100, 100, {0, 0, 720, 576, 180, 144, 360, 288}, 0, 0},
        };
        for (const auto &c : cases) {
            album()->zoom = c.zoom;
            album()->pan_x = c.pan_x;
            album()->pan_y = c.pan_y;
            int16_t w[8];
            ASSERT_EQ(pho_abm_zoom_window(album(), &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6],
                                          &w[7]),
                      1);
            EXPECT_EQ(std::vector<int>(w, w + 8), c.window) << c.zoom;
            // The call writes the limited pan back into the album. With zoom 0 or below nothing
            // can be panned and both values return to 0.
            EXPECT_EQ(album()->pan_x, c.corrected_x) << c.zoom;
            EXPECT_EQ(album()->pan_y, c.corrected_y) << c.zoom;
        }
        album()->zoom = album()->pan_x = album()->pan_y = 0;
    });
}

// Time is counted in passes of the handler, not by the clock, so idle() moves the show on by an
// exact amount.
TEST_F(PhotoAlbum, TheSlideShowStepsEveryIntervalAndWraps)
{
    start_album([&] {
        pho_last_folder = 2;
        add_pictures(2, 3, PHO_PICTURE_OFFSET + 50);
        open_album();
        keys({RC_OK});
        drawn.clear();
        keys({RC_PLAY});
        EXPECT_TRUE(saw("Start Slide Show"));
        ASSERT_EQ(album()->state, PHO_STATE_SLIDE_SHOW);
        EXPECT_EQ(album()->banner->icons[0], 1);
        wait_ms(1000);
        // 120 idle passes count 1 to 120; the 121st steps. The banner's progress follows every
        // ten counts (its tick comes before the pass's count).
        idle(31);
        // The 31st pass updates the bar before it counts, so it still sees 30: 30 * 100 / 120 =
        // 25.
        EXPECT_EQ(album()->banner->progress, 30 * 100 / 120);
        idle(89);
        EXPECT_EQ(album()->slide_counter, 120);
        EXPECT_EQ(focused_file(), "p2_000.pta");
        idle(1);
        EXPECT_EQ(album()->slide_counter, 0);
        EXPECT_EQ(focused_file(), "p2_001.pta");
        EXPECT_STREQ(album()->banner->title, "2/3  p2_001");
        // Two more periods of 121 passes: to the third picture, then round to the first.
        idle(2 * 121);
        EXPECT_EQ(focused_file(), "p2_000.pta"); // after the last, the first
        // Faster and slower, to the ends.
        const struct {
            uint8_t key;
            int16_t interval;
            const char *text; ///< null: no pop-up
        } speeds[] = {
            {RC_BLUE, 90, "Speed Up : 3 Second"},     {RC_BLUE, 60, "Speed Up : 2 Second"},
            {RC_BLUE, 30, "Speed Up : 1 Second"},     {RC_BLUE, 30, nullptr},
            {RC_YELLOW, 60, "Speed Down : 2 Second"},
        };
        for (const auto &s : speeds) {
            drawn.clear();
            keys({s.key});
            EXPECT_EQ(album()->slide_interval, s.interval);
            // The count starts again with every speed key, even at the end of the range where the
            // interval stays the same.
            EXPECT_EQ(album()->slide_counter, 0);
            if (s.text)
                EXPECT_TRUE(saw(s.text)) << s.text;
            else
                EXPECT_FALSE(saw("Speed")) << s.interval;
        }
        // The slow end is set directly instead of being reached key by key; YELLOW must leave it
        // alone.
        album()->slide_interval = 240;
        drawn.clear();
        keys({RC_YELLOW});
        EXPECT_EQ(album()->slide_interval, 240);
        EXPECT_FALSE(saw("Speed"));
        // Pause: the picture stays, the view's state.
        const std::string shown = focused_file();
        drawn.clear();
        keys({RC_PAUSE});
        EXPECT_TRUE(saw("Stop Slide Show"));
        EXPECT_EQ(album()->state, PHO_STATE_VIEW);
        EXPECT_EQ(focused_file(), shown);
        EXPECT_EQ(album()->banner->progress, 0);
        // Play again, OK: the list, the interval back to 120.
        keys({RC_PLAY, RC_OK});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        EXPECT_EQ(album()->slide_interval, PHO_SLIDE_INTERVAL);
    });
}

TEST_F(PhotoAlbum, TheBannerGoesAfterItsTimeOfIdlePasses)
{
    start_album([&] {
        pho_last_folder = 1;
        add_pictures(1, 1, PHO_PICTURE_OFFSET + 50);
        open_album();
        keys({RC_OK});
        ASSERT_EQ(album()->banner_hidden, 0);
        // The time is taken from the album after OK has shown the banner. It grows with the user's
        // banner setting, so the test follows that setting.
        const int16_t time = album()->banner_time;
        EXPECT_EQ(time, (get_banner_timeout() + 1) * 50);
        idle(time);
        // After exactly that many passes the banner is still there; the next pass removes it
        // together with its region.
        EXPECT_EQ(album()->banner_hidden, 0);
        idle(1);
        EXPECT_EQ(album()->banner_hidden, 1);
        EXPECT_EQ(album()->banner->region, nullptr);
        // A zoom key brings it back.
        keys({RC_RED});
        EXPECT_EQ(album()->banner_hidden, 0);
    });
}

// FAV 1 holds two numbered pictures and "taken.pta". Renaming goes through the keyboard's answer,
// and what it changed is read from the names' file for a folder and from the file list for a
// picture.
TEST_F(PhotoAlbum, RenamesFoldersAndPictures)
{
    start_album([&] {
        add_pictures(1, 2);
        add(2, "taken.pta", album_file_of({}));
        add(1, "taken.pta", album_file_of({}));
        open_album();
        keys({RC_BLUE});
        EXPECT_EQ(album()->state, PHO_STATE_EDIT_MENU);
        keys({RC_DOWN});
        EXPECT_EQ(album()->menus[PHO_TAB_EDIT]->focus, 1);
        keys({RC_OK});
        ASSERT_EQ(album()->state, PHO_STATE_RENAME) << machine->take_console();
        EXPECT_EQ(std::string(album()->values[PHO_TAB_EDIT]->text), "Rename");
        // The folder's row: 30 bytes at its place, the selector kept.
        keys({RC_UP, RC_OK});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        // The real keyboard is left unused; type_in opens it again with the wanted text.
        ui_switch_screen(pho_abm_handler, 0);
        const auto type = [](const std::string &text) { type_in(text); };
        type("Holiday");
        // Two bytes stand before the seven letters, which makes the 9 given to the string. They do
        // not appear in the row's text.
        EXPECT_EQ(store_record(0).substr(0, 9), std::string("\x06 Holiday", 9));
        EXPECT_EQ(store_record(0)[9], '\0');
        EXPECT_EQ(name(0), "FAV 1 - Holiday (3)");
        // A picture: the text alone with ".pta", held to 25 characters.
        keys({RC_DOWN});
        ASSERT_EQ(focused_file(), "p1_000.pta");
        type("abcdefghijklmnopqrstuvwxyz0");
        // 27 characters were typed, a to z and a 0. The first 25 end with y, and the ending comes
        // after them.
        EXPECT_EQ(focused_file(), "abcdefghijklmnopqrstuvwxy.pta");
        EXPECT_EQ(name(1), "abcdefghijklmnopqrstuvwxy");
        // A taken name: "No access", the old name kept.
        keys({RC_DOWN});
        const std::string before = focused_file();
        drawn.clear();
        // "taken.pta" exists in this same folder, so the rename has to fail.
        type("taken");
        EXPECT_TRUE(saw("No access"));
        EXPECT_EQ(focused_file(), before);
        // The rename keeps the list and its order.
        keys({RC_EXIT});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        EXPECT_EQ(std::string(album()->values[PHO_TAB_EDIT]->text), "None");
        EXPECT_EQ(name(1), "abcdefghijklmnopqrstuvwxy");
    });
}

// EXIT in the delete state asks whether to go on, and each case gives one answer: Cancel returns
// to marking, No drops the marks, Yes deletes what is marked.
TEST_F(PhotoAlbum, DeletesTheMarkedPicturesOnYes)
{
    start_album([&] {
        pho_last_folder = 1;
        add_pictures(1, 4);
        open_album();
        // The cases run in order on the same files, and the second one relies on the first having
        // stayed in the delete state with its marks.
        const struct {
            std::vector<uint8_t> keys;
            uint32_t answer;
            uint32_t left;
            int16_t state;
        } cases[] = {
            {{RC_OK, RC_OK}, OSD_ANSWER_CANCEL, 4, PHO_STATE_DELETE}, // marks and state stay
            {{}, OSD_ANSWER_NO, 4, PHO_STATE_LIST},                   // marks gone
            {{}, OSD_ANSWER_YES, 4, PHO_STATE_LIST},                  // no mark: nothing
            {{RC_OK, RC_DOWN, RC_OK}, OSD_ANSWER_YES, 2, PHO_STATE_LIST},
        };
        for (const auto &c : cases) {
            // Skipped after Cancel, because the album is then still in the delete state and BLUE
            // would be a key for that state.
            if (album()->state != PHO_STATE_DELETE)
                keys({RC_BLUE, RC_DOWN, RC_DOWN, RC_OK});
            ASSERT_EQ(album()->state, PHO_STATE_DELETE);
            for (uint8_t k : c.keys)
                keys({k});
            keys({RC_EXIT});
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
            answer(MSG_UI_POPUP_ANSWER, c.answer);
            EXPECT_EQ(files_in(1), c.left);
            EXPECT_EQ(album()->state, c.state);
            if (c.answer == OSD_ANSWER_CANCEL) {
                // Two OKs without a DOWN marked two pictures, so OK also moves the focus on by one
                // row.
                EXPECT_EQ(pho_file_list[0].marked, 1);
                EXPECT_EQ(pho_file_list[1].marked, 1);
            }
        }
        EXPECT_EQ(pho_file_count, 2u);
        // In the last case OK marks the first picture and moves to the second, DOWN goes to the
        // third and OK marks that one, so the second and the fourth remain.
        EXPECT_EQ(pho_file_list[0].file_name, std::string("p1_001.pta"));
        EXPECT_EQ(pho_file_list[1].file_name, std::string("p1_003.pta"));
    });
}

// UP from the first Edit row wraps round to the last, which in a folder's view is Delete All. The
// question comes at once, without marking anything.
TEST_F(PhotoAlbum, DeleteAllAsksToDeleteInAFolderView)
{
    start_album([&] {
        pho_last_folder = 3;
        add_pictures(3, 3);
        add_pictures(4, 1);
        open_album();
        drawn.clear();
        keys({RC_BLUE, RC_UP, RC_OK});
        EXPECT_EQ(album()->state, PHO_STATE_DELETE_ALL);
        EXPECT_TRUE(saw("Do you want to delete?"));
        EXPECT_EQ(std::string(album()->values[PHO_TAB_EDIT]->text), "Delete All");
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO);
        EXPECT_EQ(files_in(3), 3u);
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        keys({RC_BLUE, RC_UP, RC_OK});
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES);
        EXPECT_EQ(files_in(3), 0u);
        // The file in the other folder is untouched: All means the folder in view.
        EXPECT_EQ(files_in(4), 1u);
        EXPECT_EQ(pho_view_row_count, 0u);
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
    });
}

// Choosing in the dialog only sets target_folder; the files move after Yes.
TEST_F(PhotoAlbum, MoveFavStopsAtAFullFolderAndNoRestoresTheTargets)
{
    start_album([&] {
        pho_last_folder = 1;
        add_pictures(1, 3);
        add_pictures(2, 1);
        open_album();
        // UP twice wraps past Delete All to Move FAV.
        keys({RC_BLUE, RC_UP, RC_UP, RC_OK});
        ASSERT_EQ(album()->state, PHO_STATE_MOVE_FAV);
        EXPECT_EQ(std::string(album()->values[PHO_TAB_EDIT]->text), "Move FAV");
        // Column 2 (FAV 3) for the first two, then No.
        keys({RC_RIGHT, RC_RIGHT, RC_OK, RC_DOWN, RC_OK});
        // The column counts from 0 and the folder from 1, so column 2 gives target 3.
        EXPECT_EQ(pho_file_list[0].target_folder, 3);
        EXPECT_EQ(pho_file_list[1].target_folder, 3);
        keys({RC_EXIT});
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO);
        // No puts the target back to the folder the picture lies in.
        EXPECT_EQ(pho_file_list[0].target_folder, 1);
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        EXPECT_EQ(std::string(album()->values[PHO_TAB_EDIT]->text), "None");
        // Yes moves them.
        keys({RC_BLUE, RC_UP, RC_UP, RC_OK, RC_OK, RC_EXIT});
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES);
        EXPECT_EQ(files_in(1), 2u);
        // No RIGHT was pressed this time: the dialog still stood on the column used before, so a
        // single OK chose FAV 3 again.
        EXPECT_EQ(files_in(3), 1u);
        EXPECT_EQ(pho_file_count, 2u);
        // FAV 2 made full: the pop-up and no further move.
        for (int i = 0; i < 499; ++i)
            add(2, "q" + std::to_string(i) + ".pta", album_file_of({"", "", "", 100}));
        // The one file from the start and 499 more reach the limit of 500.
        EXPECT_EQ(files_in(2), 500u);
        // LEFT goes from FAV 3's column to FAV 2's, and two pictures are aimed at the full folder.
        keys({RC_BLUE, RC_UP, RC_UP, RC_OK, RC_LEFT, RC_OK, RC_DOWN, RC_OK, RC_EXIT});
        drawn.clear();
        answer(MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES);
        EXPECT_TRUE(saw("FAV 2 is full !"));
        // Neither picture has left its folder, so a refused move keeps the file where it was.
        EXPECT_EQ(files_in(1), 2u);
        EXPECT_EQ(files_in(2), 500u);
    });
}

// While the disk is busy BLUE draws the message and the state stays at the list. Once the flag is
// cleared, GREEN opens its menu, so the refusal leaves nothing behind that blocks later keys.
TEST_F(PhotoAlbum, TheEditMenuStaysClosedWhileUsbUsesTheDisk)
{
    start_album([&] {
        add_pictures(1, 1);
        open_album();
        usb_set_hdd_busy(1);
        drawn.clear();
        keys({RC_BLUE});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        EXPECT_TRUE(saw("Can't edit while USB downloading !"));
        usb_set_hdd_busy(0);
        keys({RC_GREEN});
        EXPECT_EQ(album()->state, PHO_STATE_FAV_MENU);
    });
}

TEST_F(PhotoAlbum, TheMenusRingAndChoose)
{
    start_album([&] {
        add(1, "a.pta", album_file_of({"Zed"}));
        add(1, "B.pta", album_file_of({"Ay"}));
        add(4, "c.pta", album_file_of({}));
        open_album();
        // Each entry starts in the state the one before it reached. LEFT and RIGHT go round the
        // four menus, a colour key changes to its own menu, and the key of the menu already open
        // closes it.
        const struct {
            uint8_t key;
            int16_t state;
        } ring[] = {{RC_RED, PHO_STATE_MODE_MENU},    {RC_LEFT, PHO_STATE_EDIT_MENU},
                    {RC_RIGHT, PHO_STATE_MODE_MENU},  {RC_RIGHT, PHO_STATE_FAV_MENU},
                    {RC_YELLOW, PHO_STATE_SORT_MENU}, {RC_YELLOW, PHO_STATE_LIST},
                    {RC_BLUE, PHO_STATE_EDIT_MENU},   {RC_EXIT, PHO_STATE_LIST}};
        for (const auto &s : ring) {
            keys({s.key});
            EXPECT_EQ(album()->state, s.state) << int(s.key);
        }
        // Sort "A to Z": "B" before "a".
        keys({RC_YELLOW, RC_DOWN, RC_OK});
        // By their bytes "B" (0x42) comes before "a" (0x61). The titles, "Ay" and "Zed", give the
        // same order.
        EXPECT_EQ(pho_last_sort, 1);
        EXPECT_EQ(name(1), "B");
        EXPECT_EQ(name(2), "a");
        EXPECT_EQ(std::string(album()->values[PHO_TAB_SORT]->text), "A to Z");
        // FAV 4: its picture alone, five Edit rows.
        keys({RC_GREEN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        // All is row 0 of the FAV menu, so four steps down reach folder 4.
        EXPECT_EQ(pho_last_folder, 4);
        EXPECT_EQ(pho_view_row_count, 1u);
        EXPECT_EQ(name(0), "c");
        EXPECT_EQ(album()->menus[PHO_TAB_EDIT]->row_count, 5);
        // Mode "Photos" stays; "Music" opens the MP3 browser.
        keys({RC_RED, RC_OK});
        EXPECT_EQ(ui_current_screen(), pho_abm_handler);
        // The menu opens on Photos, its last row, and one step up is Music; the DVR test below
        // goes up twice.
        keys({RC_RED, RC_UP, RC_OK});
        EXPECT_EQ(album(), nullptr);
        EXPECT_EQ(ui_current_screen(), mp3_list_handler);
        EXPECT_EQ(media_list_get_type(), 1);
    });
}

// DVR is the first Mode row. Leaving this way also removes the album's object, and the list screen
// gets media type 0.
TEST_F(PhotoAlbum, ModeDvrOpensTheRecordedFileList)
{
    start_album([&] {
        open_album();
        keys({RC_RED, RC_UP, RC_UP, RC_OK});
        EXPECT_EQ(album(), nullptr);
        EXPECT_EQ(ui_current_screen(), pvr_list_handler);
        EXPECT_EQ(media_list_get_type(), 0);
    });
}

// Here the handler is made current without pho_abm_open, so there is no object. It has to report
// code 0 and leave by itself.
TEST_F(PhotoAlbum, AnAlbumThatCannotBeMadeGoesBackToLiveTv)
{
    start_album([&] {
        machine->take_console();
        ui_switch_screen(pho_abm_handler, 0);
        ui_current_screen()();
        // The console was emptied first, so position 0 means that this report is the very first
        // output.
        EXPECT_EQ(machine->take_console().find("EXCEPTION 0 at " + SOURCE + ":12044"), 0u);
        EXPECT_NE(ui_current_screen(), pho_abm_handler);
        EXPECT_EQ(pho_abm_create(nullptr, 0), nullptr);
        EXPECT_NE(machine->take_console().find(SOURCE + ":2613"), std::string::npos);
    });
}

// Six files that break the format in different ways go through the list, the view, zoom, pan and
// the slide show. The album has to report them and keep answering keys.
TEST_F(PhotoAlbum, HostilePicturesAreRefusedWithTheirCodesAndTheAlbumGoesOn)
{
    start_album([&] {
        pho_last_folder = 5;
        // A fixed seed, so every run gets the same bytes and a failure can be repeated.
        std::mt19937 random(59);
        const auto noise = [&](size_t bytes) {
            std::vector<uint8_t> out(bytes);
            for (uint8_t &b : out)
                b = uint8_t(random());
            return out;
        };
        // The sizes close in on the format's edges: nothing at all, 100 bytes, one byte short of
        // complete planes, complete planes with no picture after them, planes with 4096 random
        // bytes, and a real picture with half of its data cut away.
        add(5, "empty.pta", {});
        add(5, "tiny.pta", noise(100));
        add(5, "short.pta", noise(PHO_PICTURE_OFFSET - 1));
        add(5, "planes.pta", noise(PHO_PICTURE_OFFSET));
        std::vector<uint8_t> texts = noise(PHO_PICTURE_OFFSET + 4096); // unterminated texts
        add(5, "noise.pta", texts);
        std::vector<uint8_t> cut = card();
        cut.resize(PHO_PICTURE_OFFSET + (cut.size() - PHO_PICTURE_OFFSET) / 2);
        add(5, "cut.pta", cut);
        open_album();
        ASSERT_EQ(pho_file_count, 6u);
        // A random field may have no zero byte in its 30 bytes, so the copy in the list must add
        // its own end.
        for (uint32_t i = 0; i < pho_file_count; ++i)
            EXPECT_LE(std::strlen(pho_file_list[i].title), 30u);
        // Drops what opening has reported, so the codes checked below come from the view and the
        // slide show.
        machine->take_console();
        // Every picture through the view, zoom and the slide show.
        keys({RC_OK});
        for (int i = 0; i < 6; ++i)
            keys({RC_JUMP_FORWARD, RC_RED, RC_RIGHT, RC_DOWN, RC_GREEN});
        keys({RC_PLAY});
        // One period of 121 passes for each of the six pictures.
        idle(6 * 121);
        keys({RC_OK});
        EXPECT_EQ(album()->state, PHO_STATE_LIST);
        const std::string console = machine->take_console();
        // Both reports must turn up somewhere in the output; neither their number nor their order
        // is checked.
        EXPECT_NE(console.find("EXCEPTION 12 at " + SOURCE + ":3932"), std::string::npos);
        EXPECT_NE(console.find("EXCEPTION 9 at " + SOURCE + ":5309"), std::string::npos);
        // Six steps in a list of six rows pass over every file once more, this time for its
        // thumbnail.
        for (int i = 0; i < 6; ++i)
            keys({RC_DOWN});
        keys({RC_EXIT});
        EXPECT_EQ(album(), nullptr);
    });
}

} // namespace
