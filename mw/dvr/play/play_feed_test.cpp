// The play feeding tasks on the board: pvr_trans with crafted stream buffers, and play_ctrl and
// pvr_trans behind the play manager on a formatted disk with a recording of numbered packets.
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
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/dvr/play/testing/play_testing.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "tests/support/files.h"
#include "tests/support/ts_packets.h"

namespace
{

using namespace test;
using testing::HasSubstr;

/// A stream buffer over its own heap block, as the play manager makes them.
dvr_stream_buffer new_buffer(uint32_t owner)
{
    auto *raw = static_cast<uint8_t *>(kernel::malloc(REC_BLOCK_BYTES + 31));
    return {raw, pointer_to<uint8_t>((address_of(raw) + 31) & ~31u), REC_BLOCK_BYTES, 0, 0, owner};
}

class PvrTrans : public MachineTest
{
protected:
    dvr_play_ctrl &c = dvr_play_ctrl_block;
    PacketRecorder audio;
};

TEST_F(PvrTrans, OnlyTheBlocksPacketsReachTheDemultiplexerAndABlockWithoutItsMagicIsDropped)
{
    board.xp.connect(sim::Xp::Decoder::Audio, audio);
    run([&] {
        start_rec_drivers();
        ASSERT_EQ(pvr_dma_int_install(), 0);
        stream_buff_que = stbq_create(sizeof(dvr_stream_buffer), 8);
        pvr_trans_q = stbq_create(sizeof(dvr_stream_buffer), 4);
        ASSERT_TRUE(os_create_process("pvr_trans", pvr_trans_task, address_of(&c), 0, 8096, 17));
        pvr_input_select();
        xp_dcr_write(0, XP_REG_CHANNEL_PID + 30, AUDIO_PID);
        take_console();

        // Blocks 0-5 of a group, a stray buffer without its magic after the third.
        const std::vector<std::vector<uint8_t>> blocks = group_blocks(0, 0);
        std::vector<dvr_stream_buffer> buffers;
        for (uint32_t k = 0; k < 7; ++k) {
            dvr_stream_buffer b = new_buffer(k);
            const uint32_t block = k < 3 ? k : k == 3 ? 9 : k - 1;
            if (k == 3)
                std::memset(b.data, 0x33, REC_BLOCK_BYTES);
            else
                std::memcpy(b.data, blocks[block].data(), REC_BLOCK_BYTES);
            b.count = REC_BLOCK_BYTES;
            b.position = block * REC_BLOCK_SECTORS;
            buffers.push_back(b);
            ASSERT_EQ(stbq_put(pvr_trans_q, &b, sizeof b), 0);
        }
        for (int i = 0; i < 100 && stbq_count(stream_buff_que) < 7; ++i)
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(stbq_count(stream_buff_que), 7);
        EXPECT_EQ(audio.bytes, numbered_stream(0, REC_GROUP_PACKETS))
            << "every packet once, in order; no header or filler";
        const std::string out = take_console();
        EXPECT_THAT(out, HasSubstr("ph[33,33,33,33,33,33,33,33]\n"));
        EXPECT_THAT(out, HasSubstr("Packet header missing[9]: lba=585\n"));

        // While a flush is under way buffers go back unsent.
        c.flush = 1;
        audio.bytes.clear();
        ASSERT_EQ(stbq_put(pvr_trans_q, &buffers[0], sizeof buffers[0]), 0);
        sleep(50 * sim::MILLISECOND);
        EXPECT_EQ(stbq_count(stream_buff_que), 8);
        EXPECT_TRUE(audio.bytes.empty());
        c.flush = 0;
        for (const dvr_stream_buffer &b : buffers)
            kernel::free(b.raw);
    });
}

class PlayFeed : public PlayRig
{
};

TEST_F(PlayFeed, FilePlayFeedsEveryBlockButTheLastInOrderAndAsksForTheStopOnce)
{
    play_run([&] {
        const manager_msg stop = play_to_the_end();
        EXPECT_EQ(stop.code, MSG_DVR_PLAY_STOP);
        EXPECT_EQ(stop.p1, 0u);
        machine->sleep(2 * sim::SECOND);
        EXPECT_EQ(receive(qid_dvr_manager, 1000).code, 0u) << "the stop is asked for once";
        const uint32_t blocks = GROUPS * REC_GROUP_BLOCKS;
        const std::vector<uint8_t> expected = packets_of_blocks(0, blocks - 1);
        ASSERT_GE(audio.bytes.size(), expected.size() - 188);
        EXPECT_EQ(std::vector<uint8_t>(audio.bytes.begin(),
                                       audio.bytes.begin() + long(expected.size() - 188)),
                  std::vector<uint8_t>(expected.begin(), expected.end() - 188));
        EXPECT_LE(audio.bytes.size(), expected.size() + 188) << "the last block stays unread";

        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(receive(qid_dvr_manager, 5000).code, MSG_DVR_TSHIFT_DISCARD);
        EXPECT_EQ(stbq_count(stream_buff_que), 4) << "every buffer back";
    });
}

// A time shift played up to the end of its data (its recording stopped, or not yet written on):
// the feeder waits for more instead of retrying the read that does not fit, and says so once.
TEST_F(PlayFeed, ATimeShiftAtTheEndOfItsDataWaitsForMoreAndSaysSoOnce)
{
    play_run([&] {
        machine->take_console();
        send(MSG_PMGR_START_PLAY, 0, 2);
        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
        const uint32_t blocks = GROUPS * REC_GROUP_BLOCKS;
        for (int i = 0; i < 400 && audio.bytes.size() < packets_of_blocks(0, blocks - 1).size();
             ++i)
            machine->sleep(50 * sim::MILLISECOND);
        machine->sleep(10 * sim::SECOND);
        const std::string console = machine->take_console();
        size_t warnings = 0;
        for (size_t at = console.find("play warning"); at != std::string::npos;
             at = console.find("play warning", at + 1))
            ++warnings;
        EXPECT_LE(warnings, 1u) << console.substr(0, 2000);
        EXPECT_EQ(console.find("pvr_transfer error"), std::string::npos);
        EXPECT_EQ(c.mode, DVR_PLAY_TIME_SHIFT);
        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(receive(qid_dvr_manager, 5000).code, MSG_DVR_TSHIFT_DISCARD);
    });
}

TEST_F(PlayFeed, WithRepeatOnTheReadGoesBackToTheStartNearTheEnd)
{
    play_run([&] {
        // Repeat on: 999 sectors before the end the next read is from the start.
        send(MSG_PMGR_START_PLAY, 0, 0);
        send(MSG_PMGR_TOGGLE_REPEAT);
        const size_t file_packets = GROUPS * REC_GROUP_PACKETS;
        for (int i = 0; i < 200 && audio.bytes.size() < 188 * (file_packets + 2000); ++i)
            machine->sleep(50 * sim::MILLISECOND);
        ASSERT_EQ(c.repeat, 1);
        // Somewhere in what came the numbers start again from the first packets (the packet that
        // the last block left unfinished takes the first bytes of the start), right after one
        // 999 sectors or less before the end.
        bool wrapped = false;
        const uint32_t size = GROUPS * REC_GROUP_BLOCKS * REC_BLOCK_SECTORS;
        for (size_t at = 188; at + 188 <= audio.bytes.size() && !wrapped; at += 188) {
            const uint32_t number = be32(&audio.bytes[at + 4]);
            const uint32_t before = be32(&audio.bytes[at - 188 + 4]);
            if (number >= before)
                continue;
            EXPECT_LT(number, 2u);
            const uint32_t sector = before * 188 / DATA_BYTES * REC_BLOCK_SECTORS;
            EXPECT_GE(sector + 999 + REC_BLOCK_SECTORS * 2, size) << before;
            wrapped = true;
        }
        EXPECT_TRUE(wrapped);
        EXPECT_EQ(receive(qid_dvr_manager, 100).code, 0u) << "no stop with repeat on";
    });
}

TEST_F(PlayFeed, PauseStopsTheReadsOnceThePipelineIsFullAndPlayGoesOnWithoutALossOrARepeat)
{
    // Real pictures, so that the paused decoder takes no more data and the pipeline fills.
    GROUPS = 10;
    tv = true;
    source = video_packets(GROUPS * REC_GROUP_PACKETS);
    TeeSink decoder(machine->board.video);
    machine->board.xp.connect(sim::Xp::Decoder::Video, decoder);
    const std::vector<uint8_t> &fed = decoder.kept.bytes;
    play_run([&] {
        play_then_pause(3 * sim::SECOND);
        if (HasFatalFailure())
            return;

        // The frozen decoder takes nothing: the buffers fill, then the reads stop.
        machine->sleep(2 * sim::SECOND);
        const uint32_t sector = c.file->cur_sector;
        const size_t paused_at = fed.size();
        machine->sleep(60 * sim::SECOND);
        EXPECT_EQ(c.file->cur_sector, sector) << "no disk read for 60 s";
        EXPECT_EQ(fed.size(), paused_at);
        EXPECT_EQ(stbq_count(stream_buff_que), 0) << "every buffer filled and waiting";

        // Pause again: dropped by the play manager.
        machine->take_console();
        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PAUSE);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(machine->console(), HasSubstr("set action break!!!(status:0x3)\n"));
        EXPECT_EQ(c.status, PLAY_STATUS_PAUSE);

        send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PLAY);
        machine->sleep(5 * sim::SECOND);
        EXPECT_EQ(c.status, PLAY_STATUS_PLAY);
        EXPECT_GT(c.file->cur_sector, sector) << "the reads go on";
        // The picture's stream is about 23.5 KB/s: five seconds bring more than 2.4 s of it.
        ASSERT_GT(fed.size(), paused_at + 188 * 300);
        // What reached the decoder is the recording's stream from its start, each packet once
        // and in order across the pause.
        ASSERT_LE(fed.size(), source.size());
        EXPECT_TRUE(std::equal(fed.begin(), fed.end(), source.begin()));
    });
}

