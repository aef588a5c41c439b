// Tests of the USB device controller model on raw port values and commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/usb/usb_device.h"
#include "platform/chip/uic/uic.h"
#include "platform/cpu/processor.h"

namespace
{

using sim::UsbHandshake;
using testing::ElementsAre;

// Drives the controller as guest software would, through the bus and GPIO models, while the host's
// side is called directly. The commands are raw codes, so the tests do not depend on the register
// header's names.
class UsbModel : public testing::Test
{
protected:
    UsbModel()
    {
        // GPIO 6 as a plain output: output select and three-state select 0, enable set.
        bus.write(0x40060000 + 0x04, 4, 0x80000000u >> 6); // three-state control: drive pin 6
    }

    // Changes only pin 6 and keeps the other outputs. Pins count from the top bit, so the mask is
    // 0x80000000 >> 6 = 0x02000000.
    void a0(bool high)
    {
        const uint32_t out = bus.read(0x40060000, 4);
        bus.write(0x40060000, 4, high ? out | 0x80000000u >> 6 : out & ~(0x80000000u >> 6));
    }
    // Leaves A0 low, so data() and read() can follow directly.
    void command(uint8_t code)
    {
        a0(true);
        bus.write(0xF5000002, 2, code);
        a0(false);
    }
    void data(uint8_t byte) { bus.write(0xF5000000, 2, byte); }
    uint8_t read() { return uint8_t(bus.read(0xF5000000, 2)); }
    // Takes the low byte first, as the phases demand. It changes the state too: the bus reset bit
    // is gone afterwards.
    uint16_t interrupt_register()
    {
        command(0xF4);
        const uint8_t low = read();
        return uint16_t(low | read() << 8);
    }
    void set_mode(uint8_t config, uint8_t clock)
    {
        command(0xF3);
        data(config);
        data(clock);
    }
    /// Attached, enumerated at address 0 with endpoints 1 and 2 enabled.
    void attach()
    {
        set_mode(0x16, 0x43);
        command(0xD8);
        data(1);
    }
    // Always sends to address 0, so it reaches the device only while no other address holds.
    UsbHandshake out(uint8_t endpoint, size_t length, uint8_t fill = 0xA5)
    {
        const std::vector<uint8_t> bytes(length, fill);
        return usb.usb_out(0, endpoint, bytes.data(), bytes.size());
    }

    // The order matters: each model takes references to those declared above it.
    sim::Clock clock;
    sim::Bus bus;
    sim::Processor cpu{clock, bus};
    sim::Uic uic{bus, cpu};
    sim::Gpio gpio{bus};
    sim::UsbDeviceController usb{bus, gpio, uic.line(30)};
};

// Nothing was selected, so index 0, control OUT, is used; 0xFA has no effect on an OUT endpoint.
// The first byte is filler and reads as 0, the second is the count, then come five data bytes.
TEST_F(UsbModel, WriteBufferReadsBackOnTheSelectedEndpoint)
{
    command(0xF0);
    for (const uint8_t byte : {0, 5, 0, 1, 2, 3, 4})
        data(byte);
    command(0xFA);
    command(0xF0);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 7; ++i)
        bytes.push_back(read());
    EXPECT_THAT(bytes, ElementsAre(0, 5, 0, 1, 2, 3, 4));
}

// 0x16 contains the SoftConnect bit 0x10 and 0x0E does not, so the callback runs once for each
// change, and a detached device gives no handshake.
TEST_F(UsbModel, SoftConnectBySetMode)
{
    std::vector<bool> seen;
    usb.on_attach = [&](bool attached) { seen.push_back(attached); };
    EXPECT_FALSE(usb.usb_attached());
    set_mode(0x16, 0x43);
    EXPECT_TRUE(usb.usb_attached());
    set_mode(0x0E, 0x0B);
    EXPECT_FALSE(usb.usb_attached());
    EXPECT_THAT(seen, ElementsAre(true, false));
    const uint8_t setup[8] = {0x80, 6, 0, 1, 0, 0, 18, 0};
    EXPECT_EQ(usb.usb_setup(0, setup), UsbHandshake::None);
}

