// The record buckets on the demultiplexer model: record channels and queues, the data events that
// become writer commands, descrambler keys and transport inputs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "mw/si/si_store.h"
#include "tests/support/machine.h"

namespace
{

using sim::MILLISECOND;
using testing::HasSubstr;

// An MPEG transport packet is 188 bytes with 0x47 as its first byte. The record queue of 0xBC000
// bytes holds 4,096 of them, so packets line up with the queue's start again after a wrap.
constexpr size_t PACKET = 188;
// The play times follow from this rate: one packet is 1,504 bits, so 400 packets take about 75 ms
// and 600 about 113 ms, well inside the sleeps that the tests put after them.
constexpr uint32_t RATE_BPS = 8'000'000;

/// A recording header with these PIDs (0x1FFF: none).
struct Pids {
    // The tests fill this struct by position (video, audio, AC3, teletext, subtitles, PCR, CA), so
    // moving a field changes what their initialisers mean.
    uint16_t video = 0x100;
    std::vector<uint16_t> audio = {0x101};
    std::vector<uint16_t> ac3 = {};
    uint16_t teletext = 0x1FFF;
    std::vector<uint16_t> subtitles = {};
    uint16_t pcr = 0x100;
    std::vector<uint16_t> ca = {};
};

std::vector<uint8_t> header_with(const Pids &p)
{
    // The bytes start as zero, so lengths and identifiers that the function does not set, such as
    // those of the CA collections, read as absent.
    std::vector<uint8_t> h(PXF_HEADER_BYTES, 0);
    put_be16(&h[FH_VIDEO_PID], p.video);
    put_be16(&h[RH_PCR_PID], p.pcr);
    put_be16(&h[RH_TTX_PID], p.teletext);
    // The count word takes the size of the list, while exactly n PID slots are written and the
    // free ones become 0x1FFF. With audio {0x101} the count is 1 and the slots are 0x101 and four
    // times 0x1FFF. A list longer than n would leave a count above the slots that carry a PID.
    const auto list = [&](uint32_t count, uint32_t at, const std::vector<uint16_t> &pids, int n) {
        put_be16(&h[count], static_cast<uint16_t>(pids.size()));
        for (int k = 0; k < n; ++k)
            put_be16(&h[at + 2 * k], k < static_cast<int>(pids.size()) ? pids[k] : 0x1FFF);
    };
    list(RH_AUDIO_COUNT, RH_AUDIO_PIDS, p.audio, 5);
    list(RH_AC3_COUNT, RH_AC3_PIDS, p.ac3, 3);
    list(RH_SUBTITLE_COUNT, RH_SUBTITLE_PIDS, p.subtitles, 4);
    list(RH_CA_PID_COUNT, RH_CA_PIDS, p.ca, 19);
    return h;
}

/// Packets cycling over the PIDs, each numbered in its payload.
std::vector<uint8_t> numbered_packets(const std::vector<uint16_t> &pids, size_t count)
{
    std::vector<uint8_t> stream(count * PACKET, 0xFF);
    // One counter for each of the 0x2000 possible 13-bit PIDs, because continuity is counted per
    // PID and not over the whole stream.
    uint8_t cc[0x2000] = {};
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = &stream[i * PACKET];
        const uint16_t pid = pids[i % pids.size()];
        p[0] = 0x47;
        p[1] = static_cast<uint8_t>(pid >> 8);
        p[2] = static_cast<uint8_t>(pid);
        // The upper half 0x10 says payload without adaptation field. The lower half is the
        // continuity counter, which goes from 15 back to 0.
        p[3] = static_cast<uint8_t>(0x10 | (cc[pid]++ & 0xF));
        // The packet's index over the whole stream follows the 4-byte header, so a lost, repeated
        // or swapped packet changes the bytes that a test compares.
        put_be32(p + 4, static_cast<uint32_t>(i));
    }
    return stream;
}

// Gives what a recording of these PIDs has to contain: the matching packets whole and in stream
// order. An incomplete packet at the end of the stream is ignored.
std::vector<uint8_t> only(const std::vector<uint8_t> &stream, const std::vector<uint16_t> &pids)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + PACKET <= stream.size(); at += PACKET) {
        const uint16_t pid = (stream[at + 1] & 0x1F) << 8 | stream[at + 2];
        if (std::ranges::find(pids, pid) != pids.end())
            out.insert(out.end(), &stream[at], &stream[at] + PACKET);
    }
    return out;
}

