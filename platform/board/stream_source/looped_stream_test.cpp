/*
 * Checks the looped stream, the due times of live streams and the PCR step measurement against
 * values worked out by hand or by a slower, plainer method. Small builders make single transport
 * packets with known fields, loop_of joins them into a loop, and readers such as pcr_of and
 * stamp_of take the same fields back out of what the stream makes. Most looped stream tests start
 * from sample_loop, so its counters, PCRs and packet order are built into the numbers they expect.
 * The random tests use fixed seeds, so that a failure comes again on the next run.
 */
#include "platform/board/stream_source/looped_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace sim
{
namespace
{

constexpr size_t PACKET = TS_PACKET_SIZE;
// A PCR is a 33-bit base in 90 kHz units times 300 plus an extension of 0 to 299, so it wraps at
// 2^33 * 300 ticks.
constexpr uint64_t PCR_PERIOD = (uint64_t{1} << 33) * 300;

using Packet = std::array<uint8_t, PACKET>;

// Unwritten bytes stay 0xFF as stuffing. The PID is not masked: a value above 13 bits would run
// into the flag bits of byte 1. The callers set the payload start and adaptation field bits on
// top.
Packet packet(uint16_t pid, uint8_t counter, bool payload = true)
{
    Packet p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>((payload ? 0x10 : 0) | (counter & 0x0F));
    return p;
}

// The packet has an adaptation field and no payload, so its continuity counter must repeat the one
// before it on the PID instead of counting on. The field's length is 183 because 4 header bytes
// and the length byte itself leave that much of 188.
Packet pcr_packet(uint16_t pid, uint8_t counter, uint64_t pcr, bool discontinuity = false)
{
    Packet p = packet(pid, counter, false);
    p[3] |= 0x20;
    p[4] = 183;
    p[5] = static_cast<uint8_t>(0x10 | (discontinuity ? 0x80 : 0));
    const uint64_t base = pcr / 300, extension = pcr % 300;
    p[6] = uint8_t(base >> 25);
    p[7] = uint8_t(base >> 17);
    p[8] = uint8_t(base >> 9);
    p[9] = uint8_t(base >> 1);
    // Byte 10 holds the base's lowest bit, six reserved ones and the extension's ninth bit. A PCR
    // of 1000 has base 3 and extension 100, which gives 0x01 in byte 9, 0xFE here and 100 in byte
    // 11.
    p[10] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
    p[11] = uint8_t(extension);
    return p;
}

// The inverse of pcr_packet's split. It reads bytes 6 to 11 without looking at the flags, so the
// packet must be known to carry a PCR.
uint64_t pcr_of(const uint8_t *p)
{
    const uint64_t base = uint64_t{p[6]} << 25 | uint64_t{p[7]} << 17 | uint64_t{p[8]} << 9 |
                          uint64_t{p[9]} << 1 | p[10] >> 7;
    return base * 300 + ((p[10] & 1) << 8 | p[11]);
}

// Spreads the 33 bits over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit of 1 at the end
// of the first, third and fifth. 9000 with prefix 3 becomes 0x31, 0, 1, 70, 81.
void put_stamp(uint8_t *f, uint8_t prefix, uint64_t t)
{
    f[0] = uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1);
    f[1] = uint8_t(t >> 22);
    f[2] = uint8_t((t >> 14 & 0xFE) | 1);
    f[3] = uint8_t(t >> 7);
    f[4] = uint8_t((t << 1 & 0xFE) | 1);
}

// The masks and the last shift drop the prefix and the marker bits, so only the time is compared;
// a test that cares for the prefix has to look at it apart.
uint64_t stamp_of(const uint8_t *f)
{
    return uint64_t(f[0] & 0x0E) << 29 | uint64_t{f[1]} << 22 | uint64_t(f[2] & 0xFE) << 14 |
           uint64_t{f[3]} << 7 | f[4] >> 1;
}

Packet pes_packet(uint16_t pid, uint8_t counter, uint64_t pts, uint64_t dts)
{
    Packet p = packet(pid, counter);
    p[1] |= 0x40;
    // The 0xC0 flags say that both a PTS and a DTS follow, and 10 is their length, five bytes
    // each. The nine header bytes start at packet byte 4, which puts the PTS at 13 and the DTS at
    // 18, where the tests read them.
    const uint8_t head[] = {0, 0, 1, 0xE0, 0, 0, 0x84, 0xC0, 10};
    std::copy(std::begin(head), std::end(head), p.begin() + 4);
    put_stamp(&p[13], 3, pts);
    put_stamp(&p[18], 1, dts);
    return p;
}

// The CRC of MPEG sections: highest bit first, starting from all ones, nothing inverted at the
// end. Run over a section together with its own CRC it therefore gives 0, which the TOT test
// relies on.
uint32_t crc32(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

/// 2026-03-29T00:59:58 UTC, MJD 61128.
constexpr UtcSeconds BEFORE_CHANGE = 1774745998;

/// A TOT at 18:10:00 with one local time offset: +01:00, +02:00 from 2026-03-29T01:00:00.
Packet tot_packet(uint8_t counter)
{
    Packet p = packet(0x14, counter);
    p[1] |= 0x40;
    // The length 0x1A counts the 22 bytes after it here and the 4 of the CRC. 0xEEC8 is MJD 61128,
    // and times and offsets are in BCD. The descriptor loop's 0x0F is the descriptor's 13 bytes
    // plus its tag and length.
    const uint8_t section[] = {0x73, 0x70, 0x1A, 0xEE, 0xC8, 0x18, 0x10, 0x00, 0xF0,
                               0x0F, 0x58, 0x0D, 'C',  'Z',  'E',  0x02, 0x01, 0x00,
                               0xEE, 0xC8, 0x01, 0x00, 0x00, 0x02, 0x00};
    // A pointer field of 0: the section starts at the very next byte, so section byte n is packet
    // byte 5 + n.
    p[4] = 0;
    std::copy(std::begin(section), std::end(section), p.begin() + 5);
    const uint32_t crc = crc32(&p[5], sizeof section);
    for (int i = 0; i < 4; ++i)
        p[5 + sizeof section + i] = uint8_t(crc >> (24 - 8 * i));
    return p;
}

auto loop_of(std::initializer_list<Packet> packets)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    for (const Packet &p : packets)
        bytes->insert(bytes->end(), p.begin(), p.end());
    return bytes;
}

/// Four packets a pass, 1 ms each, with a PCR step of 27000 ticks per packet.
std::shared_ptr<std::vector<uint8_t>> sample_loop()
{
    // PID 0x100 ends the pass on counter 5 and its first packet has no payload, so running on
    // needs a 5 there where the loop has 4: its counters move by 1 a pass. PID 0x14 has one packet
    // with payload, so it moves by 1 as well.
    return loop_of({pcr_packet(0x100, 4, 1000, true), pes_packet(0x100, 5, 9000, 6000),
                    pcr_packet(0x100, 5, 1000 + 2 * 27000), tot_packet(7)});
}

// A pass is 4 * 27000 = 108000 ticks of the PCR, and 108000 / 300 = 360 units of the PTS and DTS.
// Both must move by the same time or pictures would drift from the clock.
TEST(LoopedStream, EachPassMovesPcrPtsDtsAndCountersOnByTheLoop)
{
    LoopedStream stream(sample_loop(), 4 * MILLISECOND);
    EXPECT_EQ(stream.pcr_pass_step(), 4u * 27000);
    std::vector<uint8_t> out(12 * PACKET);
    stream.make(0, 12, out.data());
    for (uint64_t pass = 0; pass < 3; ++pass) {
        const uint8_t *p = &out[pass * 4 * PACKET];
        SCOPED_TRACE(pass);
        EXPECT_EQ(pcr_of(p), 1000 + pass * 108000);
        EXPECT_EQ(bool(p[5] & 0x80), pass == 0) << "the first PCR's discontinuity";
        EXPECT_EQ(stamp_of(p + PACKET + 13), 9000 + pass * 360);
        EXPECT_EQ(stamp_of(p + PACKET + 18), 6000 + pass * 360);
        EXPECT_EQ(p[PACKET + 13] >> 4, 3);
        // PID 0x100 runs 5, 5 (no payload), then 6 on the next pass.
        EXPECT_EQ(p[PACKET + 3] & 0x0F, (5 + pass) & 0x0F);
        // PID 0x14's one packet a pass counts on.
        EXPECT_EQ(p[3 * PACKET + 3] & 0x0F, (7 + pass) & 0x0F);
    }
}

TEST(LoopedStream, AJumpingLoopRepeatsItsBytes)
{
    const auto loop = sample_loop();
    LoopedStream stream(loop, 4 * MILLISECOND, {.restamp = false});
    std::vector<uint8_t> out(8 * PACKET);
    // Starting at packet 3 makes the eight packets touch three passes: the end of the first, the
    // whole second and the start of the third.
    stream.make(3, 8, out.data());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(0, std::memcmp(&out[i * PACKET], &(*loop)[(3 + i) % 4 * PACKET], PACKET)) << i;
}

// Two milliseconds are 54000 ticks or 180 stamp units. The PCR 27000 short of its end comes round
// to 27000, and the PTS 100 short of 2^33 comes round to 80.
TEST(LoopedStream, PcrsAndStampsWrapModulo2To33)
{
    const uint64_t near_end = PCR_PERIOD - 27000;
    const auto loop =
        loop_of({pcr_packet(0x100, 0, near_end), pes_packet(0x100, 0, (1ull << 33) - 100, 0)});
    LoopedStream stream(loop, 2 * MILLISECOND);
    // One PCR: the loop's length on its clock is its playing time.
    EXPECT_EQ(stream.pcr_pass_step(), 54000u);
    std::vector<uint8_t> out(4 * PACKET);
    stream.make(0, 4, out.data());
    EXPECT_EQ(pcr_of(&out[2 * PACKET]), 27000u);
    EXPECT_EQ(stamp_of(&out[3 * PACKET + 13]), 80u);
}

TEST(LoopedStream, WithAClockTheTotCarriesTheTimeOfItsPacketAndTheOffsetChanges)
{
    // One packet a second: the TOT at packet 3 of each pass.
    LoopedStream stream(sample_loop(), 4 * SECOND, {.clock = BEFORE_CHANGE - 3});
    // Packet 3 is sent at 00:59:58, with +01:00 still in force. Packet 7, four seconds later, is
    // at 01:00:02, past the time of change, so the descriptor's current offset must have become
    // +02:00.
    for (const auto &[pass, utc, offset] :
         {std::tuple{0, BEFORE_CHANGE, 0x0100}, std::tuple{1, BEFORE_CHANGE + 4, 0x0200}}) {
        std::vector<uint8_t> out(PACKET);
        stream.make(pass * 4 + 3, 1, out.data());
        const uint8_t *section = &out[5];
        EXPECT_EQ(section[3] << 8 | section[4], 61128);
        const int64_t seconds = utc % 86400;
        EXPECT_EQ(section[5], ((seconds / 3600 / 10) << 4) | (seconds / 3600 % 10));
        EXPECT_EQ((section[6] >> 4) * 10 + (section[6] & 15), seconds / 60 % 60);
        EXPECT_EQ((section[7] >> 4) * 10 + (section[7] & 15), seconds % 60);
        EXPECT_EQ(section[16] << 8 | section[17], offset) << pass;
        EXPECT_EQ(crc32(section, 3 + 0x1A), 0u) << "the CRC is made again";
    }
    // The loop's own bytes are read here, so the answer is the time built into the TOT, whatever
    // clock a stream was given.
    EXPECT_EQ(first_utc(*sample_loop()), UtcSeconds(1774807800)) << "2026-03-29T18:10:00";
}

/// Only `make` of a looped stream: LiveStream's own make_in_slots.
class MakeOnly : public LiveStream
{
public:
    // Holds a reference only, so the looped stream must outlive it.
    explicit MakeOnly(LoopedStream &stream) : stream_(stream) {}
    uint64_t packets_per_period() const override { return stream_.packets_per_period(); }
    Time period() const override { return stream_.period(); }
    bool well_formed() const override { return true; }
    void make(uint64_t first, size_t count, uint8_t *out) override
    {
        stream_.make(first, count, out);
    }

private:
    LoopedStream &stream_;
};

// Compares three ways of making packets with one long run. The clock is set so that the offset
// change falls inside the run, which covers the TOT patches before and after it.
TEST(LoopedStream, MakesThePacketsAlikeInPiecesFromAnywhereAndIntoSlots)
{
    // 300 passes of four packets, made at once by a stream of their own.
    constexpr uint64_t PACKETS = 1200;
    const LoopedStream::Options options{.clock = BEFORE_CHANGE - 3};
    LoopedStream whole(sample_loop(), 4 * SECOND, options);
    std::vector<uint8_t> expected(PACKETS * PACKET);
    whole.make(0, PACKETS, expected.data());

    LoopedStream stream(sample_loop(), 4 * SECOND, options);
    // Shares the stream under test, so every way of making packets moves the same remembered place
    // on, and each has to leave it right for the others.
    MakeOnly make_only(stream);
    std::mt19937 random(3);
    std::vector<uint8_t> room(10 * PACKET), scratch;
    for (uint64_t first = 0, made = 0; made < 2000; ++made) {
        // Mostly on from the last piece; now and then a jump anywhere, back or forth.
        if (random() % 4 == 0)
            first = random() % (PACKETS - 10);
        // Zero is among the counts, so empty requests are tried too. `first` stays at or below
        // PACKETS - 10 and a piece has at most 9 packets, so the comparison stays inside
        // `expected`.
        const size_t count = random() % 10;
        SCOPED_TRACE(testing::Message() << "packets " << first << " + " << count);
        // Into slots in any order: the room's packets backwards.
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < count; ++i)
            slots.push_back(uint32_t(9 - i));
        // 0xFFFF is no 13-bit PID, so a slot whose PID was not written shows up.
        std::vector<uint16_t> pids(10, 0xFFFF);
        switch (random() % 3) {
        case 0:
            stream.make(first, count, room.data());
            // `make` writes packets in a row and gives no PIDs; filling in both here lets the
            // checks below serve all three ways.
            for (size_t i = 0; i < count; ++i) {
                slots[i] = uint32_t(i);
                pids[i] = uint16_t((room[i * PACKET + 1] & 0x1F) << 8 | room[i * PACKET + 2]);
            }
            break;
        case 1:
            stream.make_in_slots(first, slots, room.data(), pids.data(), scratch);
            break;
        default:
            make_only.make_in_slots(first, slots, room.data(), pids.data(), scratch);
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *const packet = &room[slots[i] * PACKET];
            ASSERT_EQ(0, std::memcmp(packet, &expected[(first + i) * PACKET], PACKET)) << i;
            EXPECT_EQ(pids[slots[i]], (packet[1] & 0x1F) << 8 | packet[2]) << i;
        }
        first = std::min(first + count, PACKETS - 10);
    }
}

