// Tests of the stream source.
#include "platform/board/stream_source/stream_source.h"

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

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

TEST_F(StreamSourceModel, NamesThePidsOfAPaddedBurstAndListsTheStreamsPackets)
{
    // Two packets of PID 1, one of PID 2 and a null packet of its own in a channel of 40 a
    // millisecond. At 29.5 a millisecond the stream's packets come now alone and now side by side,
    // and no burst has the slots of the last; at 11 and 2.5 they are few in long runs of null
    // packets, which the stream's own null packets join.
    std::vector<uint8_t> stream;
    for (const uint16_t pid : {1, 1, 2, 0x1FFF}) {
        stream.insert(stream.end(), {0x47, uint8_t(pid >> 8), uint8_t(pid), 0x10});
        stream.resize(stream.size() + 184, uint8_t(pid));
    }
    const struct {
        uint32_t rate;
        size_t own; ///< of the stream's packets in 5 ms, but its null packets
    } cases[] = {{RATE * 59 / 20, 111}, {RATE * 11 / 10, 42}, {RATE / 4, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        output = {};
        source.play_padded(std::make_shared<const std::vector<uint8_t>>(stream), c.rate, 4 * RATE);
        clock.advance(5 * MILLISECOND);
        ASSERT_EQ(output.pids.size(), 200u);
        ASSERT_EQ(output.listed.size(), 200u);
        size_t own = 0, side_by_side = 0, listed = 0;
        for (size_t i = 0; i < output.pids.size(); ++i) {
            const uint8_t *packet = &output.bytes[i * 188];
            const int pid = (packet[1] & 0x1F) << 8 | packet[2];
            EXPECT_EQ(output.pids[i], pid) << "packet " << i;
            // The stream's packets are listed, its own null packets among them; the others
            // are the channel's null packets.
            listed += output.listed[i] == 1;
            if (output.listed[i] != 1) {
                EXPECT_EQ(output.listed[i], 0) << "packet " << i;
                EXPECT_EQ(pid, 0x1FFF) << "packet " << i;
            }
            if (pid == 0x1FFF) {
                EXPECT_EQ(packet[3], 0x10);
                EXPECT_EQ(std::count(packet + 4, packet + 188, 0xFF), 184) << "packet " << i;
            } else {
                own++;
            }
            if (i > 0 && pid != 0x1FFF && output.pids[i - 1] == pid)
                side_by_side++;
        }
        EXPECT_EQ(own, c.own);
        // Every fourth of the stream's packets is a null packet of its own.
        EXPECT_EQ(listed - listed / 4, own) << "the stream's own null packets";
        if (c.rate > 2 * RATE) {
            EXPECT_GT(side_by_side, 0u);
        }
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

/// A receiver that promises to ignore bursts of one PID (or of some others too) while it is
/// willing, and ends the promise when told.
struct PromisingReceiver final : sim::PacketSink {
    void receive(const sim::PacketBurst &burst) override { recorder.receive(burst); }
    bool promise_to_ignore(uint16_t pid, sim::PromiseHolder &asking) override
    {
        if (!willing ||
            (pid != ignored && std::ranges::find(also_ignored, pid) == also_ignored.end()))
            return false;
        holder = &asking;
        return true;
    }
    void withdraw(sim::PromiseHolder &leaving) override
    {
        if (holder == &leaving)
            holder = nullptr;
    }
    void end_promise()
    {
        if (sim::PromiseHolder *told = std::exchange(holder, nullptr))
            told->promise_ends();
    }

    test::PacketRecorder recorder;
    uint16_t ignored = 0;
    std::vector<uint16_t> also_ignored;
    bool willing = true;
    sim::PromiseHolder *holder = nullptr;
};

/// The receiver promises nothing from now on, and both sources play on for `time`.
void end_promises_for_good(PromisingReceiver &receiver, sim::Clock &plain_clock,
                           sim::Clock &promised_clock, sim::Time time)
{
    receiver.willing = false;
    receiver.end_promise();
    plain_clock.advance(time);
    promised_clock.advance(time);
}

/// `count` packets of `pid`, each numbered in its payload from `first`.
std::vector<uint8_t> packets_of(uint16_t pid, size_t first, size_t count)
{
    std::vector<uint8_t> bytes;
    for (size_t packet = first; packet < first + count; ++packet) {
        const uint8_t header[] = {0x47, uint8_t(pid >> 8), uint8_t(pid), 0x10};
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        for (size_t i = 4; i < sim::TS_PACKET_SIZE; ++i)
            bytes.push_back(uint8_t(packet >> (i % 3 * 7)) + uint8_t(i));
    }
    return bytes;
}

/// The bursts of one run, as the receiver saw them: the first packet's arrival, the packets and
/// their bytes.
struct SeenBurst {
    sim::Time first_arrival;
    size_t count;
    std::vector<uint8_t> bytes;
    bool operator==(const SeenBurst &) const = default;
};

std::vector<SeenBurst> bursts_of(const test::PacketRecorder &recorder)
{
    std::vector<SeenBurst> bursts;
    size_t at = 0;
    for (const size_t count : recorder.burst_sizes) {
        const auto bytes = recorder.bytes.begin() + std::ptrdiff_t(at * sim::TS_PACKET_SIZE);
        bursts.push_back({recorder.arrivals[at],
                          count,
                          {bytes, bytes + std::ptrdiff_t(count * sim::TS_PACKET_SIZE)}});
        at += count;
    }
    return bursts;
}

/// What was seen is `all` in order, but for some bursts left out, each of them one that
/// `may_leave_out` allows, and ends as `all` does.
void expect_all_but_left_out(const std::vector<SeenBurst> &all, const std::vector<SeenBurst> &seen,
                             const std::function<bool(const SeenBurst &)> &may_leave_out)
{
    size_t next = 0;
    for (const SeenBurst &burst : seen) {
        while (next < all.size() && !(all[next] == burst)) {
            if (!may_leave_out(all[next])) {
                ADD_FAILURE() << "burst " << next << " left out";
                return;
            }
            ++next;
        }
        if (next == all.size()) {
            ADD_FAILURE() << "a burst that the plain source never sent";
            return;
        }
        ++next;
    }
    EXPECT_EQ(next, all.size()) << "the last bursts, after the promise ended, are the same";
}

// Held back or not, the same bursts at the same times: those of the ignored PID alone are left out
// while the receiver promises, the others and those after each promise's end come as before, and
// the count of packets sent is the same at every moment.
TEST(StreamSourceHolding, LeavesOutOnlyBurstsThatTheReceiverPromisedToIgnore)
{
    // Runs of PID 0x100 longer than a burst, then a few packets of 0x200; bursts of ten packets.
    std::vector<uint8_t> stream = packets_of(0x100, 0, 347);
    const std::vector<uint8_t> other = packets_of(0x200, 347, 13);
    stream.insert(stream.end(), other.begin(), other.end());
    for (const Repeat repeat : {Repeat::Loop, Repeat::Once}) {
        SCOPED_TRACE(repeat == Repeat::Loop ? "looped" : "once");
        sim::Clock plain_clock{sim::SECOND}, holding_clock{sim::SECOND};
        test::PacketRecorder plain_output;
        PromisingReceiver holding_output;
        holding_output.ignored = 0x100;
        sim::StreamSource plain(plain_clock, plain_output), holding(holding_clock, holding_output);
        plain.play(stream, RATE, repeat);
        holding.play(stream, RATE, repeat);
        std::mt19937 random(3);
        size_t events = 0;
        for (int step = 0; step < 3000; ++step) {
            const sim::Time duration = sim::Time(random() % (MILLISECOND / 2));
            plain_clock.advance(duration);
            while (holding_clock.next_event() <= holding_clock.now() + duration) {
                holding_clock.run_next();
                ++events;
            }
            holding_clock.advance(plain_clock.now() - holding_clock.now());
            ASSERT_EQ(holding.packets_sent(), plain.packets_sent()) << "step " << step;
            ASSERT_EQ(holding.playing(), plain.playing()) << "step " << step;
            if (random() % 40 == 0)
                holding_output.end_promise();
            // A while unwilling: the bursts come one by one.
            holding_output.willing = step < 1500 || step > 2000;
        }
        end_promises_for_good(holding_output, plain_clock, holding_clock, 50 * MILLISECOND);

        const std::vector<SeenBurst> all = bursts_of(plain_output);
        const std::vector<SeenBurst> seen = bursts_of(holding_output.recorder);
        // What was seen is what the plain source sent, in order, without some bursts of 0x100
        // alone.
        expect_all_but_left_out(all, seen, [](const SeenBurst &left_out) {
            for (size_t at = 0; at < left_out.bytes.size(); at += sim::TS_PACKET_SIZE) {
                if ((left_out.bytes[at + 1] << 8 | left_out.bytes[at + 2]) != 0x100)
                    return false;
            }
            return true;
        });
        EXPECT_LT(seen.size(), all.size() / 2);
        EXPECT_LT(events, all.size() / 2);
        EXPECT_EQ(holding_output.recorder.well_formed, std::vector<bool>(seen.size(), true));
    }
}

// A live stream's bursts are left unmade while the receiver promises to ignore each of its PIDs
// (and null packets, in a padded channel); what it is sent is what a source that never left out
// anything sends, at the same times, and it is sent everything while it ignores only some PIDs.
// In a padded channel where no two of the stream's packets fall to one slot, the bursts left
// unmade pass without an event of their own.
TEST(StreamSourceHolding, LeavesLiveBurstsUnmadeOnlyWhileTheReceiverIgnoresEachOfTheirPids)
{
    // Counters that move on at each pass, so that a pass left unmade is not made like the last.
    std::vector<uint8_t> loop = packets_of(0x100, 0, 7);
    const std::vector<uint8_t> other = packets_of(0x200, 7, 4);
    loop.insert(loop.end(), other.begin(), other.end());
    const auto stream = std::make_shared<const std::vector<uint8_t>>(loop);
    const struct {
        const char *name;
        uint32_t rate;
        uint32_t channel_rate;
        std::vector<uint16_t> also_ignored;
        bool leaves_out;
        bool without_events; ///< fewer events than bursts
    } cases[] = {
        {"padded", RATE * 3 / 7, 4 * RATE, {0x200, 0x1FFF}, true, true},
        // The stream's packets due a nanosecond further apart than the channel's slots, and the
        // last slot of a burst and the first of the next 40 ns further: two may fall to one slot.
        {"padded, nearly full", 4 * RATE, 4 * RATE + 7, {0x200, 0x1FFF}, true, false},
        {"unpadded", 4 * RATE, 4 * RATE, {0x200}, true, false},
        {"padded, null packets wanted", RATE * 3 / 7, 4 * RATE, {0x200}, false, false},
        {"a PID wanted", 4 * RATE, 4 * RATE, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::Clock plain_clock{sim::SECOND}, promised_clock{sim::SECOND};
        test::PacketRecorder plain_output;
        PromisingReceiver promised_output;
        promised_output.ignored = 0x100;
        promised_output.also_ignored = c.also_ignored;
        sim::StreamSource plain(plain_clock, plain_output),
            promised(promised_clock, promised_output);
        plain.play_padded(stream, c.rate, c.channel_rate);
        promised.play_padded(stream, c.rate, c.channel_rate);
        std::mt19937 random(5);
        size_t events = 0;
        for (int step = 0; step < 2000; ++step) {
            const sim::Time duration = sim::Time(random() % (2 * MILLISECOND));
            plain_clock.advance(duration);
            while (promised_clock.next_event() <= plain_clock.now()) {
                promised_clock.run_next();
                ++events;
            }
            promised_clock.advance(plain_clock.now() - promised_clock.now());
            ASSERT_EQ(promised.packets_sent(), plain.packets_sent()) << "step " << step;
            if (random() % 30 == 0)
                promised_output.end_promise();
            promised_output.willing = step < 700 || step > 1000;
        }
        end_promises_for_good(promised_output, plain_clock, promised_clock, 100 * MILLISECOND);

        const std::vector<SeenBurst> all = bursts_of(plain_output);
        const std::vector<SeenBurst> seen = bursts_of(promised_output.recorder);
        expect_all_but_left_out(all, seen, [](const SeenBurst &) { return true; });
        if (c.leaves_out) {
            EXPECT_LT(seen.size(), all.size() / 2);
        } else {
            EXPECT_EQ(seen.size(), all.size());
        }
        if (c.without_events) {
            EXPECT_LT(events, all.size() / 2);
        } else {
            EXPECT_GT(events, all.size() / 2) << "an event a burst";
        }
    }
}

// The tap sees every burst, so a source with a tap holds nothing back.
TEST(StreamSourceHolding, ATapEndsTheHolding)
{
    sim::Clock clock{sim::SECOND};
    PromisingReceiver output;
    output.ignored = 0x100;
    sim::StreamSource source(clock, output);
    source.play(packets_of(0x100, 0, 100), RATE, Repeat::Loop);
    clock.advance(20 * MILLISECOND);
    const size_t before = output.recorder.burst_sizes.size();
    EXPECT_LT(before, 5u);
    size_t tapped = 0;
    source.set_tap([&](const sim::PacketBurst &) { ++tapped; });
    EXPECT_EQ(output.holder, nullptr) << "withdrawn";
    clock.advance(10 * MILLISECOND);
    EXPECT_EQ(tapped, 10u);
    EXPECT_EQ(output.recorder.burst_sizes.size(), before + 10);
    EXPECT_EQ(source.packets_sent(), 300u);
}

} // namespace
