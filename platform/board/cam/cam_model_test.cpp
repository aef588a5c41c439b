// Tests of the Common Interface module, the direct slot and the CI controller, on raw numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/board/cam/ci_slots.h"

namespace
{

using sim::CamBytes;
using testing::ElementsAre;

class DirectSlot : public testing::Test
{
protected:
    DirectSlot()
    {
        gpio.set_external(23, true); // pulled up: the stream goes around the slot
    }

    void insert() { slot.insert(1, std::make_unique<sim::CamModule>(clock)); }
    uint8_t io(uint32_t reg) { return uint8_t(bus.read(0x7A000000 + reg, 1)); }
    void io(uint32_t reg, uint8_t value) { bus.write(0x7A000000 + reg, 1, value); }

    /// Writes the COR with the index that the built-in CIS gives.
    void configure()
    {
        clock.advance(50 * sim::MILLISECOND);
        bus.write(0x78000000 + 0x200, 1, 0x0F);
    }

    /// A write as the host makes it: HC, size, data, HC clear. The status after it.
    uint8_t write(const CamBytes &bytes, uint8_t command = 0)
    {
        io(1, command | 0x01);
        io(2, uint8_t(bytes.size()));
        io(3, uint8_t(bytes.size() >> 8));
        for (const uint8_t byte : bytes)
            io(0, byte);
        const uint8_t status = io(1);
        io(1, command);
        return status;
    }

    CamBytes read()
    {
        CamBytes bytes(io(2) | io(3) << 8);
        for (uint8_t &byte : bytes)
            byte = io(0);
        return bytes;
    }

    /// Negotiates 256 bytes.
    void negotiate()
    {
        io(1, 0x08);
        io(1, 0x00);
        io(1, 0x04);
        EXPECT_EQ(io(1), 0xC0);
        EXPECT_THAT(read(), ElementsAre(0x04, 0x00));
        io(1, 0x00);
        write({0x01, 0x00}, 0x02);
        io(1, 0x00);
    }

    sim::Clock clock;
    sim::Bus bus;
    sim::Gpio gpio{bus};
    sim::CiDirectSlot slot{bus, gpio};
};

TEST_F(DirectSlot, PinsFollowTheModuleAndItsReset)
{
    EXPECT_TRUE(gpio.level(9));
    EXPECT_EQ(bus.read(0x78000000, 1), 0xFFu);
    insert();
    EXPECT_FALSE(gpio.level(9));
    clock.advance(50 * sim::MILLISECOND - 1);
    EXPECT_FALSE(gpio.level(29));
    clock.advance(1);
    EXPECT_TRUE(gpio.level(29));

    gpio.set_external(31, true);
    EXPECT_FALSE(gpio.level(29));
    gpio.set_external(31, false);
    clock.advance(50 * sim::MILLISECOND);
    EXPECT_TRUE(gpio.level(29));

    slot.remove(1);
    EXPECT_TRUE(gpio.level(9));
    EXPECT_FALSE(gpio.level(29));
}

TEST_F(DirectSlot, CisSitsOnTheEvenAttributeBytes)
{
    insert();
    const CamBytes cis = sim::cam_default_cis();
    for (size_t i = 0; i < cis.size(); ++i)
        ASSERT_EQ(bus.read(0x78000000 + 2 * uint32_t(i), 1), cis[i]) << i;
    EXPECT_EQ(bus.read(0x78000001, 1), 0xFFu);
}

TEST_F(DirectSlot, IoSpaceAnswersOnceTheCorHoldsTheIndex)
{
    insert();
    clock.advance(50 * sim::MILLISECOND);
    EXPECT_EQ(bus.read(0x7A000001, 1), 0u);
    bus.write(0x78000200, 1, 0x0F);
    EXPECT_EQ(bus.read(0x78000200, 1), 0x0Fu);
    EXPECT_EQ(bus.read(0x7A000001, 1), 0x40u); // FR
}

TEST_F(DirectSlot, NegotiatesTheSizeAndAnswersTransportConnectionCreation)
{
    insert();
    configure();
    negotiate();
    EXPECT_EQ(slot.module(1)->negotiated_size(), 256);

    EXPECT_EQ(write({0x01, 0x00, 0x82, 0x01, 0x01}), 0x40);
    EXPECT_EQ(io(1), 0xC0);
    EXPECT_THAT(read(), ElementsAre(0x01, 0x00, 0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x00));
    EXPECT_EQ(io(1), 0x40);

    // Data for the host sets DA in T_SB; T_RCV fetches it.
    slot.module(1)->send_spdu(1, {0x91, 0x04});
    write({0x01, 0x00, 0xA0, 0x01, 0x01});
    EXPECT_THAT(read(), ElementsAre(0x01, 0x00, 0x80, 0x02, 0x01, 0x80));
    write({0x01, 0x00, 0x81, 0x01, 0x01});
    EXPECT_THAT(read(),
                ElementsAre(0x01, 0x00, 0xA0, 0x03, 0x01, 0x91, 0x04, 0x80, 0x02, 0x01, 0x00));
}

TEST_F(DirectSlot, LongAnswersComeInLpdusOfTheNegotiatedSize)
{
    insert();
    configure();
    io(1, 0x08);
    io(1, 0x00);
    io(1, 0x04);
    read();
    io(1, 0x00);
    write({0x00, 0x10}, 0x02); // 16 bytes
    io(1, 0x00);
    write({0x01, 0x00, 0x82, 0x01, 0x01});
    slot.module(1)->send_spdu(1, CamBytes(20, 0x33));
    write({0x01, 0x00, 0x81, 0x01, 0x01});
    read();
    // 4 + 20 data bytes and 4 of T_SB in LPDUs of 14 payload bytes.
    CamBytes first = read();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first[1], 0x80);
    CamBytes second = read();
    EXPECT_EQ(second.size(), 15u);
    EXPECT_EQ(second[1], 0x00);
}

