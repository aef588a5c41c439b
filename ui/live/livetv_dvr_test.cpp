// Tests of live TV's record keys against a disk and a queue in the DVR manager's place: the
// requests, the disk check, the time shift's play request, bookmarks in a recording's header, the
// failure pop-up and the name composer.
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/av/av.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/edit.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/livetv_dvr.h"
#include "ui/media/media.h"
#include "ui/menu/init_list.h"
#include "ui/molecule/ui_mc_pho_abm.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"

namespace
{

using sim::DiskConfig;

/// Sectors of a disk whose recording volume has `blocks` free blocks of 1040 sectors.
uint64_t disk_with_blocks(uint64_t blocks)
{
    // The volume's fixed part comes first, then whole blocks, so one block more or less moves the
    // disk by 1040 sectors. The disk-full case uses this to sit on either side of the limit.
    return PXF_BITMAP_LBA + 2001 + 1040 * blocks;
}

// No device at all, a device without a recording volume, and one that has been formatted: the
// states that the first two disk checks tell apart.
enum class Disk { None, Blank, Formatted };

// Live TV on a simulated machine, with the test itself in the DVR manager's place. Requests stay
// in the queue until request() reads them, and the manager's answers are sent with post(), so no
// recording ever runs.
struct LiveRecord {
    explicit LiveRecord(Disk disk, uint64_t sectors = 8'000'000)
        : disk(disk), machine(config(disk, sectors))
    {
        machine.time_limit = sim::HOUR;
    }

    static sim::BoardConfig config(Disk disk, uint64_t sectors)
    {
        sim::BoardConfig c;
        // Without a disk the board keeps its default configuration and `sectors` is not used.
        if (disk != Disk::None) {
            c.disk.master = DiskConfig::Device::Ata;
            c.disk.new_sectors = sectors;
        }
        return c;
    }

    /// `tv` TV channels, then `radio` radio channels; live TV started on the first.
    void start(int tv, int radio, const std::function<void()> &body)
    {
        // The whole set-up and the test body run inside the simulated machine, because they use
        // its tasks, queues and clock.
        machine.run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            cur_region_create();
            decoder_memory video = mpeg_v_start_up_record();
            ASSERT_EQ(mpeg_v_init(&video), 0);
            // Disk::None skips the driver start as well as the device, which is the state that
            // REC_CHECK_NO_HDD is tested with.
            if (disk != Disk::None) {
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                if (disk == Disk::Formatted) {
                    ASSERT_EQ(drv_fs_format(), 0);
                }
            }
            dvr_slots_init();
            // Only the queue is created and no manager task, so whatever the keys send can be read
            // back unchanged.
            qid_dvr_manager = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
            // Channels are numbered in the order they are added, so radio follows TV: with two TV
            // channels and one radio channel, index 2 is the radio.
            for (int i = 0; i < tv; ++i)
                test::add_channel("TV " + std::to_string(i + 1));
            for (int i = 0; i < radio; ++i)
                test::add_channel("Radio " + std::to_string(i + 1), false);
            set_cur_ch_index(0);
            db_init_channel_list_view(0);
            ui_switch_screen(livetv_handler, 0);
            // Lets live TV's first rounds pass and empties what they leave behind, so that the
            // body sees only its own effects.
            ticks(5);
            screen_testing::drain();
            // Throws away the start-up output; the disk check's console line is looked for in what
            // comes after.
            machine.take_console();
            body();
        });
    }

    // The current screen is asked for again in each round, so a round that switches screens hands
    // the next one to the new handler.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            ui_current_screen()();
    }

    void key(uint8_t code) { screen_testing::keys({code}); }

    // Queues the message and runs the current screen's handler once, so the effects can be checked
    // as soon as this returns.
    void post(uint32_t code, uint32_t p1)
    {
        const ui_msg message{code, p1, 0, 0, 0, 0};
        ui_ring_put(&message);
        ui_current_screen()();
    }

    /// The next request to the DVR manager; code 0 when none is waiting.
    manager_msg request()
    {
        manager_msg m{};
        // A timeout of 0 does not wait. A missing message is turned back into an all-zero one,
        // which is what the tests read as "nothing was sent".
        if (os_receive_msg(qid_dvr_manager, &m, sizeof m, 0) != sizeof m)
            m = {};
        return m;
    }

    static std::vector<uint8_t> popup_pixels()
    {
        const Vela_Region *box = osd_popup_get_box();
        if (!box)
            return {};
        // A copy, since opening the next pop-up may replace the box it was taken from.
        return std::vector<uint8_t>(box->pixels, box->pixels + box->w * box->h);
    }

    /// The open pop-up shows what a message pop-up with these lines shows.
    static void expect_popup(const char *line1, const char *line2 = nullptr)
    {
        // The text is compared as pixels: the shown box is copied, a reference pop-up with the
        // expected lines is opened in its place, and the two are compared. Afterwards no pop-up is
        // open, so the next check starts clean. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        const std::vector<uint8_t> shown = popup_pixels();
        osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, 200, line2 ? 2 : 1, line1,
                       line2, 0, VELA_POPUP_CENTRED);
        EXPECT_TRUE(shown == popup_pixels()) << line1;
        osd_popup_close();
    }

    /// Slot 0 records channel 0 into the recording `table_index`.
    static void record_slot(uint16_t table_index, uint16_t channel = 0)
    {
        // Only the slot's fields are set, which is all that the key handlers look at to see a
        // recording.
        dvr_set_record_channel(0, channel);
        dvr_set_record_kind(0, REC_KIND_USER);
        dvr_set_record_file_index(0, table_index);
        dvr_set_record_state(0, 1);
    }

    Disk disk;
    test::Machine machine;
};

