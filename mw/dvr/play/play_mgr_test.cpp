// The play manager and the playback control on a formatted disk with a crafted recording, with
// queues in the places of the DVR manager, the UI and the channel manager; the play control
// task's queue is read by the test.
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;
using testing::HasSubstr;
using testing::Not;

constexpr uint16_t VIDEO_PID = 0x101;
constexpr uint16_t AUDIO_PID = 0x102;
constexpr uint32_t BLOCKS = 60;
constexpr uint32_t RATE = 500'000; ///< bytes per second

struct recording {
    uint32_t duration_ms = 60'000;
    uint32_t resume_sector = 0;
    uint8_t video = 1;
    uint32_t byte_rate = RATE;
};

class PlayMgr : public testing::Test
{
protected:
    PlayMgr()
    {
        machine = std::make_unique<Machine>(play_board());
        machine->time_limit = sim::HOUR;
        // Decoder paths that take every packet at once: the pipeline never stalls.
        machine->board.xp.connect(sim::Xp::Decoder::Video, video);
        machine->board.xp.connect(sim::Xp::Decoder::Audio, audio);
    }

    /// Drivers, disk, database, the stand-in queues and the play manager; then `body`, at a
    /// priority above the play manager's, so that what the body sends piles up.
    void play_run(const std::function<void()> &body)
    {
        machine->run(
            [&] {
                start_play_engine();
                body();
            },
            30);
    }

    /// Writes a recording of BLOCKS blocks: each block's header as the writer makes it, its data
    /// the next bytes of `stream`, numbered packets of the video and the audio PID (a sixth block
    /// of a group with its filler). Its table index.
    uint16_t make_recording(const recording &r)
    {
        pxf_file_handle *file = nullptr;
        EXPECT_GE(drv_fs_fopen(&file, 0xFFFF, "played", PXF_MODE_WRITE), 0);
        auto *raw = static_cast<uint8_t *>(kernel::malloc(REC_BLOCK_BYTES + 32));
        uint8_t *block = pointer_to<uint8_t>((address_of(raw) + 31) & ~31u);
        rec_block_marks marks{};
        stream.clear();
        for (uint32_t k = 0; k < BLOCKS / REC_GROUP_BLOCKS * REC_GROUP_PACKETS; ++k) {
            std::vector<uint8_t> packet(188, static_cast<uint8_t>(k));
            packet[0] = 0x47;
            put_be16(packet.data() + 1, k % 4 == 0 ? AUDIO_PID : VIDEO_PID);
            packet[3] = static_cast<uint8_t>(0x10 | (k & 15));
            put_be32(packet.data() + 4, k);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        size_t taken = 0;
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            std::memset(block, 0xFF, REC_BLOCK_BYTES);
            std::memset(block, 0, REC_SECTOR_BYTES);
            rec_block_header_init(block);
            rec_block_begin(block, &marks, b * REC_BLOCK_SECTORS, b * r.duration_ms / BLOCKS);
            const uint32_t data = rec_block_data_bytes(b);
            std::memcpy(block + REC_SECTOR_BYTES, stream.data() + taken, data);
            taken += data;
            EXPECT_EQ(drv_fs_fwrite(file, b * REC_BLOCK_SECTORS, REC_BLOCK_SECTORS, block, 1), 0);
        }
        kernel::free(raw);
        uint8_t *h = file->header;
        h[FH_VIDEO_FLAG] = r.video;
        put_be16(h + FH_VIDEO_PID, VIDEO_PID);
        put_be16(h + RH_AUDIO_COUNT, 1);
        put_be16(h + RH_AUDIO_PIDS, AUDIO_PID);
        put_be32(h + FH_DURATION_MS, r.duration_ms);
        put_be32(h + FH_BYTE_RATE, r.byte_rate);
        put_be32(h + FH_RESUME_SECTOR, r.resume_sector);
        EXPECT_EQ(drv_fs_fwrite_header(file), 0);
        EXPECT_EQ(drv_fs_fclose(file), 0);
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        return static_cast<uint16_t>(count - 1);
    }