// Runs each test body on the simulated machine with the record drivers started. A test calls
// set_up() for a bucket, feeds it with packets from the tuner's player or with hand-set queue
// positions, and then looks at the writer queue, the channel table or the console. The headers and
// file handles belong to the fixture because rec_buckets keeps pointers to them while the body
// runs.
class RecBucket : public test::MachineTest
{
protected:
    void run_bucket(const std::function<void()> &body)
    {
        run(
            [&] {
                test::start_rec_drivers();
                // Drops what the driver start printed, so that a body finds its own lines in the
                // console text.
                take_console();
                body();
            },
            18);
    }

    /// Sets the bucket up for a recording of the header's PIDs: channels, queue, a writer queue.
    void set_up(uint8_t bucket, const Pids &pids, bool start = true)
    {
        // The header comes first, since the channel initialisation below reads its PIDs from it. A
        // second call for the same bucket builds a new header, so changes a test makes to the
        // header bytes belong after set_up().
        headers[bucket] = header_with(pids);
        files[bucket].header = headers[bucket].data();
        rec_bucket &b = rec_buckets[bucket];
        b.bucket_no = bucket;
        b.file = &files[bucket];
        b.state = REC_BUCKET_RECORDING;
        // In these tests no writer task empties this queue. The commands stay in it until
        // commands() or the test itself receives them.
        b.writer_queue = msgQCreate(REC_WRITER_QUEUE_DEPTH, sizeof(rec_write_cmd), WaitOrder::Fifo);
        ASSERT_EQ(demux_rec_channel_init(bucket, &b.channels, headers[bucket].data()), 0);
        ASSERT_EQ(demux_rec_bucket_init(bucket), 0);
        // Without the start the channels and the queue exist but the bucket is not running, which
        // is the state one of the data event cases begins from.
        if (start) {
            ASSERT_EQ(hdd_xp_start(bucket), 0);
        }
    }

    // Empties the writer queue without waiting and returns the commands in the order received. A
    // second call therefore returns just what was sent in between.
    static std::vector<rec_write_cmd> commands(uint8_t bucket)
    {
        std::vector<rec_write_cmd> all;
        rec_write_cmd cmd{};
        while (os_receive_msg(rec_buckets[bucket].writer_queue, &cmd, sizeof cmd, OS_NO_WAIT) ==
               sizeof cmd)
            all.push_back(cmd);
        return all;
    }

    static uint32_t field(uint16_t demux, int f, int32_t channel)
    {
        // The preset value makes a read that stores nothing fail the comparison instead of passing
        // with a leftover number.
        uint32_t value = 0xDEAD;
        xp_dcr_get_channel_field(demux, f, static_cast<uint16_t>(channel), &value);
        return value;
    }

    std::vector<uint8_t> headers[REC_BUCKETS];
    pxf_file_handle files[REC_BUCKETS]{};
};

// ---- Channels

