// Tests of the playback screen: its handler driven pass by pass over a scripted play-control
// block on a recording of the board's disk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/epg/epg.h"
#include "mw/pxf/pxf.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/multi_audio.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/pvr/testing/disk_testing.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint32_t MSG_PLAY_ACTION = 0x1030005;
constexpr uint32_t MSG_POWER_STANDBY = 0x90202;

// Empties a queue without waiting: the timeout is 0 and the first receive that brings no whole
// message ends the loop. A second call returns only what was sent in between.
std::vector<manager_msg> drain(os_queue_id queue)
{
    std::vector<manager_msg> out;
    manager_msg m;
    while (os_receive_msg(queue, &m, sizeof m, 0) == sizeof m)
        out.push_back(m);
    return out;
}

// Runs the playback screen over one recording named "film". The tests write the control block by
// hand where a play manager would, and read the requests out of the queues.
class PlaybackScreen : public pvr_testing::DiskScreenTest
{
protected:
    // Sets up the recording and the control block, runs the body, then cleans up. The mode also
    // decides the kind: 1 for a file play, 2 for a time shift.
    void play(uint8_t mode, const std::function<void()> &body, uint32_t seconds = 600,
              uint16_t video_pid = 0x100)
    {
        start([&] {
            // The handler's requests end up in these queues, where drain() picks them up.
            qid_dvr_manager = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
            qid_dvr_play_manager = msgQCreate(64, sizeof(manager_msg), WaitOrder::Fifo);
            qid_pwr_manager = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
            dvr_slots_init();
            pxf_file_handle *file = nullptr;
            // Opened for writing once so that the file exists and has a table index; the header is
            // filled in through a second opening below.
            ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "film", PXF_MODE_WRITE), 0);
            index = drv_fs_get_file_table_index(file->file_index);
            ASSERT_EQ(drv_fs_fclose(file), 0);
            // The duration is kept in the fast table and in the header, so both get the same
            // value: 600 s becomes 600000 ms.
            file_fast_info[index].duration_ms = seconds * 1000;
            ASSERT_GE(drv_fs_fopen(&file, index, nullptr, PXF_MODE_HEADER), 0);
            put_be32(file->header + FH_DURATION_MS, seconds * 1000);
            put_be16(file->header + FH_VIDEO_PID, video_pid);
            ASSERT_EQ(drv_fs_fwrite_header(file), 0);
            dvr_play_ctrl &control = dvr_play_ctrl_block;
            control.file = file;
            control.mode = mode;
            control.status = PLAY_STATUS_PLAY;
            control.table_index = index;
            // The PID 0x1FFF stands for a recording without video, which makes it a radio one.
            control.av.has_video = video_pid != 0x1FFF ? 1 : 0;
            control.ab_state = 0;
            pvr_play_set_file_name("film");
            pvr_play_set_file_index(index);
            pvr_play_set_kind(mode == DVR_PLAY_FILE ? 1 : 2);
            // Makes the handler fetch the control block on its first pass, as after a real start.
            pvr_play.control = nullptr;
            // Cleared before the start, so that no region of an earlier test is taken for a
            // current one.
            pvr_play.banner = pvr_play.icon = nullptr;
            pvr_play.last_key = RC_NONE;
            // The second argument is 1 for a first start; the handler passes 0 when it rebuilds
            // the banner for a new picture size.
            ASSERT_EQ(pvr_file_play_start(0, 1, &control), 1);
            ui_switch_screen(pvr_play_handler, 1);
            body();
            pvr_play_banner_destroy(&control);
            // The global block lets go of the file before it is closed, so it does not point at a
            // closed handle in the next test.
            control.file = nullptr;
            control.mode = DVR_PLAY_NONE;
            drv_fs_fclose(file);
        });
    }

    /// `count` passes without a message.
    static void passes(int count)
    {
        for (int i = 0; i < count; ++i)
            pvr_play_handler();
    }
    // Gives an answer without pressing keys on the pop-up. p4 is 0, so it carries no opening
    // number and reaches popup_answer(), not the handling for other screens.
    static void answer(uint32_t p1)
    {
        osd_popup_close();
        const ui_msg message{MSG_UI_POPUP_ANSWER, p1, 0, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    // p3 stays 0, because play_notice() ignores a notice with any other value there.
    static void notice(uint32_t p1, uint32_t p2)
    {
        const ui_msg message{MSG_UI_PLAY_STATUS, p1, p2, 0, 0, 0};
        ui_ring_put(&message);
        pump();
    }
    // Empties the play manager's queue and keeps p1 of the play actions only; messages of other
    // codes are taken out too and lost.
    static std::vector<uint32_t> actions()
    {
        std::vector<uint32_t> out;
        for (const manager_msg &m : drain(qid_dvr_play_manager))
            if (m.code == MSG_PLAY_ACTION)
                out.push_back(m.p1);
        return out;
    }
    // The count takes the first four bytes, so slot 0 begins at FH_BOOKMARKS + 4 and slot 1 at
    // FH_BOOKMARKS + 8.
    uint32_t bookmark(pxf_file_handle *file, int slot)
    {
        return be32(file->header + FH_BOOKMARKS + 4 + 4 * slot);
    }

    // The recording's index in the file table, set by play() and compared with the index in the
    // sent messages.
    uint16_t index = 0;
};

TEST(PlaybackTrick, ColourKeysAndRows)
{
    // The colour keys become trick keys, and a key that is no colour key comes back unchanged, as
    // OK does.
    const std::pair<uint8_t, uint8_t> keys[] = {
        {RC_RED, RC_REWIND},        {RC_GREEN, RC_FAST_FORWARD}, {RC_YELLOW, RC_SLOW_BACK},
        {RC_BLUE, RC_SLOW_FORWARD}, {RC_WHITE, PVR_KEY_AB},      {RC_OK, RC_OK}};
    for (auto [in, out] : keys)
        EXPECT_EQ(pvr_play_map_colour_key(in), out) << int(in);
    // The high digit of a status picks a group of four rows and the low digit the speed in it:
    // 0x11 is row 5, 0x14 row 8, 0x21 row 9. A status without a row, such as 0x15, gives -1.
    const std::pair<uint8_t, int> rows[] = {{0, 0},     {2, 1},     {3, 2},     {1, -1},
                                            {4, -1},    {0x11, 5},  {0x14, 8},  {0x21, 9},
                                            {0x44, 16}, {0x81, 17}, {0x84, 20}, {0x15, -1}};
    for (auto [status, row] : rows)
        EXPECT_EQ(pvr_trick_row_of_status(status), row) << int(status);
}

TEST(PlaybackTrick, TimeShiftWindow)
{
    // The window ends on a half hour with at least 5 minutes to spare. 5100 s are 85 minutes and
    // fit in 90; one second more moves the end to 120.
    const std::pair<int32_t, int32_t> windows[] = {{5100, 90},  {5101, 120},  {6900, 120},
                                                   {6901, 150}, {12300, 210}, {12301, 240}};
    for (auto [buffer, minutes] : windows)
        EXPECT_EQ(pvr_time_shift_window_end(1000, 1000 + buffer) - 1000, minutes * 60) << buffer;
    // The times are seconds of the day, so the difference runs over midnight: 10 s up to it and 10
    // s after it make 20.
    EXPECT_EQ(pvr_seconds_since(10, 86390), 20);
}

TEST_F(PlaybackScreen, TrickTableSteps)
{
    play(DVR_PLAY_FILE, [&] {
        struct step {
            uint8_t status, key, next;
        };
        // Each row is the present status, the key and the status to ask for, 0 meaning that the
        // key does nothing. The fourth speed goes back to the first, and a change of direction
        // begins at its first speed.
        const step steps[] = {
            {2, RC_PLAY, 0},
            {2, RC_PAUSE, 3},
            {3, RC_PAUSE, 4},
            {3, RC_PLAY, 2},
            {2, RC_FAST_FORWARD, 0x11},
            {0x14, RC_FAST_FORWARD, 0x11},
            {0x11, RC_REWIND, 0x21},
            {0x23, RC_REWIND, 0x24},
            {0x44, RC_SLOW_FORWARD, 0x41},
            {0x83, RC_SLOW_BACK, 0x84},
            {0x41, RC_SLOW_BACK, 0x81},
            {4, RC_PLAY, 0},
            {1, RC_PLAY, 0},
        };
        for (const step &s : steps) {
            dvr_play_ctrl_block.status = s.status;
            EXPECT_EQ(pvr_trick_next_status(s.key), s.next) << int(s.status) << " " << int(s.key);
        }
        // With nothing playing even PAUSE leads nowhere, although the status still says play.
        dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
        dvr_play_ctrl_block.status = 2;
        EXPECT_EQ(pvr_trick_next_status(RC_PAUSE), 0);
        dvr_play_ctrl_block.mode = DVR_PLAY_FILE;
    });
}

TEST_F(PlaybackScreen, GreenFiveTimesStepsFastForward)
{
    play(DVR_PLAY_FILE, [&] {
        drain(qid_dvr_play_manager);
        std::vector<uint32_t> sent;
        for (int i = 0; i < 5; ++i) {
            keys({RC_GREEN});
            const std::vector<uint32_t> now = actions();
            ASSERT_EQ(now.size(), 1u);
            sent.push_back(now[0]);
            // Plays the manager's part: the requested status becomes the present one, so the next
            // press steps on from it.
            dvr_play_ctrl_block.status = static_cast<uint8_t>(now[0]);
        }
        // The fifth press goes round from 0x14 to 0x11.
        EXPECT_EQ(sent, (std::vector<uint32_t>{0x11, 0x12, 0x13, 0x14, 0x11}));
        EXPECT_EQ(pvr_play.shown_status, 0x11);
        // In A-B repeat only play and pause act.
        dvr_play_ctrl_block.status = 2;
        dvr_play_ctrl_block.ab_state = PLAY_AB_AB;
        // Fast forward is dropped and PAUSE goes through, so a single action, 3, is sent.
        keys({RC_FAST_FORWARD, RC_PAUSE});
        EXPECT_EQ(actions(), (std::vector<uint32_t>{3}));
        dvr_play_ctrl_block.ab_state = 0;
    });
}

TEST_F(PlaybackScreen, SingleJumpWaitsTwentyPasses)
{
    play(DVR_PLAY_FILE, [&] {
        drain(qid_dvr_play_manager);
        keys({RC_JUMP_FORWARD});
        passes(10);
        // The second press comes in the middle of the first one's wait and begins the wait anew.
        keys({RC_JUMP_FORWARD});
        passes(19);
        // Still nothing after 19 passes; the 20th sends the jump.
        EXPECT_TRUE(drain(qid_dvr_play_manager).empty());
        passes(1);
        const std::vector<manager_msg> sent = drain(qid_dvr_play_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].p1, uint32_t(PLAY_ACTION_JUMP));
        // One jump of 15 s goes out for the two presses, not two jumps and not one of 30 s. p3 of
        // 1 means forward.
        EXPECT_EQ(sent[0].p2, 15000u);
        EXPECT_EQ(sent[0].p3, 1u);
        // Another key cancels a waiting jump.
        keys({RC_JUMP_BACK, RC_INFO});
        passes(30);
        EXPECT_TRUE(actions().empty());
    });
}