    void send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0)
    {
        ASSERT_EQ(zel_send_msg_to_play_manager(code, p1, p2, p3, 0), 0);
    }

    /// Starts the recording and waits for the start's UI notice.
    manager_msg start(uint8_t start_mode)
    {
        send(MSG_PMGR_START_PLAY, make_recording(wanted), start_mode);
        return receive(OsdRequestQueue, 5000);
    }

    /// The UI notices (mode, status) that came within `ms`.
    std::vector<std::pair<uint32_t, uint32_t>> notices(int ms = 500)
    {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (manager_msg m; (m = receive(OsdRequestQueue, ms)).code != 0;)
            if (m.code == MSG_UI_PLAY_STATUS)
                got.emplace_back(m.p1, m.p2);
        return got;
    }

    std::string console() { return machine->console(); }

    /// The DVR manager's next message with `code` within `ms` (others are passed over); code 0
    /// when none came.
    manager_msg dvr_message(uint32_t code, int ms = 5000)
    {
        const sim::Time end = machine->now() + ms * sim::MILLISECOND;
        while (machine->now() < end) {
            const auto left = static_cast<int>((end - machine->now()) / sim::MILLISECOND) + 1;
            const manager_msg m = receive(qid_dvr_manager, left);
            if (m.code == 0 || m.code == code)
                return m;
        }
        return {};
    }

    /// The data-path cases need the play control and PVR transfer tasks, which set the status to
    /// stop when they start; they are skipped in an image that has them absent.
    bool feeding()
    {
        machine->sleep(50 * sim::MILLISECOND); // the tasks below the test's priority start
        return c.status == PLAY_STATUS_STOP;
    }

    /// Waits until the whole file has been read (the end-of-file stop request), or 3 s when
    /// nothing reads it: the read position then stays where it is.
    void settle() { dvr_message(MSG_DVR_PLAY_STOP, 3000); }

    /// A time-shift play with `recorded_ms` recorded: frozen at the start, then asked to play.
    void time_shift(uint32_t recorded_ms, uint32_t status)
    {
        wanted.duration_ms = recorded_ms;
        play_run([&] {
            const manager_msg frozen = start(2);
            EXPECT_EQ(frozen.p1, DVR_PLAY_TIME_SHIFT);
            EXPECT_EQ(frozen.p2, PLAY_STATUS_PAUSE);
            EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_FROZEN);
            send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
            const manager_msg answer = receive(OsdRequestQueue, 2000);
            EXPECT_EQ(answer.code, MSG_UI_PLAY_STATUS);
            EXPECT_EQ(answer.p1, DVR_PLAY_TIME_SHIFT);
            EXPECT_EQ(answer.p2, status);
            EXPECT_EQ(c.status, status);

            // The A-B section of a file being written stays where it is.
            repeat_a_position = 0;
            repeat_b_position = 20 * REC_BLOCK_SECTORS;
            c.ab_state = PLAY_AB_AB;
            send(MSG_PMGR_CUT_AB, 0);
            machine->sleep(100 * sim::MILLISECOND);
            EXPECT_EQ(c.ab_state, PLAY_AB_AB);
            EXPECT_THAT(console(), HasSubstr("A-B cut refused in time-shift play\n"));
        });
    }

    /// A time-shift play of 6 s recorded at 250,000 B/s, frozen at its start: reads reach the
    /// last 2 s within a few seconds. Then `body`.
    void near_the_live_edge(const std::function<void()> &body)
    {
        wanted.duration_ms = 6000;
        wanted.byte_rate = 250'000;
        play_run([&] {
            if (!feeding())
                GTEST_SKIP() << "no play control task";
            start(2);
            body();
        });
    }

    dvr_play_ctrl &c = dvr_play_ctrl_block;
    recording wanted;
    std::unique_ptr<Machine> machine;
    test::PacketRecorder video;
    test::PacketRecorder audio;
    std::vector<uint8_t> stream; ///< of the last recording made
};

