// Tests of the cable front-end driver, through the I2C driver against the front-end model.
#include "mw/tuner/qam.h"

#include <algorithm>

#include "drv/minta/gpio/gpio.h"
#include "mw/tuner/testing/tuner_params.h"
#include "tests/support/machine.h"

using testing::Contains;
using testing::HasSubstr;
using Variant = sim::CableTuner::Variant;
using Transfer = sim::CableTuner::Transfer;

namespace
{

using test::tuning;

// Runs the driver on a simulated board, once per demodulator variant, and judges it by the bytes
// on the I2C bus, the model's registers and the console text. A test passes its body to
// run_driver(), which brings up GPIO and I2C, binds both tuners and starts the bus trace first. A
// body that tunes twice calls trace() after each tuning to keep the two recordings apart. Faults
// such as refused transfers or a stuck PLL are set on board.tuner_a, the model behind tuner 1.
constexpr uint8_t TUNER_1 = 1;

// The model takes hertz, symbols per second and the plain QAM order, whereas tuning() takes kHz,
// ksymbol/s and a code: 474'000'000, 6'900'000, 64 here matches 474000, 6900, 2 there. The level
// 64 and quality 81 are the figures the signal test expects back.
sim::CableTransponder carrier(uint32_t frequency_hz, uint32_t symbol_rate, uint32_t qam)
{
    return {.frequency_hz = frequency_hz,
            .symbol_rate = symbol_rate,
            .qam = qam,
            .signal_level = 64,
            .signal_quality = 81};
}

sim::BoardConfig config_for(Variant variant)
{
    sim::BoardConfig config;
    // The order counts: Tunes474MHzAndLocks compares the tuned transponder with network[0].
    config.network = {carrier(474'000'000, 6'900'000, 64), carrier(150'000'000, 6'900'000, 64),
                      carrier(610'000'000, 6'900'000, 256)};
    config.tuner_variant = variant;
    return config;
}

/// "S 18 RR VV P" in the bus trace.
bool is_register_write(const std::string &line)
{
    // "S 18 0F 80 P" is 12 characters long. The register selection of a read, such as "S 18 11",
    // is shorter, and PLL transfers start with "S C2", so neither is taken for a write.
    return line.size() == 12 && line.starts_with("S 18 ") && line.ends_with(" P");
}

int always_tuning(uint8_t)
{
    // With 1 the driver's sequences run to their end instead of giving up between steps.
    return 1;
}

class FrontEndDriver : public testing::TestWithParam<Variant>, public test::Machine
{
protected:
    FrontEndDriver() : Machine(config_for(GetParam())) {}

    bool v1() const { return GetParam() == Variant::V1; }

    void run_driver(const std::function<void()> &body)
    {
        run([&] {
            gpio_init();
            // A failed assertion leaves this lambda, so the body does not run on a bus that is not
            // up.
            ASSERT_EQ(i2c_init(), 0);
            // Tuner 1 is on bus 1 and tuner 2 on bus 0, the same pairing that
            // drv_tuner_manager_init() makes.
            drv_qam_bind(1, i2c_get_bus_ops(1), always_tuning);
            drv_qam_bind(2, i2c_get_bus_ops(0), always_tuning);
            drv_qam_reset(1);
            board.i2c1.start_trace();
            body();
        });
    }

    std::vector<std::string> trace() { return board.i2c1.take_trace(); }

    static size_t find(const std::vector<std::string> &lines, const std::string &line,
                       size_t from = 0)
    {
        // An absent line gives lines.size(), so a test for "less than size" means found. The min()
        // keeps the start in range when `from` is itself such a result.
        return std::find(lines.begin() + std::min(from, lines.size()), lines.end(), line) -
               lines.begin();
    }

    /// The demodulator register writes, as "RR VV".
    static std::vector<std::string> register_writes(const std::vector<std::string> &lines)
    {
        std::vector<std::string> writes;
        for (const std::string &line : lines) {
            // Cuts from position 5: "S 18 0F 80 P" gives "0F 80".
            if (is_register_write(line))
                writes.push_back(line.substr(5, 5));
        }
        return writes;
    }

