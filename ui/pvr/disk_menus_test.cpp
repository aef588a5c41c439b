// Tests of HDD Format, HDD Information and DVR Profile on a disk of the board, and of the number
// helpers they share with the recorded-file list.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front_key.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/disk_menus.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_progress.h"
#include "ui/pvr/testing/disk_testing.h"
#include "ui/vela/vela_list.h"

namespace
{

using DiskMenus = pvr_testing::DiskScreenTest;
// Needed by name where a test passes start() a list of bad sectors, because the disk size comes
// before that list.
constexpr uint64_t MENU_DISK_SECTORS = pvr_testing::DISK_SECTORS;
constexpr uint64_t NO_DISK = pvr_testing::NO_DISK;

// ---- HDD Format

TEST_F(DiskMenus, FormatRowsStartOffAndStartIsSkippedUntilOneIsOn)
{
    // While the three selections are Off, Start can't take the focus: Down goes 0, 1, 2, 0 and Up
    // goes from 0 to 2. One row set On is enough to make row 3 reachable.
    start([&] {
        open(WM_HDD_FORMAT, hdd_format_handler);
        EXPECT_EQ(title(0), "HDD Format");
        EXPECT_EQ(title(1), "All delete of DVR");
        EXPECT_EQ(title(2), "Delete all Music & Photos");
        EXPECT_EQ(title(3), "Start");
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(shown(row), "Off") << row;
        keys({RC_DOWN, RC_DOWN, RC_DOWN});
        EXPECT_EQ(focus(), 0) << "the Start row is passed over";
        keys({RC_UP});
        EXPECT_EQ(focus(), 2);
        keys({RC_RIGHT});
        EXPECT_EQ(shown(2), "On");
        keys({RC_DOWN});
        EXPECT_EQ(focus(), 3);
        // Exit and Menu leave by different ways: Exit to live TV, Menu to the main menu.
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        open(WM_HDD_FORMAT, hdd_format_handler);
        EXPECT_EQ(shown(2), "Off") << "every opening starts Off";
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
    });
}

// The rows to switch On, in rising order, and which of the two areas must still hold its file
// after the format.
struct format_case {
    std::vector<int> rows_on;
    bool recordings_kept, store_kept;
};

class FormatSelection : public DiskMenus, public testing::WithParamInterface<format_case>
{
};

// Runs once per case: puts one file into each area, selects the rows, starts the format and counts
// what is left. A format that succeeds moves on to HDD Information by itself.
TEST_P(FormatSelection, FormatsTheSelectedAreasAndShowsHddInformation)
{
    const format_case c = GetParam();
    start([&] {
        make_recording();
        make_store_file();
        // Both areas must hold a file beforehand, or a count of 0 afterwards would prove nothing.
        ASSERT_EQ(recordings(), 1u);
        ASSERT_EQ(store_files(), 1u);
        open(WM_HDD_FORMAT, hdd_format_handler);
        for (int row : c.rows_on) {
            while (focus() != row)
                keys({RC_DOWN});
            keys({RC_RIGHT});
        }
        // This loop has no bound and ends only because a row is On by now. A case with an empty
        // rows_on would never reach row 3 and would hang here.
        while (focus() != 3)
            keys({RC_DOWN});
        keys({RC_OK});
        EXPECT_EQ(recordings(), c.recordings_kept ? 1u : 0u);
        EXPECT_EQ(store_files(), c.store_kept ? 1u : 0u);
        EXPECT_EQ(ui_current_screen(), hdd_info_handler);
        EXPECT_FALSE(popup_open());
        EXPECT_EQ(title(0), "Model Number");
    });
}

// Row 0 covers both areas, so adding row 1 or 2 to it changes nothing, and rows 1 and 2 together
// have the same effect. Row 1 alone spares the store, row 2 alone spares the recordings.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatSelection,
    testing::Values(format_case{{0}, false, false}, format_case{{0, 1}, false, false},
                    format_case{{0, 2}, false, false}, format_case{{1, 2}, false, false},
                    format_case{{1}, false, true}, format_case{{2}, true, false}));