TEST(LiveRecordKeys, RecordSendsTheChannelItsLengthAndLockThenShowsTheBanner)
{
    LiveRecord t(Disk::Formatted);
    t.start(3, 0, [&] {
        // The clock has to be set first, or REC would stop at "Time not exist" before sending
        // anything.
        time_set_local_date_time(0, 26, 12, 29, 20, 0);
        db_set_channel_lock(0, 1);
        t.key(RC_RECORD);
        const manager_msg m = t.request();
        EXPECT_EQ(m.code, MSG_DVR_REC_START);
        EXPECT_EQ(m.p1, 0u);
        EXPECT_EQ(m.p2, get_timeshift_len());
        EXPECT_EQ(m.p3, 1u) << "the channel's lock flag";
        EXPECT_EQ(m.p4, uint32_t(REC_KIND_USER));

        // Takes the overlays down, so that a banner seen below can only come from the start
        // message.
        osd_clear_tv_overlays(0);
        // No time shift is pending here, so the message has to take the banner branch and not ask
        // for playback.
        t.post(MSG_UI_DVR_REC_START_SUCCESS, 0);
        EXPECT_EQ(osd_get_banner_shown(), 1);

        // The channel is recorded now: REC says so and sends nothing.
        LiveRecord::record_slot(0);
        t.key(RC_RECORD);
        EXPECT_EQ(t.request().code, 0u);
        LiveRecord::expect_popup("Recording channel");
    });
}

TEST(LiveRecordKeys, TheConflictScreensDurationServesTheNextRecOnly)
{
    LiveRecord t(Disk::Formatted);
    t.start(3, 0, [&] {
        time_set_local_date_time(0, 26, 12, 29, 20, 0);
        // The record-conflict screen's answer replays REC, with up to 260 minutes.
        t.post(0x51407, 260);
        // The answer only queues the replayed REC; one more round is needed for it to be handled.
        t.ticks(1);
        manager_msg m = t.request();
        EXPECT_EQ(m.code, MSG_DVR_REC_START);
        EXPECT_EQ(m.p2, 260u);
        // Another channel with the same state otherwise: the length must be back to the setting,
        // which shows that the first REC used up the 260 minutes.
        set_cur_ch_index(1);
        t.key(RC_RECORD);
        m = t.request();
        EXPECT_EQ(m.code, MSG_DVR_REC_START);
        EXPECT_EQ(m.p1, 1u);
        EXPECT_EQ(m.p2, get_timeshift_len());
    });
}