TEST_F(RecBucket, EachPidGetsARecordChannelOfItsBucketsQueue)
{
    run_bucket([&] {
        // Each stream kind has a PID of its own here, the PCR too, so seven channels are expected.
        // The other tests mostly let the PCR share the video PID.
        const Pids pids = {0x100, {0x101, 0x102}, {0x103}, 0x104, {0x105}, 0x106, {}};
        for (uint8_t bucket = 0; bucket < REC_BUCKETS; ++bucket) {
            SCOPED_TRACE(bucket);
            // Buckets 0 and 1 belong to demultiplexer 1 and the later ones to 2. Within a
            // demultiplexer, bucket % 2 selects one of its two record queues, so bucket 3 is the
            // second queue of demultiplexer 2.
            const uint16_t demux = bucket < 2 ? 1 : 2;
            // Counted before the set-up, so that the comparison after hdd_xp_stop() shows a
            // channel that was not given back.
            const int free_before = xp_channel_count_free(demux, XP_TYPE_GENERAL);
            set_up(bucket, pids);
            const rec_channel_table &t = rec_buckets[bucket].channels;
            const std::pair<int, uint16_t> expected[] = {
                {REC_CH_VIDEO, 0x100}, {REC_CH_AUDIO, 0x101}, {REC_CH_AUDIO + 1, 0x102},
                {REC_CH_AC3, 0x103},   {REC_CH_TTX, 0x104},   {REC_CH_SUBTITLE, 0x105},
                {REC_CH_PCR, 0x106}};
            for (const auto &[entry, pid] : expected) {
                const rec_channel_entry &e = t.entries[entry];
                EXPECT_EQ(e.pid, pid);
                ASSERT_NE(e.channel, REC_NO_CHANNEL);
                EXPECT_EQ(e.demux, demux);
                EXPECT_NE(xp_channel_at(demux, static_cast<uint16_t>(e.channel)).type & 8u, 0u);
                // For a channel of one bucket this field is the queue's number, 0 or 1. A CA
                // channel that feeds both queues has 3 instead, as the shared CA PID test expects.
                EXPECT_EQ(field(demux, 12, e.channel), bucket % 2u);
                EXPECT_EQ(field(demux, 15, e.channel), 5u);
                uint16_t enabled_pid = 0;
                xp_channel_get_pid(demux, static_cast<uint16_t>(e.channel), &enabled_pid);
                EXPECT_EQ(enabled_pid, pid);
            }
            // Entries without a PID in the header must stay without a channel: the third audio
            // slot is 0x1FFF and the CA list is empty.
            EXPECT_EQ(t.entries[REC_CH_AUDIO + 2].channel, REC_NO_CHANNEL);
            EXPECT_EQ(t.entries[REC_CH_CA].channel, REC_NO_CHANNEL);
            const auto queue = static_cast<uint16_t>(t.queue.channel);
            // The driver counts the two record queues from 1.
            EXPECT_EQ(xp_channel_at(demux, queue).bucket, bucket % 2u + 1);
            EXPECT_EQ(xp_dcr_read(demux, bucket % 2 ? 0x1027 : 0x1021), 0x120u + queue);
            EXPECT_EQ(t.queue.end - t.queue.begin, 0xBC000u);
            // A read position at the queue's end means that nothing has been read yet. The
            // DataEvents table describes the same state as REC_QUEUE_BYTES.
            EXPECT_EQ(t.queue.read, t.queue.end);
            EXPECT_EQ(t.queue.started, 1);
            EXPECT_EQ(hdd_xp_stop(bucket), 0);
            EXPECT_EQ(xp_channel_count_free(demux, XP_TYPE_GENERAL), free_before);
        }
    });
}

TEST_F(RecBucket, APcrPidOfAnotherStreamGetsNoChannelOfItsOwn)
{
    run_bucket([&] {
        const int free_before = xp_channel_count_free(1, XP_TYPE_GENERAL);
        // The PCR PID equals the video PID, whose channel already brings those packets into the
        // queue.
        set_up(0, {0x100, {0x101}, {0x102}, 0x1FFF, {}, 0x100, {}});
        EXPECT_EQ(rec_buckets[0].channels.entries[REC_CH_PCR].channel, REC_NO_CHANNEL);
        EXPECT_EQ(hdd_xp_stop(0), 0);
        // The same with the PCR in the AC3 stream and no video at all, so the comparison has to
        // cover the other streams as well as the video. The video PID 0x1FFF gets no channel
        // either.
        set_up(0, {0x1FFF, {0x101}, {0x102}, 0x1FFF, {}, 0x102, {}});
        EXPECT_EQ(rec_buckets[0].channels.entries[REC_CH_PCR].channel, REC_NO_CHANNEL);
        EXPECT_EQ(rec_buckets[0].channels.entries[REC_CH_VIDEO].channel, REC_NO_CHANNEL);
        EXPECT_EQ(hdd_xp_stop(0), 0);
        EXPECT_EQ(xp_channel_count_free(1, XP_TYPE_GENERAL), free_before);
    });
}

