// The disk screens on the whole firmware, on the receiver set up with the demo network's channels
// and a fresh disk: DVR asks for a format and opens HDD Format; the format leads to HDD
// Information; DVR Profile's record duration serves REC; the recorded-file list shows the running
// recording's progress and, once it is stopped, its date and size, each text as FreeType renders
// it; the sort order outlives a power cycle.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf.h"
#include "sim/network.h"
#include "sim/screen.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

using system_testing::pixels_of;
using system_testing::region_at;
using system_testing::rendered;

/// The rectangle (x, y, w, h) of a picture `width` wide.
std::vector<uint8_t> part(const std::vector<uint8_t> &picture, int width, int x, int y, int w,
                          int h)
{
    std::vector<uint8_t> out;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            out.push_back(picture[size_t(row * width + column)]);
    return out;
}

class DiskScreensOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    void boot(const std::filesystem::path &state, const std::function<void()> &body,
              uint64_t disk_sectors = 0)
    {
        DemoChannelsTest::boot(state, DEMO_NETWORK, body, true, disk_sectors);
    }
    void press(const char *name) { DemoChannelsTest::press(name); }
    void press(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            press(name);
    }

    /// The value cell of HDD Information's row against FreeType.
    static void expect_info_value(int row, const std::string &text)
    {
        const auto shown = pixels_of(region_at(107 + 198, 123 + 16 + 30 * row, 324, 30));
        EXPECT_TRUE(shown == rendered(324, 30, 254, {{10, 5, text, 70}}))
            << "row " << row << " " << text;
    }

    /// The panel's rectangle against FreeType's rendering of one text at (x, y) in it.
    static void expect_panel(int x, int y, int w, const std::string &text)
    {
        const auto panel = pixels_of(region_at(96, 376, 528, 100));
        ASSERT_EQ(panel.size(), 528u * 100u);
        EXPECT_TRUE(part(panel, 528, x, y, w, 22) == rendered(w, 22, 254, {{0, 0, text, 120}}))
            << text;
    }
};

TEST_F(DiskScreensOnTheDemoChannels, FormatInformationProfileAndTheRecordedList)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                   state.path() / image);
    test::in_fresh_process([&] {
        boot(state.path(), [&] {
            ASSERT_EQ(zel_dvr_is_ready(), 0u);
            press("dvr");
            EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_ICON_MESSAGE)) << "pop-up 20";
            ASSERT_EQ(ui_current_screen(), hdd_format_handler);
            sleep(3 * sim::SECOND);
            press({"right", "up", "ok"});
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == hdd_info_handler; }));
            EXPECT_EQ(zel_dvr_is_ready(), 1u);
            char model[48] = {};
            ASSERT_EQ(zel_dvr_get_model_number(model), 0);
            expect_info_value(0, model);
            char grouped[40];
            format_thousands(drv_fs_get_disk_size(), grouped, sizeof grouped);
            expect_info_value(1, grouped);
            EXPECT_STREQ(grouped, "80,026");

            // DVR Profile: the record duration 15 minutes.
            press({"exit", "menu", "down", "down", "down", "right", "down", "ok"});
            ASSERT_EQ(ui_current_screen(), pvr_profile_handler);
            while (get_timeshift_len() != 15)
                press("left");
            press("exit");

            // REC on the current TV service; 90 s later the list shows its progress.
            ASSERT_EQ(ui_current_screen(), livetv_handler);
            press("record");
            sleep(90 * sim::SECOND);
            press("dvr");
            ASSERT_EQ(ui_current_screen(), pvr_list_handler);
            ASSERT_EQ(pvr_list.file_count, 1u);
            sleep(2 * sim::SECOND);
            uint32_t seconds = 0, minutes = 0;
            const int percent =
                pvr_list_rec_progress(pvr_page_table[0].file_index, &seconds, &minutes);
            EXPECT_EQ(minutes, 15u);
            EXPECT_GE(percent, 10);
            const std::string rec = "REC(" + std::to_string(percent) + "%)";
            const auto row = pixels_of(region_at(89 + 59, 103 + 72, 459, 24));
            ASSERT_EQ(row.size(), 459u * 24u);
            EXPECT_TRUE(part(row, 459, 350, 0, 109, 24) ==
                        part(rendered(459, 24, 137, {{360, 0, rec, 238}}), 459, 350, 0, 109, 24))
                << rec;

            // Stopped, its panel after a focus move: channel, date line, size and free space.
            press({"stop", "left", "ok"});
            ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
            sleep(3 * sim::SECOND);
            press("down");
            const pvr_file_entry *entry = pvr_list_focused();
            ASSERT_NE(entry, nullptr);
            uint16_t number = 0;
            char channel[64] = {};
            uint8_t video = 0, bookmarks = 0, tail = 0;
            uint32_t last = 0;
            ASSERT_EQ(drv_fs_get_file_record_channel_info(0, entry->file_index, &number, channel,
                                                          &video, &last, &bookmarks, &tail),
                      0);
            char text[128];
            std::snprintf(text, sizeof text, "CH %u. %s", number, channel);
            expect_panel(30, 0, 400, text);
            uint32_t sectors = 0;
            ASSERT_EQ(drv_fs_get_file_size(entry->file_index, &sectors), 0);
            char size[128];
            pvr_list_file_size_text(sectors, size, sizeof size);
            // At x 310, or as far left as the text needs to end 5 pixels inside the panel.
            const int size_x = std::min(310, 528 - 5 - dvb_text_get_width(size));
            pvr_list_date_text(*entry, text, sizeof text);
            expect_panel(10, 23, std::min(290, size_x - 10), text);
            expect_panel(size_x, 23, 210, size);
            uint32_t free_mb = 0;
            ASSERT_EQ(drv_fs_get_total_remain_space(&free_mb), 0);
            pvr_list_remain_text(free_mb, text, sizeof text);
            expect_panel(300, 74, 220, text);

            // "Date" order.
            press({"yellow", "down", "down", "ok"});
            EXPECT_EQ(get_pvr_list_option(), PVR_SORT_DATE);
            press("exit");
            EXPECT_EQ(ui_current_screen(), livetv_handler);
        });
    });
    test::in_fresh_process([&] {
        boot(state.path(), [&] {
            EXPECT_EQ(get_pvr_list_option(), PVR_SORT_DATE) << "kept across a power cycle";
            EXPECT_EQ(get_timeshift_len(), 15);
            press("dvr");
            ASSERT_EQ(ui_current_screen(), pvr_list_handler);
            EXPECT_EQ(pvr_list_sort_order(), PVR_SORT_DATE);
            EXPECT_EQ(pvr_list.file_count, 1u);
        });
    });
}