TEST_F(PlaybackScreen, AHeldJumpPreviewsOnePerCentPerRepeat)
{
    play(DVR_PLAY_FILE, [&] {
        drain(qid_dvr_play_manager);
        // The press itself moves nothing; the three repeats move the preview by 1 % of 600 s each,
        // which makes 18 s.
        keys({RC_JUMP_FORWARD, RC_REPEAT, RC_REPEAT, RC_REPEAT});
        EXPECT_EQ(pvr_play.file_position, 18);
        // The release sends the whole distance as one jump.
        keys({RC_RELEASE});
        std::vector<manager_msg> sent = drain(qid_dvr_play_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].p2, 18000u);
        EXPECT_EQ(sent[0].p3, 1u);
        // Never below 0.
        keys({RC_JUMP_BACK, RC_REPEAT, RC_REPEAT, RC_RELEASE});
        EXPECT_TRUE(drain(qid_dvr_play_manager).empty());
        EXPECT_EQ(pvr_play.seek_preview, 0);
    });
}

// Runs its test once for a recording with a picture and once for a radio one, the PID being the
// parameter.
class PlaybackRepeatKeys : public PlaybackScreen, public testing::WithParamInterface<uint16_t>
{
};

// The video PID of the recording: 0x1FFF for a radio one.
TEST_P(PlaybackRepeatKeys, ATelevisionAndARadioRecordingRegisterTheirs)
{
    const bool radio = GetParam() == 0x1FFF;
    play(
        DVR_PLAY_FILE,
        [&] {
            for (remote_key_code key :
                 {RC_LEFT, RC_RIGHT, RC_VOLUME_UP, RC_VOLUME_DOWN, RC_JUMP_BACK, RC_JUMP_FORWARD})
                EXPECT_TRUE(front_key_is_repeatable(key)) << int(key);
            // RED and GREEN need repeats only on a radio recording, where holding them moves the
            // preview.
            for (remote_key_code key : {RC_RED, RC_GREEN})
                EXPECT_EQ(front_key_is_repeatable(key) != 0, radio) << int(key);
            // The flag also decides how EXIT and the banner's timeout behave, so it has to follow
            // the PID.
            EXPECT_EQ(pvr_play_get_tv_flag(), radio ? 0 : 1);
        },
        600, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlaybackRepeatKeys,
                         testing::Values(uint16_t(0x100), uint16_t(0x1FFF)));

TEST_F(PlaybackScreen, OnARadioRecordingRedAndGreenPreviewAndTheSlowKeysJump)
{
    play(
        DVR_PLAY_FILE,
        [&] {
            drain(qid_dvr_play_manager);
            dvr_play_seconds = 100;
            // Green held: 1 % (6 s) a repeat; a single press does nothing.
            keys({RC_GREEN, RC_REPEAT, RC_REPEAT});
            // From 100 s two repeats of 6 s lead to 112 s.
            EXPECT_EQ(pvr_play.file_position, 112);
            keys({RC_RELEASE});
            std::vector<manager_msg> sent = drain(qid_dvr_play_manager);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].p1, uint32_t(PLAY_ACTION_JUMP));
            // The message carries the distance from the playing position, 12 s, and not the
            // target.
            EXPECT_EQ(sent[0].p2, 12'000u);
            EXPECT_EQ(sent[0].p3, 1u);
            // Never past the end minus 10 s.
            dvr_play_seconds = 580;
            keys({RC_GREEN, RC_REPEAT, RC_REPEAT, RC_REPEAT, RC_REPEAT, RC_RELEASE});
            sent = drain(qid_dvr_play_manager);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].p2, 10'000u);
            // Blue and yellow jump 15 s in play and pause.
            const std::pair<uint8_t, uint32_t> slow[] = {{RC_BLUE, 1}, {RC_YELLOW, 0}};
            for (auto [key, forward] : slow) {
                keys({key});
                sent = drain(qid_dvr_play_manager);
                ASSERT_EQ(sent.size(), 1u) << int(key);
                EXPECT_EQ(sent[0].p2, 15'000u);
                EXPECT_EQ(sent[0].p3, forward);
            }
            // The banner of a radio recording stays.
            const int limit = (get_banner_timeout() + 1) * 50;
            passes(limit + 10);
            EXPECT_TRUE(pvr_play_banner_shown());
            // The position is a global, so it is set back for the tests that follow.
            dvr_play_seconds = 0;
        },
        600, 0x1FFF);
}