TEST(LiveRecordKeys, StopWithoutARecordingSaysSo)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        t.key(RC_STOP);
        LiveRecord::expect_popup("Record None");
    });
}

TEST(LiveRecordKeys, RecordWithoutAClockSaysSoAndSendsNothing)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        // The clock is deliberately left unset, which leaves the overlap list empty.
        t.key(RC_RECORD);
        EXPECT_EQ(t.request().code, 0u);
        LiveRecord::expect_popup("Can't start record", "Time not exist");
    });
}

TEST(LiveRecordKeys, TheDiskCheckRefusesWithItsPopupAndLine)
{
    struct Case {
        Disk disk;
        uint64_t sectors;
        uint8_t result;
        const char *line;
    };
    // One case for each early way out of the check, except USB use, and one that passes. The two
    // disk sizes differ by a single block and pin the 100 MB limit from both sides.
    for (const Case c :
         {Case{Disk::None, 0, REC_CHECK_NO_HDD, "HDD not exist\n"},
          Case{Disk::Blank, 8'000'000, REC_CHECK_NOT_FORMATTED, "HDD not install\n"},
          Case{Disk::Formatted, disk_with_blocks(188), REC_CHECK_HDD_FULL, "HDD is full\n"},
          Case{Disk::Formatted, disk_with_blocks(189), REC_CHECK_READY, ""}}) {
        SCOPED_TRACE(c.result);
        // Each case starts up its own disk and database, so a process of its own keeps the static
        // state of one case out of the next.
        test::in_fresh_process([&] {
            LiveRecord t(c.disk, c.sectors);
            t.start(2, 0, [&] {
                // Confirms that the chosen sizes really give 99 and 100 MB; without this the
                // full-disk case could pass on a disk that is far too small.
                if (c.disk == Disk::Formatted) {
                    uint32_t mb = 0;
                    drv_fs_get_total_remain_space(&mb);
                    EXPECT_EQ(mb, c.result == REC_CHECK_READY ? 100u : 99u);
                }
                EXPECT_EQ(record_precondition_check(1, 0), c.result);
                // An empty expected line matches any output, so the ready case checks the result
                // only.
                EXPECT_THAT(t.machine.take_console(), testing::HasSubstr(c.line));

                // REC opens the pop-up of that number and sends nothing.
                time_set_local_date_time(0, 26, 12, 29, 20, 0);
                // Closes whatever the direct call left open, such as the wake-up message, so that
                // a pop-up seen afterwards belongs to REC.
                osd_popup_close();
                t.key(RC_RECORD);
                const manager_msg m = t.request();
                if (c.result == REC_CHECK_READY) {
                    EXPECT_EQ(m.code, MSG_DVR_REC_START);
                } else {
                    EXPECT_EQ(m.code, 0u);
                    EXPECT_NE(osd_popup_get_kind(), uint32_t(OSD_POPUP_NONE));
                }
            });
        });
    }
}