// The list of timers is kept on the disk that is being formatted, so it has to be written again
// afterwards. The test sets one timer, formats both areas through row 0 and reads the list back.
TEST_F(DiskMenus, KeysDuringAFormatAreDroppedAndTimersSurviveIt)
{
    start([&] {
        uint8_t *timer = reserved_rec_list[0].item;
        reserved_rec_item_clear(timer);
        rr_set_channel(timer, 0);
        // Start and end share the upper half, 60000, and differ in the lower 16 bits, 600 and 660,
        // so the end comes after the start.
        rr_set_start(timer, 60000u << 16 | 600);
        rr_set_end(timer, 60000u << 16 | 660);
        ASSERT_TRUE(rr_is_used(timer));
        open(WM_HDD_FORMAT, hdd_format_handler);
        // Right sets row 0 On, which makes Start reachable, and Up wraps from row 0 to row 3.
        keys({RC_RIGHT, RC_UP});
        ASSERT_EQ(focus(), 3);
        // The key is queued and the handler called once by hand, instead of through keys(), so
        // that another key can be put into the ring before the format's result is handled.
        ui_ring_put_key(RC_OK);
        ui_current_screen()();
        // A key that came while the format ran waits in front of its result.
        ui_ring_put_key(RC_EXIT);
        // Handles what is still waiting. If the queued Exit were obeyed, the screen would change
        // to live TV; HDD Information shows that it was thrown away.
        pump();
        EXPECT_EQ(ui_current_screen(), hdd_info_handler);
        std::vector<uint8_t> list(RR_LIST_BYTES);
        // Reads into a separate, zeroed buffer, so the timer found there comes from the disk and
        // not from reserved_rec_list in memory.
        ASSERT_EQ(drv_fs_read_reserved_rec(list.data()), 1);
        EXPECT_TRUE(rr_is_used(list.data())) << "the timer is written back after the format";
    });
}

TEST_F(DiskMenus, AFormatIsRefusedWhileARecordingRuns)
{
    start([&] {
        make_recording();
        // No recording really runs: slot 0 is given file index 0 and its state is set to 1, which
        // is enough for zel_dvr_is_recording() to report one. The slots are initialised first,
        // before these values go in.
        dvr_slots_init();
        dvr_set_record_file_index(0, 0);
        dvr_set_record_state(0, 1);
        ASSERT_EQ(zel_dvr_is_recording(), 1);
        open(WM_HDD_FORMAT, hdd_format_handler);
        keys({RC_RIGHT, RC_UP, RC_OK});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE) << "Now recording...";
        EXPECT_EQ(ui_current_screen(), hdd_format_handler);
        EXPECT_EQ(recordings(), 1u) << "nothing is formatted";
        // The notice goes away by itself within 3.1 seconds, without a key. The Up that follows
        // must then move from Start to row 2.
        wait_ms(3100);
        EXPECT_FALSE(popup_open());
        keys({RC_UP});
        EXPECT_EQ(focus(), 2) << "the keys stay active";
    });
}

TEST_F(DiskMenus, WithoutADiskStartSaysSoAndStays)
{
    start(
        [&] {
            open(WM_HDD_FORMAT, hdd_format_handler);
            keys({RC_RIGHT, RC_UP, RC_OK});
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
            EXPECT_EQ(ui_current_screen(), hdd_format_handler);
            // The two waits bracket the time-out: still open after 1.4 seconds, closed after 1.6.
            wait_ms(1400);
            EXPECT_TRUE(popup_open());
            wait_ms(200);
            EXPECT_FALSE(popup_open());
            EXPECT_EQ(ui_current_screen(), hdd_format_handler);
            keys({RC_UP});
            EXPECT_EQ(focus(), 2) << "the keys stay active";
        },
        NO_DISK);
}

// The fault lies in the recordings' area, so row 1 alone is selected. The failure must leave the
// user on HDD Format with a message, not on HDD Information.
TEST_F(DiskMenus, AFailedFormatSaysNoAccessAndStays)
{
    // The recording volume's label cannot be written.
    start(
        [&] {
            open(WM_HDD_FORMAT, hdd_format_handler);
            // Down to row 1, Right to set it On, then Down over row 2 to Start.
            keys({RC_DOWN, RC_RIGHT, RC_DOWN, RC_DOWN});
            ASSERT_EQ(focus(), 3);
            keys({RC_OK});
            EXPECT_EQ(ui_current_screen(), hdd_format_handler);
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
            wait_ms(1100);
            EXPECT_FALSE(popup_open());
            // Keys are dropped around a format, so a failed one also has to let them through
            // again.
            keys({RC_UP});
            EXPECT_EQ(focus(), 2) << "keys are taken again";
        },
        MENU_DISK_SECTORS, {{PXF_LABEL_FIRST, 1}});
}

