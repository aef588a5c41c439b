// Tests of the PVR DMA model, through its raw registers.
#include "platform/chip/pvr/pvr_dma.h"

#include <gtest/gtest.h>

#include "platform/core/ts_port_testing.h"

using namespace sim;

namespace
{

constexpr uint32_t BASE = 0xA0100000;

/// Keeps what arrives; holds packets whose byte 3 is `held` while `full`.
struct Receiver final : PacketSink {
    void receive(const PacketBurst &burst) override
    {
        recorder.receive(burst);
        for (size_t i = 0; i < burst.count; ++i)
            times.push_back(now());
    }
    bool ready_for(const uint8_t *packet) const override { return !full || packet[3] != held; }

    std::function<Time()> now;
    test::PacketRecorder recorder;
    std::vector<Time> times; ///< when each packet was handed over
    bool full = false;
    uint8_t held = 0;
};

class PvrDmaModel : public testing::Test, IrqSink
{
protected:
    PvrDmaModel()
    {
        bus.on_guest_error = [this](const std::string &) { ++guest_errors; };
        receiver.now = [this] { return clock.now(); };
        write(0x2C0, 1);
        write(0x2CA, 0x80);
        write(0x2CE, 1);
    }

    uint32_t read(uint32_t number) { return bus.dcr_read(number); }
    void write(uint32_t number, uint32_t value) { bus.dcr_write(number, value); }

    /// Puts the bytes at BASE + offset and starts a transfer of them.
    void transfer(const std::vector<uint8_t> &bytes, uint32_t offset = 0)
    {
        std::copy(bytes.begin(), bytes.end(), memory.begin() + offset);
        write(0x2C4, BASE + offset);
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
    PvrDma pvr{clock, bus, IrqLine(*this, 7),
               [this](uint32_t address, uint32_t size) -> uint8_t * {
                   const uint32_t offset = address - BASE;
                   return offset < memory.size() && size <= memory.size() - offset ? &memory[offset]
                                                                                   : nullptr;
               },
               receiver};
    bool line = false;
    int guest_errors = 0;
};

TEST_F(PvrDmaModel, TransferEndsWhenAllItsPacketsAreInAndInterrupts)
{
    const auto packets = test::numbered_packets(177); // one stream block's payload, 33,276 bytes
    transfer(packets);
    EXPECT_EQ(read(0x2C1), 1u);
    const Time duration = (packets.size() * SECOND + 79'999'999) / 80'000'000;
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
    EXPECT_EQ(read(0x2CA), 0x80u);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(PvrDmaModel, EndRaisesNoInterruptWithoutStatusBit7)
{
    write(0x2CA, 0);
    transfer(test::numbered_packets(4));
    clock.advance(SECOND);
    EXPECT_FALSE(line);
    EXPECT_EQ(read(0x2CA), 1u);
}

TEST_F(PvrDmaModel, PacketSpanningTransfersArrivesWholeAndStrayBytesAreSkipped)
{
    const auto packets = test::numbered_packets(4);
    const std::vector<uint8_t> stray = {0x00, 0x11, 0x22, 0x33};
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
        write(0x2C0, each.control);
        write(0x2C4, each.address);
        write(0x2C7, each.words);
        write(0x2C1, 1);
        if (each.twice)
            write(0x2C1, 1);
        EXPECT_EQ(guest_errors, 1);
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
    EXPECT_EQ(read(0x2CA) & 1, 0u);
    EXPECT_EQ(read(0x2C1), 0u);
}

TEST_F(PvrDmaModel, APacketTheReceiverHasNoRoomForHoldsTheRestAndTheEnd)
{
    auto packets = test::numbered_packets(10);
    const size_t held = 4;
    receiver.held = packets[held * 188 + 3];
    receiver.full = true;
    transfer(packets);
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
        EXPECT_LE(receiver.times[i], released + PvrDma::HOLD_POLL);
        EXPECT_GE(output.arrivals[i], output.arrivals[i - 1]);
    }
}

} // namespace