TEST_F(PlayMgr, FilePlayStartsWithItsNoticeAndEveryStopIsAnswered)
{
    play_run([&] {
        const manager_msg notice = start(0);
        EXPECT_EQ(notice.code, MSG_UI_PLAY_STATUS);
        EXPECT_EQ(notice.p1, DVR_PLAY_FILE);
        EXPECT_EQ(notice.p2, PLAY_STATUS_PLAY);
        EXPECT_EQ(notice.p3, 0u);
        EXPECT_EQ(notice.p4, address_of(&c));
        EXPECT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE);
        EXPECT_EQ(zel_dvr_get_play_status(), PLAY_STATUS_PLAY);
        EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_NORMAL);
        EXPECT_EQ(c.av.video_pid, VIDEO_PID);
        EXPECT_EQ(xp_dcr_read(0, XP_REG_INPUT_SELECT) & 0x6, 3u << 1) << "the PVR buffer";

        send(MSG_PMGR_STOP_PLAY, 0);
        const manager_msg stopped = dvr_message(MSG_DVR_TSHIFT_DISCARD);
        EXPECT_EQ(stopped.code, MSG_DVR_TSHIFT_DISCARD);
        EXPECT_EQ(stopped.p1, 0u);
        EXPECT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_NONE);
        EXPECT_EQ(zel_dvr_get_play_status(), PLAY_STATUS_STOP);
        EXPECT_NE(receive(qid_ch_manager, 500).code, 0u) << "live TV asked back";

        send(MSG_PMGR_STOP_PLAY, 0);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(console(), HasSubstr("Warning : MSG_PMGR_STOP_PLAY : already stopped\n"));
        EXPECT_EQ(dvr_message(MSG_DVR_TSHIFT_DISCARD, 200).code, 0u);
    });
}

TEST_F(PlayMgr, OnlyTheLastOfQueuedSetActionsRunsAndAStopDropsThem)
{
    play_run([&] {
        start(0);
        play_mgr_debug = 1;
        for (const uint32_t action : {0x41u, 0x42u, 0x43u, 0x44u, 0x42u})
            send(MSG_PMGR_SET_ACTION, action);
        const auto got = notices(1000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::make_pair(uint32_t(DVR_PLAY_FILE), 0x42u));
        EXPECT_EQ(c.status, 0x42);
        EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_SLOW_FORWARD);
        size_t dropped = 0;
        for (size_t at = 0;
             (at = console().find("throwing away accumulated msg", at)) != std::string::npos; ++at)
            ++dropped;
        EXPECT_EQ(dropped, 4u);

        send(MSG_PMGR_SET_ACTION, 0x44);
        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(dvr_message(MSG_DVR_TSHIFT_DISCARD).code, MSG_DVR_TSHIFT_DISCARD);
        EXPECT_TRUE(notices().empty()) << "the set action never ran";
    });
}

TEST_F(PlayMgr, FastAndSlowForwardAtEachSpeed)
{
    play_run([&] {
        start(0);
        for (const uint32_t family :
             {uint32_t(PLAY_FAMILY_FF), uint32_t(PLAY_FAMILY_SLOW_FORWARD)}) {
            for (uint32_t speed = 1; speed <= 4; ++speed) {
                send(MSG_PMGR_SET_ACTION, family + speed);
                const manager_msg notice = receive(OsdRequestQueue, 2000);
                EXPECT_EQ(notice.code, MSG_UI_PLAY_STATUS);
                EXPECT_EQ(notice.p2, family + speed);
                EXPECT_EQ(notice.p4, 0u) << "a trick family's notice";
                EXPECT_EQ(c.status, family + speed);
                EXPECT_EQ(c.play_engine_state,
                          family == PLAY_FAMILY_FF ? PLAY_ENGINE_FF : PLAY_ENGINE_SLOW_FORWARD);
                EXPECT_EQ(sysDcrGet(VID_REG_DISPLAY_MODE) & 0x20, 0x20u) << family + speed;
            }
            send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
            const manager_msg back = receive(OsdRequestQueue, 2000);
            EXPECT_EQ(back.p2, PLAY_STATUS_PLAY);
            machine->sleep(100 * sim::MILLISECOND); // the notice comes before the decoders' play
            EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_NORMAL);
        }
    });
}