TEST_F(RecBucket, AFailedChannelStopIsPrintedWithItsStepAndReported)
{
    run_bucket([&] {
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}});
        const rec_channel_table &t = rec_buckets[0].channels;
        // The video channel vanishes under the bucket: its disable fails in the driver.
        ASSERT_EQ(xp_channel_free(1, static_cast<uint16_t>(t.entries[REC_CH_VIDEO].channel)), 0);
        // Clears the set-up's output, so the failure line below comes from the stop.
        take_console();
        // The failure of one channel is reported as 255, but it must not end the stop early, as
        // the checks after it show.
        EXPECT_EQ(hdd_xp_stop(0), 255);
        EXPECT_THAT(take_console(), HasSubstr("hdd_xp_stop failed (-2)\n"));
        // Every other channel and the queue channel were freed all the same.
        EXPECT_EQ(t.entries[REC_CH_AUDIO].channel, REC_NO_CHANNEL);
        EXPECT_EQ(t.queue.channel, REC_NO_CHANNEL);
        // With the entries already released, freeing the bucket's channels again has nothing to
        // fail on and returns 0.
        EXPECT_EQ(demux_rec_channel_free(0), 0);
    });
}

TEST_F(RecBucket, TwoBucketsShareTheChannelOfACommonCaPid)
{
    run_bucket([&] {
        // Both buckets sit on demultiplexer 1 and differ in video and audio, while 0x1E0 is in
        // both CA lists.
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {0x1E0}});
        set_up(1, {0x200, {0x201}, {}, 0x1FFF, {}, 0x200, {0x1E0}});
        ASSERT_EQ(hdd_xp_ca_start(0), 0);
        ASSERT_EQ(hdd_xp_ca_start(1), 0);
        const rec_channel_entry &first = rec_buckets[0].channels.entries[REC_CH_CA];
        const rec_channel_entry &second = rec_buckets[1].channels.entries[REC_CH_CA];
        // 3 instead of 0 or 1: the first bucket's channel now delivers to both queues. The second
        // bucket's own channel must then stay disabled, as checked next, while its queue still has
        // to receive the CA packets.
        EXPECT_EQ(field(1, 12, first.channel), 3u);
        uint32_t state = 0;
        xp_channel_get_status(1, static_cast<uint16_t>(second.channel), &state);
        EXPECT_NE(state, XP_CHANNEL_ENABLED);
        // The two PIDs alternate, so 200 of the 400 packets are CA packets. 0x300 is in neither
        // recording and must not reach a queue.
        board.tuner_a.player().play(numbered_packets({0x1E0, 0x300}, 400), RATE_BPS);
        sleep(200 * MILLISECOND);
        for (uint8_t bucket = 0; bucket < 2; ++bucket) {
            const rec_queue_state &q = rec_buckets[bucket].channels.queue;
            const auto *memory = reinterpret_cast<const uint8_t *>(q.begin);
            int ca = 0;
            // The queue memory is read directly, in packet steps from its start. Finding exactly
            // 200 in each queue rules out both a missing and a doubled delivery.
            for (uint32_t at = 0; at < 400 * PACKET; at += PACKET)
                ca +=
                    memory[at] == 0x47 && ((memory[at + 1] & 0x1F) << 8 | memory[at + 2]) == 0x1E0;
            EXPECT_EQ(ca, 200) << int{bucket};
        }
        EXPECT_EQ(hdd_xp_ca_stop(0), 0);
    });
}

// ---- The data path

TEST_F(RecBucket, WriterCommandsCarryExactlyTheRecordedPacketsOverThreeWraps)
{
    run_bucket([&] {
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}});
        // Three of four packets are recorded, hence the factor 4/3. The sum is 16,384 + 2,000 =
        // 18,384 packets, of which 13,788 are recorded: 2,592,144 bytes against 2,310,144 for
        // three full queues.
        const size_t count = 3 * 4096 * 4 / 3 + 2000;
        const std::vector<uint8_t> stream = numbered_packets({0x100, 0x101, 0x200, 0x101}, count);
        const std::vector<uint8_t> expected = only(stream, {0x100, 0x101});
        board.tuner_a.player().play(stream, RATE_BPS);
        std::vector<uint8_t> got;
        const rec_queue_state &q = rec_buckets[0].channels.queue;
        for (;;) {
            rec_write_cmd cmd{};
            // The loop ends when no further command comes within the timeout, which is after the
            // stream has been played.
            if (os_receive_msg(rec_buckets[0].writer_queue, &cmd, sizeof cmd, 1000) != sizeof cmd)
                break;
            ASSERT_EQ(cmd.kind, REC_WRITE_DATA);
            ASSERT_EQ(cmd.demux, 1);
            ASSERT_EQ(cmd.channel, static_cast<uint32_t>(q.channel));
            ASSERT_GE(cmd.address, q.begin);
            // A command covers one contiguous range. Data that crosses the queue's end has to come
            // as separate commands, since the copy below does not wrap.
            ASSERT_LE(cmd.address + cmd.count * 512u, q.end);
            const auto *data = reinterpret_cast<const uint8_t *>(cmd.address);
            got.insert(got.end(), data, data + cmd.count * 512);
            // The bytes are copied before the release, which names the address just past the
            // command's last sector. A command of 64 sectors releases 32,768 bytes.
            bucket_release_data(1, cmd.channel, cmd.address + cmd.count * 512);
        }
        EXPECT_GT(got.size(), 3u * REC_QUEUE_BYTES);
        // Less than 0x8000 bytes may be left over at the end, because a remainder shorter than one
        // full command waits for more data.
        EXPECT_GT(got.size() + 0x8000, expected.size());
        ASSERT_LE(got.size(), expected.size());
        // The comparison covers the received length from the start of the stream, so a gap or a
        // repeat at one of the wraps shifts the rest and fails.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
        EXPECT_THAT(take_console(), testing::Not(HasSubstr("Reset")));
    });
}