TEST_F(PlayFeed, APmtChangeInTheRecordingPlaysItsNewPidsFromItsBlockOnAndTheNextWaits)
{
    // Block 20 is the first written after a PMT change (audio 0x102 to 0x103), block 30 the
    // first after a second one (to 0x104), which is looked at only 50 blocks after the first.
    GROUPS = 20;
    constexpr uint32_t FIRST = 20, SECOND = 30, SECOND_PLAYED = FIRST + 51;
    auto pid_of_block = [&](uint32_t b) -> uint16_t {
        return b < FIRST ? 0x102 : b < SECOND_PLAYED ? 0x103 : 0x104;
    };
    const uint32_t packets = GROUPS * REC_GROUP_PACKETS;
    source = numbered_stream(0, packets);
    for (uint32_t n = 0; n < packets; ++n)
        put_be16(&source[n * 188 + 1], pid_of_block(block_of_packet(n)));
    edit_header = [&](uint32_t b, uint8_t *h) {
        if (b < FIRST)
            return;
        put_be16(h + RB_PID_MARK, REC_PID_RECORD_MARK);
        put_be16(h + RB_PID_CHANGES, b < SECOND ? 1 : 2);
        put_be16(h + RB_VIDEO_PID, 0x1FFF);
        put_be16(h + RB_PCR_PID, 0x1FFF);
        put_be16(h + RB_TTX_PID, 0x1FFF);
        put_be16(h + RB_AUDIO_COUNT, 1);
        put_be16(h + RB_AUDIO_PIDS, b < SECOND ? 0x103 : 0x104);
    };
    play_run([&] {
        const manager_msg stop = play_to_the_end();
        EXPECT_EQ(stop.code, MSG_DVR_PLAY_STOP);
        machine->sleep(2 * sim::SECOND); // the buffers read before the stop go out
        const std::string out = machine->console();
        // One line for each change taken: at block 20, and at block 71 for the second.
        const std::string line = "play pid changed : 0x8\n";
        const size_t first = out.find("play pid changed : ");
        ASSERT_NE(first, std::string::npos) << out;
        const size_t second = out.find("play pid changed : ", first + 1);
        ASSERT_NE(second, std::string::npos) << out;
        EXPECT_EQ(out.substr(first, line.size()), line);
        EXPECT_EQ(out.substr(second, line.size()), line);
        EXPECT_EQ(out.find("play pid changed : ", second + 1), std::string::npos) << out;

        // Every packet on the PID its block plays, in order; a packet that began in the block
        // before a change may be lost with it.
        auto split = [&](uint32_t n) {
            const uint32_t b = block_of_packet(n);
            return (b == FIRST - 1 || b == SECOND_PLAYED - 1) && block_of_packet(n + 1) != b;
        };
        std::vector<uint32_t> got;
        for (size_t at = 0; at + 188 <= audio.bytes.size(); at += 188) {
            const uint32_t n = be32(&audio.bytes[at + 4]);
            EXPECT_EQ(be16(&audio.bytes[at + 1]) & 0x1FFF, pid_of_block(block_of_packet(n))) << n;
            if (!split(n))
                got.push_back(n);
        }
        std::vector<uint32_t> expected;
        const uint32_t last_block = GROUPS * REC_GROUP_BLOCKS - 1;
        for (uint32_t n = 0; block_of_packet(n) < last_block; ++n)
            if (!split(n))
                expected.push_back(n);
        expected.pop_back(); // the last block's first bytes are unread
        ASSERT_GE(got.size(), expected.size());
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + long(expected.size())),
                  expected);
        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(receive(qid_dvr_manager, 5000).code, MSG_DVR_TSHIFT_DISCARD);
    });
}

} // namespace