TEST_F(PlayMgr, JumpTargetsStayInsideTheRecording)
{
    struct row {
        uint32_t position_ms, jump_ms;
        uint8_t forward;
        uint32_t target_ms;
    };
    // 60 s recorded: forward stops 3 s before the end, backward at the start.
    const row rows[] = {
        {10'000, 10'000, 1, 20'000},
        {48'000, 10'000, 1, 57'000},
        {20'000, 10'000, 0, 10'000},
        {5'000, 10'000, 0, 0},
    };
    play_run([&] {
        start(0);
        for (const row &r : rows) {
            c.file->cur_ms = r.position_ms;
            EXPECT_EQ(dvr_av_jump_position(&c, r.jump_ms, r.forward),
                      dvr_time_to_sector(c.file->header, r.target_ms, c.status))
                << r.position_ms << " " << r.jump_ms << " " << int(r.forward);
        }
    });
}

TEST_F(PlayMgr, ABPointsAreWholeBlocksInOrderAndPlayFromA)
{
    play_run([&] {
        start(0);
        settle();
        c.file->cur_sector = 30 * REC_BLOCK_SECTORS + 10;
        send(MSG_PMGR_SET_REPEAT_AB, PLAY_AB_A);
        machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(repeat_a_position, 30 * REC_BLOCK_SECTORS);
        EXPECT_EQ(zel_dvr_get_repeat_ab_state(), PLAY_AB_A);

        c.file->cur_sector = 12 * REC_BLOCK_SECTORS + 64;
        send(MSG_PMGR_SET_REPEAT_AB, PLAY_AB_AB);
        machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(repeat_a_position, 12 * REC_BLOCK_SECTORS) << "B before A: swapped";
        EXPECT_EQ(repeat_b_position, 30 * REC_BLOCK_SECTORS);
        EXPECT_GE(c.file->cur_sector, 12 * REC_BLOCK_SECTORS) << "plays from A";
        EXPECT_LE(c.file->cur_sector, 31 * REC_BLOCK_SECTORS);
        EXPECT_EQ(zel_dvr_get_repeat_ab_state(), PLAY_AB_AB);

        send(MSG_PMGR_TOGGLE_REPEAT);
        machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(zel_dvr_get_repeat_state(), 1);
        send(MSG_PMGR_SET_REPEAT_AB, 7);
        machine->sleep(100 * sim::MILLISECOND);
        EXPECT_THAT(console(), HasSubstr("Error repeat ab mode command\n"));
    });
}

TEST_F(PlayMgr, TimeShiftPlayWithLessThanFiveSecondsStaysPaused)
{
    time_shift(4900, PLAY_STATUS_PAUSE);
}

TEST_F(PlayMgr, TimeShiftPlayWithFiveSecondsPlays)
{
    time_shift(5000, PLAY_STATUS_PLAY);
}

TEST_F(PlayMgr, SetActionsThatChangeNothing)
{
    play_run([&] {
        start(0);
        settle();
        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(console(), HasSubstr("set action break!!!(status:0x2)\n"));
        send(MSG_PMGR_SET_ACTION, 0x05);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(console(), HasSubstr(" \n\n\nInvalid PlayMode command(5)\n\n"));
        EXPECT_EQ(c.status, PLAY_STATUS_PLAY);

        // Fast forward 1.4 s before the end: refused, the status kept.
        c.file->cur_ms = wanted.duration_ms - 1400;
        send(MSG_PMGR_SET_ACTION, PLAY_FAMILY_FF + 1);
        machine->sleep(500 * sim::MILLISECOND);
        EXPECT_THAT(console(), HasSubstr(" dvr_av_fast_forward fail: speed = 1, result = -2\n"));
        EXPECT_EQ(c.status, PLAY_STATUS_PLAY);

        send(MSG_PMGR_STOP_PLAY, 0);
        dvr_message(MSG_DVR_TSHIFT_DISCARD);
        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PAUSE);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(console(),
                    HasSubstr("Error: MSG_PMGR_SET_ACTION: Invalid play mode: mode = 0\n"));
    });
}

TEST_F(PlayMgr, ADeletionBeforeThePlayedRecordingKeepsItsStopRight)
{
    play_run([&] {
        make_recording(wanted);
        start(0);
        EXPECT_EQ(c.table_index, 1u);
        record_file_shift_index(0);
        send(MSG_PMGR_STOP_PLAY, 1);
        const manager_msg stopped = dvr_message(MSG_DVR_TSHIFT_DISCARD);
        EXPECT_EQ(stopped.code, MSG_DVR_TSHIFT_DISCARD);
        EXPECT_EQ(stopped.p1, 0u);
    });
}

TEST_F(PlayMgr, AFailedOpenIsReportedAndChangesNothing)
{
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 5, 0);
        const manager_msg failed = dvr_message(MSG_DVR_PLAY_START_FAIL);
        EXPECT_EQ(failed.code, MSG_DVR_PLAY_START_FAIL);
        EXPECT_EQ(failed.p1, 1u);
        EXPECT_LT(static_cast<int32_t>(failed.p2), 0);
        EXPECT_EQ(failed.p3, 5u);
        EXPECT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_NONE);
        EXPECT_THAT(console(), HasSubstr("play manager fopen fail = "));
    });
}