TEST(LiveRecordKeys, DvrOnADiskWithoutAVolumeAsksForAFormatAndOpensHddFormat)
{
    LiveRecord t(Disk::Blank);
    t.start(1, 0, [&] {
        t.key(RC_DVR);
        // The pop-up must survive the switch to the format screen, so both are checked after the
        // same key.
        EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_ICON_MESSAGE));
        EXPECT_EQ(ui_current_screen(), hdd_format_handler);
        ASSERT_NE(init_list_object, nullptr);
        EXPECT_STREQ(init_list_object->rows[0]->title, ui_text_table(357));
        t.key(RC_EXIT);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST(LiveRecordKeys, DvrAtMediaTypeTwoOpensThePhotoAlbumAndExitComesBack)
{
    LiveRecord t(Disk::Formatted);
    t.start(1, 0, [&] {
        // The application file system is mounted, formatted and started before the key, so that
        // the album has one to open on.
        ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
        ASSERT_EQ(drv_fs_appl_format(), 0);
        drv_fs_appl_init();
        // Type 2 is the photo type in open_media_list(), the last one that dvr_key() lets through.
        media_list_set_type(2);
        t.key(RC_DVR);
        EXPECT_EQ(ui_current_screen(), pho_abm_handler);
        EXPECT_NE(pho_abm_instance, nullptr);
        t.key(RC_EXIT);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        // Leaving must also release the album, not just change the screen.
        EXPECT_EQ(pho_abm_instance, nullptr);
    });
}

TEST(LiveRecordKeys, TimeShiftRecordsNinetyMinutesThenAsksToPlayIt)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 1, [&] {
        // Without a clock: pop-up 26 and the Local Time Setup.
        av_video_running = 1;
        t.key(RC_TIME_SHIFT);
        EXPECT_EQ(t.request().code, 0u);
        EXPECT_EQ(ui_current_screen(), time_setup_handler);
        osd_popup_close();
        // Goes back by hand, because the refused key left the Local Time Setup as the current
        // screen.
        ui_switch_screen(livetv_handler, 0);

        time_set_local_date_time(0, 26, 12, 29, 20, 0);
        // Before the live picture runs (the first seconds after power-on), and while the DVR is
        // busy: "DVR busy" / "Not applicable", and no request.
        av_video_running = 0;
        t.key(RC_TIME_SHIFT);
        EXPECT_EQ(t.request().code, 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE);
        osd_popup_close();
        av_video_running = 1;
        // The picture runs again at this point, so the busy DVR alone has to cause the refusal.
        dvr_set_busy(1);
        t.key(RC_TIME_SHIFT);
        EXPECT_EQ(t.request().code, 0u);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE);
        osd_popup_close();
        dvr_set_busy(0);

        db_set_channel_lock(0, 1);
        t.key(RC_TIME_SHIFT);
        const manager_msg m = t.request();
        EXPECT_EQ(m.code, MSG_DVR_REC_START);
        EXPECT_EQ(m.p1, 0u);
        // The length requested, not the 240 minutes that the overlap check looks ahead.
        EXPECT_EQ(m.p2, 90u);
        EXPECT_EQ(m.p3, 1u) << "a locked channel's time shift is locked";
        EXPECT_EQ(m.p4, uint32_t(REC_KIND_TIME_SHIFT));

        // Plays the manager's part: the recording started as table entry 5, and that index must
        // come back in the play request.
        t.post(MSG_UI_DVR_REC_START_SUCCESS, 5);
        const manager_msg play = t.request();
        EXPECT_EQ(play.code, MSG_DVR_PLAY_START);
        EXPECT_EQ(play.p1, 5u);
        EXPECT_EQ(play.p2, 0u);
        EXPECT_EQ(play.p3, 2u);
        EXPECT_EQ(play.p4, 0u);
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        // The playback screen is current now; the messages below are meant for live TV's handler
        // again.
        ui_switch_screen(livetv_handler, 0);
        // Only the start that the time shift asked for plays.
        t.post(MSG_UI_DVR_REC_START_SUCCESS, 6);
        EXPECT_EQ(t.request().code, 0u);

        // A failed start ends the wait as well.
        t.key(RC_TIME_SHIFT);
        EXPECT_EQ(t.request().code, MSG_DVR_REC_START);
        // The failure comes between the request and a start that belongs to something else; that
        // start must not be played.
        t.post(MSG_UI_DVR_REC_START_FAIL, 9);
        t.post(MSG_UI_DVR_REC_START_SUCCESS, 7);
        EXPECT_EQ(t.request().code, 0u);

        // Nothing on a radio service.
        set_cur_ch_index(2);
        // Index 2 is the radio channel, the first after the two TV channels.
        t.key(RC_TIME_SHIFT);
        EXPECT_EQ(t.request().code, 0u);
    });
}

