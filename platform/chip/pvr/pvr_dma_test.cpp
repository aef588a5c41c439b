// Tests of the PVR DMA model, through its raw registers.
#include "platform/chip/pvr/pvr_dma.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "platform/core/ts_port_testing.h"

using namespace sim;

namespace
{

// Drives the PVR DMA through its DCR numbers on a simulated clock and compares what its packet
// sink gets, byte for byte and to the clock's last tick, with what lay in memory. The fixture's
// transfer() copies bytes into a 1 MiB memory at BASE and starts the engine; a test then advances
// the clock, and packets reach Receiver while the interrupt reaches set_input(). Reading the
// status at 0x2CA clears the end bit, so the order of reads and checks matters. The last test runs
// one stream through two setups of its own, to show that handing packets on together changes no
// timing.
constexpr uint32_t BASE = 0xA0100000;

/// Keeps what arrives; holds packets whose byte 3 is `held` while `full`.
struct Receiver final : PacketSink {
    // Notes one time per packet, not per burst, so that times[i] and the recorder's arrivals[i]
    // speak of the same packet.
    void receive(const PacketBurst &burst) override
    {
        recorder.receive(burst);
        for (size_t i = 0; i < burst.count; ++i)
            times.push_back(now());
    }
    bool ready_for(const uint8_t *packet) const override { return !full || packet[3] != held; }
    /// While `rows` is set, every packet of a row at once.
    size_t ready_count(const uint8_t *packets, size_t count) const override
    {
        // With `rows` set the row is taken whole, without a look at `full` or `held`.
        return rows ? count : PacketSink::ready_count(packets, count);
    }

    // Has to be set before the first packet arrives: calling an empty std::function throws.
    std::function<Time()> now;
    test::PacketRecorder recorder;
    std::vector<Time> times; ///< when each packet was handed over
    bool full = false;
    uint8_t held = 0;
    bool rows = false;
};

/// A packet of `pid` whose other bytes are 0 (its second byte has the error bit when `error`).
std::vector<uint8_t> packet_of(uint16_t pid, bool error = false)
{
    std::vector<uint8_t> packet(TS_PACKET_SIZE);
    packet[0] = 0x47;
    // The PID's upper five bits share this byte with the error bit: PID 0x300 gives 0x03, or 0x83
    // with the error.
    packet[1] = uint8_t(pid >> 8 | (error ? 0x80 : 0));
    packet[2] = uint8_t(pid);
    // Bits 6-7, the scrambling control, are clear, and 0x10 marks a packet with payload only.
    packet[3] = 0x10;
    return packet;
}

// Wires the DMA to a clock, a bus, a memory and a receiver, and is itself the sink of the
// interrupt line. Guest errors are counted rather than left to the bus, so a test can provoke one
// and check that there was exactly one.
class PvrDmaModel : public testing::Test, IrqSink
{
protected:
    PvrDmaModel()
    {
        bus.on_guest_error = [this](const std::string &) { ++guest_errors; };
        receiver.now = [this] { return clock.now(); };
        // Engine on, interrupt at the end on, output on: a start then runs to its end without
        // further writes. Tests that need one of them off write it again.
        write(0x2C0, 1);
        write(0x2CA, 0x80);
        write(0x2CE, 1);
    }

    uint32_t read(uint32_t number) { return bus.dcr_read(number); }
    void write(uint32_t number, uint32_t value) { bus.dcr_write(number, value); }

    /// Puts the bytes at BASE + offset and starts a transfer of them.
    void transfer(const std::vector<uint8_t> &bytes, uint32_t offset = 0)
    {
        // Nothing checks the room here: offset plus size must stay within the 1 MiB of `memory`.
        std::copy(bytes.begin(), bytes.end(), memory.begin() + offset);
        write(0x2C4, BASE + offset);
        // The register counts 32-bit words, so 300 bytes become 75. A size that is no multiple of
        // 4 would lose its last bytes in the division.
        write(0x2C7, bytes.size() / 4);
        write(0x2C1, 1);
    }