/// Where block `b`'s data begin in the recorded stream.
size_t block_offset(uint32_t b)
{
    size_t offset = 0;
    for (uint32_t i = 0; i < b; ++i)
        offset += rec_block_data_bytes(i);
    return offset;
}

/// The numbers of the packets a decoder path got.
std::vector<uint32_t> numbers(const test::PacketRecorder &path)
{
    std::vector<uint32_t> got;
    for (size_t at = 0; at + 188 <= path.bytes.size(); at += 188)
        got.push_back(be32(path.bytes.data() + at + 4));
    return got;
}

/// The packets of `pid` among the whole packets of stream bytes [from, to).
std::vector<uint8_t> packets_of(const std::vector<uint8_t> &stream, uint16_t pid, size_t to)
{
    std::vector<uint8_t> found;
    for (size_t at = 0; at + 188 <= to; at += 188)
        if ((be16(stream.data() + at + 1) & 0x1FFF) == pid)
            found.insert(found.end(), stream.begin() + at, stream.begin() + at + 188);
    return found;
}

TEST_F(PlayMgr, NormalPlayFeedsEveryBlockButTheLastAndAsksForOneStop)
{
    play_run([&] {
        if (!feeding())
            GTEST_SKIP() << "no play control task";
        start(0);
        const manager_msg end = dvr_message(MSG_DVR_PLAY_STOP);
        EXPECT_EQ(end.code, MSG_DVR_PLAY_STOP);
        EXPECT_EQ(end.p1, 0u);
        EXPECT_EQ(dvr_message(MSG_DVR_PLAY_STOP, 1000).code, 0u) << "once";
        const size_t read = block_offset(BLOCKS - 1);
        EXPECT_EQ(video.bytes, packets_of(stream, VIDEO_PID, read));
        EXPECT_EQ(audio.bytes, packets_of(stream, AUDIO_PID, read));
        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(dvr_message(MSG_DVR_TSHIFT_DISCARD).code, MSG_DVR_TSHIFT_DISCARD);
    });
}

TEST_F(PlayMgr, PlayFromTheResumePositionStartsAtItsBlock)
{
    wanted.resume_sector = 20 * REC_BLOCK_SECTORS + 7;
    play_run([&] {
        if (!feeding())
            GTEST_SKIP() << "no play control task";
        start(1);
        dvr_message(MSG_DVR_PLAY_STOP);
        ASSERT_FALSE(video.bytes.empty());
        const uint32_t first_whole = static_cast<uint32_t>((block_offset(20) + 187) / 188);
        uint32_t expected = first_whole;
        while (expected % 4 == 0) // the audio packets
            ++expected;
        EXPECT_EQ(numbers(video).front(), expected);
    });
}

TEST_F(PlayMgr, RepeatReadsFromTheStart999SectorsBeforeTheEnd)
{
    play_run([&] {
        if (!feeding())
            GTEST_SKIP() << "no play control task";
        start(0);
        send(MSG_PMGR_TOGGLE_REPEAT);
        machine->sleep(3 * sim::SECOND);
        EXPECT_EQ(dvr_message(MSG_DVR_PLAY_STOP, 10).code, 0u) << "no end with repeat";
        const std::vector<uint32_t> got = numbers(video);
        size_t wrap = 1;
        while (wrap < got.size() && got[wrap] > got[wrap - 1])
            ++wrap;
        ASSERT_LT(wrap, got.size()) << "played again from the start";
        // 3900 sectors: block 45 leaves 975, so block 44 is the last one read.
        EXPECT_GE(got[wrap - 1] * 188, block_offset(44));
        EXPECT_LT(got[wrap - 1] * 188, block_offset(45));
        EXPECT_LT(got[wrap], 8u);
    });
}