// Calls the format directly, without a screen or a selection. Its result goes to OsdRequestQueue
// as 0x50a05, and since no handler runs here to take it, the test can read it from there.
TEST_F(DiskMenus, TheFactoryFormatFormatsBothAreasAndPostsItsResult)
{
    start([&] {
        make_recording();
        make_store_file();
        hdd_format_execute();
        EXPECT_EQ(recordings(), 0u);
        EXPECT_EQ(store_files(), 0u);
        manager_msg m{};
        ASSERT_EQ(os_receive_msg(OsdRequestQueue, &m, sizeof m, 0), int(sizeof m));
        EXPECT_EQ(m.code, 0x50a05u);
        EXPECT_THAT(machine->console(), testing::HasSubstr("hdd_format_execute: done\n"));
    });
}

// ---- HDD Information

TEST_F(DiskMenus, InformationShowsTheDiskAndBothAreas)
{
    start(
        [&] {
            open(WM_HDD_INFO, hdd_info_handler);
            const char *titles[] = {"Model Number", "Total Capacity", "System reserved",
                                    "DVR Space",    "Remaining Time", "Music & Photos"};
            for (int row = 0; row < 6; ++row)
                EXPECT_EQ(title(row), titles[row]);
            EXPECT_EQ(shown(0), hdd->model_num);
            // Megabytes are decimal here: 312,581,808 sectors of 512 bytes are 160,041,885,696
            // bytes, cut to 160,041.
            EXPECT_EQ(shown(1), "160,041");
            const uint32_t area = drv_fs_get_total_space();
            uint32_t free_mb = 0;
            ASSERT_EQ(drv_fs_get_total_remain_space(&free_mb), 0);
            uint32_t store_total = 0, store_free = 0;
            drv_fs_appl_get_space(&store_total, &store_free);
            char expected[128], a[40], b[40];
            // The reserved space is not measured but is the remainder: the disk's total less the
            // recordings' area and the store.
            format_thousands(160041 - area - store_total, a, 40);
            EXPECT_EQ(shown(2), a);
            format_thousands(area - free_mb, a, 40);
            format_thousands(area, b, 40);
            // Used space, whole area and the used share, rounded down. The factor 100ull makes the
            // product 64 bits wide, so it can't overflow.
            std::snprintf(expected, sizeof expected, "%s / %s (%u%%)", a, b,
                          unsigned((area - free_mb) * 100ull / area));
            EXPECT_EQ(shown(3), expected);
            // A free megabyte counts as 2 seconds of recording: 2000 MB give 4000 seconds, shown
            // as "01 Hour 06 Minute". Seconds left over are dropped.
            std::snprintf(expected, sizeof expected, "%02u Hour %02u Minute", free_mb * 2 / 3600,
                          free_mb * 2 % 3600 / 60);
            EXPECT_EQ(shown(4), expected);
            // No file was put into the store, so its share must be 0%, whatever its size.
            EXPECT_THAT(shown(5), testing::EndsWith("(0%)"));
            keys({RC_DOWN});
            EXPECT_EQ(focus(), 0) << "the list has no focus movement";
            keys({RC_OK});
            EXPECT_EQ(ui_current_screen(), main_menu_handler);
            open(WM_HDD_INFO, hdd_info_handler);
            keys({RC_EXIT});
            EXPECT_EQ(ui_current_screen(), livetv_handler);
        },
        312'581'808);
}