    void set_input(unsigned level, bool high) override
    {
        EXPECT_EQ(level, 7u);
        line = high;
    }

    Clock clock;
    Bus bus;
    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);
    Receiver receiver;
    test::PacketRecorder &output = receiver.recorder;
    // Declared after the clock, bus, memory and receiver, which it uses by reference, so that it
    // is built after them and destroyed before them.
    PvrDma pvr{clock, bus, IrqLine(*this, 7),
               [this](uint32_t address, uint32_t size) -> uint8_t * {
                   // An address below BASE wraps to a huge offset: 0x10000000 gives 0x6FF00000,
                   // which the one comparison with the memory's size refuses.
                   const uint32_t offset = address - BASE;
                   // The offset is checked first, so the subtraction cannot wrap; offset + size,
                   // by contrast, could overflow.
                   return !memory_gone && offset < memory.size() && size <= memory.size() - offset
                              ? &memory[offset]
                              : nullptr;
               },
               receiver};
    bool memory_gone = false; ///< no address is memory
    bool line = false;
    int guest_errors = 0;
};

TEST_F(PvrDmaModel, TransferEndsWhenAllItsPacketsAreInAndInterrupts)
{
    const auto packets = test::numbered_packets(177); // one stream block's payload, 33,276 bytes
    transfer(packets);
    EXPECT_EQ(read(0x2C1), 1u);
    // Rounded up to a whole tick, since the end may not come before the last byte. At 80 bytes per
    // microsecond, 33,276 bytes take 415.95 microseconds.
    const Time duration = (packets.size() * SECOND + 79'999'999) / 80'000'000;
    // One tick short of the end, then the last tick by itself: this pins the end to the exact tick
    // and shows that no packet is handed on while words still move.
    clock.advance(duration - 1);
    EXPECT_TRUE(output.bytes.empty());
    EXPECT_FALSE(line);
    EXPECT_EQ(read(0x2CA) & 1, 0u);
    clock.advance(1);
    EXPECT_EQ(output.bytes, packets);
    EXPECT_EQ(output.arrivals.back(), duration);
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x2C1), 0u);
    // Reading the status returns the end once and lowers the line.
    EXPECT_EQ(read(0x2CA), 0x81u);
    EXPECT_FALSE(line);
    // The second read has lost bit 0 but kept bit 7: reading takes back the end, not the interrupt
    // enable.
    EXPECT_EQ(read(0x2CA), 0x80u);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(PvrDmaModel, EndRaisesNoInterruptWithoutStatusBit7)
{
    write(0x2CA, 0);
    transfer(test::numbered_packets(4));
    clock.advance(SECOND);
    EXPECT_FALSE(line);
    // Bit 0 is set all the same, so a guest can poll for the end with the interrupt off.
    EXPECT_EQ(read(0x2CA), 1u);
}

TEST_F(PvrDmaModel, PacketSpanningTransfersArrivesWholeAndStrayBytesAreSkipped)
{
    const auto packets = test::numbered_packets(4);
    const std::vector<uint8_t> stray = {0x00, 0x11, 0x22, 0x33};
    // 300 bytes are packet 0 and the first 112 bytes of packet 1. The second transfer brings the
    // missing 76, all of packet 2 and four stray bytes; the third has four more before packet 3.
    std::vector<uint8_t> first(packets.begin(), packets.begin() + 300);
    std::vector<uint8_t> second(packets.begin() + 300, packets.begin() + 564);
    second.insert(second.end(), stray.begin(), stray.end());
    std::vector<uint8_t> third = stray;
    third.insert(third.end(), packets.begin() + 564, packets.end());

    transfer(first);
    clock.advance(SECOND);
    EXPECT_EQ(output.bytes, std::vector<uint8_t>(packets.begin(), packets.begin() + 188));
    transfer(second, 0x1000);
    clock.advance(SECOND);
    transfer(third, 0x2000);
    clock.advance(SECOND);
    EXPECT_EQ(output.bytes, packets);
}

