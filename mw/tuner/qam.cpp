// The cable front-end driver.
#include "mw/tuner/qam.h"

#include <algorithm>

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/timebase.h"
#include "platform/kernel/kernel.h"

namespace
{

// ---- Devices and registers

constexpr uint8_t DEMOD_WRITE = 0x18;
constexpr uint8_t DEMOD_READ = 0x19;
// As with the demodulator, the read address is the write address with its lowest bit set.
constexpr uint8_t PLL_WRITE = 0xC2;
constexpr uint8_t PLL_READ = 0xC3;

constexpr uint8_t FLAGS_REGISTER_WRITE = 0x30;
// Used for a write without data that only sets up the read after it.
constexpr uint8_t FLAGS_POINTER = 0xF0;
constexpr uint8_t FLAGS_PLAIN = 0x10;

// The gate bit is set around the PLL's transfers and cleared after them.
constexpr uint8_t REG_GATE = 15;
constexpr uint8_t GATE_OPEN = 0x80;
constexpr uint8_t REG_STATUS = 17;
constexpr uint8_t REG_IDENTITY = 26;
constexpr uint8_t IDENTITY_VARIANT_0 = 124;

// Variant 1 counts as locked with timing, lock and FEC all set. Variant 0 needs the lock bit set
// and the inverted bit clear.
constexpr uint8_t STATUS_TIMING = 0x02;
constexpr uint8_t STATUS_LOCK = 0x04;
constexpr uint8_t STATUS_FEC = 0x08;
constexpr uint8_t STATUS_INVERTED = 0x40;
// Either of the two bits is enough for the PLL to count as settled.
constexpr uint8_t PLL_SETTLED_BITS = 0x28;

constexpr int TRIES = 5;

constexpr float TUNER_IF_MHZ = 36.125f;
constexpr float PLL_STEP_MHZ = 0.0625f;
constexpr uint32_t CLOCK_VARIANT_1 = 58666666;
constexpr uint32_t CLOCK_VARIANT_0 = 58000000;

// IF register values, in the demodulators' own integer arithmetic.
constexpr int32_t IF_VARIANT_1 =
    ((36125000 / 1000 << 15) + CLOCK_VARIANT_1 / 1000) / (CLOCK_VARIANT_1 / 2000) - 40960;
// The 64-bit signed arithmetic lets the difference go below zero although the clock is unsigned:
// 36125000 - 36250000 is -125000, times 2048 and divided by 58000000 it is cut to -4.
constexpr int32_t IF_VARIANT_0 = static_cast<int32_t>(
    (int64_t{36125000 - int64_t{CLOCK_VARIANT_0} * 5 / 8} << 11) / CLOCK_VARIANT_0);
// Both values are negative and are later split into register bytes by masking their two's
// complement form.
static_assert(IF_VARIANT_1 == -603 && IF_VARIANT_0 == -4);

// One more than 700 squared, so an offset of exactly 700 still passes the "less than" test.
constexpr int OFFSET_LIMIT_SQUARED = 490001;
// The highest step number. Step 0 is tried as well, which makes six positions.
constexpr int OFFSET_STEPS = 5;
constexpr int FIRST_WAITS = 4;
constexpr uint32_t ERRORS_PER_QUALITY_STEP = 1658;

/// Register values per modulation code.
struct variant_1_modulation {
    // Rows are indexed by the modulation code. reg0 goes in under the mask 0x1C, while the others
    // replace their whole registers.
    uint8_t reg0, reg5, reg8, reg9, reg180, reg182;
};
constexpr variant_1_modulation VARIANT_1_MODULATION[] = {
    {0x00, 0x87, 0xA2, 0x91, 0x8C, 0x57}, {0x04, 0x64, 0x74, 0x96, 0x8C, 0x57},
    {0x08, 0x46, 0x43, 0x6A, 0x6A, 0x44}, {0x0C, 0x36, 0x34, 0x7E, 0x78, 0x4C},
    {0x10, 0x26, 0x23, 0x6C, 0x5C, 0x3C},
};
struct variant_0_modulation {
    uint8_t reg0, reg1, reg5, reg8, reg9;
};
constexpr variant_0_modulation VARIANT_0_MODULATION[] = {
    {0x00, 0x8C, 0x87, 0xA2, 0x91}, {0x04, 0x8C, 0x64, 0x74, 0x96}, {0x08, 0x6A, 0x46, 0x43, 0x6A},
    {0x0C, 0x78, 0x30, 0x30, 0x7E}, {0x10, 0x5C, 0x26, 0x23, 0x6B},
};
// The last row of both tables. drv_qam_tune refuses anything above it before a table is indexed,
// so the three must change together.
constexpr uint8_t MAX_MODULATION = 4;

// ---- State

struct qam_tuner {
    // Null until drv_qam_bind is called. Transfers then fail at once without a try.
    const i2c_bus_ops *bus = nullptr;
    // May stay null, in which case no sequence is given up on the manager's account.
    int (*is_tuning)(uint8_t tuner) = nullptr;
    // Set while drv_qam_tune runs. It turns away a second tuning of the same tuner and makes lock,
    // level and quality read 0.
    uint8_t busy = 0;
    uint8_t last_modulation = 0;
};

struct qam_driver {
    // Held once for both tuners: the first good identity reading, from whichever tuner is tuned
    // first, decides for both.
    uint8_t variant = 0;
    uint8_t variant_known = 0;
    uint8_t first_waits = FIRST_WAITS;
    uint8_t first_lock_test = 1;
    uint32_t jitter_seed = 1;
    qam_tuner tuners[2];
};

qam_driver qam;

// Tuner 1 is the first entry, and every other number falls to the second, so the index stays
// within the array.
qam_tuner &unit(uint8_t tuner)
{
    return qam.tuners[tuner == 1 ? 0 : 1];
}

char letter(uint8_t tuner)
{
    return tuner == 1 ? 'a' : 'b';
}

/// The small jitter of a locked quality reading, 0-2, from a seeded source so that runs repeat.
int jitter()
{
    // A linear congruential step that relies on unsigned wraparound. The low bits of such a
    // generator repeat quickly, so the result is taken from bit 16 up; a seed of 1 gives
    // 1103527590, then 16838, and a remainder of 2.
    qam.jitter_seed = qam.jitter_seed * 1103515245u + 12345u;
    return static_cast<int>((qam.jitter_seed >> 16) % 3);
}

void sleep_ms(int ms)
{
    // Rounds up to ticks of 10 ms, so a short wait is not lost: 1 ms becomes one tick and 50 ms
    // five.
    taskDelay((ms + 9) / 10);
}

// ---- Transfers

int write_once(const i2c_bus_ops &bus, uint8_t reg, uint8_t value)
{
    bus.lock();
    const int result = bus.write(DEMOD_WRITE, reg, 1, &value, FLAGS_REGISTER_WRITE);
    bus.unlock();
    return result;
}

// The pointer write and the read share one hold of the lock, so no other user of the bus can come
// between them. If the pointer write fails there is no read, and the value is left as it was.
int read_once(const i2c_bus_ops &bus, uint8_t reg, uint8_t *value)
{
    uint8_t none = 0;
    bus.lock();
    int result = bus.write(DEMOD_WRITE, reg, 0, &none, FLAGS_POINTER);
    if (result == 0)
        result = bus.read(DEMOD_READ, 0, 1, value, FLAGS_PLAIN);
    bus.unlock();
    return result;
}

// ---- Tuning sequences

/// One tuning sequence: its steps do nothing once it has been given up, either because the tuner
/// manager has moved on or because a register could not be read.
class sequence
{
public:
    sequence(uint8_t tuner, uint32_t symbol_rate) : tuner_(tuner), symbol_rate_(symbol_rate) {}