TEST(LiveRecordKeys, BookmarksGoIntoTheRunningRecordingsHeaderUpToTen)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        // This handle stays open during the key presses, as the recorder's does while a recording
        // runs; the bookmark key has to work beside it.
        pxf_file_handle *writer = nullptr;
        ASSERT_GE(drv_fs_fopen(&writer, 0xFFFF, "rec", PXF_MODE_WRITE), 0);
        // The slot holds the file table index, not the handle's file index, so it is converted
        // first.
        const uint16_t table_index = drv_fs_get_file_table_index(writer->file_index);
        put_be32(writer->header + FH_DURATION_MS, 754'000);
        LiveRecord::record_slot(table_index);

        t.key(RC_PAGE_DOWN);
        LiveRecord::expect_popup("1st Marker - 00:12:34");
        // Read through the writer's own handle: the bookmark written by the key's handle must show
        // up there, or the recorder would write the old count back on closing.
        EXPECT_EQ(be32(writer->header + FH_BOOKMARKS), 1u);
        EXPECT_EQ(be32(writer->header + FH_BOOKMARKS + 4), 754'000u);
        for (int n = 2; n <= 4; ++n) {
            // Moves the recording on by a second per press: n = 4 gives 758000 ms, shown as
            // 00:12:38. It also covers the suffixes "nd", "rd" and "th".
            put_be32(writer->header + FH_DURATION_MS, 754'000 + 1000 * n);
            t.key(RC_PAGE_DOWN);
        }
        LiveRecord::expect_popup("4th Marker - 00:12:38");
        // The duration stands still from here, so these six entries all hold 00:12:38; equal times
        // are not merged.
        for (int n = 5; n <= 10; ++n)
            t.key(RC_PAGE_DOWN);
        LiveRecord::expect_popup("10th Marker - 00:12:38");
        // The eleventh press, which must leave the count at ten.
        t.key(RC_PAGE_DOWN);
        LiveRecord::expect_popup("BookMark IS FULL");
        EXPECT_EQ(be32(writer->header + FH_BOOKMARKS), 10u);
        ASSERT_EQ(drv_fs_fclose(writer), 0);

        uint16_t number = 0;
        char name[38];
        uint8_t video = 0, bookmarks = 0, tail = 0;
        uint32_t resume = 0;
        // The writer is closed by now, so this reads what was really stored and not a header still
        // in memory.
        ASSERT_EQ(drv_fs_get_file_record_channel_info(0, table_index, &number, name, &video,
                                                      &resume, &bookmarks, &tail),
                  0);
        EXPECT_EQ(bookmarks, 10) << "on the disk";

        // A damaged count is full too, and nothing is written past the table.
        ASSERT_GE(drv_fs_fopen(&writer, table_index, nullptr, PXF_MODE_HEADER), 0);
        // The largest unsigned value: a signed comparison would see -1, take the table for empty
        // enough and write outside it.
        put_be32(writer->header + FH_BOOKMARKS, 0xFFFFFFFF);
        // The header is compared as a whole, so a stray write anywhere in these 1536 bytes is
        // noticed and not just a changed count.
        const std::vector<uint8_t> before(writer->header, writer->header + 1536);
        t.key(RC_PAGE_DOWN);
        LiveRecord::expect_popup("BookMark IS FULL");
        EXPECT_TRUE(before == std::vector<uint8_t>(writer->header, writer->header + 1536));
        drv_fs_fclose(writer);
    });
}