// Four packets in 10 ms are 2.5 ms apart. Joining rounds up: one nanosecond after a packet's due
// time it is missed and the next one is first.
TEST(LoopedStream, APacketIsDueAtItsShareOfThePeriodAndJoinsFromTime)
{
    LoopedStream stream(sample_loop(), 10 * MILLISECOND);
    EXPECT_EQ(stream.due(0), 0);
    EXPECT_EQ(stream.due(1), 2'500'000);
    EXPECT_EQ(stream.due(9), 22'500'000);
    EXPECT_EQ(stream.first_due_from(0), 0u);
    EXPECT_EQ(stream.first_due_from(1), 1u);
    EXPECT_EQ(stream.first_due_from(22'500'000), 9u);
    EXPECT_EQ(stream.first_due_from(22'500'001), 10u);
}

/// A stream of any rate, for its due times.
class RatedStream : public LiveStream
{
public:
    // `make` writes nothing, so this stream serves only for calculations from its count and
    // period.
    RatedStream(uint64_t count, Time period) : count_(count), period_(period) {}
    uint64_t packets_per_period() const override { return count_; }
    Time period() const override { return period_; }
    bool well_formed() const override { return true; }
    void make(uint64_t, size_t, uint8_t *) override {}

private:
    uint64_t count_;
    Time period_;
};