    bool going() const { return going_; }

    // Asks the tuner manager whether this tuning is still wanted. Once the answer has been no,
    // later calls do not ask again and the sequence cannot resume.
    bool check()
    {
        const qam_tuner &t = unit(tuner_);
        if (going_ && t.is_tuning && !t.is_tuning(tuner_))
            going_ = false;
        return going_;
    }
    void W(uint8_t reg, uint8_t value)
    {
        // A failed write does not end the sequence; drv_qam_write has by then used up its own
        // tries.
        if (going_)
            drv_qam_write(tuner_, reg, value);
    }
    void M(uint8_t reg, uint8_t mask, uint8_t value)
    {
        // Only -2, a failed read of the old value, gives the sequence up. A failed write, -1, lets
        // it go on.
        if (going_ && drv_qam_modify(tuner_, reg, mask, value) == -2)
            going_ = false;
    }
    uint8_t read(uint8_t reg)
    {
        // A sequence that has been given up reads 0, which looks like a status with no bits set.
        // Callers test going() to tell the two apart.
        uint8_t value = 0;
        if (going_ && drv_qam_read(tuner_, reg, &value) != 0)
            going_ = false;
        return value;
    }
    void sleep(int ms)
    {
        if (going_)
            sleep_ms(ms);
    }
    /// Variant 0's wait for `count` symbols, in steps of 10 ms with a check before each.
    void wait_symbols(uint32_t count)
    {
        if (!going_)
            return;
        // The symbols are turned into rounded milliseconds, then into ticks plus one. 80000
        // symbols at 6900000 per second are 12 ms and so two ticks. The rate is a divisor and must
        // not be 0.
        int ticks = static_cast<int>(((count * 1000 + symbol_rate_ / 2) / symbol_rate_) / 10 + 1);
        // The first four waits of the driver, counted over both tuners, last 20 ms longer.
        if (qam.first_waits > 0) {
            --qam.first_waits;
            ticks += 2;
        }
        for (int i = 0; i < ticks && check(); ++i)
            sleep_ms(10);
    }
    /// Stops the sequence: the rest of it is skipped.
    void stop() { going_ = false; }

private:
    uint8_t tuner_;
    uint32_t symbol_rate_;
    bool going_ = true;
};

// The band edges belong to different sides: 445 MHz is still in the middle band, while the lower
// limit itself already is. At 150 MHz variant 0 uses the middle band and variant 1 still the low
// one.
uint8_t pll_band(uint8_t variant, float mhz)
{
    if (variant == 1)
        return mhz < 153 ? 0x81 : mhz <= 445 ? 0x82 : 0x84;
    return mhz < 150 ? 0x01 : mhz <= 445 ? 0x02 : 0x04;
}

void pll_bytes(float mhz, uint8_t control, uint8_t band, uint8_t bytes[4])
{
    // The divider counts steps of 62.5 kHz up to the wanted frequency plus the IF. For 306 MHz,
    // 342.125 / 0.0625 is 5474, sent as 0x15 and 0x62.
    uint32_t n = static_cast<uint32_t>((mhz + TUNER_IF_MHZ) / PLL_STEP_MHZ);
    const float rest_khz = (mhz + TUNER_IF_MHZ) * 1000 - static_cast<float>(n) * 62.5f;
    // The cast has cut the fraction off, so a rest of more than half a step moves to the next one:
    // 306.04 MHz leaves 40 kHz and takes 5475.
    if (rest_khz > 31.25f)
        ++n;
    // The divider has 15 bits here; the top bit of the first byte stays clear.
    bytes[0] = (n >> 8) & 0x7F;
    bytes[1] = n & 0xFF;
    bytes[2] = control;
    bytes[3] = band;
}

void init_variant_1(sequence &s)
{
    constexpr int32_t n = IF_VARIANT_1;
    s.check();
    // These two bits stay set for 100 ms and during the next three accesses, and are then cleared,
    // with 10 ms more before the setup goes on.
    s.M(42, 0x03, 0x03);
    s.sleep(100);
    s.check();
    s.W(40, 0x0A);
    s.W(41, 0x80);
    s.M(0, 0x23, 0x03);
    s.M(42, 0x03, 0);
    s.sleep(10);
    s.check();
    s.M(31, 0x80, 0);
    s.M(230, 0x0C, 0x80);
    s.M(3, 0x08, 0x08);
    s.M(46, 0xB0, 0x30);
    s.W(1, 0x35);
    s.M(30, 0x80, 0x80);
    s.W(27, 0xC8);
    s.M(46, 0x08, 0);
    s.M(46, 0x02, 0);
    s.W(59, 0x82);
    s.W(60, 0x3C);
    s.W(53, 0xFF);
    s.W(54, 0);
    s.W(6, 0x77);
    s.M(28, 0x30, 0x30);
    s.check();
    // -603 is 0xFDA5 in 16 bits, so register 55 gets 0xA5 and register 56 gets 0x7D with its top
    // bit set, 0xFD.
    s.W(55, n & 0xFF);
    s.W(56, ((n >> 8) & 0x7F) | 0x80);
    s.W(2, 0x93);
    s.W(45, 0x96);
    s.M(18, 0x01, 0x01);
    s.M(43, 0x01, 0x01);
    s.W(32, 0x04);
    s.M(44, 0x03, 0);
    s.M(0, 0x03, 0x02);
    s.W(2, 0x93);
}

// Does not ask the tuner manager between its steps. For variant 0 the first question comes with
// the first wait in acquire_variant_0, and until then only a failed register read ends the
// sequence.
void init_variant_0(sequence &s)
{
    constexpr int32_t n = IF_VARIANT_0;
    s.W(40, 0x1C);
    s.W(41, 0);
    s.W(42, 0x11);
    s.M(42, 0x10, 0);
    s.M(46, 0x08, 0x08);
    s.W(52, 0x80);
    s.M(27, 0x01, 0x01);
    s.M(27, 0x30, 0x30);
    s.M(3, 0x10, 0);
    s.M(3, 0x08, 0x08);
    s.M(2, 0x20, 0x20);
    s.M(2, 0x04, 0);
    s.M(46, 0x02, 0);
    s.W(59, 0x91);
    s.W(60, 0x64);
    s.W(53, 0xFF);
    s.W(54, 0x3C);
    s.M(14, 0x03, 0x03);
    s.W(61, 0);
    s.M(18, 0x01, 0x01);
    s.M(43, 0x01, 0x01);
    s.M(6, 0x70, 0x70);
    s.M(6, 0x01, 0x01);
    s.M(28, 0x20, 0x20);
    s.M(28, 0x08, 0x08);
    s.W(55, n & 0xFF);
    // Only ten bits of the value are used: for -4 register 55 gets 0xFC and register 56 gets 0x03
    // with bit 2 added, 0x07.
    s.W(56, ((n >> 8) & 0x03) | 0x04);
    s.M(2, 0x03, 0x03);
    s.W(45, 0x94);
    s.W(32, 0x7A);
    s.M(32, 0x01, 0);
    s.M(32, 0x08, 0);
    s.M(32, 0xF0, 0);
    // Cleared and then set, so that the bit rises whatever state it was in.
    s.M(43, 0x40, 0);
    s.M(43, 0x40, 0x40);
    s.M(16, 0xC0, 0x80);
    s.W(44, 0x0D);
    s.M(0, 0x20, 0x20);
}

void set_symbol_rate(sequence &s, uint8_t variant, uint32_t sr)
{
    const uint32_t fs = variant == 1 ? CLOCK_VARIANT_1 : CLOCK_VARIANT_0;
    // Tenths of the symbol rate, to match divisors that are ten times the real ratio. Variant 0
    // raises the rate by 240 millionths before it is compared.
    const uint32_t rate = variant == 1 ? sr / 10 : (sr * 240 / 1000000 + sr) / 10;
    static constexpr uint32_t DIVISORS[] = {984, 640, 492, 320, 246, 160, 123};
    int bracket = 0;
    // Finds the first limit above the rate. For variant 1 at 3000000, 300000 is under 58666666 /
    // 160 = 366666, which is bracket 5 and gives d 1, h 0. A rate above all the limits ends in
    // bracket 7.
    while (bracket < 7 && !(rate < fs / DIVISORS[bracket]))
        ++bracket;
    // Brackets 0-7: d 3 h 1, d 3 h 0, d 2 h 1, ... d 0 h 1, d 0 h 0.
    const uint8_t d = static_cast<uint8_t>(3 - bracket / 2);
    const uint8_t h = bracket % 2 == 0 && bracket < 7 ? 1 : 0;

    if (variant == 1) {
        s.check();
        s.M(61, 0x80, h << 7);
    } else {
        s.M(14, 0x10, h << 4);
    }
    s.M(3, 0xC0, d << 6);
    // Sixteen times the clock, halved d times, over the symbol rate, rounded and capped to fit one
    // register. At 6900000 with d 0 and variant 1 this is 136.
    const uint32_t b = std::min<uint32_t>(255, (((16 * fs) >> d) + sr / 2) / sr);
    // The symbol rate as a fraction of the clock, scaled by 2 to the power 24 and doubled for each
    // step of d. It is written to registers 10 to 12, lowest byte first.
    const float per_symbol = static_cast<float>(1u << (24 + d)) / static_cast<float>(fs);
    const auto r = static_cast<uint32_t>(per_symbol * static_cast<float>(sr));
    s.W(10, r & 0xFF);
    s.W(11, (r >> 8) & 0xFF);
    s.W(12, (r >> 16) & 0xFF);
    s.W(13, static_cast<uint8_t>(b));
}

// Expects a code that drv_qam_tune has already checked against MAX_MODULATION. The mask on
// register 0 keeps the bits that the initialisation set there.
void set_modulation(sequence &s, uint8_t variant, uint8_t modulation)
{
    if (variant == 1) {
        const variant_1_modulation &m = VARIANT_1_MODULATION[modulation];
        s.check();
        s.W(5, m.reg5);
        s.W(8, m.reg8);
        s.W(9, m.reg9);
        s.W(180, m.reg180);
        s.W(182, m.reg182);
        s.M(0, 0x1C, m.reg0);
    } else {
        const variant_0_modulation &m = VARIANT_0_MODULATION[modulation];
        s.M(0, 0x1C, m.reg0);
        s.W(1, m.reg1);
        s.W(5, m.reg5);
        s.W(8, m.reg8);
        s.W(9, m.reg9);
    }
}

void wait_for_lock_variant_1(sequence &s, uint8_t modulation, uint32_t sr)
{
    // Modulation codes 3 and 4 get up to 500 ms to lock, the others 200 ms.
    const int tries = modulation >= 3 ? 10 : 4;
    uint8_t status = 0;
    for (int i = 0; i < tries && s.check(); ++i) {
        s.sleep(50);
        status = s.read(REG_STATUS);
        if (status & STATUS_LOCK)
            break;
    }
    s.W(2, 0x9B);
    // The lock must then hold for six more readings, 300 ms in all. The first reading without it
    // ends the loop and leaves register 4 unchanged.
    for (int i = 0; i < 6 && (status & STATUS_LOCK) && s.check(); ++i) {
        s.sleep(50);
        status = s.read(REG_STATUS);
    }
    if (!s.going() || !(status & STATUS_LOCK))
        return;
    // For example, 1500000 gives 5, or 10 with modulation 4, and 6900000 gives 2.
    const uint8_t v = sr <= 1749999 && modulation != 4 ? 5 : sr <= 3000000 ? 10 : 2;
    s.M(4, 0x0F, v);
}

/// The 11-bit two's complement offset in a register pair.
int offset_of(sequence &s, uint8_t high_reg, uint8_t low_reg)
{
    const int high = s.read(high_reg);
    const int low = s.read(low_reg);
    // The high register gives the upper eight bits and the top three bits of the low one the rest:
    // 0xFF and 0xE0 make 2047, which stands for -1.
    int value = (high << 3) | (low >> 5);
    if (value & 0x400)
        value -= 0x800;
    return value;
}

void acquire_variant_0(sequence &s, uint32_t sr)
{
    int k = 0;
    // The search step sits in the top three bits of register 14 and starts at 0.
    s.M(14, 0xE0, k << 5);
    s.M(2, 0x03, 0x01);
    s.M(4, 0x3F, 10);
    s.M(28, 0x08, 0x08);
    s.M(0, 0x01, 0);
    s.wait_symbols(80000);
    s.check();
    // A failed read gives 0 and not 0xFF, so it is not taken for a missing signal; the going()
    // test in the loop catches it.
    if (s.read(23) == 0xFF && s.read(47) == 0xFF)
        return s.stop(); // no signal
    for (;;) {
        const int x = offset_of(s, 80, 81);
        const int y = offset_of(s, 144, 145);
        if (!s.going())
            return;
        // Both offsets together must lie within a circle of radius 700: 700 and 0 pass, 500 and
        // 500 do not.
        if (x * x + y * y < OFFSET_LIMIT_SQUARED)
            break;
        if (k == OFFSET_STEPS)
            return s.stop(); // the search failed
        ++k;
        s.M(14, 0xE0, k << 5);
        // Later steps wait for 10000 symbols, an eighth of the first wait, before the offsets are
        // read again.
        s.wait_symbols(10000);
        if (!s.check())
            return;
    }
    s.M(2, 0x03, 0x01);
    s.M(28, 0x08, 0);
    s.M(0, 0x01, 0);
    s.wait_symbols(80000);
    s.check();
    s.M(2, 0x03, 0x03);
    s.wait_symbols(200000);
    s.check();
    uint8_t status = s.read(REG_STATUS);
    if (!s.going() || !(status & STATUS_TIMING))
        return;
    // Without a clean lock, bit 5 of register 0, which init_variant_0 set, is flipped once and the
    // status read again. There is no third attempt.
    if (!(status & STATUS_LOCK) || (status & STATUS_INVERTED)) {
        const uint8_t mode = s.read(0);
        s.W(0, mode ^ 0x20);
        s.wait_symbols(30000);
        s.check();
        status = s.read(REG_STATUS);
        if (!s.going() || !(status & STATUS_LOCK) || (status & STATUS_INVERTED))
            return;
    }
    // Reached only with a lock. Above 3000000 symbols per second the search value 10 is replaced
    // by 2; slower signals keep 10.
    s.M(4, 0x3F, sr <= 3000000 ? 10 : 2);
}

void tune_variant_1(uint8_t tuner, const tuner_tp_params &params, float mhz, uint32_t sr)
{
    sequence s(tuner, sr);
    init_variant_1(s);

    uint8_t bytes[4];
    // Only modulation code 4 uses the control byte 0xC6.
    pll_bytes(mhz, params.modulation == 4 ? 0xC6 : 0x86, pll_band(1, mhz), bytes);
    s.check();
    s.M(REG_GATE, GATE_OPEN, GATE_OPEN);
    s.sleep(50);
    // The PLL write does not go through the sequence, so it needs its own test that the sequence
    // is still wanted.
    if (s.going())
        drv_qam_pll_write(tuner, bytes, 4);
    s.sleep(50);
    s.M(REG_GATE, GATE_OPEN, 0);

    set_symbol_rate(s, 1, sr);
    s.M(4, 0x40, 0x40);
    set_modulation(s, 1, params.modulation);
    wait_for_lock_variant_1(s, params.modulation, sr);
}

void tune_variant_0(uint8_t tuner, const tuner_tp_params &params, float mhz, uint32_t sr)
{
    unit(tuner).last_modulation = params.modulation;
    sequence s(tuner, sr);
    uint8_t bytes[4];
    pll_bytes(mhz, 0x86, pll_band(0, mhz), bytes);
    s.M(REG_GATE, GATE_OPEN, GATE_OPEN);
    // Stays 0 if the gate could not be opened or the PLL write failed, so these cases take the
    // same way out as a PLL that has not settled: a reset and no further setup.
    int pll_locked = 0;
    if (s.going() && drv_qam_pll_write(tuner, bytes, 4) == 0)
        pll_locked = drv_qam_pll_locked(tuner);
    s.M(REG_GATE, GATE_OPEN, 0);
    if (!pll_locked) {
        kernel::printf("\n Error : Tuner PLL IC unlocked!");
        drv_qam_reset(tuner);
        return;
    }
    init_variant_0(s);
    set_symbol_rate(s, 0, sr);
    set_modulation(s, 0, params.modulation);
    acquire_variant_0(s, sr);
}

} // namespace