TEST_F(PlaybackScreen, PauseTwiceStepsAFrameAndItsNoticeHidesTheBanner)
{
    play(DVR_PLAY_FILE, [&] {
        drain(qid_dvr_play_manager);
        keys({RC_PAUSE});
        // Without a play manager the status has to be set by hand before its notice is given.
        dvr_play_ctrl_block.status = PLAY_STATUS_PAUSE;
        notice(1, PLAY_STATUS_PAUSE);
        keys({RC_PAUSE});
        // The first PAUSE asks for pause, 3; the second, coming in pause, asks for a single frame,
        // 4.
        EXPECT_EQ(actions(), (std::vector<uint32_t>{3, 4}));
        dvr_play_ctrl_block.status = PLAY_STATUS_FRAME;
        ASSERT_TRUE(pvr_play_banner_shown());
        notice(1, PLAY_STATUS_FRAME);
        // The stepped frame is left free of the banner and only the icon remains.
        EXPECT_FALSE(pvr_play_banner_shown());
        EXPECT_TRUE(osd_display_flags & OSD_FLAG_PLAY_ICON);
    });
}

TEST_F(PlaybackScreen, KeysThatAreNotServedSayDvrBusy)
{
    play(DVR_PLAY_FILE, [&] {
        // Digits, MENU, RECORD and code 104 share one case in handle_key(). UP gets the same
        // answer only because a file is playing; in a time shift it asks whether to stop.
        for (uint8_t key : {uint8_t(0), uint8_t(7), uint8_t(RC_MENU), uint8_t(RC_RECORD),
                            uint8_t(RC_UP), uint8_t(104)}) {
            // Both are set up anew for each key, so the pop-up and the hidden banner found
            // afterwards come from that key.
            osd_popup_close();
            pvr_play_draw_banner();
            keys({key});
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE) << int(key);
            EXPECT_FALSE(pvr_play_banner_shown()) << int(key);
            EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        }
    });
}

TEST_F(PlaybackScreen, WhiteSetsAAndBAndOkAsksToCut)
{
    play(DVR_PLAY_FILE, [&] {
        pxf_file_handle *file = dvr_play_ctrl_block.file;
        drain(qid_dvr_play_manager);
        // The position and the state the play manager would report after the press: A at 10 s,
        // then B at 40 s.
        const std::pair<uint32_t, uint8_t> points[] = {{10'000, PLAY_AB_A}, {40'000, PLAY_AB_AB}};
        for (auto [ms, state] : points) {
            file->cur_ms = ms;
            dvr_play_seconds = ms / 1000;
            keys({RC_WHITE});
            // Set only after the key, since ab_key() decides by the state it finds: none sets A, A
            // sets B.
            dvr_play_ctrl_block.ab_state = state;
            pvr_play_draw_banner();
        }
        std::vector<uint32_t> modes;
        for (const manager_msg &m : drain(qid_dvr_play_manager))
            if (m.code == MSG_PMGR_SET_REPEAT_AB)
                modes.push_back(m.p1);
        // The request carries 1 to set A and 2 to set B.
        EXPECT_EQ(modes, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(pvr_play.a_seconds, 10u);
        EXPECT_EQ(pvr_play.b_seconds, 40u);
        // Both markers in colour 164 on the bar's row.
        int marked = 0;
        // Counts the marker pixels along one line of the banner: the two markers together cover 4.
        for (int x = 0; x < pvr_play.banner->w; ++x)
            marked += pvr_play.banner->pixels[95 * pvr_play.banner->w + x] == 164;
        EXPECT_EQ(marked, 4);
        keys({RC_OK});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_SAVE_CUT);
        // In a file play this answer gives up the repeat and both points.
        answer(OSD_ANSWER_CANCEL);
        EXPECT_EQ(pvr_play.a_seconds, 0u);
        dvr_play_ctrl_block.ab_state = PLAY_AB_NONE;
        // While the file records, WHITE and REPEAT do nothing.
        dvr_set_record_state(0, 1);
        dvr_set_record_file_index(0, index);
        drain(qid_dvr_play_manager);
        keys({RC_WHITE, RC_REPEAT_ALL});
        EXPECT_TRUE(drain(qid_dvr_play_manager).empty());
        // The recorder's state is shared, so it is put back before the test ends.
        dvr_set_record_state(0, 0);
        dvr_set_record_file_index(0, 0xFFFF);
        dvr_play_seconds = 0;
    });
}

TEST_F(PlaybackScreen, BannerTimesOutOnTelevisionAndStandsStillInPause)
{
    play(DVR_PLAY_FILE, [&] {
        const int limit = (get_banner_timeout() + 1) * 50;
        ASSERT_TRUE(pvr_play_banner_shown());
        dvr_play_ctrl_block.status = PLAY_STATUS_PAUSE;
        // More than the whole timeout goes by in pause and the banner stays.
        passes(limit + 5);
        EXPECT_TRUE(pvr_play_banner_shown());
        dvr_play_ctrl_block.status = PLAY_STATUS_PLAY;
        // The pause has used up nothing: after it the banner still stands for the full limit less
        // one pass, and the next pass hides it.
        passes(limit - 1);
        EXPECT_TRUE(pvr_play_banner_shown());
        passes(1);
        EXPECT_FALSE(pvr_play_banner_shown());
        EXPECT_TRUE(osd_display_flags & OSD_FLAG_PLAY_ICON);
        // The icon that replaces the banner goes away in its turn within 50 passes.
        passes(50);
        EXPECT_FALSE(osd_display_flags & OSD_FLAG_PLAY_ICON);
    });
}

TEST_F(PlaybackScreen, ZeroDurationDrawsAnEmptyBar)
{
    play(
        DVR_PLAY_FILE,
        [&] {
            // A bookmark at 5 s in a recording of 0 s: neither the marker nor the fill has a
            // length to be scaled against. Drawing must get through this, and the fill is 0.
            put_be32(dvr_play_ctrl_block.file->header + FH_BOOKMARKS + 4, 5000);
            pvr_play_draw_banner();
            pvr_play_draw_banner();
            EXPECT_EQ(pvr_play.last_fill, 0);
        },
        0);
}

