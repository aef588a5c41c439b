// Model of a cable front end: QAM demodulator and tuner PLL.
#include "platform/board/cable_tuner/cable_tuner.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

namespace sim
{

namespace
{

constexpr uint8_t DEMODULATOR_ADDRESS = 0x18;
constexpr uint8_t PLL_ADDRESS = 0xC2;

// Demodulator registers.
constexpr uint8_t MODE = 0;             ///< bits 2-4: modulation
constexpr uint8_t DECIMATION = 3;       ///< bits 6-7
constexpr uint8_t SYMBOL_RATE_LOW = 10; ///< 10-12, low byte first
constexpr uint8_t SYMBOL_RATE_HIGH = 12;
constexpr uint8_t GATE = 15; ///< bit 7 opens the I2C gate to the PLL
constexpr uint8_t STATUS = 17;
constexpr uint8_t ERRORS_LOW = 20; ///< 20-22, 20 bits
constexpr uint8_t ERRORS_MIDDLE = 21;
constexpr uint8_t ERRORS_HIGH = 22;
constexpr uint8_t LEVEL_LOW = 23; ///< variant 0
constexpr uint8_t LEVEL_V1 = 24;  ///< variant 1
constexpr uint8_t IDENTITY = 26;
constexpr uint8_t LEVEL_HIGH = 47; ///< variant 0
constexpr uint8_t AGC_HIGH = 53;   ///< variant 0's level reference, written by the driver
constexpr uint8_t AGC_LOW = 59;
constexpr uint8_t OFFSET_X_HIGH = 80;
constexpr uint8_t OFFSET_X_LOW = 81;
constexpr uint8_t OFFSET_Y_HIGH = 144;
constexpr uint8_t OFFSET_Y_LOW = 145;

constexpr uint8_t MODULATION_MASK = 0x1C;
constexpr uint8_t DECIMATION_MASK = 0xC0;
constexpr uint8_t GATE_OPEN = 0x80;
constexpr uint8_t STATUS_TIMING = 0x02;
constexpr uint8_t STATUS_LOCK = 0x04 | 0x08;
constexpr uint8_t PLL_SETTLED = 0x28;

constexpr uint8_t IDENTITY_V0 = 124;
constexpr uint8_t IDENTITY_V1 = 0x85;

constexpr uint8_t READ_ONLY[] = {STATUS,        ERRORS_LOW,   ERRORS_MIDDLE, ERRORS_HIGH,
                                 LEVEL_LOW,     LEVEL_V1,     IDENTITY,      LEVEL_HIGH,
                                 OFFSET_X_HIGH, OFFSET_X_LOW, OFFSET_Y_HIGH, OFFSET_Y_LOW};

constexpr int64_t PLL_STEP_HZ = 62'500;
constexpr int64_t IF_HZ = 36'125'000;
constexpr uint32_t ERRORS_PER_QUALITY_STEP = 1658;
constexpr int OFFSET_LIMIT = 1023;

bool is_read_only(uint8_t number)
{
    return std::find(std::begin(READ_ONLY), std::end(READ_ONLY), number) != std::end(READ_ONLY);
}

} // namespace

uint32_t CableTransponder::channel_rate() const
{
    // With qam a power of two, countr_zero gives the bits per symbol: 64 gives 6, and 6,900,000 x
    // 6 x 188 / 204 = 38,152,941 bit/s. Before the division the product is about 7.8 billion,
    // hence the 64 bits.
    return static_cast<uint32_t>(uint64_t{symbol_rate} * std::countr_zero(qam) * 188 / 204);
}

CableTuner::CableTuner(Clock &clock, Bus &bus, Gpio &gpio, unsigned reset_pin, PacketSink &output,
                       const CableNetwork &network, Variant variant)
    : clock_(clock), bus_(bus), gpio_(gpio), reset_pin_(reset_pin), network_(network),
      variant_(variant), player_(clock, output), acquired_(clock, [this] { update(); })
{
    reset_registers();
    // The registers are cleared on the rising edge; while the line is low, in_reset() makes the
    // bus refuse and receiving() fail. update() runs on both edges so that a falling one stops the
    // stream at once.
    gpio_.watch(reset_pin_, [this](bool high) {
        if (high)
            reset_registers();
        update();
    });
}

// Leaves cable_, refusals_ and pll_stuck_ alone: they are set from outside and outlast a reset.
// With pll_written_ false and both times at NEVER nothing can lock until the tuning is written
// again.
void CableTuner::reset_registers()
{
    registers_.fill(0);
    registers_[IDENTITY] = variant_ == Variant::V0 ? IDENTITY_V0 : IDENTITY_V1;
    pointer_ = 0;
    target_ = Target::None;
    pll_ = {};
    pll_written_ = false;
    pll_settled_at_ = NEVER;
    acquisition_end_ = NEVER;
}

void CableTuner::set_cable(bool connected)
{
    if (std::exchange(cable_, connected) == connected)
        return;
    if (connected)
        retune();
    else
        update();
}

void CableTuner::refuse(Transfer kind, unsigned count)
{
    refusals_[static_cast<size_t>(kind)] = count;
}

void CableTuner::set_pll_stuck(bool stuck)
{
    pll_stuck_ = stuck;
    update();
}

void CableTuner::clear_faults()
{
    refusals_.fill(0);
    set_pll_stuck(false);
}

// Uses up one refusal whenever it returns true, unless the count is FOREVER. Callers must ask once
// per transfer, which is why they test `read` or the byte number before calling.
bool CableTuner::refused(Transfer kind)
{
    unsigned &left = refusals_[static_cast<size_t>(kind)];
    if (left == 0)
        return false;
    if (left != FOREVER)
        --left;
    return true;
}

int64_t CableTuner::tuned_frequency_hz() const
{
    if (!pll_written_)
        return 0;
    // The top bit of the first byte is not part of the divider. Bytes 0x1F 0xE2 give 8162, and
    // 8162 x 62,500 - 36,125,000 = 474,000,000 Hz. A small divider gives a negative result.
    return (((pll_[0] & 0x7F) << 8) | pll_[1]) * PLL_STEP_HZ - IF_HZ;
}

uint32_t CableTuner::demodulator_clock() const
{
    return variant_ == Variant::V0 ? 58'000'000 : 58'666'666;
}

uint32_t CableTuner::symbol_rate() const
{
    const uint64_t r = registers_[SYMBOL_RATE_LOW] | registers_[SYMBOL_RATE_LOW + 1] << 8 |
                       registers_[SYMBOL_RATE_HIGH] << 16;
    const unsigned d = registers_[DECIMATION] >> 6;
    return static_cast<uint32_t>(r * demodulator_clock() >> (24 + d));
}

/// The PLL is tuned, and the front end out of reset and on the cable.
bool CableTuner::receiving() const
{
    // Reads the clock at the time of the call, so the answer can turn true through time alone.
    return cable_ && !in_reset() && pll_written_ && !pll_stuck_ && clock_.now() >= pll_settled_at_;
}

// Use this rather than carrier_ to know what is received: carrier_ follows the tuning only and
// stays set with the cable out.
const CableTransponder *CableTuner::carrier() const
{
    return receiving() ? carrier_ : nullptr;
}

bool CableTuner::timing_locked() const
{
    const CableTransponder *transponder = carrier();
    // Multiplying the difference avoids a rounded division: at 6,900,000 symbols/s a difference of
    // 6,900 passes and 6,901 does not.
    return transponder && clock_.now() >= acquisition_end_ &&
           std::llabs(int64_t{transponder->symbol_rate} - symbol_rate()) * SYMBOL_RATE_TOLERANCE <=
               transponder->symbol_rate;
}

bool CableTuner::locked() const
{
    // timing_locked() must come first: it proves that carrier_ is not null before qam is read.
    return timing_locked() && 16u << ((registers_[MODE] & MODULATION_MASK) >> 2) == carrier_->qam;
}

/// The tuning changed: acquisition starts again.
void CableTuner::retune()
{
    const uint32_t rate = symbol_rate();
    // The test for 0 also protects the division. At 6,900,000 symbols/s the wait is 10 ms plus
    // 50,000 symbols, about 17.2 ms.
    acquisition_end_ = rate == 0
                           ? NEVER
                           : clock_.now() + ACQUISITION_TIME +
                                 static_cast<Time>(uint64_t{ACQUISITION_SYMBOLS} * SECOND / rate);
    update();
}

/// What the transponder sends: null for nothing but null packets.
std::unique_ptr<LiveStream> CableTuner::live_stream(const CableTransponder &transponder)
{
    if (transponder.live)
        return transponder.live();
    if (!transponder.stream || transponder.stream->empty() || transponder.stream_rate == 0)
        return nullptr;
    const uint64_t packets = transponder.stream->size() / TS_PACKET_SIZE;
    return std::make_unique<LoopedStream>(
        transponder.stream, static_cast<Time>(packets * TS_PACKET_SIZE * 8 * uint64_t(SECOND) /
                                              transponder.stream_rate));
}

/// Finds the carrier that the tuning reaches and starts or stops its stream.
void CableTuner::update()
{
    // Has to run after a change to anything that lock depends on, as no other method here starts
    // or stops the player. The first transponder in network order within CAPTURE_HZ wins. The
    // pointer goes into the network's vector, whose elements must stay in place while tuned.
    carrier_ = nullptr;
    if (pll_written_) {
        const int64_t tuned = tuned_frequency_hz();
        for (const CableTransponder &transponder : network_) {
            if (std::llabs(int64_t{transponder.frequency_hz} - tuned) <= CAPTURE_HZ) {
                carrier_ = &transponder;
                break;
            }
        }
    }

    const CableTransponder *const playing = locked() ? carrier_ : nullptr;
    // The player is touched only on a change; otherwise an update() during lock would start the
    // stream over.
    if (playing != streaming_) {
        if (playing)
            player_.play_live(live_stream(*playing), playing->channel_rate(),
                              playing->restarts_at_lock ? clock_.now() : 0);
        else
            player_.stop();
        streaming_ = playing;
    }
    // Lock needs both times to have passed, so the later one counts. Without the event locked()
    // would turn true but the stream would not start. When there is nothing to wait for, an event
    // left from earlier is cancelled.
    const Time due = std::max(acquisition_end_, pll_settled_at_);
    if (carrier_ && !playing && due > clock_.now() && due != NEVER)
        acquired_.schedule_at(due);
    else
        acquired_.cancel();
}

uint8_t CableTuner::reg(uint8_t number) const
{
    return computed(number);
}

/// The value that a read of the register finds.
uint8_t CableTuner::computed(uint8_t number) const
{
    const CableTransponder *const signal = carrier();
    // The half step puts the count in the middle of its quality step: quality 88 gives 12 x 1658 +
    // 829 = 20,725, and 100 - 20,725 / 1658 is 88 again. Unlocked, all 20 bits are set.
    const uint32_t errors = locked() ? (100 - std::min<uint32_t>(signal->signal_quality, 99)) *
                                               ERRORS_PER_QUALITY_STEP +
                                           ERRORS_PER_QUALITY_STEP / 2
                                     : 0xFFFFF;
    const uint8_t level = signal ? std::min<uint8_t>(signal->signal_level, 99) : 0;
    // Taken modulo 256. With 0x91 and 0xFF in the reference registers and level 71 the sum is 73,
    // which reads as 36 in LEVEL_LOW and 37 in LEVEL_HIGH.
    const auto level_sum = static_cast<uint8_t>(registers_[AGC_LOW] + registers_[AGC_HIGH] - level);
    // A carrier 62,500 Hz above the tuning gives 218, read as 27 in the high register and 2 << 5 =
    // 0x40 in the low one. The edge of the capture range gives 700, inside the clamp.
    const int offset_x =
        signal ? static_cast<int>(std::clamp<int64_t>(
                     (int64_t{signal->frequency_hz} - tuned_frequency_hz()) * 7 / 2000,
                     -OFFSET_LIMIT - 1, OFFSET_LIMIT))
               : 0;

    switch (number) {
    case STATUS:
        return locked() ? STATUS_TIMING | STATUS_LOCK : timing_locked() ? STATUS_TIMING : 0;
    case ERRORS_LOW:
        return errors & 0xFF;
    case ERRORS_MIDDLE:
        return errors >> 8 & 0xFF;
    case ERRORS_HIGH:
        return errors >> 16 & 0x0F;
    case LEVEL_V1:
        return signal ? 100 - level : 0xFF;
    case LEVEL_LOW:
        return signal ? level_sum / 2 : 0xFF;
    case LEVEL_HIGH:
        return signal ? level_sum - level_sum / 2 : 0xFF;
    case OFFSET_X_HIGH:
        return static_cast<uint8_t>(offset_x >> 3);
    case OFFSET_X_LOW:
        return static_cast<uint8_t>((offset_x & 7) << 5);
    case OFFSET_Y_HIGH:
    case OFFSET_Y_LOW:
        return 0;
    default:
        return registers_[number];
    }
}

void CableTuner::write_register(uint8_t number, uint8_t value)
{
    if (is_read_only(number)) {
        bus_.guest_error("cable front end: register %u is read-only", number);
        return;
    }
    const uint8_t old = std::exchange(registers_[number], value);
    // Only bits that matter to lock count, and only when they change, so rewriting the same value
    // leaves a running stream alone. A new symbol rate restarts the acquisition with each byte
    // that differs.
    const bool tuning_changed =
        (number == MODE && ((old ^ value) & MODULATION_MASK)) ||
        (number == DECIMATION && ((old ^ value) & DECIMATION_MASK)) ||
        (number >= SYMBOL_RATE_LOW && number <= SYMBOL_RATE_HIGH && old != value);
    if (tuning_changed)
        retune();
}

// ---- The bus

bool CableTuner::i2c_start(uint8_t address, bool read)
{
    // A repeated start comes without i2c_stop(), so PLL bytes collected before it are dropped
    // here.
    target_ = Target::None;
    bytes_in_transfer_ = 0;
    reading_ = read;
    if (in_reset())
        return false;
    if (address == DEMODULATOR_ADDRESS) {
        if (read && refused(Transfer::RegisterRead))
            return false;
        target_ = Target::Demodulator;
        expects_pointer_ = !read;
        return true;
    }
    if (address == PLL_ADDRESS && (registers_[GATE] & GATE_OPEN)) {
        if (read && refused(Transfer::PllRead))
            return false;
        target_ = Target::Pll;
        return true;
    }
    return false;
}

bool CableTuner::i2c_write(uint8_t byte)
{
    switch (target_) {
    case Target::Demodulator:
        if (std::exchange(expects_pointer_, false)) {
            pointer_ = byte;
            return true;
        }
        if (refused(Transfer::RegisterWrite))
            return false;
        // pointer_ has 8 bits and wraps from 255 to 0. A refused byte returns earlier and does not
        // advance it.
        write_register(pointer_++, byte);
        return true;
    case Target::Pll:
        if (++bytes_in_transfer_ == 2 && refused(Transfer::PllWrite))
            return false;
        // Surplus bytes are acknowledged but not stored; the count then differs from four, and
        // i2c_stop() applies nothing.
        if (bytes_in_transfer_ <= pll_bytes_.size())
            pll_bytes_[bytes_in_transfer_ - 1] = byte;
        return true;
    case Target::None:
        break;
    }
    return false;
}

uint8_t CableTuner::i2c_read()
{
    switch (target_) {
    case Target::Demodulator:
        return computed(pointer_++);
    case Target::Pll:
        return !pll_stuck_ && clock_.now() >= pll_settled_at_ ? PLL_SETTLED : 0;
    case Target::None:
        break;
    }
    return 0xFF;
}

void CableTuner::i2c_stop()
{
    if (target_ == Target::Pll && !reading_ && bytes_in_transfer_ == pll_bytes_.size()) {
        // Has to be worked out before pll_ is overwritten. New control or band bytes alone do not
        // restart the acquisition, but a full write always restarts the settling time, so update()
        // must run in either case.
        const bool changed = !pll_written_ || pll_bytes_[0] != pll_[0] || pll_bytes_[1] != pll_[1];
        pll_ = pll_bytes_;
        pll_written_ = true;
        pll_settled_at_ = clock_.now() + PLL_SETTLE_TIME;
        if (changed)
            retune();
        else
            update();
    }
    target_ = Target::None;
}

} // namespace sim