// Only the pointers are stored, so the bus operations must stay valid as long as the tuner is
// used.
void drv_qam_bind(uint8_t tuner, const i2c_bus_ops *bus, int (*is_tuning)(uint8_t))
{
    unit(tuner).bus = bus;
    unit(tuner).is_tuning = is_tuning;
}

// A low pulse of 1 ms on the reset line, which is left high. The leading high level makes sure
// there is a falling edge.
void drv_qam_reset(uint8_t tuner)
{
    gpio_set_tuner_reset(tuner, 1);
    sys_delay_ms(1);
    gpio_set_tuner_reset(tuner, 0);
    sys_delay_ms(1);
    gpio_set_tuner_reset(tuner, 1);
}

int drv_qam_write(uint8_t tuner, uint8_t reg, uint8_t value)
{
    const i2c_bus_ops *bus = unit(tuner).bus;
    // The lock is taken and released within each try, so other devices can use the bus between
    // tries. Without a bus the loop is skipped and the result is -1.
    for (int i = 0; bus && i < TRIES; ++i) {
        if (write_once(*bus, reg, value) == 0)
            return 0;
        kernel::printf("%c G060D i2c write error\n", letter(tuner));
    }
    kernel::printf("IIC Write error G060D Happen 1\n");
    return -1;
}