TEST_F(PlaybackScreen, BookmarksGoToTheDiskAtOnce)
{
    play(DVR_PLAY_FILE, [&] {
        pxf_file_handle *file = dvr_play_ctrl_block.file;
        const uint32_t at[] = {10'000, 20'000, 30'000};
        for (uint32_t ms : at) {
            file->cur_ms = ms;
            keys({RC_PAGE_DOWN});
        }
        // A second handle reads the header from the disk, so the test sees what was written and
        // not what the playing handle holds in memory.
        pxf_file_handle *disk = nullptr;
        ASSERT_GE(drv_fs_fopen(&disk, index, nullptr, PXF_MODE_HEADER), 0);
        EXPECT_EQ(be32(disk->header + FH_BOOKMARKS), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bookmark(disk, i), at[i]);
        drv_fs_fclose(disk);
        // The first free slot is taken, not the next after the count.
        put_be32(file->header + FH_BOOKMARKS + 4 + 4, 0);
        file->cur_ms = 40'000;
        keys({RC_PAGE_DOWN});
        EXPECT_EQ(bookmark(file, 1), 40'000u);
        // Fills the places that are left; the last of them must still be taken without a message.
        for (int i = 3; i < PVR_BOOKMARKS; ++i) {
            file->cur_ms = 50'000 + i;
            keys({RC_PAGE_DOWN});
        }
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        // With no free place left the key only brings up the message.
        keys({RC_PAGE_DOWN});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
    });
}

TEST_F(PlaybackScreen, StopInFilePlayAndTheEnd)
{
    play(DVR_PLAY_FILE, [&] {
        keys({RC_STOP});
        const std::vector<manager_msg> sent = drain(qid_dvr_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_PLAY_STOP));
        // The mode is already gone when the end notice arrives. The screen goes by pvr_play.kind,
        // which is still 1, and so shows the message that playback has stopped.
        dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
        notice(0, 1);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        // The end deletes the regions and clears their pointers.
        EXPECT_EQ(pvr_play.banner, nullptr);
    });
}

// The same steps for both kinds of play; only the stop request at the end differs.
class PlaybackExit : public PlaybackScreen, public testing::WithParamInterface<uint8_t>
{
};

TEST_P(PlaybackExit, HidesTheBannerThenLeaves)
{
    const uint8_t mode = GetParam();
    play(mode, [&] {
        // Takes out what the start may have sent, so the count below is that of EXIT alone.
        drain(qid_dvr_manager);
        keys({RC_EXIT});
        EXPECT_FALSE(pvr_play_banner_shown());
        EXPECT_TRUE(osd_display_flags & OSD_FLAG_PLAY_ICON);
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        // A file play stops; a time shift goes on behind live TV.
        EXPECT_EQ(drain(qid_dvr_manager).size(), mode == DVR_PLAY_FILE ? 1u : 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlaybackExit,
                         testing::Values(uint8_t(DVR_PLAY_FILE), uint8_t(DVR_PLAY_TIME_SHIFT)));

TEST_F(PlaybackScreen, TimeShiftQuestionAnswers)
{
    play(DVR_PLAY_TIME_SHIFT, [&] {
        // All three keys lead to the same question about saving or discarding.
        for (uint8_t key : {RC_UP, RC_DOWN, RC_STOP}) {
            keys({key});
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_SAVE_DISCARD) << int(key);
            answer(OSD_ANSWER_CANCEL);
            // Cancel lets the time shift go on, so the recorder is not asked for anything.
            EXPECT_TRUE(drain(qid_dvr_manager).empty());
        }
        keys({RC_STOP});
        // The second answer discards the time shift, which the stop message says by 1 in p2.
        answer(OSD_ANSWER_SECOND);
        std::vector<manager_msg> sent = drain(qid_dvr_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_TSHIFT_STOP));
        EXPECT_EQ(sent[0].p1, index);
        EXPECT_EQ(sent[0].p2, 1u);
        // The mode has not changed since the first stop, so STOP can ask again and the other
        // answer can be tried.
        keys({RC_STOP});
        answer(OSD_ANSWER_FIRST);
        sent = drain(qid_dvr_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].p2, 0u);
        dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
        notice(0, 1);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        // This stop came from the STOP key, so its end must not lead to standby.
        EXPECT_TRUE(drain(qid_pwr_manager).empty());
    });
}

TEST_F(PlaybackScreen, StandbyQuestionFromThePowerManager)
{
    play(DVR_PLAY_TIME_SHIFT, [&] {
        // As UI_mgr takes the power manager's request from its queue.
        const ui_msg request{MSG_UI_PVR_POPUP, PVR_POPUP_STANDBY_TIME_SHIFT, 0, 0, 0, 0};
        ui_ring_put(&request);
        // The global handling opens the question, and the screen itself only reads the answer.
        ui_handle_global_message(&request);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_SAVE_DISCARD);
        EXPECT_EQ(ui_popup_question, PVR_POPUP_STANDBY_TIME_SHIFT);
        // "Restart" plays on and ends the question: a later stop is no standby.
        answer(OSD_ANSWER_CANCEL);
        EXPECT_EQ(ui_popup_question, 0);
        ui_ring_put(&request);
        ui_handle_global_message(&request);
        answer(OSD_ANSWER_SECOND);
        // The answer sends the stop request alone; the standby request waits for the end of the
        // time shift.
        EXPECT_EQ(drain(qid_dvr_manager).size(), 1u);
        dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
        // The end notice lets the waiting standby go on and clears the question.
        notice(0, 1);
        const std::vector<manager_msg> sent = drain(qid_pwr_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_POWER_STANDBY);
        EXPECT_EQ(ui_popup_question, 0);
    });
}

/// A screen of its own, which reads every message and does nothing with it.
void another_screen()
{
    ui_msg message;
    while (ui_ring_count() > 0)
        ui_ring_get(&message);
}

/// UI_mgr's part: each message of its queue into the ring, through the global handling, then the
/// current screen.
void deliver()
{
    manager_msg m;
    while (os_receive_msg(OsdRequestQueue, &m, sizeof m, 0) == sizeof m) {
        const ui_msg message{m.code, m.p1, m.p2, m.p3, m.p4, 0};
        // The message is in the ring before the global handling sees it, so the current screen can
        // still read it afterwards.
        ui_ring_put(&message);
        ui_handle_global_message(&message);
        ui_current_screen()();
    }
}

