// Demultiplexer 0's playback side on the board: the PVR DMA into its input 3.
#include "mw/dvr/play/play_bucket.h"

#include <algorithm>
#include <vector>

#include "drv/minta/fifo/fifo.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/testing/rec_testing.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

using sim::Xp;

/// The bytes in a heap block, which the DMA reaches; freed with the object.
struct HeapBytes {
    explicit HeapBytes(const std::vector<uint8_t> &bytes)
        : block(static_cast<uint8_t *>(kernel::malloc(bytes.size())))
    {
        // The block has exactly the size of the vector, so the copy fills it and offsets into the
        // stream are offsets into the block.
        std::copy(bytes.begin(), bytes.end(), block);
    }
    ~HeapBytes() { kernel::free(block); }
    // Not copyable: the block belongs to one object, and two would free it twice.
    HeapBytes(const HeapBytes &) = delete;
    HeapBytes &operator=(const HeapBytes &) = delete;
    uint8_t *data() const { return block; }

    uint8_t *block;
};

/// A packet of the PID with a payload that tells it apart.
std::vector<uint8_t> packet(uint16_t pid, uint8_t number)
{
    // A transport packet of 188 bytes, filled with the number so that its payload identifies it.
    std::vector<uint8_t> bytes(188, number);
    bytes[0] = 0x47;
    // The PID is split over two bytes: 652 is 0x28C and gives 0x02 and 0x8C. A PID up to 0x1FFF
    // leaves the three flag bits above it at 0.
    bytes[1] = static_cast<uint8_t>(pid >> 8);
    bytes[2] = static_cast<uint8_t>(pid);
    // 0x10 says payload only, and the low four bits are the continuity counter: number 0x25 gives
    // 0x15.
    bytes[3] = static_cast<uint8_t>(0x10 | (number & 15));
    return bytes;
}

// Runs each body on the simulated machine with the recording drivers, the playback FIFO and the
// PVR interrupt up, and collects what reaches the audio decoder. The console must be empty when
// the body ends, so a test that causes output has to take it itself.
class PlayBucket : public test::MachineTest
{
protected:
    void run_play(const std::function<void()> &body)
    {
        board.xp.connect(Xp::Decoder::Audio, audio);
        run([&] {
            test::start_rec_drivers();
            ASSERT_EQ(drv_fifo_init(), 0);
            ASSERT_EQ(pvr_dma_int_install(), 0);
            // The second install must find the semaphore there and return 0 as well.
            ASSERT_EQ(pvr_dma_int_install(), 0);
            // Drops what the start of the drivers printed, so that the check at the end sees the
            // body's output alone.
            take_console();
            body();
            EXPECT_EQ(take_console(), "");
        });
    }

    test::PacketRecorder audio;
};

