// Tests of the I2C master model and of the devices on its bus, through the raw registers.
#include "tests/support/machine.h"

using namespace testing;
using sim::MICROSECOND;
using Bytes = std::vector<uint8_t>;

namespace
{

class I2cModel : public test::MachineTest
{
protected:
    uint32_t get(uint32_t offset) { return board.bus.read(0xC00B0000 + offset, 1); }
    void put(uint32_t offset, uint8_t value) { board.bus.write(0xC00B0000 + offset, 1, value); }

    void start(uint8_t address, uint8_t control, const Bytes &data = {})
    {
        put(0x08, 0x02);
        put(0x07, 0x40);
        put(0x04, address);
        for (uint8_t byte : data)
            put(0x00, byte);
        put(0x06, control);
    }

    /// Runs a transfer to its end; true when it was acknowledged.
    bool transfer(uint8_t address, uint8_t control, const Bytes &data = {})
    {
        start(address, control, data);
        // 450 microseconds are five bytes of 90, the address and a full buffer of four, so any
        // transfer that isn't stalled has ended. A stalled one still reads 0x01 and an
        // unacknowledged one 0x06: both give false.
        board.clock.advance(450 * MICROSECOND);
        return get(0x08) == 0x02;
    }

    Bytes read_three(uint8_t address)
    {
        EXPECT_TRUE(transfer(address, 0x23));
        return {uint8_t(get(0x00)), uint8_t(get(0x00)), uint8_t(get(0x00))};
    }
};

TEST_F(I2cModel, TransferTakes90MicrosecondsAByteAndAChainedOneHasNoAddress)
{
    // The first round sends the address and two bytes, 3 x 90 = 270, and leaves the chain open.
    // The second goes on in it with the data alone, 2 x 90 = 180, so the order of the rounds
    // matters.
    for (const auto &[control, duration] : {std::pair{0x15, 270}, std::pair{0x11, 180}}) {
        start(0x22, control, {1, 2});
        board.clock.advance(duration * MICROSECOND - 1);
        EXPECT_EQ(get(0x08), 0x01u);
        board.clock.advance(1);
        EXPECT_EQ(get(0x08), 0x02u);
    }
    put(0x08, 0x00);
    EXPECT_EQ(get(0x08), 0x02u);
    put(0x08, 0x02);
    EXPECT_EQ(get(0x08), 0x00u);
}

TEST_F(I2cModel, MissingAcknowledgeEndsAChain)
{
    board.i2c1.start_trace();
    EXPECT_FALSE(transfer(0x22, 0x15, {9, 1}));
    EXPECT_EQ(get(0x08), 0x06u);
    EXPECT_EQ(get(0x09), 0x01u);
    EXPECT_TRUE(transfer(0x22, 0x01, {0}));
    EXPECT_THAT(board.i2c1.take_trace(), ElementsAre("S 22 09 NACK P", "S 22 00 P"));
}

TEST_F(I2cModel, SoftResetDropsAStalledTransferAndItsSequence)
{
    EXPECT_TRUE(transfer(0xA0, 0x15, {0, 0x11}));
    board.i2c1.hold_bus(sim::NEVER);
    EXPECT_FALSE(transfer(0xA0, 0x01, {0x22}));
    EXPECT_EQ(get(0x08), 0x01u);
    put(0x0F, 0x01);
    EXPECT_EQ(get(0x08), 0x00u);

    board.i2c1.hold_bus(0);
    // Had the reset sent a stop, 0x11 would have been stored. Had the chain survived, this 0 would
    // be data and its stop would store it. In a new sequence it only sets the word address.
    EXPECT_TRUE(transfer(0xA0, 0x01, {0}));
    EXPECT_EQ(board.eeprom.write_cycles(), 0u);
}

TEST_F(I2cModel, MisuseIsAGuestError)
{
    start(0x22, 0x31, {0, 1, 2, 3, 4});
    put(0x06, 0x01);
    EXPECT_EQ(console(), "[hardware] I2C: write to the full data buffer\n"
                         "[hardware] I2C: write to the control register during a transfer\n");
}

TEST_F(I2cModel, EepromPageWriteWrapsInsideThePageAndIsStoredAtTheStop)
{
    const auto page = board.eeprom.bytes().subspan(0x310, 17);
    // 0xA6 with 0x1E is byte 0x31E, or page[14]. The chained 3 wraps to page[0], and page[16],
    // already in the next page, stays erased.
    EXPECT_TRUE(transfer(0xA6, 0x25, {0x1E, 1, 2}));
    EXPECT_EQ(page[14], 0xFF);
    EXPECT_TRUE(transfer(0xA0, 0x01, {3}));
    EXPECT_THAT((Bytes{page[14], page[15], page[0], page[1], page[16]}),
                ElementsAre(1, 2, 3, 0xFF, 0xFF));
}

TEST_F(I2cModel, EepromDoesNotAcknowledgeDuringItsWriteCycle)
{
    for (const sim::Time early : {1, 0}) {
        start(0xA0, 0x11, {0, 1});
        board.clock.advance(270 * MICROSECOND);
        // The write cycle runs 5000 microseconds from the stop. The probe takes 180 of them and is
        // answered at its end: one tick before the cycle is over, or just as it is.
        board.clock.advance((5000 - 180) * MICROSECOND - early);
        EXPECT_EQ(transfer(0xA0, 0x01, {0}), !early);
    }
}

TEST_F(I2cModel, EepromReadFollowsTheCounterRoundTheWholeMemory)
{
    const auto bytes = board.eeprom.bytes();
    bytes[0x7FF] = 1;
    bytes[0] = 2;
    EXPECT_TRUE(transfer(0xAE, 0x09, {0xFE}));
    EXPECT_THAT(read_three(0xA1), ElementsAre(0xFF, 1, 2));
}

TEST_F(I2cModel, AvSwitchPointerAdvancesAndItsStatusFollowsOnlyTheVcr)
{
    board.av_switch.set_vcr_input(sim::AvSwitch::VcrInput::High);
    EXPECT_TRUE(transfer(0x22, 0x31, {7, 0x11, 0x22, 0x33}));
    // Sets the pointer back to 7 for the read. Register 8 then returns the status, 0x03 for the
    // high VCR input, and not the 0x22 written there.
    EXPECT_TRUE(transfer(0x22, 0x01, {7}));
    // The direction comes from the control register, whatever bit 0 of the address.
    EXPECT_THAT(read_three(0x22), ElementsAre(0x11, 0x03, 0x33));
}

} // namespace