// A read whose tries all fail reports the failure: the last byte read would pass for a value.
int drv_qam_read(uint8_t tuner, uint8_t reg, uint8_t *value)
{
    const i2c_bus_ops *bus = unit(tuner).bus;
    for (int i = 0; bus && i < TRIES; ++i) {
        if (read_once(*bus, reg, value) == 0)
            return 0;
        kernel::printf("%c G060D i2c read error\n", letter(tuner));
    }
    kernel::printf("IIC Read error G060D Happen 1\n");
    return -1;
}

/// -2 when the old value could not be read, -1 when the write failed.
int drv_qam_modify(uint8_t tuner, uint8_t reg, uint8_t mask, uint8_t value)
{
    uint8_t old = 0;
    if (drv_qam_read(tuner, reg, &old) != 0)
        return -2;
    // Bits outside the mask keep their old value, and value bits outside it are dropped: 0x27 with
    // mask 0x1C and value 0x08 becomes 0x2B.
    return drv_qam_write(tuner, reg, static_cast<uint8_t>((old & ~mask) | (value & mask)));
}

// The PLL's transfers hold the bus lock too: a transfer of another device between the pointer
// write and the read of its status would break the repeated start.
int drv_qam_pll_write(uint8_t tuner, const uint8_t *bytes, uint8_t count)
{
    const i2c_bus_ops *bus = unit(tuner).bus;
    for (int i = 0; bus && i < TRIES; ++i) {
        bus->lock();
        const int result = bus->write(PLL_WRITE, 0, count, bytes, FLAGS_PLAIN);
        bus->unlock();
        if (result == 0)
            return 0;
        kernel::printf("tuner_id(%d) QAM Tuner i2c write error.\n", tuner);
    }
    kernel::printf("IIC Write error G060D PLL Happen 1\n");
    return -1;
}