TEST_F(PlayBucket, TransfersReachDemultiplexerZeroInOrderWhileItsInputIsThePvrBuffer)
{
    run_play([&] {
        std::vector<uint8_t> packets;
        // Every third packet has PID 0x44, 20 of the 60. The others have 0x45 and must not turn up
        // in the audio.
        for (uint8_t k = 0; k < 60; ++k) {
            const auto bytes = packet(k % 3 == 0 ? 0x44 : 0x45, k);
            packets.insert(packets.end(), bytes.begin(), bytes.end());
        }
        const HeapBytes stream(packets);
        // Not before the input is switched, and never unaligned.
        EXPECT_EQ(pvr_transfer(stream.data(), 188 * 4), -1);
        const uint32_t input = xp_dcr_read(0, XP_REG_INPUT_SELECT);
        pvr_input_select();
        EXPECT_EQ(xp_dcr_read(0, XP_REG_INPUT_SELECT) & 6, 6u);
        // These three bits are set by the select and must read 0 again after the restore below.
        EXPECT_EQ(sysDcrGet(0x2C0) & 1, 1u);
        EXPECT_EQ(sysDcrGet(0x2CA) & 0x80, 0x80u);
        EXPECT_EQ(sysDcrGet(0x2CE) & 1, 1u);
        // Two bytes into the block the address is no multiple of 4; in the next call it is the
        // length, 187, that is not.
        EXPECT_EQ(pvr_transfer(stream.data() + 2, 188 * 4), -1);
        EXPECT_EQ(pvr_transfer(stream.data(), 187), -1);
        // An empty transfer gives the semaphore back and leaves the busy flag at 0, so the wait
        // after it returns at once.
        EXPECT_EQ(pvr_transfer(stream.data(), 0), 0);
        EXPECT_EQ(pvr_transfer_wait(), 0);

        xp_dcr_write(0, XP_REG_CHANNEL_PID + 30, 0x44); // the audio path
        // Two transfers back to back: the second waits for the first's end.
        EXPECT_EQ(pvr_transfer(stream.data(), 188 * 32), 0);
        // 32 and 28 packets make up the 60. A packet is 47 words, so the second part starts on a
        // multiple of 4 too.
        EXPECT_EQ(pvr_transfer(stream.data() + 188 * 32, 188 * 28), 0);
        EXPECT_EQ(pvr_transfer_wait(), 0);
        std::vector<uint8_t> expected;
        // Picks packets 0, 3, 6 and so on, the ones with PID 0x44, in the order they were sent.
        for (size_t k = 0; k < 60; k += 3)
            expected.insert(expected.end(), packets.begin() + 188 * k,
                            packets.begin() + 188 * (k + 1));
        EXPECT_EQ(audio.bytes, expected);

        pvr_input_restore();
        EXPECT_EQ(xp_dcr_read(0, XP_REG_INPUT_SELECT), input);
        EXPECT_EQ(sysDcrGet(0x2C0) & 1, 0u);
        EXPECT_EQ(sysDcrGet(0x2CA) & 0x80, 0u);
        EXPECT_EQ(sysDcrGet(0x2CE) & 1, 0u);
        EXPECT_EQ(pvr_transfer(stream.data(), 188 * 4), -1);
    });
}

TEST_F(PlayBucket, RestoreAbandonsARunningTransferAndFreesItsSemaphoreOnce)
{
    run_play([&] {
        const HeapBytes stream(packet(0x44, 0));
        pvr_input_select();
        xp_dcr_write(0, XP_REG_CHANNEL_PID + 30, 0x44);
        EXPECT_EQ(pvr_transfer(stream.data(), 188), 0);
        pvr_input_restore();
        // The restore has cleared the busy flag, so this returns without waiting for an end that
        // will not come.
        EXPECT_EQ(pvr_transfer_wait(), 0);
        // Gives an abandoned transfer time to deliver something late, which the next check would
        // show.
        sleep(10 * sim::MILLISECOND);
        EXPECT_TRUE(audio.bytes.empty());
        // A second restore gives the semaphore no second count: transfers stay one at a time,
        // each start waiting for the end before.
        pvr_input_restore();
        pvr_input_select();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pvr_transfer(stream.data(), 188), 0);
        EXPECT_EQ(pvr_transfer_wait(), 0);
        EXPECT_EQ(audio.bytes.size(), 3u * 188);
        pvr_input_restore();
    });
}

/// The packets of one PID in a stream.
std::vector<std::vector<uint8_t>> packets_of(const std::vector<uint8_t> &stream, uint16_t pid)
{
    // A packet's PID is the low 5 bits of its second byte and the whole third: 0x02 and 0x8C give
    // 652. Bytes after the last whole packet are left out.
    std::vector<std::vector<uint8_t>> found;
    for (size_t at = 0; at + 188 <= stream.size(); at += 188)
        if (((stream[at + 1] & 0x1F) << 8 | stream[at + 2]) == pid)
            found.emplace_back(stream.begin() + at, stream.begin() + at + 188);
    return found;
}

/// Whether `got` is, packet for packet, `sent` repeated from some packet on.
bool in_order(const std::vector<uint8_t> &got, const std::vector<std::vector<uint8_t>> &sent)
{
    if (got.size() % 188 != 0 || got.empty())
        return false;
    size_t first = 0;
    // Finds where in the loop the recording began. If nothing matches, the index below wraps to
    // packet 0, which differs as well, and the result is false.
    while (first < sent.size() && !std::equal(sent[first].begin(), sent[first].end(), got.begin()))
        ++first;
    for (size_t k = 0; k * 188 < got.size(); ++k) {
        // Wraps round at the end of the sent list, which must not be empty: with 4 packets sent
        // and a start at index 2, the order expected is 2, 3, 0, 1.
        const auto &expected = sent[(first + k) % sent.size()];
        if (!std::equal(expected.begin(), expected.end(), got.begin() + k * 188))
            return false;
    }
    return true;
}