TEST_F(PvrDmaModel, BurstsNameThePidsAndRunsOfTheirPacketsUnlessOneHasTheErrorBit)
{
    // Without this the receiver would answer with PacketSink's own count, and the rows that the
    // runs below describe might not form.
    receiver.rows = true;
    const std::vector<uint16_t> pids = {0x100, 0x100, 0x200, 0x200, 0x200, 0x100, 0x100, 0x1FFF};
    std::vector<uint8_t> packets;
    for (const uint16_t pid : pids) {
        const auto packet = packet_of(pid);
        packets.insert(packets.end(), packet.begin(), packet.end());
    }
    // Two packets, stray bytes, three more and the start of the sixth; then the rest.
    std::vector<uint8_t> first(packets.begin(), packets.begin() + 2 * 188);
    // The stray bytes part packets 1 and 2 in memory, so these cannot lie in one burst, whose
    // packets follow on from each other.
    first.insert(first.end(), {0x00, 0x11, 0x22, 0x33});
    first.insert(first.end(), packets.begin() + 2 * 188, packets.begin() + 5 * 188 + 96);
    transfer(first);
    clock.advance(SECOND);
    // Its first 92 bytes complete the 96 that the transfer before left of packet 5, which is thus
    // put together from two places in memory.
    transfer({packets.begin() + 5 * 188 + 96, packets.end()}, 0x1000);
    clock.advance(SECOND);
    ASSERT_EQ(output.bytes, packets);
    EXPECT_EQ(output.pids, std::vector<int>(pids.begin(), pids.end()));
    EXPECT_EQ(output.well_formed, std::vector<bool>(output.burst_sizes.size(), true));
    // Each packet's run: the packets from it on that have its PID, at least to its burst's end.
    size_t burst_end = 0;
    // `i` goes on across bursts while burst_end moves ahead, so each packet is checked against the
    // end of the burst it came in.
    for (size_t burst = 0, i = 0; burst < output.burst_sizes.size(); ++burst) {
        burst_end += output.burst_sizes[burst];
        for (; i < burst_end; ++i) {
            size_t same = 1;
            while (i + same < pids.size() && pids[i + same] == pids[i])
                ++same;
            // A run may not claim a packet of another PID, but may stop at the burst's end. Packet
            // 2 starts three packets of PID 0x200, so 3 is the most it may say; packet 5 may say 1
            // if it came alone, although packet 6 has its PID too.
            EXPECT_LE(output.runs[i], int64_t(same)) << "packet " << i;
            EXPECT_GE(output.runs[i], int64_t(std::min(same, burst_end - i))) << "packet " << i;
        }
    }

    // A packet with the error bit: the transfer's bursts name nothing.
    const size_t before = output.burst_sizes.size();
    std::vector<uint8_t> flawed = packet_of(0x300, true);
    const auto next = packet_of(0x300);
    // The second packet has no error bit, yet it goes unnamed as well: one flawed packet decides
    // for the whole transfer.
    flawed.insert(flawed.end(), next.begin(), next.end());
    transfer(flawed, 0x2000);
    clock.advance(SECOND);
    ASSERT_EQ(output.pids.size(), pids.size() + 2);
    EXPECT_EQ(output.pids.back(), -1);
    EXPECT_EQ(output.runs.back(), -1);
    for (size_t burst = before; burst < output.well_formed.size(); ++burst)
        EXPECT_FALSE(output.well_formed[burst]);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(PvrDmaModel, BurstsSayWhenNoneOfTheTransfersPacketsIsScrambled)
{
    receiver.rows = true;
    // Ten packets of a PID (in fours and a rest), the first of them begun in a transfer before;
    // the scrambling control bits of one of them, or of none.
    const struct {
        int scrambled; ///< the packet, -1 for none
        uint8_t bits;  ///< its byte 3's bits 6-7
    } cases[] = {{-1, 0}, {0, 0x80}, {1, 0xC0}, {5, 0x40}, {8, 0x80}, {9, 0xC0}};
    uint32_t offset = 0;
    for (const auto &c : cases) {
        std::vector<uint8_t> packets;
        for (int i = 0; i < 10; ++i) {
            auto packet = packet_of(0x100);
            // The low bits number the packets 0 to 9, so that a swapped or repeated packet would
            // show in the comparison of the bytes.
            packet[3] |= uint8_t(i == c.scrambled ? c.bits : 0) | uint8_t(i);
            packets.insert(packets.end(), packet.begin(), packet.end());
        }
        const size_t bursts_before = output.burst_sizes.size();
        const size_t bytes_before = output.bytes.size();
        // These 100 bytes hold byte 3 of packet 0 but complete no packet. In the case that
        // scrambles packet 0, its bits therefore come from the kept start and not from the second
        // transfer's own words.
        transfer({packets.begin(), packets.begin() + 100}, offset);
        clock.advance(SECOND);
        transfer({packets.begin() + 100, packets.end()}, offset + 0x1000);
        clock.advance(SECOND);
        offset += 0x2000;
        EXPECT_EQ(
            std::vector<uint8_t>(output.bytes.begin() + long(bytes_before), output.bytes.end()),
            packets)
            << "packet " << c.scrambled;
        ASSERT_GT(output.burst_sizes.size(), bursts_before) << "packet " << c.scrambled;
        for (size_t burst = bursts_before; burst < output.burst_sizes.size(); ++burst) {
            // One scrambled packet, wherever it stands, takes the mark from all bursts of its
            // transfer, including those that do not contain it.
            EXPECT_EQ(output.unscrambled[burst], c.scrambled < 0)
                << "packet " << c.scrambled << ", burst " << burst - bursts_before;
            EXPECT_TRUE(output.well_formed[burst]) << "packet " << c.scrambled;
        }
        EXPECT_EQ(std::vector<int>(output.pids.end() - 10, output.pids.end()),
                  std::vector<int>(10, 0x100))
            << "packet " << c.scrambled;
    }
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(PvrDmaModel, PacketSpanningThreeTransfersArrivesWholeAtTheEndOfTheThird)
{
    const auto packets = test::numbered_packets(3);
    // Packet 1 begins in the first transfer, goes on through the second and ends in the third.
    const std::vector<std::pair<size_t, size_t>> pieces = {{0, 248}, {248, 348}, {348, 564}};
    // 248 bytes are packet 0 and 60 bytes of packet 1. Another 100 make 160, still 28 short, so
    // the second transfer hands on nothing; the third adds the 28 and packet 2.
    const std::vector<size_t> arrived_after = {188, 188, 564};
    for (size_t i = 0; i < pieces.size(); ++i) {
        transfer({packets.begin() + pieces[i].first, packets.begin() + pieces[i].second},
                 uint32_t(i) * 0x1000);
        clock.advance(SECOND);
        EXPECT_EQ(read(0x2C1), 0u) << "transfer " << i << " ended";
        EXPECT_EQ(output.bytes,
                  std::vector<uint8_t>(packets.begin(), packets.begin() + arrived_after[i]))
            << "after transfer " << i;
    }
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(PvrDmaModel, MemoryGoneBeforeTheWordsHaveMovedEndsTheTransferWithoutThem)
{
    const auto packets = test::numbered_packets(10);
    // The start of an eleventh packet is left unfinished, and goes with the words.
    std::vector<uint8_t> words = packets;
    words.insert(words.end(), packets.begin(), packets.begin() + 100);
    transfer(words);
    clock.advance(10 * MICROSECOND); // of about 26
    // The start was accepted while the memory was there; only the second look, once the words have
    // moved, finds it gone.
    memory_gone = true;
    clock.advance(SECOND);
    EXPECT_TRUE(output.bytes.empty());
    EXPECT_EQ(guest_errors, 1);
    EXPECT_EQ(read(0x2C1), 0u);
    // The failed transfer still ends like any other, with status bit and interrupt, so a guest
    // waiting for it does not hang.
    EXPECT_EQ(read(0x2CA), 0x81u);
    // The next transfer starts afresh.
    memory_gone = false;
    // Had 100 bytes of the lost eleventh packet been kept, they would join the first 88 bytes here
    // and spoil the comparison.
    transfer(packets);
    clock.advance(SECOND);
    EXPECT_EQ(output.bytes, packets);
    EXPECT_EQ(guest_errors, 1);
}

TEST_F(PvrDmaModel, OutputDisabledHoldsTheTransferAndLosesNothing)
{
    const auto packets = test::numbered_packets(100);
    transfer(packets);
    clock.advance(100 * MICROSECOND);
    write(0x2CE, 0);
    clock.advance(SECOND);
    EXPECT_TRUE(output.bytes.empty());
    EXPECT_EQ(read(0x2C1), 1u);
    write(0x2CE, 1);
    // The pause does not count, and what moved before it does: 18,800 bytes take 235 microseconds,
    // 100 of them had passed, so 135 remain.
    const Time left = (packets.size() * SECOND + 79'999'999) / 80'000'000 - 100 * MICROSECOND;
    clock.advance(left - 1);
    EXPECT_TRUE(output.bytes.empty());
    clock.advance(1);
    EXPECT_EQ(output.bytes, packets);
    EXPECT_TRUE(line);
}

TEST_F(PvrDmaModel, RefusedStartsAreGuestErrors)
{
    const struct {
        const char *what;
        uint32_t control, address, words;
        bool twice;
    } cases[] = {{"engine off", 0, BASE, 47, false},
                 {"not memory", 1, 0x10000000, 47, false},
                 {"while one runs", 1, BASE, 47, true}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        guest_errors = 0;
        output.bytes.clear();
        // Written for each case, as the first leaves the engine off.
        write(0x2C0, each.control);
        write(0x2C4, each.address);
        write(0x2C7, each.words);
        write(0x2C1, 1);
        if (each.twice)
            write(0x2C1, 1);
        EXPECT_EQ(guest_errors, 1);
        // Lets a transfer that did start run out, and the read then clears its end, so that the
        // next case begins idle. The 47 words are one packet's size, but the memory is still all
        // zeros: without a sync byte nothing is handed on.
        clock.advance(SECOND);
        (void)read(0x2CA);
    }
}

TEST_F(PvrDmaModel, EngineOffAbandonsTheRunningTransfer)
{
    transfer(test::numbered_packets(10));
    write(0x2C0, 0);
    clock.advance(SECOND);
    EXPECT_TRUE(output.bytes.empty());
    // An abandoned transfer is not an ended one: it leaves busy without setting the end bit.
    EXPECT_EQ(read(0x2CA) & 1, 0u);
    EXPECT_EQ(read(0x2C1), 0u);
}

TEST_F(PvrDmaModel, APacketTheReceiverHasNoRoomForHoldsTheRestAndTheEnd)
{
    auto packets = test::numbered_packets(10);
    const size_t held = 4;
    // Byte 3 picks out the packet to hold, so the packets before it must differ from it in that
    // byte.
    receiver.held = packets[held * 188 + 3];
    receiver.full = true;
    transfer(packets);
    // The words need only 23.5 microseconds; the rest of the time the packet is offered again and
    // again, at every HOLD_POLL, and refused.
    clock.advance(10 * MILLISECOND);
    // The packets before it are in; the transfer runs on.
    EXPECT_EQ(output.bytes, std::vector<uint8_t>(packets.begin(), packets.begin() + held * 188));
    EXPECT_EQ(read(0x2C1), 1u);
    EXPECT_FALSE(line);
    const Time released = clock.now();
    receiver.full = false;
    clock.advance(MILLISECOND);
    EXPECT_EQ(output.bytes, packets);
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x2C1), 0u);
    // Nothing is handed on before there is room, or later than one poll after.
    for (size_t i = held; i < 10; ++i) {
        EXPECT_GE(receiver.times[i], released);
        // Room is noticed at the next poll, not at once, so up to 250 microseconds may pass. All
        // the packets left must then go at that one poll.
        EXPECT_LE(receiver.times[i], released + PvrDma::HOLD_POLL);
        EXPECT_GE(output.arrivals[i], output.arrivals[i - 1]);
    }
}

/// Takes the packets of PID 1 into a room that empties by DRAIN bytes every PERIOD, each packet
/// filling it by 184 bytes, and says how many in a row it can take when `counted`.
struct Roomy final : PacketSink, IrqSink {
    // 16 packets of 184 bytes fit at first, with 56 bytes over. A drain of 700 makes room for
    // fewer than four more, so the transfers are held back time and again, with odd remainders.
    static constexpr size_t CAPACITY = 3000, DRAIN = 700;
    static constexpr Time PERIOD = 300 * MICROSECOND;

    Roomy(Clock &clock, bool counted)
        : clock(clock), counted(counted), drain(clock, [this] {
              // Capped at CAPACITY, and scheduled anew each time, so the room empties at fixed
              // times whatever the DMA does. The callback holds `this`, so a Roomy must stay where
              // it was built.
              room = std::min(CAPACITY, room + DRAIN);
              drain.schedule_in(PERIOD);
          })
    {
        drain.schedule_in(PERIOD);
    }
    static bool ours(const uint8_t *packet) { return (packet[1] & 0x1F) == 0 && packet[2] == 1; }
    void receive(const PacketBurst &burst) override
    {
        ++bursts;
        for (size_t i = 0; i < burst.count; ++i) {
            const uint8_t *const packet = burst.data + i * TS_PACKET_SIZE;
            got.emplace_back(clock.now(),
                             burst.first_arrival + static_cast<Time>(i) * burst.spacing,
                             std::vector<uint8_t>(packet, packet + TS_PACKET_SIZE));
            // `room` is unsigned and would wrap if a packet came without room for it; it relies on
            // the sender having asked first.
            if (ours(packet))
                room -= TS_PACKET_SIZE - 4;
        }
    }
    bool ready_for(const uint8_t *packet) const override
    {
        return !ours(packet) || room >= TS_PACKET_SIZE - 4;
    }
    size_t ready_count(const uint8_t *packets, size_t count) const override
    {
        if (!counted)
            return PacketSink::ready_count(packets, count);
        // Plays the row through on a copy, since asking must not use up room. With 400 bytes left
        // and the PIDs 1, 2, 1, 1, the first leaves 216, the second costs nothing, the third
        // leaves 32 and the fourth does not fit: the answer is 3.
        size_t left = room;
        for (size_t n = 0; n < count; ++n) {
            if (!ours(packets + n * TS_PACKET_SIZE))
                continue;
            if (left < TS_PACKET_SIZE - 4)
                return n;
            left -= TS_PACKET_SIZE - 4;
        }
        return count;
    }
    void set_input(unsigned, bool high) override { edges.emplace_back(clock.now(), high); }

    Clock &clock;
    const bool counted;
    size_t room = CAPACITY;
    Event drain;
    size_t bursts = 0;
    std::vector<std::tuple<Time, Time, std::vector<uint8_t>>> got; ///< handed on, arrived, bytes
    std::vector<std::pair<Time, bool>> edges;                      ///< of the interrupt line
};

TEST(PvrDmaBursts, PacketsHandedOnTogetherDoWhatTheyDoOneByOne)
{
    // Packets of PID 1 (which wait for room) and 2, with stray bytes between some, in transfers
    // that cut packets, one of them with the output off for a while.
    std::mt19937 random(3);
    // The fixed seed gives the same stream on every run, so a failure can be repeated.
    std::vector<uint8_t> stream;
    for (unsigned number = 0; number < 600; ++number) {
        // The fill byte is the number's low 8 bits, so packets 71, 327 and 583 are full of 0x47.
        // Cutting has to go by a packet's length from its start and not by the next sync byte.
        std::vector<uint8_t> packet(TS_PACKET_SIZE, uint8_t(number));
        packet[0] = 0x47;
        packet[1] = 0;
        packet[2] = random() % 3 == 0 ? 2 : 1;
        packet[3] = 0x10 | (number & 0xF);
        stream.insert(stream.end(), packet.begin(), packet.end());
        if (random() % 9 == 0)
            stream.insert(stream.end(), 1 + random() % 7, 0);
    }
    // Rounded up to whole words with zeros, as the DMA moves no single bytes.
    stream.resize((stream.size() + 3) / 4 * 4);

    const auto outcome = [&](bool counted) {
        // Each run gets a clock of its own starting afresh, so that times from the two runs can be
        // compared directly.
        Clock clock;
        Bus bus;
        Roomy receiver(clock, counted);
        std::vector<uint8_t> memory(stream);
        PvrDma pvr{clock, bus, IrqLine(receiver, 7),
                   [&](uint32_t address, uint32_t size) -> uint8_t * {
                       const uint32_t offset = address - BASE;
                       return offset < memory.size() && size <= memory.size() - offset
                                  ? &memory[offset]
                                  : nullptr;
                   },
                   receiver};
        bus.dcr_write(0x2C0, 1);
        bus.dcr_write(0x2CA, 0x80);
        bus.dcr_write(0x2CE, 1);
        std::vector<Time> ends;
        // 4000 bytes are 21 packets and 52 bytes, so transfers keep ending inside a packet. The
        // last one takes what is left.
        for (size_t at = 0, number = 0; at < stream.size(); at += 4000, ++number) {
            const size_t size = std::min<size_t>(4000, stream.size() - at);
            bus.dcr_write(0x2C4, BASE + static_cast<uint32_t>(at));
            bus.dcr_write(0x2C7, static_cast<uint32_t>(size / 4));
            bus.dcr_write(0x2C1, 1);
            // The fourth transfer would move for 50 microseconds; the output goes off after 20,
            // with 1600 bytes moved, and the rest must follow after the pause.
            if (number == 3) {
                clock.advance(20 * MICROSECOND);
                bus.dcr_write(0x2CE, 0);
                clock.advance(MILLISECOND);
                bus.dcr_write(0x2CE, 1);
            }
            // Reading clears the end bit and lowers the line, so each end is seen once and the
            // next start never meets a running transfer. The end is noted in steps of 10
            // microseconds; the exact time is in `edges`.
            while (!(bus.dcr_read(0x2CA) & 1))
                clock.advance(10 * MICROSECOND);
            ends.push_back(clock.now());
        }
        return std::tuple{receiver.got, receiver.edges, ends, receiver.bursts};
    };
    const auto one_by_one = outcome(false);
    const auto in_bursts = outcome(true);
    // Compares the time of handing on and the arrival time as well as the bytes: a burst must not
    // bring a packet earlier or later than it would have come alone.
    EXPECT_EQ(std::get<0>(in_bursts), std::get<0>(one_by_one));
    EXPECT_EQ(std::get<1>(in_bursts), std::get<1>(one_by_one));
    EXPECT_EQ(std::get<2>(in_bursts), std::get<2>(one_by_one));
    EXPECT_EQ(std::get<0>(one_by_one).size(), 600u);
    // Shows that the first run really went packet by packet; otherwise the comparisons above would
    // set bursts against bursts.
    EXPECT_EQ(std::get<3>(one_by_one), 600u);
    EXPECT_LT(std::get<3>(in_bursts), 200u) << "several packets at a time";
}

} // namespace