TEST_F(DirectSlot, WriteErrorForMoreBytesThanAnnounced)
{
    insert();
    configure();
    negotiate();
    io(1, 0x01);
    io(2, 1);
    io(3, 0);
    io(0, 1);
    io(0, 2);
    EXPECT_EQ(io(1) & 0x02, 0x02);
    io(1, 0x00);
    // The next write starts clean.
    EXPECT_EQ(write({0x01, 0x00, 0x82, 0x01, 0x01}), 0x40);
    EXPECT_EQ(io(1), 0xC0);
}

TEST_F(DirectSlot, StreamThroughAnEmptySlotCarriesNothing)
{
    EXPECT_TRUE(slot.passes_stream());
    gpio.set_external(23, false);
    gpio.set_external(24, true);
    EXPECT_FALSE(slot.passes_stream());
    insert();
    EXPECT_TRUE(slot.passes_stream());
}

class Controller : public testing::Test
{
protected:
    void write_reg(uint8_t reg, uint8_t value)
    {
        sim::I2cDevice &device = controller;
        ASSERT_TRUE(device.i2c_start(0x80, false));
        device.i2c_write(reg);
        device.i2c_write(value);
        device.i2c_stop();
    }
    uint8_t read_reg(uint8_t reg)
    {
        sim::I2cDevice &device = controller;
        device.i2c_start(0x80, false);
        device.i2c_write(reg);
        device.i2c_stop();
        device.i2c_start(0x80, true);
        const uint8_t value = device.i2c_read();
        device.i2c_stop();
        return value;
    }

    sim::Clock clock;
    sim::Bus bus;
    sim::CiController controller{bus};
};

TEST_F(Controller, AnswersOnlyItsAddress)
{
    sim::I2cDevice &device = controller;
    EXPECT_FALSE(device.i2c_start(0xA0, false));
    EXPECT_TRUE(device.i2c_start(0x80, false));
}

TEST_F(Controller, DetectReadyAndResetPerSlot)
{
    EXPECT_EQ(read_reg(0) & 0x01, 0);
    EXPECT_EQ(read_reg(26) & 0x0C, 0x0C);
    controller.insert(2, std::make_unique<sim::CamModule>(clock));
    EXPECT_EQ(read_reg(0) & 0x01, 0);
    EXPECT_EQ(read_reg(9) & 0x01, 1);
    clock.advance(50 * sim::MILLISECOND);
    EXPECT_EQ(read_reg(26) & 0x0C, 0x04);
    write_reg(9, 0x80);
    EXPECT_EQ(read_reg(26) & 0x0C, 0x0C);
    write_reg(9, 0x00);
    clock.advance(50 * sim::MILLISECOND);
    EXPECT_EQ(read_reg(26) & 0x0C, 0x04);
}

TEST_F(Controller, WindowsShowTheSpaceTheControlRegisterChooses)
{
    controller.insert(2, std::make_unique<sim::CamModule>(clock));
    clock.advance(50 * sim::MILLISECOND);
    const CamBytes cis = sim::cam_default_cis();
    // Attribute byte 2 of slot 2 (CIS byte 1).
    EXPECT_EQ(bus.read(0x78100005, 1), cis[1]);
    EXPECT_EQ(bus.read(0x78000005, 1), 0xFFu);      // slot 1 is empty
    bus.write(0x78100000 + 2 * 0x200 + 1, 1, 0x0F); // the COR
    write_reg(9, 0x04);
    EXPECT_EQ(bus.read(0x78100003, 1), 0x40u); // status register 1: FR
}

TEST_F(Controller, AModuleIsInTheStreamWithBits5And6)
{
    EXPECT_TRUE(controller.passes_stream());
    write_reg(0, 0x20);
    EXPECT_TRUE(controller.passes_stream());
    write_reg(0, 0x60);
    EXPECT_FALSE(controller.passes_stream());
    controller.insert(1, std::make_unique<sim::CamModule>(clock));
    EXPECT_TRUE(controller.passes_stream());
}

} // namespace
