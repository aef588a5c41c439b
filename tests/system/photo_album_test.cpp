// The photo album's pictures on the whole firmware, on the receiver set up with the demo network's
// channels and a formatted disk whose store holds the test pictures in folders 1 and 2: DVR, RED,
// "Photos" opens the album; the thumbnail in the hole at (436, 191) equals the source scaled to
// 176 x 144 by ffmpeg, OK's full picture the source scaled to 720 x 576, and zoom 4 panned twice
// to the right the part of it from (360, 144) to (720, 432) scaled up to the screen, each within
// the tolerance of the picture comparisons. A picture whose still is smaller than the screen is
// shown scaled to it; one whose still is larger leaves the picture on the screen.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/screen.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/photo_store.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/media_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/molecule/ui_mc_pho_abm.h"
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
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
        test::in_fresh_process([&] {
            boot(
                state.path(), DEMO_NETWORK,
                [&] {
                    test::format_photo_disk();
                    body();
                },
                true);
        });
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

} // namespace