// The power manager's question while the time shift plays behind live TV (or any other screen)
// is answered there: the answers act as on the playback screen.
TEST_F(PlaybackScreen, TheTimeShiftQuestionsActOverAnotherScreen)
{
    // One way of answering: the question, the keys pressed on it, and the effect. discard counts
    // only if stops is set, and standby_at_once means a request without waiting for the time
    // shift's end.
    struct answer_case {
        const char *name;
        int question;
        std::vector<uint8_t> keys;
        bool stops;
        uint32_t discard;
        bool standby_at_once;
    };
    // The keys show where the focus begins: OK alone discards, LEFT leads to Save and RIGHT to
    // Restart. In the sleep question OK alone is Yes.
    const answer_case cases[] = {
        {"Save", PVR_POPUP_STANDBY_TIME_SHIFT, {RC_LEFT, RC_OK}, true, 0, false},
        {"Discard", PVR_POPUP_STANDBY_TIME_SHIFT, {RC_OK}, true, 1, false},
        {"Restart", PVR_POPUP_STANDBY_TIME_SHIFT, {RC_RIGHT, RC_OK}, false, 0, false},
        {"EXIT", PVR_POPUP_STANDBY_TIME_SHIFT, {RC_EXIT}, false, 0, false},
        {"MENU", PVR_POPUP_STANDBY_TIME_SHIFT, {RC_MENU}, false, 0, false},
        {"sleep Yes", PVR_POPUP_SLEEP_TIME_SHIFT, {RC_OK}, false, 0, true},
        {"sleep No", PVR_POPUP_SLEEP_TIME_SHIFT, {RC_RIGHT, RC_OK}, false, 0, false},
    };
    play(DVR_PLAY_TIME_SHIFT, [&] {
        for (const answer_case &c : cases) {
            SCOPED_TRACE(c.name);
            // The case before may have ended the time shift and set the kind to 1, so both are put
            // back for each case.
            dvr_play_ctrl_block.mode = DVR_PLAY_TIME_SHIFT;
            pvr_play_set_kind(2);
            ui_switch_screen(another_screen, 0);
            pvr_popup_message(c.question, 0);
            ASSERT_NE(osd_popup_get_kind(), OSD_POPUP_NONE);
            // After each key deliver() takes whatever the pop-up has posted through the global
            // handling.
            for (uint8_t key : c.keys) {
                ui_ring_put_key(key);
                ui_current_screen()();
                deliver();
            }
            // The answer must leave the viewer on the screen where it was given.
            EXPECT_EQ(ui_current_screen(), another_screen);
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
            const std::vector<manager_msg> sent = drain(qid_dvr_manager);
            std::vector<manager_msg> power = drain(qid_pwr_manager);
            if (c.stops) {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_TSHIFT_STOP));
                EXPECT_EQ(sent[0].p1, index);
                EXPECT_EQ(sent[0].p2, c.discard);
                // At this point only the stop has been asked for.
                EXPECT_TRUE(power.empty());
                // The time shift's end sends the standby request again.
                dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
                ui_post_message(MSG_UI_PLAY_STATUS, 0, 1, 0, 0);
                deliver();
                power = drain(qid_pwr_manager);
                ASSERT_EQ(power.size(), 1u);
                EXPECT_EQ(power[0].code, MSG_POWER_STANDBY);
            } else {
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(power.size(), c.standby_at_once ? 1u : 0u);
                // A later end of the time shift asks for nothing.
                ui_post_message(MSG_UI_PLAY_STATUS, 0, 1, 0, 0);
                deliver();
                EXPECT_TRUE(drain(qid_pwr_manager).empty());
            }
            // A question that stayed set would turn the next ordinary stop into a standby.
            EXPECT_EQ(ui_popup_question, 0);
        }
        // Another pop-up's answer over that screen is not taken for a time-shift answer.
        dvr_play_ctrl_block.mode = DVR_PLAY_TIME_SHIFT;
        ui_switch_screen(another_screen, 0);
        pvr_popup_message(PVR_POPUP_STANDBY_TIME_SHIFT, 0);
        // The second pop-up opens while the standby question is still the current one. Its OK is
        // an answer too, and only the opening number tells the two apart.
        osd_popup_open(OSD_POPUP_YES_NO, 0, 0, br_region_chain_ptr, 200, 1, "?", nullptr, 0,
                       VELA_POPUP_CENTRED);
        ui_ring_put_key(RC_OK);
        ui_current_screen()();
        deliver();
        EXPECT_TRUE(drain(qid_dvr_manager).empty());
        EXPECT_TRUE(drain(qid_pwr_manager).empty());
        // Goes back to the playback screen before play() takes the banner and the file away.
        ui_switch_screen(pvr_play_handler, 0);
    });
}