    static size_t count_of(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::count(lines.begin(), lines.end(), line);
    }
};

INSTANTIATE_TEST_SUITE_P(BothVariants, FrontEndDriver, testing::Values(Variant::V0, Variant::V1));

TEST_P(FrontEndDriver, Tunes474MHzAndLocks)
{
    std::vector<std::string> lines;
    run_driver([&] {
        const auto p = tuning(474000, 6900, 2);
        drv_qam_tune(TUNER_1, &p);
        lines = trace();
        EXPECT_EQ(drv_qam_is_locked(TUNER_1), 1);
    });
    const size_t gate_open = find(lines, "S 18 0F 80 P");
    // N = (474 + 36.125) / 0.0625 = 8162 = 0x1FE2, sent high byte first.
    const size_t pll = find(lines, v1() ? "S C2 1F E2 86 84 P" : "S C2 1F E2 86 04 P");
    // Searching from the PLL write finds the closing of the gate that follows it. If the PLL write
    // is missing, both positions equal lines.size() and the order check below fails.
    const size_t gate_closed = find(lines, "S 18 0F 00 P", pll);
    EXPECT_LT(gate_open, pll);
    EXPECT_LT(pll, gate_closed);
    EXPECT_LT(gate_closed, lines.size());
    // In variant 1 the read is absent, so find() gives lines.size(), which is not below
    // gate_closed.
    EXPECT_EQ(find(lines, "S C3 28 P", pll) < gate_closed, !v1()) << "only variant 0 reads it";

    const auto writes = register_writes(lines);
    EXPECT_THAT(writes, Contains(v1() ? "37 A5" : "37 FC"));
    EXPECT_THAT(writes, Contains(v1() ? "38 FD" : "38 07"));
    EXPECT_EQ(board.tuner_a.reg(3) & 0xC0, 0) << "decimation 0";
    EXPECT_EQ(board.tuner_a.reg(v1() ? 61 : 14) & (v1() ? 0x80 : 0x10), 0) << "h 0";
    EXPECT_EQ(board.tuner_a.transponder(), &board.network[0]);
}

TEST_P(FrontEndDriver, BandAndControlBytes)
{
    std::vector<std::string> lines_150, lines_256;
    run_driver([&] {
        const auto low = tuning(150000, 6900, 2);
        drv_qam_tune(TUNER_1, &low);
        lines_150 = trace();
        const auto dense = tuning(610000, 6900, 4);
        drv_qam_tune(TUNER_1, &dense);
        lines_256 = trace();
        EXPECT_EQ(drv_qam_is_locked(TUNER_1), 1);
    });
    // N = (150 + 36.125) / 0.0625 = 2978 = 0x0BA2; (610 + 36.125) / 0.0625 = 10338 = 0x2862.
    EXPECT_THAT(lines_150, Contains(v1() ? "S C2 0B A2 86 81 P" : "S C2 0B A2 86 02 P"));
    // The third byte is C6 only for variant 1 with 256-QAM. The last byte changes with the
    // frequency: 81 or 02 at 150 MHz, 84 or 04 at 610 MHz.
    EXPECT_THAT(lines_256, Contains(v1() ? "S C2 28 62 C6 84 P" : "S C2 28 62 86 04 P"));
}

TEST_P(FrontEndDriver, VariantOneTriesTenTimesFor256QamAndFourOtherwise)
{
    if (!v1())
        GTEST_SKIP() << "variant 1's lock wait";
    std::vector<std::string> dense, other;
    run_driver([&] {
        const auto wrong_256 = tuning(474000, 6900, 4); // the carrier is 64-QAM
        drv_qam_tune(TUNER_1, &wrong_256);
        // Taken before the lock query below, so that the query's own register reads are not
        // counted as tries.
        dense = trace();
        const auto wrong_16 = tuning(474000, 6900, 0);
        drv_qam_tune(TUNER_1, &wrong_16);
        other = trace();
        EXPECT_EQ(drv_qam_is_locked(TUNER_1), 0);
    });
    // Each try selects register 0x11 once, so the count of these lines is the number of tries.
    EXPECT_EQ(count_of(dense, "S 18 11"), 10u);
    EXPECT_EQ(count_of(other, "S 18 11"), 4u);
}

TEST_P(FrontEndDriver, TuningsOffTheCarrierNeverLock)
{
    // Each entry misses the 474 MHz carrier in one value: 500 kHz, 25 ksymbol/s, or 128-QAM
    // instead of 64.
    const tuner_tp_params wrong[] = {tuning(474500, 6900, 2), tuning(474000, 6875, 2),
                                     tuning(474000, 6900, 3)};
    run_driver([&] {
        for (const auto &p : wrong) {
            drv_qam_tune(TUNER_1, &p);
            EXPECT_EQ(drv_qam_is_locked(TUNER_1), 0) << p.frequency << " " << p.symbolate;
            EXPECT_EQ(drv_qam_get_signal_quality(TUNER_1, 1), 0);
        }
    });
}

TEST_P(FrontEndDriver, UnsettledPllResetsTheTunerAndLeavesTheDemodulator)
{
    if (v1())
        GTEST_SKIP() << "variant 1 does not read the PLL";
    board.tuner_a.set_pll_stuck(true);
    std::vector<std::pair<sim::Time, bool>> reset_line;
    std::vector<std::string> lines;
    run_driver([&] {
        // The watch starts after run_driver() has done its own reset, so it sees only the reset
        // made by the tuning.
        board.gpio.watch(12, [&](bool high) { reset_line.emplace_back(now(), high); });
        const auto p = tuning(474000, 6900, 2);
        drv_qam_tune(TUNER_1, &p);
        lines = trace();
    });
    EXPECT_THAT(console(), HasSubstr("\n Error : Tuner PLL IC unlocked!"));
    ASSERT_EQ(reset_line.size(), 2u) << "1 (already), 0, 1";
    EXPECT_FALSE(reset_line[0].second);
    EXPECT_TRUE(reset_line[1].second);
    EXPECT_GE(reset_line[1].first - reset_line[0].first, sim::MILLISECOND);
    for (const std::string &write : register_writes(lines))
        EXPECT_EQ(write.substr(0, 2), "0F") << "only the gate";
}

TEST_P(FrontEndDriver, FailedWritesAreTriedFiveTimes)
{
    // Five refusals use up all tries of the first write; the second write then succeeds at once.
    board.tuner_a.refuse(Transfer::RegisterWrite, 5);
    run_driver([&] {
        take_console();
        EXPECT_EQ(drv_qam_write(TUNER_1, 40, 0x1C), -1);
        EXPECT_EQ(drv_qam_write(TUNER_1, 40, 0x1C), 0);
    });
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "a G060D i2c write error\n";
    const std::string text = take_console();
    // One G in each of the five try messages and one in the closing error line make 6.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'G'), 6) << text;
    EXPECT_THAT(text, HasSubstr("a G060D i2c write error\n"));
    EXPECT_THAT(text, HasSubstr("IIC Write error G060D Happen 1\n"));
    EXPECT_EQ(board.tuner_a.reg(40), 0x1C);
}

TEST_P(FrontEndDriver, AFailedIdentityReadLeavesTheVariantOpen)
{
    board.tuner_a.refuse(Transfer::RegisterRead, 5);
    std::vector<std::string> first, second;
    run_driver([&] {
        const auto p = tuning(474000, 6900, 2);
        drv_qam_tune(TUNER_1, &p);
        first = trace();
        drv_qam_tune(TUNER_1, &p);
        second = trace();
        EXPECT_EQ(drv_qam_is_locked(TUNER_1), 1);
    });
    EXPECT_THAT(console(), HasSubstr("IIC Read error G060D Happen 1\n"));
    // 0x1A is register 26, the identification register, selected once per try.
    EXPECT_EQ(count_of(first, "S 18 1A"), 5u);
    EXPECT_TRUE(register_writes(first).empty()) << "no tuning without the variant";
    // A single read shows that the variant was still open and that the first try succeeded.
    EXPECT_EQ(count_of(second, "S 18 1A"), 1u);
    EXPECT_FALSE(register_writes(second).empty());
}

TEST_P(FrontEndDriver, LevelAndQualityComeFromTheSignalAndAreUnknownWithout)
{
    run_driver([&] {
        // Nothing is tuned yet, so there is no lock and the level is 0 even with `valid` 1.
        EXPECT_EQ(drv_qam_get_signal_level(TUNER_1, 1), 0);
        const auto p = tuning(474000, 6900, 2);
        drv_qam_tune(TUNER_1, &p);
        EXPECT_EQ(drv_qam_get_signal_level(TUNER_1, 1), 64);
        // Repeated because of the jitter: each reading may lie up to 2 below the model's 81.
        for (int i = 0; i < 10; ++i) {
            const int quality = drv_qam_get_signal_quality(TUNER_1, 1);
            EXPECT_GE(quality, 79);
            EXPECT_LE(quality, 81);
        }
        EXPECT_EQ(drv_qam_get_signal_level(TUNER_1, 0), 0) << "invalid parameters";
        board.tuner_a.set_cable(false);
        EXPECT_EQ(drv_qam_get_signal_level(TUNER_1, 1), 0);
        EXPECT_EQ(drv_qam_get_signal_quality(TUNER_1, 1), 0);
        board.tuner_a.refuse(Transfer::RegisterRead);
        board.tuner_a.set_cable(true);
        // The cable is back and has a second to settle, so the 0 is put down to the refused read,
        // not to a missing signal.
        test::Machine::sleep(sim::SECOND);
        EXPECT_EQ(drv_qam_is_locked(TUNER_1), 0) << "a failed status read";
    });
}

} // namespace