int drv_qam_pll_locked(uint8_t tuner)
{
    const i2c_bus_ops *bus = unit(tuner).bus;
    for (int i = 0; bus && i < TRIES; ++i) {
        uint8_t none = 0;
        uint8_t status = 0;
        bus->lock();
        int result = bus->write(PLL_WRITE, 0, 0, &none, FLAGS_POINTER);
        if (result == 0)
            result = bus->read(PLL_READ, 0, 1, &status, FLAGS_PLAIN);
        bus->unlock();
        // Only a failed transfer is tried again. A good reading is final, even when it says that
        // the PLL has not settled.
        if (result == 0)
            return (status & PLL_SETTLED_BITS) ? 1 : 0;
        kernel::printf("tuner_id(%d) QAM Tuner PLL i2c read error.\n", tuner);
    }
    kernel::printf("IIC Read error G060D PLL Happen 1\n");
    // An unreadable status counts as not settled.
    return 0;
}

// Runs the whole sequence in the caller's task and returns no result; success is seen through
// drv_qam_is_locked.
void drv_qam_tune(uint8_t tuner, const tuner_tp_params *params)
{
    qam_tuner &t = unit(tuner);
    // The variant is fixed by a good reading only; a failed one is tried again next time.
    if (!qam.variant_known) {
        uint8_t identity = 0;
        if (drv_qam_read(tuner, REG_IDENTITY, &identity) != 0)
            return;
        // Any identity other than 124 is treated as variant 1.
        qam.variant = identity != IDENTITY_VARIANT_0 ? 1 : 0;
        qam.variant_known = 1;
    }
    if (t.busy || !params || params->modulation > MAX_MODULATION)
        return;
    t.busy = 1;
    // From kHz to MHz: 306000 becomes 306.
    const float mhz = static_cast<float>(params->frequency) / 1000;
    const uint32_t sr = uint32_t{params->symbolate} * 1000;
    // The rate is a divisor in set_symbol_rate and in the symbol waits, so a rate of 0 skips the
    // tuning.
    if (sr != 0) {
        if (qam.variant == 1)
            tune_variant_1(tuner, *params, mhz, sr);
        else
            tune_variant_0(tuner, *params, mhz, sr);
    }
    t.busy = 0;
}