TEST_F(PlaybackScreen, SleepTimerQuestion)
{
    play(DVR_PLAY_TIME_SHIFT, [&] {
        pvr_popup_message(PVR_POPUP_SLEEP_TIME_SHIFT, 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        // No ends the question without a standby request, so it can be asked again below.
        answer(OSD_ANSWER_NO);
        EXPECT_TRUE(drain(qid_pwr_manager).empty());
        pvr_popup_message(PVR_POPUP_SLEEP_TIME_SHIFT, 0);
        answer(OSD_ANSWER_YES);
        // Yes sends the standby request at once, without a stop of the time shift before it.
        EXPECT_EQ(drain(qid_pwr_manager).size(), 1u);
        EXPECT_EQ(ui_popup_question, 0);
        // A kind without a message opens nothing.
        osd_popup_close();
        pvr_popup_message(5, 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
    });
}

TEST_F(PlaybackScreen, SleepTimerQuestionUnansweredForAMinuteAsksForStandby)
{
    play(DVR_PLAY_TIME_SHIFT, [&] {
        pvr_popup_message(PVR_POPUP_SLEEP_TIME_SHIFT, 0);
        // Just short of the minute the question still stands and nothing has been sent.
        wait_ms(59'900);
        EXPECT_TRUE(drain(qid_pwr_manager).empty());
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        // 200 ms more go past the minute, and no answer then counts as Yes.
        wait_ms(200);
        const std::vector<manager_msg> sent = drain(qid_pwr_manager);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, MSG_POWER_STANDBY);
        EXPECT_EQ(ui_popup_question, 0);
        // The time shift plays on until the power manager's own question is answered.
        EXPECT_TRUE(drain(qid_dvr_manager).empty());
    });
}

TEST_F(PlaybackScreen, APictureOfOtherHeightMovesTheBannerKeepingTheMarkers)
{
    play(DVR_PLAY_FILE, [&] {
        ASSERT_EQ(pvr_play.banner->y, 400);
        dvr_play_ctrl_block.file->cur_ms = 60'000;
        dvr_play_seconds = 60;
        // The A-B code itself is sent here, without the detour by WHITE; it passes the colour
        // mapping unchanged.
        keys({PVR_KEY_AB});
        dvr_play_ctrl_block.ab_state = PLAY_AB_A;
        pvr_play_draw_banner();
        const uint16_t a = pvr_play.a_marker;
        // Without a marker to begin with, the comparison after the rebuild would prove nothing.
        ASSERT_NE(a, PVR_NO_MARKER);
        mpeg_v.vertical_size = 480;
        const ui_msg changed{MSG_UI_VIDEO_SIZE_CHANGED, 0, 0, 0, 0, 0};
        ui_ring_put(&changed);
        pump();
        ASSERT_NE(pvr_play.banner, nullptr);
        EXPECT_EQ(pvr_play.banner->x, 70);
        EXPECT_EQ(pvr_play.banner->y, 310);
        EXPECT_EQ(pvr_play.icon->x, 600);
        EXPECT_EQ(pvr_play.icon->y, 70);
        // The rebuild deletes the regions, but the marker belongs to the playback and has to
        // survive it.
        EXPECT_EQ(pvr_play.a_marker, a);
        EXPECT_TRUE(pvr_play_banner_shown());
        // With the banner hidden nothing is rebuilt.
        keys({RC_EXIT});
        Vela_Region *before = pvr_play.banner;
        mpeg_v.vertical_size = 576;
        ui_ring_put(&changed);
        pump();
        EXPECT_EQ(pvr_play.banner, before);
        EXPECT_EQ(pvr_play.banner->y, 310);
        dvr_play_ctrl_block.ab_state = PLAY_AB_NONE;
        dvr_play_seconds = 0;
    });
}

TEST_F(PlaybackScreen, SubtitleKeyInPlayAndPauseOnly)
{
    play(DVR_PLAY_FILE, [&] {
        using handler = void (*)();
        struct row {
            uint8_t status, dvb_setting;
            uint16_t dvb_tracks;
            handler opened;
        };
        // The DVB list with DVB subtitling on and tracks recorded, else the teletext list; the
        // banner hidden under it. EXIT goes back to the playback screen.
        const row rows[] = {
            {PLAY_STATUS_PLAY, 1, 1, dvb_subtitle_language_handler},
            {PLAY_STATUS_PAUSE, 0, 1, osd_subtitle_language_handler},
            {PLAY_STATUS_PLAY, 1, 0, osd_subtitle_language_handler},
            {0x11, 1, 1, pvr_play_handler},
        };
        for (const row &r : rows) {
            pvr_play_draw_banner();
            dvr_play_ctrl_block.status = r.status;
            dvr_play_ctrl_block.av.subt_count = r.dvb_tracks;
            set_dvb_subtitling(r.dvb_setting);
            keys({RC_SUBTITLE});
            EXPECT_EQ(ui_current_screen(), r.opened) << int(r.status);
            // Compares two conditions: the banner is hidden exactly when a list has opened.
            EXPECT_EQ(!pvr_play_banner_shown(), r.opened != pvr_play_handler) << int(r.status);
            // None on the DVB list goes on into the teletext list: EXIT twice at most.
            for (int i = 0; i < 2 && ui_current_screen() != pvr_play_handler; ++i)
                keys({RC_EXIT});
            EXPECT_EQ(ui_current_screen(), pvr_play_handler) << int(r.status);
        }
        dvr_play_ctrl_block.status = PLAY_STATUS_PLAY;
        dvr_play_ctrl_block.av.subt_count = 0;
    });
}

class PlaybackHelp : public PlaybackScreen, public testing::WithParamInterface<uint8_t>
{
};

// INFO over the shown banner: the help pop-up of the play's kind, its rows telling (three for a
// file, two for a time shift); INFO again closes it.
TEST_P(PlaybackHelp, InfoOpensTheHelpOfThePlaysKind)
{
    const uint8_t mode = GetParam();
    play(mode, [&] {
        ASSERT_TRUE(pvr_play_banner_shown());
        keys({RC_INFO});
        ASSERT_TRUE(osd_get_help_popup_shown());
        const Vela_Region *help = osd_help_popup_region();
        ASSERT_NE(help, nullptr);
        const int rows = mode == DVR_PLAY_FILE ? 3 : 2;
        // 25 lines for each row and 55 around them: 130 for the three rows of a file, 105 for the
        // two of a time shift.
        EXPECT_EQ(help->h, 25 * rows + 55);
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        keys({RC_INFO});
        // The second INFO must reach its own case with the help still open, or the help would be
        // closed and opened again.
        EXPECT_FALSE(osd_get_help_popup_shown());
        EXPECT_EQ(osd_help_popup_region(), nullptr);
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlaybackHelp,
                         testing::Values(uint8_t(DVR_PLAY_FILE), uint8_t(DVR_PLAY_TIME_SHIFT)));

// AUDIO on a recording of two sound tracks: the selector over the hidden banner; DOWN picks the
// second, EXIT comes back to the playback screen.
TEST_F(PlaybackScreen, AudioOpensTheSelectorOnTwoTracksAndReturns)
{
    play(DVR_PLAY_FILE, [&] {
        dvr_play_av_info &av = dvr_play_ctrl_block.av;
        // Two MPEG tracks and no AC-3 one; either kind would satisfy the check in handle_key().
        av.mpeg_audio_count = 2;
        av.ac3_count = 0;
        av.ac3_selected = 0;
        av.audio_index = 0;
        av.mpeg_audio_pid[0] = 0x101;
        av.mpeg_audio_pid[1] = 0x102;
        keys({RC_AUDIO_MODE});
        ASSERT_EQ(ui_current_screen(), multi_audio_handler);
        EXPECT_FALSE(pvr_play_banner_shown());
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        // Without a track there is nothing to choose.
        av.mpeg_audio_count = 0;
        keys({RC_AUDIO_MODE});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
    });
}

// Filled by the text hook; the tests clear it before a key to see only what that key has drawn.
std::vector<std::string> texts_drawn;

// Keeps a copy of the text as a string of its own, so the list does not depend on the drawer's
// buffer.
void note_play_text(const Vela_Text_Drawn &drawn)
{
    texts_drawn.emplace_back(drawn.text);
}

/// Whether a line drawn holds `text` (a wrapped line ends in a space, a converted one may begin
/// with its table's selector).
bool play_text_drawn(const std::string &text)
{
    return std::any_of(texts_drawn.begin(), texts_drawn.end(),
                       [&](const std::string &t) { return t.find(text) != std::string::npos; });
}

// GUIDE on a recording with its event stored: the panel of its now/next record, RIGHT its next
// event, LEFT back; GUIDE again and EXIT close it. Without a stored event GUIDE does nothing.
TEST_F(PlaybackScreen, GuideShowsTheRecordingsStoredEvent)
{
    play(DVR_PLAY_FILE, [&] {
        pxf_file_handle *file = dvr_play_ctrl_block.file;
        keys({RC_GUIDE});
        EXPECT_FALSE(osd_get_rec_mark_shown()) << "no stored event";

        // The record as the play start loads it from the recording's EPG slot.
        epg_now_next_info &info = *epg_get_now_next_info();
        std::memset(&info, 0, sizeof info);
        std::strcpy(reinterpret_cast<char *>(info.now_title), "Evening News");
        std::strcpy(reinterpret_cast<char *>(info.now_description), "The day in brief.");
        std::strcpy(reinterpret_cast<char *>(info.next_title), "Weather");
        const uint8_t start[5] = {0xE5, 0xB1, 0x20, 0x00, 0x00};
        std::memcpy(info.now_start, start, 5);
        put_be16(info.now_duration, 30);
        put_be16(info.status, EPG_FLAG_VALID);
        // Any value but 0 and 0xFFFF gets past the check in handle_key(); the shown texts come
        // from the record above.
        put_be16(file->header + FH_EPG_SLOT, 1);

        vela_text_drawn_notify = note_play_text;
        texts_drawn.clear();
        // The first press opens the panel on the present event, with its title and description.
        keys({RC_GUIDE});
        EXPECT_TRUE(osd_get_rec_mark_shown());
        EXPECT_TRUE(play_text_drawn("Evening News"));
        EXPECT_TRUE(play_text_drawn("The day in brief."));
        texts_drawn.clear();
        // While the panel is open RIGHT and LEFT turn its pages and do not change the volume.
        keys({RC_RIGHT});
        EXPECT_TRUE(play_text_drawn("Weather"));
        texts_drawn.clear();
        keys({RC_LEFT});
        EXPECT_TRUE(play_text_drawn("Evening News"));
        // The hook is taken off before the keys whose drawing does not matter.
        vela_text_drawn_notify = nullptr;
        keys({RC_GUIDE});
        EXPECT_FALSE(osd_get_rec_mark_shown());
        // Opens the panel once more and closes it by EXIT, which must not leave the playback
        // screen.
        keys({RC_GUIDE, RC_EXIT});
        EXPECT_FALSE(osd_get_rec_mark_shown());
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);

        // A record without its valid flag holds no event.
        put_be16(info.status, 0);
        keys({RC_GUIDE});
        EXPECT_FALSE(osd_get_rec_mark_shown());
        std::memset(&info, 0, sizeof info);
    });
}

TEST_F(PlaybackScreen, CutComparesTheOrderedPoints)
{
    play(DVR_PLAY_FILE, [&] {
        struct cut {
            uint32_t a, b;
            bool sent;
        };
        // The lengths are 30, 30, 1 and 1 s. The order of the points does not matter, and 1 s is
        // too short.
        const cut cuts[] = {{10, 40, true}, {40, 10, true}, {10, 11, false}, {11, 10, false}};
        for (const cut &c : cuts) {
            // Set again for each row, because the second answer cuts only with both points set.
            dvr_play_ctrl_block.ab_state = PLAY_AB_AB;
            pvr_play.a_seconds = c.a;
            pvr_play.b_seconds = c.b;
            answer(OSD_ANSWER_SECOND);
            const bool sent = !drain(qid_dvr_play_manager).empty();
            EXPECT_EQ(sent, c.sent) << c.a << " " << c.b;
            // A cut that was sent leaves no pop-up; a refused one explains itself in a message.
            EXPECT_EQ(osd_popup_get_kind(), c.sent ? OSD_POPUP_NONE : OSD_POPUP_MESSAGE);
            osd_popup_close();
        }
        dvr_play_ctrl_block.ab_state = 0;
    });
}

// ---- The bookmark pop-up

class BookmarkPopup : public PlaybackScreen
{
protected:
    /// Fills the header's table in slot order and its count.
    static void store(const std::vector<uint32_t> &positions, uint32_t count)
    {
        uint8_t *h = dvr_play_ctrl_block.file->header;
        for (int slot = 0; slot < PVR_BOOKMARKS; ++slot)
            put_be32(h + FH_BOOKMARKS + 4 + 4 * slot,
                     slot < int(positions.size()) ? positions[slot] : 0);
        put_be32(h + FH_BOOKMARKS, count);
    }
    static void store(const std::vector<uint32_t> &positions)
    {
        store(positions, uint32_t(positions.size()));
    }
    /// The table as it is on the disk: the count, then the positions.
    std::vector<uint32_t> on_disk()
    {
        pxf_file_handle *disk = nullptr;
        EXPECT_GE(drv_fs_fopen(&disk, index, nullptr, PXF_MODE_HEADER), 0);
        std::vector<uint32_t> out{be32(disk->header + FH_BOOKMARKS)};
        for (int slot = 0; slot < PVR_BOOKMARKS; ++slot)
            out.push_back(bookmark(disk, slot));
        drv_fs_fclose(disk);
        return out;
    }
    /// The rows' texts drawn while `body` runs.
    static std::vector<std::string> rows_drawn(const std::function<void()> &body)
    {
        // Static, because the hook is a plain function pointer and its lambda can capture nothing.
        static std::vector<std::string> texts;
        texts.clear();
        vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
            // The rows are told from the pop-up's other texts by the height of their region, 26.
            if (d.region && d.region->h == 26)
                texts.push_back(d.text);
        };
        body();
        vela_text_drawn_notify = nullptr;
        return texts;
    }
    // Looks through the chain of regions for one at the scroll bar's place and width.
    static bool scroll_bar_shown()
    {
        for (const Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->x == 66 && r->y == 92 && r->w == 12)
                return true;
        return false;
    }
    // Also empties the queue, so that the next check counts only later jumps.
    static std::vector<manager_msg> jumps() { return drain(qid_dvr_play_manager); }
};

TEST_F(BookmarkPopup, PageUpListsThemInSlotOrderAndOkJumps)
{
    play(DVR_PLAY_FILE, [&] {
        pxf_file_handle *file = dvr_play_ctrl_block.file;
        // Without bookmarks, or with an A point set, PAGE UP does nothing.
        keys({RC_PAGE_UP});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        // Not in order of time, which shows that the list goes by the place in the table. The last
        // one, 3725 s, is 1 h 2 min 5 s.
        store({30'000, 10'000, 3'725'000});
        dvr_play_ctrl_block.ab_state = PLAY_AB_A;
        keys({RC_PAGE_UP});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        dvr_play_ctrl_block.ab_state = PLAY_AB_NONE;
        // Caught while the pop-up opens, since the rows are drawn then.
        const std::vector<std::string> rows = rows_drawn([] { keys({RC_PAGE_UP}); });
        EXPECT_EQ(ui_current_screen(), osd_index_popup_handler);
        EXPECT_EQ(rows, (std::vector<std::string>{"1. index - 00:00:30", "2. index - 00:00:10",
                                                  "3. index - 01:02:05"}));
        EXPECT_FALSE(scroll_bar_shown());
        drain(qid_dvr_play_manager);
        // The key to press first, the playing position, and the jump expected from there: its
        // length and 1 for forward, 0 for backward.
        struct jump {
            uint8_t key;
            uint32_t at, distance, forward;
        };
        // The distance is the gap between bookmark and position: from 20 s to the one at 10 s it
        // is 10 s back, from 3000 s to the one at 3725 s it is 725 s ahead.
        const jump table[] = {
            {RC_NONE, 20'000, 10'000, 1},     // the first row, ahead
            {RC_DOWN, 20'000, 10'000, 0},     // the second, behind
            {RC_DOWN, 3'000'000, 725'000, 1}, // the third
        };
        for (const jump &j : table) {
            if (j.key != RC_NONE)
                keys({j.key});
            file->cur_ms = j.at;
            // The pop-up stays open after the jump, so the next row goes on from the same focus.
            keys({RC_OK});
            const std::vector<manager_msg> sent = jumps();
            ASSERT_EQ(sent.size(), 1u) << j.at;
            EXPECT_EQ(sent[0].p1, uint32_t(PLAY_ACTION_JUMP));
            EXPECT_EQ(sent[0].p2, j.distance);
            EXPECT_EQ(sent[0].p3, j.forward);
        }
        // At the bookmark's own place OK does nothing, and the pop-up stays.
        file->cur_ms = 3'725'000;
        keys({RC_OK});
        EXPECT_TRUE(jumps().empty());
        EXPECT_EQ(ui_current_screen(), osd_index_popup_handler);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        EXPECT_FALSE(osd_index_popup_is_open());
        // The first PAGE UP opens the pop-up and the second closes it.
        keys({RC_PAGE_UP, RC_PAGE_UP});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
    });
}

TEST_F(BookmarkPopup, SevenScrollAndTwoDeletedLeaveFiveRows)
{
    play(DVR_PLAY_FILE, [&] {
        // Two more than the five rows of a page, so the list has to scroll.
        store({1'000, 2'000, 3'000, 4'000, 5'000, 6'000, 7'000});
        keys({RC_PAGE_UP});
        EXPECT_EQ(mini_menu_page.per_page, 5);
        EXPECT_TRUE(scroll_bar_shown());
        // The last page: the focus on the seventh, then back up to the third, the top of the page.
        keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN});
        EXPECT_EQ(mini_menu_page.index, 6);
        // Focus 6 on the last of five rows puts the third bookmark, index 2, at the top.
        EXPECT_EQ(mini_menu_page.top, 2);
        keys({RC_UP, RC_UP, RC_UP, RC_UP});
        EXPECT_EQ(mini_menu_page.index, 2);
        // Going up four moves the focus inside the page; the window itself stays where it was.
        EXPECT_EQ(mini_menu_page.row, 0);
        keys({RC_RED});
        // The window moves up one; the focus stays on the bookmark now in the third slot.
        EXPECT_EQ(mini_menu_page.total, 6);
        EXPECT_EQ(mini_menu_page.index, 2);
        // The row is counted from the top of the window, so after the deletion top and row must
        // still add up to the index.
        EXPECT_EQ(mini_menu_page.top + mini_menu_page.row, mini_menu_page.index);
        // The one at 3 s is gone, those behind it have moved up one place, and the freed place at
        // the end is 0.
        EXPECT_EQ(on_disk(),
                  (std::vector<uint32_t>{6, 1'000, 2'000, 4'000, 5'000, 6'000, 7'000, 0, 0, 0, 0}));
        // Deletes the one at 4 s. The five that are left fit on one page, so the scroll bar goes.
        const std::vector<std::string> rows = rows_drawn([] { keys({RC_RED}); });
        EXPECT_EQ(mini_menu_page.per_page, 5);
        EXPECT_FALSE(scroll_bar_shown());
        EXPECT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows.front(), "1. index - 00:00:01");
        EXPECT_EQ(rows.back(), "5. index - 00:00:07");
        EXPECT_EQ(on_disk(),
                  (std::vector<uint32_t>{5, 1'000, 2'000, 5'000, 6'000, 7'000, 0, 0, 0, 0, 0}));
        // Deleting the last one moves the focus up; one fewer row each time.
        keys({RC_DOWN, RC_DOWN, RC_RED});
        EXPECT_EQ(mini_menu_page.per_page, 4);
        EXPECT_EQ(mini_menu_page.index, 3);
        // Deleting the only one left closes the pop-up.
        keys({RC_RED, RC_RED, RC_RED});
        EXPECT_EQ(ui_current_screen(), osd_index_popup_handler);
        keys({RC_RED});
        EXPECT_EQ(ui_current_screen(), pvr_play_handler);
        EXPECT_FALSE(osd_index_popup_is_open());
        // The empty table is written as well: the count on the disk is 0.
        EXPECT_EQ(on_disk()[0], 0u);
    });
}

TEST_F(BookmarkPopup, DigitsPickAndTheJumpFollows)
{
    play(DVR_PLAY_FILE, [&] {
        pxf_file_handle *file = dvr_play_ctrl_block.file;
        store({10'000, 20'000, 30'000});
        keys({RC_PAGE_UP});
        // From position 0 the length of a jump is the same as the bookmark's own position.
        file->cur_ms = 0;
        drain(qid_dvr_play_manager);
        // A digit picks the bookmark of that number and 0 the tenth. With three bookmarks 9 and 0
        // both lead to the last one.
        const std::pair<uint8_t, uint32_t> picks[] = {
            {2, 20'000}, {0, 30'000}, {9, 30'000}, {1, 10'000}};
        for (auto [digit, at] : picks) {
            keys({digit});
            const std::vector<manager_msg> sent = jumps();
            ASSERT_EQ(sent.size(), 1u) << int(digit);
            EXPECT_EQ(sent[0].p2, at) << int(digit);
        }
        store({10'000, 20'000, 30'000, 40'000, 50'000, 60'000, 70'000, 80'000, 90'000, 100'000});
        // The pop-up is closed and opened again to take over the new table; the digit 0 now
        // reaches a real tenth entry.
        keys({RC_EXIT, RC_PAGE_UP, 0});
        EXPECT_EQ(mini_menu_page.index, 9);
        // The tenth entry is on the last row of the window, so the sixth, index 5, is at the top.
        EXPECT_EQ(mini_menu_page.top, 5);
        EXPECT_EQ(jumps().back().p2, 100'000u);
    });
}

TEST_F(BookmarkPopup, AWrongCountIsCorrectedOnTheDisk)
{
    play(DVR_PLAY_FILE, [&] {
        // The count says 5 while only two places are filled.
        store({0, 15'000, 0, 45'000}, 5);
        keys({RC_PAGE_UP});
        EXPECT_EQ(mini_menu_page.total, 2);
        // Opening the list corrects the count on the disk to 2. The gaps stay, so the bookmarks
        // keep their places.
        EXPECT_EQ(on_disk(), (std::vector<uint32_t>{2, 0, 15'000, 0, 45'000, 0, 0, 0, 0, 0, 0}));
        // Nothing marked: leaving writes nothing and moves nothing.
        keys({RC_PAGE_UP});
        EXPECT_EQ(bookmark(dvr_play_ctrl_block.file, 1), 15'000u);
    });
}

// The relative brightness of a palette colour, from 0 for black to 1 for white. The components are
// made linear first and then weighted, green counting most.
double luminance(const Vela_Palette_Entry &e)
{
    const auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(e.r) + 0.7152 * linear(e.g) + 0.0722 * linear(e.b);
}

// In every menu language each text of the pop-up fits its box and stands out from the fill
// under it.
TEST_F(BookmarkPopup, EveryLanguageFitsAndReads)
{
    play(DVR_PLAY_FILE, [&] {
        // Ten entries make the numbers two digits wide, and 359999 s is 99:59:59, so the longest
        // row is among them.
        store({36'000'000, 2'000, 3'000, 4'000, 5'000, 6'000, 7'000, 8'000, 9'000, 359'999'000});
        // Static for the same reason as in rows_drawn(): the hook cannot capture. Both lists are
        // filled together, so one index serves both.
        static std::vector<Vela_Text_Drawn> drawn;
        static std::vector<std::string> texts;
        for (uint8_t language = 0; language < 4; ++language) {
            set_menu_language(language);
            drawn.clear();
            texts.clear();
            vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
                drawn.push_back(d);
                texts.push_back(d.text);
            };
            // The digit 0 goes to the tenth row, so the widest text is drawn as well.
            keys({RC_PAGE_UP, 0});
            vela_text_drawn_notify = nullptr;
            ASSERT_EQ(ui_current_screen(), osd_index_popup_handler);
            EXPECT_GE(drawn.size(), 7u);
            for (size_t i = 0; i < drawn.size(); ++i) {
                const Vela_Text_Drawn &d = drawn[i];
                EXPECT_FALSE(d.clipped) << int(language) << " " << texts[i];
                const double a = luminance(vela_menu_palette[d.colour]);
                const double b = luminance(vela_menu_palette[d.background]);
                // The usual contrast ratio of the lighter to the darker colour, with 4.5 as the
                // least for readable text.
                EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5)
                    << int(language) << " " << texts[i];
            }
            EXPECT_NE(std::find(texts.begin(), texts.end(),
                                "10. " + std::string(ui_text_table(379)) + " - 99:59:59"),
                      texts.end());
            keys({RC_EXIT});
        }
        // The language is a shared setting; the other tests expect the first one.
        set_menu_language(0);
    });
}

TEST_F(BookmarkPopup, TheEndOfPlaybackClosesItToLiveTv)
{
    play(DVR_PLAY_FILE, [&] {
        store({10'000});
        keys({RC_PAGE_UP});
        dvr_play_ctrl_block.mode = DVR_PLAY_NONE;
        // No end notice is given: the pop-up's handler has to see by itself, on its next pass,
        // that nothing plays any more.
        osd_index_popup_handler();
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(osd_index_popup_is_open());
        // The viewer gets the same message and the same cleared regions as when playback ends on
        // the playback screen.
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        EXPECT_EQ(pvr_play.banner, nullptr);
    });
}

} // namespace