TEST_F(PlayBucket, FifoTestCarriesTheTestPidsThroughEveryStageIntoDemultiplexerZero)
{
    test::PacketRecorder video;
    board.xp.connect(Xp::Decoder::Video, video);
    std::vector<uint8_t> stream;
    for (int k = 0; k < 900; ++k) {
        // The packets take turns between the two test PIDs and 0x30, which neither recorder may
        // receive.
        const uint16_t pid = k % 3 == 0 ? 515 : k % 3 == 1 ? 652 : 0x30;
        const auto bytes = packet(pid, static_cast<uint8_t>(k / 3));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    board.tuner_b.player().play(stream, 4'000'000, sim::StreamSource::Repeat::Loop);
    run_play([&] {
        // Kept to show that the stop puts back all three inputs and the TSS0 source.
        const uint32_t inputs[3] = {xp_dcr_read(0, XP_REG_INPUT_SELECT),
                                    xp_dcr_read(1, XP_REG_INPUT_SELECT),
                                    xp_dcr_read(2, XP_REG_INPUT_SELECT)};
        const tss_source tss0 = gpio_get_tss0_source();
        ASSERT_EQ(dvr_fifo_test_start(), 0);
        EXPECT_EQ(dvr_fifo_test_start(), 0) << "running already";
        // Channel 30 leads to the audio recorder and channel 31 to the video recorder, so each
        // should hold the packets of its own PID.
        xp_dcr_write(0, XP_REG_CHANNEL_PID + 30, 652);
        xp_dcr_write(0, XP_REG_CHANNEL_PID + 31, 515);
        sleep(3 * sim::SECOND);
        // Over 100 packets, so that the stream is seen to keep flowing and not just to start.
        EXPECT_GT(audio.bytes.size(), 100u * 188);
        EXPECT_GT(video.bytes.size(), 100u * 188);
        EXPECT_TRUE(in_order(audio.bytes, packets_of(stream, 652)));
        EXPECT_TRUE(in_order(video.bytes, packets_of(stream, 515)));
        EXPECT_EQ(dvr_fifo_test_stop(), 0);
        for (uint16_t demux = 0; demux < 3; ++demux)
            EXPECT_EQ(xp_dcr_read(demux, XP_REG_INPUT_SELECT), inputs[demux]) << demux;
        EXPECT_EQ(gpio_get_tss0_source(), tss0);
        // The FIFO test may print lines of its own, which run_play would otherwise count as a
        // failure.
        take_console();
    });
}

TEST_F(PlayBucket, AFifoTestWhoseChannelsDoNotStopEndsReportingIt)
{
    run_play([&] {
        const uint32_t input = xp_dcr_read(1, XP_REG_INPUT_SELECT);
        ASSERT_EQ(dvr_fifo_test_start(), 0);
        // The FIFO bucket's video channel vanishes under it: its disable fails in the driver.
        const rec_channel_table &t = rec_buckets[2].channels;
        ASSERT_EQ(xp_channel_free(2, static_cast<uint16_t>(t.entries[REC_CH_VIDEO].channel)), 0);
        // Drops the output of the start, so that the text compared below begins with the stop's
        // first line.
        take_console();
        EXPECT_EQ(dvr_fifo_test_stop(), -1);
        EXPECT_THAT(take_console(),
                    testing::StartsWith("fifo test stop: flag = 1\nhdd_xp_stop failed (-2)\n"));
        EXPECT_EQ(xp_dcr_read(1, XP_REG_INPUT_SELECT), input) << "the inputs are back all the same";
        EXPECT_EQ(t.queue.channel, REC_NO_CHANNEL);
        ASSERT_EQ(dvr_fifo_test_start(), 0) << "a new test starts";
        EXPECT_EQ(dvr_fifo_test_stop(), 0);
        take_console();
    });
}

TEST_F(PlayBucket, FifoTransferWithoutLengthGivesTheSemaphoreBack)
{
    run_play([&] {
        EXPECT_EQ(fifo_transfer(0), 0);
        EXPECT_EQ(fifo_transfer_wait(), 0);
        // Succeeds only if fifo_transfer(0) gave the semaphore back. The signal after it returns
        // it once more.
        EXPECT_EQ(drv_fifo_wait_semaphore(0), 0);
        drv_fifo_signal_semaphore();
    });
}

} // namespace