TEST_F(PlayMgr, ReadsReachingBGoOnFromA)
{
    play_run([&] {
        if (!feeding())
            GTEST_SKIP() << "no play control task";
        start(0);
        settle();
        c.file->cur_sector = 10 * REC_BLOCK_SECTORS;
        send(MSG_PMGR_SET_REPEAT_AB, PLAY_AB_A);
        machine->sleep(50 * sim::MILLISECOND);
        c.file->cur_sector = 20 * REC_BLOCK_SECTORS;
        send(MSG_PMGR_SET_REPEAT_AB, PLAY_AB_AB);
        machine->sleep(200 * sim::MILLISECOND);
        const size_t before = video.bytes.size() / 188;
        machine->sleep(2 * sim::SECOND);
        const std::vector<uint32_t> got = numbers(video);
        ASSERT_GT(got.size(), before + 1000);
        int wraps = 0;
        for (size_t k = before; k < got.size(); ++k) {
            EXPECT_GE(got[k] * 188 + 188, block_offset(10)) << k;
            EXPECT_LE(got[k] * 188, block_offset(20)) << k;
            if (k > before && got[k] < got[k - 1])
                ++wraps;
        }
        EXPECT_GE(wraps, 2);
    });
}

TEST_F(PlayMgr, TimeShiftUnderThreeSecondsReadsNothing)
{
    wanted.duration_ms = 2900;
    play_run([&] {
        if (!feeding())
            GTEST_SKIP() << "no play control task";
        start(2);
        machine->sleep(2 * sim::SECOND);
        EXPECT_TRUE(video.bytes.empty());
        EXPECT_TRUE(audio.bytes.empty());
    });
}

TEST_F(PlayMgr, TimeShiftAtTheLiveEdgeAsksForAPause)
{
    near_the_live_edge([&] {
        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
        const auto got = notices(3000);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0],
                  std::make_pair(uint32_t(DVR_PLAY_TIME_SHIFT), uint32_t(PLAY_STATUS_PLAY)));
        EXPECT_EQ(got[1],
                  std::make_pair(uint32_t(DVR_PLAY_TIME_SHIFT), uint32_t(PLAY_STATUS_PAUSE)));
    });
}

TEST_F(PlayMgr, TimeShiftFastForwardAtTheLiveEdgeAsksForPlayThenReadsNothingFor3s)
{
    near_the_live_edge([&] {
        send(MSG_PMGR_SET_ACTION, PLAY_FAMILY_FF + 1);
        EXPECT_EQ(receive(OsdRequestQueue, 2000).p2, PLAY_FAMILY_FF + 1u);
        const manager_msg play = receive(OsdRequestQueue, 10'000);
        EXPECT_EQ(play.code, MSG_UI_PLAY_STATUS);
        EXPECT_EQ(play.p2, PLAY_STATUS_PLAY) << "normal play asked for at the live edge";
        const sim::Time asked = machine->now();
        machine->sleep(50 * sim::MILLISECOND); // the read under way when the answer came
        const uint32_t sector = c.file->cur_sector;
        while (machine->now() < asked + 2950 * sim::MILLISECOND) {
            machine->sleep(10 * sim::MILLISECOND);
            ASSERT_EQ(c.file->cur_sector, sector)
                << "read " << (machine->now() - asked) / sim::MILLISECOND << " ms after";
        }
        machine->sleep(400 * sim::MILLISECOND);
        EXPECT_GT(c.file->cur_sector, sector) << "normal play reads after the 3 s";
        // Still inside the last 2 s: normal play asks for a pause.
        EXPECT_EQ(notices(2000), (std::vector<std::pair<uint32_t, uint32_t>>{
                                     {DVR_PLAY_TIME_SHIFT, PLAY_STATUS_PAUSE}}));
    });
}

} // namespace