// One queue state and what a single data event must make of it. The positions are offsets, so the
// table does not depend on where the queue lies in memory.
struct DataEvent {
    const char *name;
    uint32_t read;  ///< from the queue's start; REC_QUEUE_BYTES: none yet
    uint32_t write; ///< from the queue's start
    bool started;
    std::vector<std::pair<uint32_t, uint16_t>> commands; ///< offset, sectors
    // The expected read position, also from the queue's start. It moves past the bytes handed on
    // and not up to the write position, except where a bucket is first synchronised.
    uint32_t read_after;
    // Text that the console has to contain; with nullptr the console is not looked at.
    const char *line;
};

class DataEvents : public RecBucket, public testing::WithParamInterface<DataEvent>
{
};

TEST_P(DataEvents, BecomeWriterCommands)
{
    const DataEvent &c = GetParam();
    run_bucket([&] {
        // The start flag of the case decides whether the bucket is already running when the event
        // arrives.
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}}, c.started);
        rec_bucket &b = rec_buckets[0];
        rec_queue_state &q = b.channels.queue;
        auto *memory = reinterpret_cast<uint8_t *>(q.begin);
        // No stream is played here, so the sync bytes are put at the unit starts by hand. Without
        // them the event would take the path that resets the queue.
        for (uint32_t unit = 0; unit < REC_QUEUE_BYTES; unit += REC_QUEUE_UNIT_BYTES)
            memory[unit] = 0x47;
        // Overrides the position that set_up() left, and has to come before the event, which works
        // from the read and write positions.
        q.read = q.begin + c.read;
        xp_dcr_set_queue_field(1, XP_FIELD_WRITE_POSITION, static_cast<uint16_t>(q.channel),
                               q.begin + c.write);
        take_console();
        // Calls the notification directly in place of a channel interrupt, so exactly one event is
        // handled.
        bucket_channel_int_notify(1, static_cast<uint16_t>(q.channel), 0, 0x4000);
        std::vector<std::pair<uint32_t, uint16_t>> got;
        for (const rec_write_cmd &cmd : commands(0))
            got.emplace_back(cmd.address - q.begin, cmd.count);
        EXPECT_EQ(got, c.commands);
        EXPECT_EQ(q.read - q.begin, c.read_after);
        // This holds for the case without a start too: the event itself brings the bucket into the
        // started state.
        EXPECT_EQ(q.started, 1);
        if (c.line) {
            EXPECT_THAT(take_console(), HasSubstr(c.line));
        }
    });
}