// The flag main_menu_active decides where Menu leads: to the main menu while that is open, to live
// TV when it is 0.
TEST_F(DiskMenus, MenuFromInformationGoesBackToTheOpenMainMenu)
{
    start([&] {
        open(WM_HDD_INFO, hdd_info_handler);
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        main_menu_active = 0;
        // Opens the list and switches the screen step by step, instead of through open(), to get
        // HDD Information without the main menu behind it.
        open_init_list(br_region_chain_ptr, WM_HDD_INFO, INIT_LIST_EVENT_INIT);
        ui_switch_screen(hdd_info_handler, 1);
        // Cleared once more after the opening, so that Menu finds 0 whatever the opening did to
        // the flag.
        main_menu_active = 0;
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

// ---- DVR Profile

TEST_F(DiskMenus, ProfileShowsTheStoredRecordDuration)
{
    struct duration_case {
        uint8_t stored;
        const char *shown;
    };
    // 60, 180 and 15 are shown as they are. 37 is no choice of the row and appears as 15 minutes,
    // while 254 appears as 180.
    const duration_case cases[] = {
        {60, "60 min."}, {37, "15 min."}, {254, "180 min."}, {180, "180 min."}, {15, "15 min."}};
    start([&] {
        for (const duration_case &c : cases) {
            // Stored before the screen opens, because the opening is what fills the row.
            set_timeshift_len(c.stored);
            open(WM_DVR_PROFILE, pvr_profile_handler);
            EXPECT_EQ(shown(0), c.shown) << int(c.stored);
            keys({RC_EXIT});
            EXPECT_EQ(get_timeshift_len(), c.stored) << "kept until the row changes";
        }
    });
}

// The choices form a ring from 15 to 180 minutes, and each change is stored at once, without OK.
// Left on 15 gives 180, Right on 180 gives 15, and two more Rights give 45.
TEST_F(DiskMenus, ProfileDurationWrapsAndIsStoredAtOnce)
{
    start([&] {
        set_timeshift_len(15);
        open(WM_DVR_PROFILE, pvr_profile_handler);
        keys({RC_LEFT});
        EXPECT_EQ(shown(0), "180 min.");
        EXPECT_EQ(get_timeshift_len(), 180);
        keys({RC_RIGHT});
        EXPECT_EQ(shown(0), "15 min.");
        EXPECT_EQ(get_timeshift_len(), 15);
        keys({RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(get_timeshift_len(), 45);
        // Hands the row a position in its choices instead of an arrow key. Positions count from 0,
        // so 11 is the twelfth step of 15 minutes: 12 * 15 = 180.
        post_value(11);
        EXPECT_EQ(shown(0), "180 min.");
        EXPECT_EQ(get_timeshift_len(), 180);
    });
}

TEST_F(DiskMenus, SleepTimeSetsTheDiskStandbyTimerAtOnce)
{
    start([&] {
        set_hdd_sleep_time(0);
        open(WM_DVR_PROFILE, pvr_profile_handler);
        EXPECT_EQ(title(1), "HDD Sleep Time");
        EXPECT_EQ(shown(1), "Always ON");
        keys({RC_DOWN, RC_RIGHT});
        EXPECT_EQ(shown(1), "10 min.");
        EXPECT_EQ(get_hdd_sleep_time(), 10);
        // The ATA standby timer counts in units of 5 seconds at this size: 10 minutes are 600
        // seconds, or 120 units.
        EXPECT_EQ(get_hdd_idle_count(), 120);
        // One second before the 600 are over the disk must not be in standby yet; two seconds
        // later it must be.
        machine->sleep(599 * sim::SECOND);
        EXPECT_NE(machine->board.disk()->power(), sim::AtaDisk::Power::Standby);
        machine->sleep(2 * sim::SECOND);
        EXPECT_EQ(machine->board.disk()->power(), sim::AtaDisk::Power::Standby);
        keys({RC_LEFT});
        EXPECT_EQ(shown(1), "Always ON");
        EXPECT_EQ(get_hdd_sleep_time(), 0);
        // The disk was in standby just before, so this check asks for two things: that it has left
        // standby, and that two hours without access don't send it back.
        machine->sleep(2 * sim::HOUR);
        EXPECT_NE(machine->board.disk()->power(), sim::AtaDisk::Power::Standby);
    });
}

// ---- Texts

TEST(DiskMenuTexts, FitTheirColumnsInEveryLanguage)
{
    // Titles stand 10 pixels into their column: 280 wide in HDD Format and DVR Profile, 190 in HDD
    // Information; the values are centred in 232 (with the arrows, 12 each side) or stand 10 into
    // 324.
    struct column {
        // Text numbers that share a column, with the width in pixels left for them once indents
        // and arrows are taken off.
        std::vector<uint16_t> ids;
        int width;
    };
    const column columns[] = {{{357, 35, 197, 810, 664, 363}, 280 - 10},
                              {{496, 881, 845, 245, 678, 521}, 190 - 10},
                              {{578, 582, 41}, 232 - 2 * 12}};
    for (uint8_t language = 0; language < 4; ++language) {
        for (const column &c : columns)
            for (uint16_t id : c.ids) {
                // Fetches the text by language directly, so the menu language in use doesn't
                // matter and isn't changed.
                const char *text = ui_text_in_column(language, id);
                EXPECT_LE(dvb_text_get_width(text), c.width) << id << " in " << int(language);
            }
        char time[80];
        // Builds the remaining time with two digits in each place, as the row would show it, since
        // the two translated words only have to fit together with their numbers.
        std::snprintf(time, sizeof time, "99 %s 59 %s", ui_text_in_column(language, 371),
                      ui_text_in_column(language, 492));
        EXPECT_LE(dvb_text_get_width(time), 324 - 10) << time;
    }
}

// ---- Numbers

TEST(FormatThousands, GroupsByThousands)
{
    // The values sit at the edges of the groups: 999 takes no comma, 1000 the first one, 1000000
    // the second. 1,000 also shows that zeros inside a group are kept.
    const std::pair<uint32_t, const char *> cases[] = {{0, "0"},
                                                       {999, "999"},
                                                       {1000, "1,000"},
                                                       {160041, "160,041"},
                                                       {999999, "999,999"},
                                                       {1000000, "1,000,000"},
                                                       {1234567, "1,234,567"},
                                                       {1234, "1,234"}};
    for (const auto &[value, text] : cases) {
        char buffer[40];
        // Filled with a visible character, so that each 0 found later was written by the function.
        std::memset(buffer, 'x', sizeof buffer);
        format_thousands(value, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, text) << value;
        // The last byte of the buffer is set to 0 even when the text is far shorter, such as "0".
        EXPECT_EQ(buffer[39], 0);
    }
    // A buffer that is too small cuts the text at its end: four bytes hold three characters and
    // the terminator, so "1,234,567" becomes "1,2".
    char small[4];
    format_thousands(1234567, small, sizeof small);
    EXPECT_STREQ(small, "1,2");
}

// Percent and bar length are the recorded seconds over the planned minutes * 60, rounded down and
// held at the full value. A plan of 0 minutes gives 0 and must not lead to a division by zero.
TEST(RecProgress, IsCappedAndZeroWithoutAPlan)
{
    struct progress_case {
        // The seconds recorded and the minutes planned, then the percent and the filled part of a
        // bar 190 wide.
        uint32_t seconds, minutes, percent, fill;
    };
    // 90 seconds of 30 minutes are 90 * 100 / 1800 = 5 percent and 90 * 190 / 1800 = 9.5, so 9 of
    // the bar. The last case is 1/60 of its plan: 1 percent, but a fill of 3, which shows that the
    // bar is worked out from the seconds and not from the rounded percent. Its plan in seconds no
    // longer fits 32 bits.
    const progress_case cases[] = {{0, 30, 0, 0},        {90, 30, 5, 9},
                                   {900, 30, 50, 95},    {1800, 30, 100, 190},
                                   {5400, 30, 100, 190}, {600, 0, 0, 0},
                                   {0, 0, 0, 0},         {0xFFFFFFFF, 1, 100, 190},
                                   {59, 1, 98, 186},     {0xFFFFFFFF, 0xFFFFFFFF, 1, 3}};
    for (const progress_case &c : cases) {
        EXPECT_EQ(rec_progress_percent(c.seconds, c.minutes), c.percent)
            << c.seconds << " / " << c.minutes;
        EXPECT_EQ(rec_progress_fill(c.seconds, c.minutes, 190), c.fill)
            << c.seconds << " / " << c.minutes;
    }
}

} // namespace