int drv_qam_is_locked(uint8_t tuner)
{
    // Answers without touching the bus while a sequence is changing the registers.
    if (unit(tuner).busy)
        return 0;
    uint8_t status = 0;
    if (drv_qam_read(tuner, REG_STATUS, &status) != 0)
        return 0;
    if (qam.variant == 1) {
        constexpr uint8_t ALL = STATUS_TIMING | STATUS_LOCK | STATUS_FEC;
        return (status & ALL) == ALL ? 1 : 0;
    }
    const bool locked = (status & STATUS_LOCK) && !(status & STATUS_INVERTED);
    // Only variant 0 gets here. The very first lock seen on either tuner is reported 100 ms late,
    // later ones at once.
    if (locked && qam.first_lock_test) {
        qam.first_lock_test = 0;
        sleep_ms(100);
    }
    return locked ? 1 : 0;
}

// Level and quality are 0, "unknown", for an invalid transponder, while unlocked, during a tuning
// sequence and after a failed read, in place of a random low value that would pass for a signal.
int drv_qam_get_signal_level(uint8_t tuner, int valid)
{
    if (valid != 1 || unit(tuner).busy || !drv_qam_is_locked(tuner))
        return 0;
    if (qam.variant == 1) {
        uint8_t v = 0;
        if (drv_qam_read(tuner, 24, &v) != 0)
            return 0;
        // The register falls as the level rises: 0 gives 100, 99 gives 1 and anything higher 0.
        return v <= 99 ? 100 - v : 0;
    }
    uint8_t r59 = 0, r47 = 0, r53 = 0, r23 = 0;
    if (drv_qam_read(tuner, 59, &r59) != 0 || drv_qam_read(tuner, 47, &r47) != 0 ||
        drv_qam_read(tuner, 53, &r53) != 0 || drv_qam_read(tuner, 23, &r23) != 0)
        return 0;
    // The sum is kept in one byte, so one slightly below zero wraps to a high value and is then
    // limited: -5 becomes 251 and gives 99.
    const auto v = static_cast<uint8_t>(r59 - r47 + r53 - r23);
    return v < 100 ? v : 99;
}

int drv_qam_get_signal_quality(uint8_t tuner, int valid)
{
    if (valid != 1 || unit(tuner).busy || !drv_qam_is_locked(tuner))
        return 0;
    uint8_t r20 = 0, r21 = 0, r22 = 0;
    if (drv_qam_read(tuner, 22, &r22) != 0 || drv_qam_read(tuner, 21, &r21) != 0 ||
        drv_qam_read(tuner, 20, &r20) != 0)
        return 0;
    // A 20-bit error count; the upper half of register 22 is not part of it.
    const uint32_t e = (uint32_t{r22 & 0x0Fu} << 16) | (uint32_t{r21} << 8) | r20;
    // One point is lost per 1658 errors, so 16580 errors give 90. The lower limit of 3 leaves at
    // least 1 after a jitter of up to 2, which keeps a locked signal apart from 0, "unknown".
    const int q = std::clamp(100 - static_cast<int>(e / ERRORS_PER_QUALITY_STEP), 3, 99);
    return q - jitter();
}
