// Tests of the stream source.
#include "platform/board/stream_source/stream_source.h"

#include "platform/core/ts_port_testing.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace
{

using sim::MILLISECOND;
using test::numbered_packets;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
using Repeat = sim::StreamSource::Repeat;

/// Ten packets in a millisecond.
constexpr uint32_t RATE = 15'040'000;

class StreamSourceModel : public testing::Test
{
protected:
    std::filesystem::path file_of(const char *name, const std::vector<uint8_t> &bytes) const
    {
        test::write_file(folder.path() / name, std::string(bytes.begin(), bytes.end()));
        return folder.path() / name;
    }

    test::TempDir folder;
    sim::Clock clock{sim::SECOND};
    test::PacketRecorder output;
    sim::StreamSource source{clock, output};
};

TEST_F(StreamSourceModel, PlaysAFileOnceInBurstsOfAMillisecond)
{
    source.play_file(file_of("a.ts", numbered_packets(25)), RATE);
    clock.advance(MILLISECOND - 1);
    EXPECT_THAT(output.burst_sizes, ElementsAre());
    clock.advance(3 * MILLISECOND / 2 + 1);
    EXPECT_THAT(output.burst_sizes, ElementsAre(10, 10, 5));
    ASSERT_EQ(output.bytes, numbered_packets(25));
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(output.arrivals[i], sim::SECOND + (i + 1) * MILLISECOND / 10);
    EXPECT_FALSE(source.playing());
    EXPECT_FALSE(clock.run_next());
}

TEST_F(StreamSourceModel, VouchesForAStreamOnlyWhenEveryPacketIsWellFormed)
{
    std::vector<uint8_t> sound(3 * 188);
    for (size_t at = 0; at < sound.size(); at += 188)
        sound[at] = 0x47;
    std::vector<uint8_t> flagged = sound, unsynchronised = sound;
    flagged[2 * 188 + 1] = 0x80;
    unsynchronised[2 * 188] = 0x46;

    for (const auto &stream : {sound, flagged, unsynchronised}) {
        source.play(stream, RATE);
        clock.advance(MILLISECOND);
    }
    EXPECT_THAT(output.burst_sizes, ElementsAre(3, 3, 3));
    EXPECT_THAT(output.well_formed, ElementsAre(true, false, false));
}

TEST_F(StreamSourceModel, NamesThePidsOfAnUnpaddedStreamsPackets)
{
    // Numbered packets have PIDs of every kind.
    source.play(numbered_packets(5), RATE, Repeat::Loop);
    clock.advance(2 * MILLISECOND);
    ASSERT_EQ(output.pids.size(), output.bytes.size() / 188);
    ASSERT_GT(output.pids.size(), 5u) << "the loop starts again";
    for (size_t i = 0; i < output.pids.size(); ++i) {
        const uint8_t *packet = &output.bytes[i * 188];
        EXPECT_EQ(output.pids[i], (packet[1] & 0x1F) << 8 | packet[2]) << "packet " << i;
    }
}

TEST_F(StreamSourceModel, CountsTheRunOfEachPacketsPidToTheStreamsEnd)
{
    std::vector<uint8_t> stream;
    for (const uint8_t pid : {1, 1, 1, 2, 1, 3, 3}) {
        stream.insert(stream.end(), {0x47, 0, pid, 0x10});
        stream.resize(stream.size() + 184);
    }
    source.play(stream, RATE, Repeat::Loop);
    clock.advance(2 * MILLISECOND);
    ASSERT_GE(output.runs.size(), 10u) << "the loop starts again";
    output.runs.resize(10);
    EXPECT_THAT(output.runs, ElementsAre(3, 2, 1, 1, 1, 2, 1, 3, 2, 1));
}

TEST_F(StreamSourceModel, LoopsUntilStoppedAndStartsAfresh)
{
    source.play(numbered_packets(12), RATE, Repeat::Loop);
    clock.advance(3 * MILLISECOND);
    source.stop();
    EXPECT_FALSE(clock.run_next());
    EXPECT_THAT(output.burst_sizes, ElementsAre(10, 2, 10, 2));
    EXPECT_EQ(std::vector(output.bytes.begin() + 12 * 188, output.bytes.end()),
              numbered_packets(12));

    source.play(numbered_packets(12), RATE);
    clock.advance(MILLISECOND);
    output = {};
    source.play(numbered_packets(2, 50), 1504);
    clock.advance(sim::MINUTE);
    EXPECT_EQ(output.bytes, numbered_packets(2, 50));
    EXPECT_THAT(output.burst_sizes, ElementsAre(1, 1));
    EXPECT_EQ(source.packets_sent(), 2u);
}

TEST_F(StreamSourceModel, RateDoesNotDrift)
{
    struct : sim::PacketSink {
        void receive(const sim::PacketBurst &) override {}
    } nowhere;
    sim::StreamSource cable(clock, nowhere);
    // No packet or burst lasts a whole number of nanoseconds, yet 3,815,300 packets last 150.4 s.
    cable.play(numbered_packets(100), 38'153'000, Repeat::Loop);
    clock.advance(150'400 * MILLISECOND - 1);
    EXPECT_LT(cable.packets_sent(), 3'815'300u);
    clock.advance(1);
    EXPECT_EQ(cable.packets_sent(), 3'815'300u);
}

TEST_F(StreamSourceModel, PaddedStreamKeepsItsOwnTimesBetweenNullPackets)
{
    // A quarter of a channel of 40 packets a millisecond.
    const auto stream = std::make_shared<const std::vector<uint8_t>>(numbered_packets(8));
    source.play_padded(stream, RATE, 4 * RATE);
    clock.advance(4 * MILLISECOND);
    ASSERT_EQ(output.arrivals.size(), 160u);
    std::vector<uint8_t> own;
    for (size_t i = 0; i < output.arrivals.size(); ++i) {
        const uint8_t *packet = &output.bytes[i * 188];
        if ((packet[1] << 8 | packet[2]) == 0x1FFF) {
            EXPECT_EQ(packet[3], 0x10);
            EXPECT_EQ(packet[187], 0xFF);
            continue;
        }
        own.insert(own.end(), packet, packet + 188);
        // Packet n of the stream arrives as at the stream's own rate.
        const size_t n = own.size() / 188;
        EXPECT_EQ(output.arrivals[i], sim::SECOND + n * MILLISECOND / 10) << n;
    }
    ASSERT_EQ(own.size(), 40u * 188) << "looped";
    EXPECT_EQ(std::vector(own.begin(), own.begin() + 8 * 188), numbered_packets(8));

    output = {};
    source.play_padded(nullptr, RATE, RATE);
    clock.advance(MILLISECOND);
    EXPECT_EQ(output.arrivals.size(), 10u);
    EXPECT_EQ(output.bytes[1] << 8 | output.bytes[2], 0x1FFF) << "an empty multiplex";
    EXPECT_THROW(source.play_padded(stream, 0, RATE), std::runtime_error);
}

TEST_F(StreamSourceModel, NamesThePidsOfAPaddedBurstAndTheirRunsToItsEnd)
{
    // Two packets of PID 1, one of PID 2 and a null packet of its own, 29.5 a millisecond in a
    // channel of 40, so that the stream's packets come now alone and now side by side, and no
    // burst has the slots of the last.
    std::vector<uint8_t> stream;
    for (const uint16_t pid : {1, 1, 2, 0x1FFF}) {
        stream.insert(stream.end(), {0x47, uint8_t(pid >> 8), uint8_t(pid), 0x10});
        stream.resize(stream.size() + 184, uint8_t(pid));
    }
    source.play_padded(std::make_shared<const std::vector<uint8_t>>(stream), RATE * 59 / 20,
                       4 * RATE);
    clock.advance(5 * MILLISECOND);
    ASSERT_EQ(output.pids.size(), 200u);
    ASSERT_EQ(output.runs.size(), 200u);
    size_t own = 0, side_by_side = 0;
    for (size_t i = 0; i < output.pids.size(); ++i) {
        const uint8_t *packet = &output.bytes[i * 188];
        const int pid = (packet[1] & 0x1F) << 8 | packet[2];
        EXPECT_EQ(output.pids[i], pid) << "packet " << i;
        if (pid == 0x1FFF) {
            EXPECT_EQ(packet[3], 0x10);
            EXPECT_EQ(std::count(packet + 4, packet + 188, 0xFF), 184) << "packet " << i;
        } else {
            own++;
        }
        if (i > 0 && pid != 0x1FFF && output.pids[i - 1] == pid)
            side_by_side++;
    }
    EXPECT_EQ(own, 111u) << "three in four of the 147 packets sent";
    EXPECT_GT(side_by_side, 0u);
    // Each run ends where the PID changes or the burst ends.
    size_t start = 0;
    for (const size_t size : output.burst_sizes) {
        for (size_t i = start; i < start + size; ++i) {
            const size_t end = i + size_t(output.runs[i]);
            ASSERT_LE(end, start + size) << "packet " << i;
            for (size_t j = i; j < end; ++j)
                EXPECT_EQ(output.pids[j], output.pids[i]) << "packet " << j;
            if (end < start + size) {
                EXPECT_NE(output.pids[end], output.pids[i]) << "packet " << end;
            }
        }
        start += size;
    }
}

TEST_F(StreamSourceModel, BadStreamIsRefusedAndTheOldOnePlaysOn)
{
    source.play(numbered_packets(3), RATE);
    const struct {
        std::filesystem::path file;
        uint32_t rate;
        const char *error;
    } cases[] = {
        {folder.path() / "absent.ts", RATE, "absent.ts: No such file"},
        {folder.path(), RATE, "directory"},
        {file_of("empty.ts", {}), RATE, "empty.ts: the stream is empty"},
        {file_of("cut.ts", std::vector<uint8_t>(200)), RATE, "cut.ts: the stream is truncated"},
        {file_of("good.ts", numbered_packets(1)), 0, "bit rate is 0"},
    };
    for (const auto &bad : cases) {
        EXPECT_THAT([&] { source.play_file(bad.file, bad.rate); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(bad.error)));
    }
    clock.advance(MILLISECOND);
    EXPECT_EQ(output.bytes, numbered_packets(3));
}

} // namespace

TEST_F(StreamSourceModel, TapSeesEachBurstAsTheOutputGetsIt)
{
    test::PacketRecorder tapped;
    source.set_tap([&](const sim::PacketBurst &burst) {
        EXPECT_EQ(output.burst_sizes.size(), tapped.burst_sizes.size()) << "before the output";
        tapped.receive(burst);
    });
    const auto stream = std::make_shared<const std::vector<uint8_t>>(numbered_packets(8));
    // Played as it is, then padded and looped with its counters moved on.
    source.play(numbered_packets(25), RATE);
    clock.advance(3 * MILLISECOND);
    source.play_padded(stream, RATE, 4 * RATE);
    clock.advance(4 * MILLISECOND);
    EXPECT_EQ(tapped.bytes, output.bytes);
    EXPECT_EQ(tapped.arrivals, output.arrivals);
    EXPECT_EQ(tapped.burst_sizes, output.burst_sizes);

    source.set_tap({});
    const size_t seen = tapped.bytes.size();
    clock.advance(MILLISECOND);
    EXPECT_EQ(tapped.bytes.size(), seen);
}