// 40,000 bytes give one command of 64 sectors (32,768 bytes), and 7,232 bytes wait. In the wrap
// case the 10,240 bytes up to the end become 20 sectors, and the 5,000 at the queue's start wait.
// 20,000 bytes are 39 whole sectors, 0x4e00 bytes, too few without a wrap. Of 0x30000 bytes three
// commands take 0x18000. The bucket not yet started sends nothing and moves its read position to
// 96,256, the last unit start before 100,000.
INSTANTIATE_TEST_SUITE_P(
    RecBucket, DataEvents,
    testing::Values(
        DataEvent{"FortyThousandBytes", 0, 40000, true, {{0, 64}}, 32768, nullptr},
        DataEvent{"NothingYet", REC_QUEUE_BYTES, 40000, true, {{0, 64}}, 32768, nullptr},
        DataEvent{"AWrapHandsOnTheBytesToTheEnd",
                  REC_QUEUE_BYTES - 10240,
                  5000,
                  true,
                  {{REC_QUEUE_BYTES - 10240, 20}},
                  REC_QUEUE_BYTES,
                  nullptr},
        DataEvent{"ALittleWithoutWrapWaits", 0, 20000, true, {}, 0, "int count check: 4e00"},
        DataEvent{"MuchIsHandedOnInThreePieces",
                  0,
                  0x30000,
                  true,
                  {{0, 64}, {0x8000, 64}, {0x10000, 64}},
                  0x18000,
                  nullptr},
        DataEvent{"ABucketNotStartedSynchronises",
                  REC_QUEUE_BYTES,
                  100000,
                  false,
                  {},
                  96256,
                  "not ready\n"}),
    [](const testing::TestParamInfo<DataEvent> &info) { return std::string(info.param.name); });

TEST_F(RecBucket, ABacklogOfMoreThanNineteenCommandsLosesItsWholeUnits)
{
    run_bucket([&] {
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}});
        rec_bucket &b = rec_buckets[0];
        rec_queue_state &q = b.channels.queue;
        auto *memory = reinterpret_cast<uint8_t *>(q.begin);
        for (uint32_t unit = 0; unit < REC_QUEUE_BYTES; unit += REC_QUEUE_UNIT_BYTES)
            memory[unit] = 0x47;
        // 20 commands of 32,768 bytes from the start: 655,360 bytes, 6 units and 77,824 bytes.
        for (uint32_t k = 0; k < 20; ++k) {
            // Stands for commands that a slow writer has not fetched. Their addresses follow one
            // another without a gap, so together they cover the first 0xA0000 bytes of the queue.
            rec_write_cmd cmd{1,  REC_WRITE_DATA,
                              64, static_cast<uint32_t>(q.channel),
                              0,  q.begin + k * 0x8000,
                              0,  0,
                              0,  0};
            os_send_msg(b.writer_queue, &cmd, sizeof cmd, OS_NO_WAIT, 0);
        }
        // The read position follows directly on the queued data, and 0x8000 new bytes lie behind
        // it. The event thus has one new command to add to the 20.
        q.read = q.begin + 20 * 0x8000;
        xp_dcr_set_queue_field(1, XP_FIELD_WRITE_POSITION, static_cast<uint16_t>(q.channel),
                               q.read + 0x8000);
        take_console();
        bucket_channel_int_notify(1, static_cast<uint16_t>(q.channel), 0, 0x4000);
        EXPECT_THAT(take_console(), HasSubstr("eneueue error:  cnt[queued] = 77824[20]"));
        std::vector<std::pair<uint32_t, uint16_t>> got;
        for (const rec_write_cmd &cmd : commands(0))
            got.emplace_back(cmd.address - q.begin, cmd.count);
        // 655,360 - 77,824 = 577,536, which is six units of 96,256 bytes. What is kept therefore
        // starts on a unit boundary and so on a packet boundary.
        const uint32_t kept_from = 20 * 0x8000 - 77824;
        // The kept 77,824 bytes are 152 sectors, sent again as 64 + 64 + 24, followed by the new
        // 64 sectors at the old read position.
        const std::vector<std::pair<uint32_t, uint16_t>> expected = {{kept_from, 64},
                                                                     {kept_from + 0x8000, 64},
                                                                     {kept_from + 0x10000, 24},
                                                                     {20 * 0x8000, 64}};
        EXPECT_EQ(got, expected);
    });
}

