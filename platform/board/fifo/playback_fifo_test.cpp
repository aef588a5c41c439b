// Tests of the playback FIFO's model.
#include "platform/board/fifo/playback_fifo.h"

#include <span>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/ts_port_testing.h"

namespace
{

using test::numbered_packets;
using testing::ElementsAre;
using testing::HasSubstr;

/// At 8 Mbit/s.
constexpr sim::Time FIFO_BYTE = sim::MICROSECOND;

// Drives the FIFO as a guest would, with byte writes on the bus and levels on the two GPIO pins,
// and watches the request line, the recorded packets and the guest errors. Time moves only when a
// test advances the clock, and one byte takes 1 us, so byte counts double as microseconds. Each
// test starts with the flow stopped and an empty FIFO out of reset.
class FifoModel : public testing::Test, sim::IrqSink
{
protected:
    FifoModel()
    {
        bus.on_guest_error = [this](const std::string &text) { errors.push_back(text); };
        fifo.set_rate(8'000'000);
        set_flow(false);
        pulse_reset();
    }

    void set_input(unsigned, bool high) override { request = high; }
    // Inverted, because a low level on the pin lets the bytes out.
    void set_flow(bool on) { gpio.set_external(21, !on); }

    void pulse_reset()
    {
        gpio.set_external(17, false);
        gpio.set_external(17, true);
    }

    void write(std::span<const uint8_t> bytes)
    {
        for (const uint8_t byte : bytes)
            bus.write(0xF4000000, 1, byte);
    }

    /// Resets and fills the FIFO, and lets it run empty.
    void pass(std::span<const uint8_t> bytes)
    {
        set_flow(false);
        pulse_reset();
        write(bytes);
        set_flow(true);
        clock.advance(bytes.size() * FIFO_BYTE);
    }

    sim::Clock clock;
    sim::Bus bus;
    sim::Gpio gpio{bus};
    // Must stand before fifo, whose constructor already sets the request line; the initialiser
    // would otherwise overwrite that level.
    bool request = false;
    test::PacketRecorder output;
    sim::PlaybackFifo fifo{clock, bus, gpio, {*this, 26}, output};
    std::vector<std::string> errors;
};

TEST_F(FifoModel, DrainsAtItsRateAndRequestsDataWhenEmpty)
{
    EXPECT_TRUE(request);
    write(numbered_packets(21));
    EXPECT_FALSE(request);
    EXPECT_FALSE(clock.run_next());

    set_flow(true);
    // 21 packets are 3948 bytes, which leave in bursts of 1000, 1000, 1000 and 948. The request
    // rises with the last one, and the arrivals must not show where the bursts cut a packet.
    clock.advance(3948 * FIFO_BYTE - 1);
    EXPECT_FALSE(request);
    clock.advance(1);
    EXPECT_TRUE(request);
    ASSERT_EQ(output.bytes, numbered_packets(21));
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(output.arrivals[i], (i + 1) * 188 * FIFO_BYTE);
    EXPECT_FALSE(clock.run_next());
}

TEST_F(FifoModel, PauseAndChangeOfRateLoseNothing)
{
    set_flow(true);
    write(numbered_packets(4));
    clock.advance(200 * FIFO_BYTE);
    set_flow(false);
    clock.advance(sim::SECOND);
    // Of 752 bytes 200 have left: one whole packet, and 12 bytes of the second that are kept
    // through the pause.
    EXPECT_EQ(fifo.fill(), 552u);
    EXPECT_EQ(output.bytes, numbered_packets(1));

    set_flow(true);
    clock.advance(52 * FIFO_BYTE);
    fifo.set_rate(16'000'000);
    // 500 bytes are left after the 52, and at twice the rate they take 250 us.
    clock.advance(250 * FIFO_BYTE);
    EXPECT_EQ(output.bytes, numbered_packets(4));
}

TEST_F(FifoModel, PacketSpansFillingsAndTheResetsBetweenThem)
{
    const auto stream = numbered_packets(3);
    // 200 bytes are one packet and 12 bytes of the next. The resets find the queue empty, so those
    // 12 survive, grow to 22 and are completed by the last 354.
    pass(std::span(stream).first(200));
    pass(std::span(stream).subspan(200, 10));
    pass(std::span(stream).subspan(210));
    EXPECT_EQ(output.bytes, stream);
}

TEST_F(FifoModel, ResetDropsTheWaitingBytesAndTheirPacket)
{
    write(numbered_packets(4));
    set_flow(true);
    clock.advance(200 * FIFO_BYTE);
    // Here 552 bytes still wait, so the 12 bytes of the second packet that are already out are
    // dropped with them.
    pulse_reset();
    EXPECT_TRUE(request);
    EXPECT_FALSE(clock.run_next());
    pass(numbered_packets(2, 1));
    EXPECT_EQ(output.bytes, numbered_packets(3));
}

TEST_F(FifoModel, FindsThePacketsAgainAfterStrayBytes)
{
    auto stream = numbered_packets(4);
    stream.insert(stream.begin() + 2 * 188, 7, 0x00);
    stream.insert(stream.begin(), 30, 0xFF);
    pass(stream);
    EXPECT_EQ(output.bytes, numbered_packets(4));
    EXPECT_THAT(output.arrivals,
                ElementsAre(218 * FIFO_BYTE, 406 * FIFO_BYTE, 601 * FIFO_BYTE, 789 * FIFO_BYTE));
}

TEST_F(FifoModel, NonsenseIsReported)
{
    write(std::vector<uint8_t>(4096));
    EXPECT_THAT(errors, ElementsAre());
    bus.write(0xF4000000, 1, 0);
    EXPECT_EQ(fifo.fill(), 4096u);
    gpio.set_external(17, false);
    bus.write(0xF4000000, 1, 0);
    EXPECT_EQ(fifo.fill(), 0u);
    // The pin is still low, but the size is checked first, so this is reported as a 4-byte write.
    bus.write(0xF4000000, 4, 0);
    bus.read(0xF4000000, 1);
    EXPECT_THAT(errors, ElementsAre(HasSubstr("overflow"), HasSubstr("during reset"),
                                    HasSubstr("4-byte"), HasSubstr("cannot be read")));
}

} // namespace
