// Tests of the cable front-end model, on its raw register numbers and bus addresses.
#include "platform/board/cable_tuner/cable_tuner.h"

#include <cmath>

#include "platform/core/ts_port_testing.h"
#include "tests/support/machine.h"

namespace
{

using sim::MILLISECOND;
using Variant = sim::CableTuner::Variant;
using Transfer = sim::CableTuner::Transfer;

constexpr unsigned RESET_PIN = 12;

class CableTunerModel : public testing::TestWithParam<Variant>
{
protected:
    // The tuner member already exists when this body runs. Filling the network now works because
    // the tuner holds a reference to it and searches it only once the PLL is written.
    CableTunerModel()
    {
        network.push_back(
            {.frequency_hz = 474'000'000,
             .symbol_rate = 6'900'000,
             .qam = 64,
             .signal_level = 71,
             .signal_quality = 88,
             .stream = std::make_shared<const std::vector<uint8_t>>(test::numbered_packets(20)),
             .stream_rate = 4'000'000});
        gpio.set_external(RESET_PIN, true);
    }

    bool start(uint8_t address, bool read)
    {
        return static_cast<sim::I2cDevice &>(tuner).i2c_start(address, read);
    }

    // The chain ends at the first byte that is not acknowledged, but the stop is sent regardless.
    bool write(uint8_t reg, uint8_t value)
    {
        const bool acknowledged =
            start(0x18, false) && tuner.i2c_write(reg) && tuner.i2c_write(value);
        tuner.i2c_stop();
        return acknowledged;
    }

    // Sets the register pointer, then reads after a repeated start. Returns -1, which no register
    // byte can be, when a step is not acknowledged.
    int read(uint8_t reg)
    {
        if (!start(0x18, false) || !tuner.i2c_write(reg) || !start(0x18, true))
            return -1;
        const uint8_t value = tuner.i2c_read();
        tuner.i2c_stop();
        return value;
    }

    bool pll(uint32_t frequency_khz)
    {
        // Rounds to the nearest PLL step: 474,000 kHz gives 8162 (0x1FE2), while 473,938 kHz gives
        // 8161 and tunes to 473,937.5 kHz.
        const auto n = static_cast<uint16_t>(std::lround((frequency_khz + 36125) / 62.5));
        const uint8_t bytes[] = {static_cast<uint8_t>(n >> 8 & 0x7F), static_cast<uint8_t>(n), 0x86,
                                 0x84};
        bool acknowledged = start(0xC2, false);
        for (uint8_t byte : bytes)
            acknowledged = acknowledged && tuner.i2c_write(byte);
        tuner.i2c_stop();
        return acknowledged;
    }

    // The single byte written first cannot disturb the tuning, as the model applies PLL bytes only
    // in fours and at a stop. With the gate closed the result is -1.
    int pll_status()
    {
        if (!start(0xC2, false) || !tuner.i2c_write(0) || !start(0xC2, true))
            return -1;
        const uint8_t value = tuner.i2c_read();
        tuner.i2c_stop();
        return value;
    }

    /// Programs the tuning as the driver does, decimation 0.
    void tune(uint32_t frequency_khz, uint32_t symbol_rate, unsigned qam)
    {
        const double clock = GetParam() == Variant::V0 ? 58'000'000 : 58'666'666;
        // Truncation leaves the programmed rate slightly low: variant 1 gets 1,973,229, which the
        // model turns back into 6,899,998 symbols/s.
        const auto r = static_cast<uint32_t>(std::ldexp(1.0, 24) / clock * symbol_rate);
        // The PLL answers only through the open gate, so the gate is opened just around the PLL
        // write.
        write(15, 0x80);
        pll(frequency_khz);
        write(15, 0);
        write(3, 0);
        write(10, r & 0xFF);
        write(11, r >> 8 & 0xFF);
        write(12, r >> 16 & 0xFF);
        write(0, static_cast<uint8_t>((std::countr_zero(qam) - 4) << 2));
    }

    sim::Time acquisition(uint32_t symbol_rate) const
    {
        return sim::CableTuner::ACQUISITION_TIME +
               sim::CableTuner::ACQUISITION_SYMBOLS * sim::SECOND / symbol_rate;
    }