TEST_F(RecBucket, AUnitWithoutItsSyncByteResetsTheQueue)
{
    run_bucket([&] {
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}});
        // Unlike the other hand-made events, this one leaves the sync bytes out of the queue
        // memory.
        rec_queue_state &q = rec_buckets[0].channels.queue;
        // The unit of the read position has lost its first byte.
        q.read = q.begin + REC_QUEUE_UNIT_BYTES + 0x8000;
        xp_dcr_set_queue_field(1, XP_FIELD_WRITE_POSITION, static_cast<uint16_t>(q.channel),
                               q.read + 0x8000);
        take_console();
        bucket_channel_int_notify(1, static_cast<uint16_t>(q.channel), 0, 0x4000);
        const std::string lines = take_console();
        EXPECT_THAT(lines, HasSubstr("#Bucket[0] Queue Reset:: data ERR"));
        // 0xf800 is the rest of the unit: 96,256 bytes less the 0x8000 already read are 63,488.
        EXPECT_THAT(lines, HasSubstr("Test: Reset[0] count = 0xf800"));
        const std::vector<rec_write_cmd> got = commands(0);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].address, q.begin + REC_QUEUE_UNIT_BYTES + 0x8000);
        // 63,488 bytes are 124 sectors, more than the 64 that one command carries, hence two
        // commands.
        EXPECT_EQ(got[0].count + got[1].count, 0xF800 / 512);
        // After the reset the queue is as after set_up(): the read position stands at the end, and
        // the register checked next names the queue's channel again.
        EXPECT_EQ(q.read, q.end);
        EXPECT_EQ(xp_dcr_read(1, 0x1021), 0x120u + q.channel);
        // Then packets again from the queue's start.
        board.tuner_a.player().play(numbered_packets({0x100, 0x101}, 600), RATE_BPS);
        // 600 packets are 112,800 bytes, enough for at least one command of 32,768 bytes.
        sleep(300 * MILLISECOND);
        const std::vector<rec_write_cmd> after = commands(0);
        ASSERT_FALSE(after.empty());
        // The first data after the reset has to begin at the queue's start with a sync byte;
        // otherwise the packets would be shifted in the recording.
        EXPECT_EQ(after[0].address, q.begin);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(q.begin)[0], 0x47);
    });
}

TEST_F(RecBucket, APmtChangeReprogramsTheNamedChannels)
{
    run_bucket([&] {
        test::start_empty_database();
        set_up(0, {0x100, {0x101}, {}, 0x1FFF, {}, 0x100, {}});
        rec_bucket &b = rec_buckets[0];
        uint16_t video[] = {0x150};
        uint8_t types[] = {2};
        uint16_t audio[] = {0x151, 0x152};
        si_lang_pair pairs[2] = {};
        // The table points to the local arrays above, and the bucket points to the table, so these
        // have to outlive the call that changes the PIDs.
        pid_table_rec program{};
        program.video_pids = video;
        program.video_stream_types = types;
        program.video_count = 1;
        program.audio_pids = audio;
        program.audio_lang_pairs = pairs;
        program.audio_count = 2;
        // The PCR moves along with the new video PID, so it needs no channel of its own.
        program.pcr_pid = 0x150;
        program.teletext_pid = 0x1FFF;
        b.program = &program;
        b.channel_index = 0;
        // Video and the two audio streams, of which the second has no channel yet.
        demux_rec_change_pid(0, 1 | 1 << 3 | 1 << 4);
        const auto pid_of = [&](int entry) {
            uint16_t pid = 0;
            xp_channel_get_pid(1, static_cast<uint16_t>(b.channels.entries[entry].channel), &pid);
            return pid;
        };
        EXPECT_EQ(pid_of(REC_CH_VIDEO), 0x150);
        EXPECT_EQ(pid_of(REC_CH_AUDIO), 0x151);
        // The set-up had one audio PID, so this channel has to be allocated and enabled by the
        // change itself, not just given another PID.
        ASSERT_NE(b.channels.entries[REC_CH_AUDIO + 1].channel, REC_NO_CHANNEL);
        EXPECT_EQ(pid_of(REC_CH_AUDIO + 1), 0x152);
        uint32_t state = 0;
        xp_channel_get_status(
            1, static_cast<uint16_t>(b.channels.entries[REC_CH_AUDIO + 1].channel), &state);
        EXPECT_EQ(state, XP_CHANNEL_ENABLED);
        // The table is a local of this body; the bucket must not keep pointing to it.
        b.program = nullptr;
    });
}

// ---- Keys and inputs