/// Where the one-line text of a pop-up's line lies in its box: the x at which the box's strip of
/// `h` rows from `y` equals FreeType's rendering of `text` in the pop-up's colours, or -1.
int popup_line_x(const Vela_Region *box, int y, const std::string &text)
{
    constexpr uint8_t GROUND = 254, TEXT = 70;
    constexpr int H = 26;
    const std::vector<uint8_t> box_pixels = pixels_of(box);
    const std::vector<uint8_t> strip = part(box_pixels, box->w, 0, y, box->w, H);
    for (int x = 0; x < box->w / 2; ++x)
        if (part(strip, box->w, 8, 0, box->w - 16, H) ==
            part(rendered(box->w, H, GROUND, {{x, 0, text, TEXT}}), box->w, 8, 0, box->w - 16, H))
            return x;
    return -1;
}

// A recording that the full disk stops: the TV shows "HDD is full !" / "Press OK" in the menu
// language (Czech here) until OK, and live TV goes on.
TEST_F(DiskScreensOnTheDemoChannels, ARecordingStoppedByTheFullDiskSaysSoOnTheTv)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                   state.path() / image);
    constexpr uint64_t SMALL_DISK = 7'000'000;
    test::in_fresh_process([&] {
        boot(
            state.path(),
            [&] {
                ASSERT_EQ(drv_fs_format(), 0);
                sleep(3 * sim::SECOND);
                press("record");
                ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 1; }));
                ASSERT_TRUE(wait_for(
                    [&] {
                        return machine->console().find("Hdd is full: record stop") !=
                               std::string::npos;
                    },
                    10 * sim::MINUTE));
                ASSERT_TRUE(wait_for([] { return osd_popup_get_kind() == OSD_POPUP_KEY; }));
                const Vela_Region *box = osd_popup_get_box();
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->h, 95) << "two lines";
                // Latin-2: "Disk je plný !", "Stiskněte OK".
                const int first = popup_line_x(box, 20, "Disk je pln\xfd !");
                const int second = popup_line_x(box, 55, "Stiskn\xecte OK");
                EXPECT_GT(first, 0);
                EXPECT_GT(second, 0);
                EXPECT_EQ(zel_dvr_is_recording(), 0);
                // For a look: the pop-up over the picture, in the test's own folder.
                sim::write_png(state.path() / "hdd_full_popup.png",
                               machine->board.display.capture());
                press("ok");
                EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
                EXPECT_EQ(ui_current_screen(), livetv_handler);
            },
            SMALL_DISK);
    });
}

} // namespace