TEST(LiveRecordKeys, TheFailurePopupNamesTheReason)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        t.post(MSG_UI_DVR_REC_START_FAIL, 9);
        LiveRecord::expect_popup("Record start process fail.", "No free spaec of HDD.");
        // The list has 17 texts, so 18 is the first number beyond it: the pop-up still opens, with
        // an empty second line.
        t.post(MSG_UI_DVR_REC_START_FAIL, 18);
        LiveRecord::expect_popup("Record start process fail.", "");
        // Another message code must open nothing. expect_popup() closed the previous pop-up, so
        // none may be open now.
        osd_record_fail_popup(0x50a11, 9, br_region_chain_ptr);
        EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_NONE));
    });
}

TEST(LiveRecordKeys, MenuIsRefusedWhileARecordingRunsButNotForADescramblePass)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        LiveRecord::record_slot(0);
        // Called directly because the return value is what matters: 1 keeps the menu closed, 0
        // lets the caller open it.
        EXPECT_EQ(livetv_dvr_key(RC_MENU), 1);
        EXPECT_NE(osd_popup_get_kind(), uint32_t(OSD_POPUP_NONE));
        // Only the kind changes while the slot goes on recording, so the kind alone must decide.
        dvr_set_record_kind(0, REC_KIND_DESCRAMBLE);
        EXPECT_EQ(livetv_dvr_key(RC_MENU), 0);
    });
}

TEST(LiveRecordKeys, RecordedChannelNamesTakeTheMarkColour)
{
    LiveRecord t(Disk::Formatted);
    t.start(2, 0, [&] {
        // A value that is neither mark colour, so that an untouched result can be told from a
        // written one.
        uint8_t colour = 7;
        get_record_mark_icon(1, &colour);
        EXPECT_EQ(colour, 7) << "not recorded";
        // Slot 0 records channel 1, so slot number and channel differ and a mix-up of the two
        // would fail.
        LiveRecord::record_slot(0, 1);
        get_record_mark_icon(1, &colour);
        EXPECT_EQ(colour, REC_MARK_COLOUR_WATCHABLE);
    });
}

TEST(ComposeName, KeepsTwentyAndFourCharactersOfANameThatWouldNotFit)
{
    struct Case {
        const char *name, *suffix, *expected, *numbered;
    };
    test::Machine machine;
    machine.run([] {
        for (const Case c : {
                 // 30 + 8 + 1 = 39 is over 37, so twenty characters and the last four, "0123",
                 // remain before the suffix.
                 Case{"abcdefghijklmnopqrstuvwxyz0123", "-Suffix8",
                      "abcdefghijklmnopqrst0123-Suffix8", "abcdefghijklmnopqrst0123-Suffix8-1"},
                 Case{"Short", "-2", "Short-2", "Short-2-1"},
                 // 28 + 8 + 1 = 37 still fits; numbered, the base keeps 35 for "-1".
                 Case{"abcdefghijklmnopqrstuvwxyz01", "-Suffix8",
                      "abcdefghijklmnopqrstuvwxyz01-Suffix8",
                      "abcdefghijklmnopqrstuvwxyz01-Suffix-1"},
                 // A long suffix beside a short name keeps the name and is cut at 37.
                 Case{"Name", "-0123456789012345678901234567890123456789",
                      "Name-01234567890123456789012345678901",
                      "Name-012345678901234567890123456789-1"},
             }) {
            SCOPED_TRACE(c.name);
            char name[38] = {};
            // Copies at most 37 characters into a zeroed array, so the name is always terminated.
            // It is copied again before each mode, because the composer overwrites it.
            std::strncpy(name, c.name, sizeof name - 1);
            compose_name_with_suffix(name, c.suffix, 0);
            EXPECT_STREQ(name, c.expected);
            // Mode 1 gives the first free numbered form.
            std::strncpy(name, c.name, sizeof name - 1);
            compose_name_with_suffix(name, c.suffix, 1);
            // No recording has any of these names yet, so the first number, 1, is free in each
            // case.
            EXPECT_STREQ(name, c.numbered);
            // Other modes change nothing.
            std::strncpy(name, c.name, sizeof name - 1);
            compose_name_with_suffix(name, c.suffix, 2);
            EXPECT_STREQ(name, c.name);
        }
    });
}

} // namespace