TEST_F(UsbModel, WhichReadsClearWhichBits)
{
    attach();
    usb.usb_reset();
    EXPECT_EQ(usb.interrupts(), 0x0040);
    EXPECT_TRUE(gpio.level(3));
    // The reset disabled endpoints 1 and 2, so they must be enabled again before the OUT packet.
    attach();
    ASSERT_EQ(out(2, 64), UsbHandshake::Ack);
    // 0x0050 is the bus reset bit 0x40 plus bit 4 for the main OUT endpoint, index 4.
    EXPECT_EQ(interrupt_register(), 0x0050);
    // Reading the register cleared the bus reset bit only.
    EXPECT_EQ(interrupt_register(), 0x0010);
    command(0x44); // last transaction status of endpoint 4
    // Success alone: no setup, and DATA0 as the first packet after the reset.
    EXPECT_EQ(read(), 0x01);
    EXPECT_EQ(interrupt_register(), 0x0000);
    EXPECT_FALSE(gpio.level(3));
    bus.dcr_write(0x40, 0x00000002); // level 30 lets go once acknowledged
    EXPECT_EQ(bus.dcr_read(0x40) & 0x00000002, 0u);
}

TEST_F(UsbModel, MainOutHoldsTwoPacketsAndRefusesAThird)
{
    attach();
    EXPECT_EQ(out(2, 64, 1), UsbHandshake::Ack);
    EXPECT_EQ(out(2, 10, 2), UsbHandshake::Ack);
    EXPECT_EQ(out(2, 64, 3), UsbHandshake::Nak);
    command(0x84);
    // 0x20 and 0x40 stand for the first and second buffer. After one Clear Buffer only 0x40 is
    // left, as the newer packet does not move.
    EXPECT_EQ(read() & 0x60, 0x60);
    // The older packet is read first; Clear Buffer frees it.
    command(0x04);
    EXPECT_EQ(read() & 0x01, 0x01);
    command(0xF0);
    // Skips the filler byte of phase 0; the length comes next, then the data.
    read();
    EXPECT_EQ(read(), 64);
    EXPECT_EQ(read(), 1);
    command(0xF2);
    command(0x84);
    EXPECT_EQ(read() & 0x60, 0x40);
    command(0xF0);
    read();
    EXPECT_EQ(read(), 10);
    EXPECT_EQ(read(), 2);
    command(0xF2);
    command(0x04);
    EXPECT_EQ(read() & 0x01, 0x00);
    EXPECT_EQ(out(2, 64, 3), UsbHandshake::Ack);
}

TEST_F(UsbModel, SetupUnstallsAndWaitsForAcknowledgeSetup)
{
    attach();
    for (const uint8_t ep : {0x40, 0x41}) {
        command(ep);
        data(1);
    }
    // Both control endpoints are stalled, so an ordinary OUT is refused while the setup below
    // still gets through.
    EXPECT_EQ(out(0, 0), UsbHandshake::Stall);
    const uint8_t setup[8] = {0x80, 6, 0, 1, 0, 0, 18, 0};
    EXPECT_EQ(usb.usb_setup(0, setup), UsbHandshake::Ack);
    command(0x40);
    // 0x21 is success 0x01 with the setup flag 0x20; the DATA1 flag is absent because a setup
    // packet is DATA0.
    EXPECT_EQ(read(), 0x21);
    // Validate Buffer before Acknowledge Setup sends nothing.
    command(0x01);
    command(0xF0);
    for (const uint8_t byte : {0, 2, 0x12, 0x01})
        data(byte);
    command(0xFA);
    uint8_t reply[16];
    size_t length = 0;
    EXPECT_EQ(usb.usb_in(0, 0, reply, sizeof reply, length), UsbHandshake::Nak);
    // Acknowledge Setup counts for the selected endpoint only, so it is given on control OUT and
    // again on control IN. The two bytes written earlier are still in the buffer, so the second
    // 0xFA sends them without rewriting.
    command(0x00);
    command(0xF1);
    command(0xF2);
    command(0x01);
    command(0xF1);
    command(0xFA);
    EXPECT_EQ(usb.usb_in(0, 0, reply, sizeof reply, length), UsbHandshake::Ack);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(reply[0], 0x12);
}