TEST_F(RecBucket, AtMostSixAudioStreamsTakeDescramblerKeys)
{
    run_bucket([&] {
        struct Case {
            std::vector<uint16_t> audio, ac3;
            int audio_keys, ac3_keys;
        };
        // Six keyed audio streams are shared between the two kinds. With 5 MPEG and 3 AC3 streams
        // the result is 4 + 2, with 5 and 1 it is 5 + 1, so a single AC3 stream leaves room for
        // the fifth MPEG stream.
        const Case cases[] = {{{0x101, 0x102, 0x103, 0x104, 0x105}, {0x111, 0x112, 0x113}, 4, 2},
                              {{0x101, 0x102, 0x103, 0x104, 0x105}, {0x111}, 5, 1}};
        for (const Case &c : cases) {
            Pids pids = {0x100, c.audio, c.ac3, 0x120, {}, 0x100, {}};
            set_up(0, pids);
            rec_bucket &b = rec_buckets[0];
            // The entry lives for one pass of the loop, which is why the bucket's pointer is
            // cleared at the end of the pass.
            rec_descrambler_entry entry{};
            b.descrambler = &entry;
            ASSERT_EQ(hdd_set_descramble_keys(0), 0);
            const auto keyed = [&](int entry_index) {
                uint32_t mode = 0;
                uint16_t slot = 0;
                const rec_channel_entry &e = b.channels.entries[entry_index];
                xp_channel_get_key(1, static_cast<uint16_t>(e.channel), &mode, &slot);
                return xp_channel_at(1, static_cast<uint16_t>(e.channel)).descramble_mode !=
                       XP_DESCRAMBLE_OFF;
            };
            EXPECT_TRUE(keyed(REC_CH_VIDEO));
            int audio = 0, ac3 = 0;
            for (size_t k = 0; k < c.audio.size(); ++k)
                audio += keyed(REC_CH_AUDIO + static_cast<int>(k));
            for (size_t k = 0; k < c.ac3.size(); ++k)
                ac3 += keyed(REC_CH_AC3 + static_cast<int>(k));
            EXPECT_EQ(audio, c.audio_keys);
            EXPECT_EQ(ac3, c.ac3_keys);
            // The header has no CA collection for teletext, so its channel stays without a key
            // although it has a PID.
            EXPECT_FALSE(keyed(REC_CH_TTX));
            ASSERT_EQ(hdd_free_descramble_keys(0), 0);
            EXPECT_FALSE(keyed(REC_CH_VIDEO));
            for (size_t k = 0; k < c.audio.size(); ++k)
                EXPECT_FALSE(keyed(REC_CH_AUDIO + static_cast<int>(k)));
            // Gives the channels back before the next case sets up the same bucket.
            EXPECT_EQ(hdd_xp_stop(0), 0);
            b.descrambler = nullptr;
        }
        // Teletext only with a teletext-level CA collection.
        set_up(0, {0x100, {0x101}, {}, 0x120, {}, 0x100, {}});
        rec_descrambler_entry entry{};
        rec_buckets[0].descrambler = &entry;
        // A length of 12 in the fourth slot (2 bytes per slot, so offset 6) is enough to mark
        // teletext as scrambled. It is written after set_up(), which builds the header anew.
        put_be16(headers[0].data() + RH_CA_TTX_LENGTHS + 6, 12);
        hdd_set_descramble_keys(0);
        const rec_channel_entry &ttx = rec_buckets[0].channels.entries[REC_CH_TTX];
        EXPECT_NE(xp_channel_at(1, static_cast<uint16_t>(ttx.channel)).descramble_mode,
                  XP_DESCRAMBLE_OFF);
        EXPECT_THAT(take_console(), HasSubstr("ttxt caid\n"));
    });
}

TEST_F(RecBucket, TheInputOfADemultiplexerIsSetInItsInputRegister)
{
    run_bucket([&] {
        // The register is filled with other bits first. The exact 0x03 afterwards shows that the
        // old upper bits do not survive.
        xp_dcr_write(2, 6, 0xFFFFFF01);
        EXPECT_EQ(bucket_set_demux_input(1, 2), 0);
        EXPECT_EQ(xp_dcr_read(2, 6), 0x03u);
        // The first argument is the input channel and the second the demultiplexer, as the line
        // printed below shows: channel 3 goes to demultiplexer 1.
        bucket_set_demux_input(3, 1);
        take_console();
        bucket_show_demux_input();
        EXPECT_THAT(take_console(), HasSubstr("channel 0 -> Demux 0,  channel 3 -> Demux 1,  "
                                              "channel 1 -> Demux 2\n"));
    });
}

} // namespace