TEST(LiveStreamDueTimes, FollowDueFromAnyPacket)
{
    struct Case {
        uint64_t count;
        Time period;
    };
    // One packet a pass makes each step start a new pass. Seven packets in 3 ns have a whole step
    // of 0 and live on the carried remainder: 0, 0, 0, 1, 1, 2, 2. In the last case 99 * 10^18
    // does not fit in 64 bits, so the times must come from `due` itself.
    for (const Case c : {Case{4, 10 * MILLISECOND}, Case{1, 7}, Case{7, 3}, Case{33'333, SECOND},
                         Case{26'881, 12 * SECOND + 345}, Case{100, 1'000'000'000'000'000'000}}) {
        const RatedStream stream(c.count, c.period);
        // Starts at the beginning of a pass, on its last packet, where the first step already
        // crosses over, and in the middle of a later pass.
        for (const uint64_t first : {uint64_t{0}, c.count - 1, 5 * c.count + c.count / 2}) {
            LiveStream::DueTimes times(stream, first);
            for (uint64_t n = first; n < first + 3 * c.count + 10 && n < first + 100'000; ++n) {
                ASSERT_EQ(times.time(), stream.due(n)) << c.count << " " << c.period << " " << n;
                times.next();
            }
        }
    }
}

TEST(LiveStreamDueTimes, TakeTheSlotsOfAPaddedBurstAsEachPacketInTurnWould)
{
    // Passes of a few packets, so that bursts cross from one into the next; a stream whose due
    // times go past 32 bits; bursts whose first packets were due before their first slot, and
    // slots fewer than the packets due; packets due exactly a slot apart.
    struct Case {
        uint64_t count;
        Time period;
        uint32_t spacing;
        uint32_t packets;
    };
    // The case of one slot a burst has three packets due per slot, so its backlog grows all the
    // time; the last case has packets exactly 30000 apart, the same as its slots.
    for (const Case c : {Case{7, 700'001, 29'000, 33}, Case{26'881, 2 * SECOND + 345, 29'565, 34},
                         Case{5, 50'000, 3'000, 8}, Case{3, 1'000'000'000'000'000, 7, 40},
                         Case{1, 10'000, 30'000, 1}, Case{10, 300'000, 30'000, 12}}) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.period);
        const RatedStream stream(c.count, c.period);
        for (const uint64_t first : {uint64_t{0}, 5 * c.count + c.count / 2}) {
            LiveStream::DueTimes bulk(stream, first), one(stream, first);
            Time last_slot = stream.due(first) + 2 * Time{c.spacing};
            std::mt19937 random(5);
            for (int burst = 0; burst < 300; ++burst) {
                const Time first_slot = last_slot - Time(c.packets - 1) * c.spacing;
                std::vector<uint32_t> expected;
                // The plain model: one packet at a time takes the first slot not before its due
                // time, rounded up, and not yet taken. With slots 30000 apart, a packet due 30000
                // after the first slot gets slot 1, one due 30001 after it gets slot 2. Packets
                // left without a slot wait for the next burst.
                for (uint32_t left = 0; one.time() <= last_slot && left < c.packets; one.next()) {
                    // Packets due before the burst are set apart, as the unsigned difference would
                    // wrap for them.
                    const uint32_t at =
                        one.time() <= first_slot
                            ? 0
                            : (uint32_t(one.time() - first_slot) + c.spacing - 1) / c.spacing;
                    expected.push_back(std::max(at, left));
                    left = expected.back() + 1;
                }
                std::vector<uint32_t> slots(c.packets);
                slots.resize(
                    bulk.take_slots(first_slot, last_slot, c.spacing, c.packets, slots.data()));
                ASSERT_EQ(slots, expected) << "burst " << burst;
                // Equal slots are not enough: both must also stop at the same due time, or the
                // next burst would start from the wrong packet.
                ASSERT_EQ(bulk.time(), one.time()) << "burst " << burst;
                // Now and then a burst comes late.
                last_slot += Time(c.packets) * c.spacing * (random() % 8 == 0 ? 3 : 1);
            }
        }
    }
}

TEST(LoopedStream, RefusesAnEmptyOrCutLoopAndNoTime)
{
    EXPECT_THROW(LoopedStream(std::make_shared<std::vector<uint8_t>>(), SECOND),
                 std::runtime_error);
    // 100 bytes are less than one packet of 188, so the loop is cut.
    EXPECT_THROW(LoopedStream(std::make_shared<std::vector<uint8_t>>(100, 0x47), SECOND),
                 std::runtime_error);
    EXPECT_THROW(LoopedStream(sample_loop(), 0), std::runtime_error);
}

/// A 6 Mbit/s stream of 2000 packets with a PCR every 20 packets.
std::vector<uint8_t> measured_stream()
{
    // 1504 bits a packet at 6 Mbit/s come to 6768 ticks of 27 MHz, a whole number, so the PCRs
    // carry no rounding.
    constexpr double TICKS_PER_PACKET = 188.0 * 8 * 27e6 / 6e6;
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 2000; ++n) {
        const Packet p = n % 20 == 0 ? pcr_packet(0x100, 0, uint64_t(n * TICKS_PER_PACKET))
                                     : packet(0x101, uint8_t(n));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

TEST(PcrStepPerPacket, HoldsItsRateAgainstABackwardPcrAndRandomBytes)
{
    constexpr double TICKS_PER_PACKET = 188.0 * 8 * 27e6 / 6e6;
    std::vector<uint8_t> zeroed = measured_stream();
    // Packet 1000 is a multiple of 20 and so has a PCR, which becomes 0. The step to it goes
    // backward and is dropped; the step from it to packet 1020 is 345168 ticks per packet, under a
    // second in all, and has to be thrown out as an outlier.
    std::fill_n(&zeroed[1000 * PACKET + 6], 6, 0);
    std::vector<uint8_t> damaged = measured_stream();
    std::mt19937 random(7);
    for (size_t n = 0; n < 2000; n += 100)
        for (size_t i = 0; i < PACKET; ++i)
            damaged[(n + 3) * PACKET + i] = uint8_t(random());
    std::vector<uint8_t> discontinuous = measured_stream();
    // The mark excludes the step to this PCR, but the step from 5 to the next PCR is unmarked and
    // must again fall to the outlier rule.
    const Packet jump = pcr_packet(0x100, 0, 5, true);
    std::copy(jump.begin(), jump.end(), &discontinuous[1000 * PACKET]);
    for (const auto &stream : {measured_stream(), zeroed, damaged, discontinuous})
        EXPECT_NEAR(pcr_step_per_packet(stream), TICKS_PER_PACKET, TICKS_PER_PACKET / 1000);
    const Packet lone = packet(1, 0);
    EXPECT_EQ(pcr_step_per_packet(std::vector<uint8_t>(lone.begin(), lone.end())), 0.0);
}

} // namespace
} // namespace sim