TEST_F(UsbModel, NewAddressHoldsAfterTheStatusStage)
{
    attach();
    const uint8_t setup[8] = {0x00, 5, 7, 0, 0, 0, 0, 0};
    ASSERT_EQ(usb.usb_setup(0, setup), UsbHandshake::Ack);
    command(0xD0);
    data(0x80 | 7);
    command(0x01);
    command(0xF1);
    command(0xF0);
    // A filler byte and a length of 0 make the empty packet of the status stage.
    data(0);
    data(0);
    command(0xFA);
    EXPECT_EQ(usb.address(), 0);
    uint8_t reply[16];
    // Starts at 1 so that the 0 expected below must come from usb_in().
    size_t length = 1;
    EXPECT_EQ(usb.usb_in(0, 0, reply, sizeof reply, length), UsbHandshake::Ack);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(usb.address(), 7);
    EXPECT_EQ(usb.usb_setup(0, setup), UsbHandshake::None);
    EXPECT_EQ(usb.usb_setup(7, setup), UsbHandshake::Ack);
}

TEST_F(UsbModel, EndpointsAnswerOnlyOnceEnabled)
{
    set_mode(0x16, 0x43);
    EXPECT_EQ(out(2, 8), UsbHandshake::None);
    command(0xD8);
    data(1);
    EXPECT_EQ(out(2, 8), UsbHandshake::Ack);
    // One byte more than the 16 that endpoint 1 takes.
    EXPECT_EQ(out(1, 17), UsbHandshake::None); // longer than the packet size
}

TEST_F(UsbModel, UnstallingEmptiesTheEndpointAndStallingAloneDoesNot)
{
    attach();
    // Puts a two-byte packet into index 3, endpoint 1 IN, and hands it to the host.
    const auto write_status = [&] {
        command(0x03);
        command(0xF0);
        for (const uint8_t byte : {0, 2, 0x11, 0x22})
            data(byte);
        command(0xFA);
    };
    // 0x43 is Set Endpoint Status for the same index 3: 0x40 + 3.
    const auto set_status = [&](uint8_t stall) {
        command(0x43);
        data(stall);
    };
    uint8_t packet[16];
    size_t length = 0;
    // Unstalling an endpoint that is not stalled keeps its packet.
    write_status();
    set_status(0);
    EXPECT_EQ(usb.usb_in(0, 1, packet, sizeof packet, length), UsbHandshake::Ack);
    EXPECT_EQ(length, 2u);
    write_status();
    set_status(1);
    EXPECT_EQ(usb.usb_in(0, 1, packet, sizeof packet, length), UsbHandshake::Stall);
    set_status(0);
    EXPECT_EQ(usb.usb_in(0, 1, packet, sizeof packet, length), UsbHandshake::Nak);
    // The same on the main OUT endpoint: both packets are gone and two fit again.
    EXPECT_EQ(out(2, 64, 1), UsbHandshake::Ack);
    EXPECT_EQ(out(2, 64, 2), UsbHandshake::Ack);
    // 0x44 is index 4, main OUT; stalling and then unstalling it must drop both packets.
    command(0x44);
    data(1);
    command(0x44);
    data(0);
    command(0x84);
    EXPECT_EQ(read() & 0x60, 0);
    EXPECT_EQ(out(2, 64, 3), UsbHandshake::Ack);
    EXPECT_EQ(out(2, 64, 4), UsbHandshake::Ack);
}

} // namespace