    // These stand before the tuner because members are built in order and its constructor takes
    // references to them.
    sim::Clock clock;
    sim::Bus bus;
    sim::Gpio gpio{bus};
    test::PacketRecorder output;
    sim::CableNetwork network;
    sim::CableTuner tuner{clock, bus, gpio, RESET_PIN, output, network, GetParam()};
};

INSTANTIATE_TEST_SUITE_P(BothVariants, CableTunerModel, testing::Values(Variant::V0, Variant::V1));

TEST_P(CableTunerModel, ResetValuesAndIdentity)
{
    EXPECT_EQ(read(26), GetParam() == Variant::V0 ? 124 : 0x85);
    EXPECT_EQ(read(17), 0);
    EXPECT_EQ(read(23), 0xFF);
    EXPECT_EQ(read(24), 0xFF);
    EXPECT_EQ(read(47), 0xFF);
    EXPECT_EQ(read(22), 0x0F);
    EXPECT_EQ(read(40), 0);
    EXPECT_TRUE(write(40, 0x1C));
    EXPECT_EQ(read(40), 0x1C);
    EXPECT_TRUE(write(26, 1)); // read-only: acknowledged and ignored
    EXPECT_NE(read(26), 1);
}

TEST_P(CableTunerModel, ResetLineSilencesAndRestores)
{
    write(40, 0x1C);
    gpio.set_external(RESET_PIN, false);
    EXPECT_FALSE(write(40, 1));
    EXPECT_EQ(read(40), -1);
    gpio.set_external(RESET_PIN, true);
    // The 0x1C from before the reset is gone: the rising edge cleared the registers.
    EXPECT_EQ(read(40), 0);
}

TEST_P(CableTunerModel, PllAnswersOnlyThroughTheOpenGate)
{
    EXPECT_FALSE(pll(474000));
    EXPECT_TRUE(write(15, 0x80));
    EXPECT_TRUE(pll(474000));
    EXPECT_EQ(pll_status(), 0);
    clock.advance(sim::CableTuner::PLL_SETTLE_TIME);
    EXPECT_EQ(pll_status(), 0x28);
    EXPECT_EQ(tuner.tuned_frequency_hz(), 474'000'000);
    // A stuck PLL still acknowledges and reads 0; with the gate closed, as below, nothing answers
    // and the helper returns -1.
    tuner.set_pll_stuck(true);
    EXPECT_EQ(pll_status(), 0);
    write(15, 0);
    EXPECT_EQ(pll_status(), -1);
}

TEST_P(CableTunerModel, LocksAfterTheAcquisitionAndPlaysTheStreamPadded)
{
    tune(474000, 6'900'000, 64);
    // The symbol rate in the registers is a little below 6.9 MHz.
    clock.advance(acquisition(6'900'000) - sim::MICROSECOND);
    EXPECT_FALSE(tuner.locked());
    EXPECT_EQ(read(17), 0);
    clock.advance(2 * sim::MICROSECOND);
    EXPECT_TRUE(tuner.locked());
    EXPECT_EQ(read(17), 0x0E);
    EXPECT_EQ(tuner.transponder(), &network[0]);

    output = {};
    clock.advance(100 * MILLISECOND);
    // 38,152,941 bit/s for 0.1 s makes 2536 packets of 1504 bits. About 25 fall in a millisecond,
    // so the tolerance of 26 is one burst.
    const size_t channel_packets = network[0].channel_rate() / 10 / (188 * 8);
    EXPECT_NEAR(output.arrivals.size(), channel_packets, 26) << "bursts of a millisecond";
    size_t own = 0;
    // Null packets have PID 0x1FFF, so a packet whose five high PID bits are not all ones comes
    // from the stream. At 4,000,000 bit/s, 265 of them are expected.
    for (size_t i = 0; i < output.arrivals.size(); ++i)
        own += (output.bytes[i * 188 + 1] & 0x1F) != 0x1F;
    EXPECT_NEAR(own, 4'000'000 / 10 / (188 * 8), 3);
}

TEST_P(CableTunerModel, TuningsOutsideTheCaptureRangeNeverLock)
{
    // 500 kHz exceeds the 200 kHz capture range, and the symbol rates miss by 25,000 and 10,000
    // where 6,900 is allowed: status 0. With only the modulation wrong, the timing bit 0x02
    // remains.
    const struct {
        uint32_t frequency_khz, symbol_rate;
        unsigned qam;
        uint8_t status;
    } cases[] = {
        {474500, 6'900'000, 64, 0}, {473500, 6'900'000, 64, 0},     {474000, 6'875'000, 64, 0},
        {474000, 6'910'000, 64, 0}, {474000, 6'900'000, 128, 0x02}, {474000, 6'900'000, 16, 0x02},
    };
    for (const auto &tuning : cases) {
        tune(tuning.frequency_khz, tuning.symbol_rate, tuning.qam);
        clock.advance(sim::SECOND);
        EXPECT_FALSE(tuner.locked()) << tuning.frequency_khz << " " << tuning.symbol_rate;
        EXPECT_EQ(read(17), tuning.status) << tuning.frequency_khz << " " << tuning.qam;
        EXPECT_TRUE(output.bytes.empty());
    }
    // 62.5 kHz away and 0.05 % slower is still inside.
    tune(474062, 6'896'600, 64);
    clock.advance(sim::SECOND);
    EXPECT_TRUE(tuner.locked());
}

TEST_P(CableTunerModel, CableOutDropsLockAtOnceAndCableInRestoresIt)
{
    tune(474000, 6'900'000, 64);
    clock.advance(sim::SECOND);
    ASSERT_TRUE(tuner.locked());
    tuner.set_cable(false);
    EXPECT_FALSE(tuner.locked());
    EXPECT_EQ(read(24), 0xFF);
    output = {};
    clock.advance(sim::SECOND);
    EXPECT_TRUE(output.bytes.empty());

    tuner.set_cable(true);
    clock.advance(acquisition(6'900'000) - sim::MICROSECOND);
    EXPECT_FALSE(tuner.locked());
    clock.advance(2 * sim::MICROSECOND);
    EXPECT_TRUE(tuner.locked());
}

TEST_P(CableTunerModel, LevelAndQualityRegisters)
{
    write(59, 0x91); // variant 0's references, as its driver sets them
    write(53, 0xFF);
    tune(474000, 6'900'000, 64);
    clock.advance(sim::SECOND);
    ASSERT_TRUE(tuner.locked());
    EXPECT_EQ(read(24), 100 - 71);
    // Modulo 256 this is 145 - 37 + 255 - 36 = 327, less 256 = 71.
    EXPECT_EQ((0x91 - read(47) + 0xFF - read(23)) & 0xFF, 71);
    // For quality 88 the count is 20,725, and 20,725 / 1658 rounds down to 12.
    const int errors = (read(22) & 0x0F) << 16 | read(21) << 8 | read(20);
    EXPECT_EQ(100 - errors / 1658, 88);
    EXPECT_EQ(read(80), 0);
    EXPECT_EQ(read(81), 0);

    // One PLL step below: 62.5 kHz off, x = 218.
    tune(473938, 6'900'000, 64);
    clock.advance(sim::SECOND);
    EXPECT_EQ(tuner.tuned_frequency_hz(), 473'937'500);
    // The high byte carries the sign, hence the cast. Here it is 27 x 8 | 2 = 218.
    const int x = static_cast<int8_t>(read(80)) * 8 | read(81) >> 5;
    EXPECT_EQ(x, 62'500 * 7 / 2000);
}

TEST_P(CableTunerModel, RefusedTransfers)
{
    tuner.refuse(Transfer::RegisterWrite, 2);
    EXPECT_FALSE(write(40, 1));
    EXPECT_FALSE(write(40, 1));
    // A read is another kind of transfer, so it goes through and shows that neither refused write
    // had an effect.
    EXPECT_EQ(read(40), 0);
    EXPECT_TRUE(write(40, 1));

    tuner.refuse(Transfer::RegisterRead);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(read(40), -1);
    tuner.clear_faults();
    EXPECT_EQ(read(40), 1);

    write(15, 0x80);
    tuner.refuse(Transfer::PllWrite, 1);
    // The second byte is refused and the helper sends no more, so the stop finds an incomplete
    // write and the PLL stays untuned.
    EXPECT_FALSE(pll(474000));
    EXPECT_EQ(tuner.tuned_frequency_hz(), 0);
    tuner.refuse(Transfer::PllRead, 1);
    EXPECT_EQ(pll_status(), -1);
    // The refused status read above ended without a stop; the start of this write clears its
    // leftover byte count.
    EXPECT_TRUE(pll(474000));
    EXPECT_EQ(tuner.tuned_frequency_hz(), 474'000'000);
}

TEST_P(CableTunerModel, ACarrierWithoutAStreamCarriesNullPackets)
{
    // Has to happen before the lock, which is when the model takes the stream from the network.
    network[0].stream = nullptr;
    tune(474000, 6'900'000, 64);
    clock.advance(sim::SECOND);
    ASSERT_TRUE(tuner.locked());
    ASSERT_FALSE(output.bytes.empty());
    for (size_t i = 0; i < output.bytes.size(); i += 188)
        EXPECT_EQ(output.bytes[i + 1] << 8 | output.bytes[i + 2], 0x1FFF);
}

} // namespace
