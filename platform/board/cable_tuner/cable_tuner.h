// Model of one of the board's cable front ends: a QAM demodulator at I2C address 0x18 and, behind
// its I2C gate, a tuner PLL at 0xC2, with one reset line for both.
//
// Modelled:
// - The demodulator's 256 one-byte registers behind a register pointer, which a write's first byte
//   sets and every data byte advances. Reset values: 0, except the identification register 26
//   (124 for variant 0, 0x85 for variant 1), the status register 17 (0), the level registers
//   23, 24 and 47 (0xFF) and the error count 20-22 (0xFF 0xFF 0x0F). Registers 17, 20-24, 26, 47,
//   80, 81, 144 and 145 are read-only; a write to one is a guest error and changes nothing.
// - Register 15 bit 7, the I2C gate: the PLL acknowledges only while it is set.
// - The PLL's four bytes (divider N in the first two, control, band): it tunes to N x 62.5 kHz -
//   36.125 MHz and its status byte reads 0x28 PLL_SETTLE_TIME after the write, 0 before. A write
//   of fewer than four bytes changes nothing.
// - The symbol rate r x fs / 2^(24 + d), with r from registers 10-12 (low byte first), d from
//   register 3 bits 6-7 and the clock fs of the variant (58666666 Hz for variant 1, 58000000 Hz
//   for variant 0); the modulation 16 << v with v from register 0 bits 2-4.
// - Lock on a transponder of the network whose carrier is within CAPTURE_HZ of the tuned frequency,
//   whose symbol rate is within 1/SYMBOL_RATE_TOLERANCE of it and whose modulation is the same,
//   ACQUISITION_TIME plus ACQUISITION_SYMBOLS symbols after the last change of tuning (PLL
//   divider, registers 3 bits 6-7, 10-12 and 0 bits 2-4), after the cable is put back and after
//   the end of reset. Status register 17: bit 1 when the carrier and the symbol rate match, bits
//   2 and 3 when the modulation does too; bit 6 is never set.
// - Level and quality from the network: register 24 (variant 1) reads 100 - level; registers 23
//   and 47 (variant 0) read values that make (r59 - r47 + r53 - r23) mod 256 the level, with
//   whatever registers 59 and 53 hold; registers 20-22 (variant 1 and 0) hold an error count e
//   with 100 - e / 1658 = quality while locked. Without a carrier: 0xFF in 23, 24 and 47.
// - Variant 0's carrier offset in registers 80/81 (x) and 144/145 (y), 11-bit two's complement
//   (r80 << 3 | r81 >> 5): x is the residual offset x 7 / 2000 Hz, so that x^2 + y^2 < 490001
//   holds just within the capture range; y is 0.
// - While the reset line is low nothing acknowledges; leaving reset restores the reset values and
//   forgets the PLL's tuning.
// - While locked, the transponder's stream, padded with null packets to the channel's rate (symbol
//   rate x bits per symbol x 188 / 204), goes to the output. It runs on from simulated time 0,
//   the network's start, whether tuned or not: a lock joins it at the packet due then (unless the
//   transponder restarts its stream at each lock). A stream
//   of packets is looped at its own rate with its time stamps and counters moved on at each pass
//   (LoopedStream); a transponder may make its stream live instead (`live`).
// Not modelled: RF level physics, echoes, noise, the IF and AGC settings, spectral inversion
// (register 0 bit 5 does not matter), the offset search (register 14 bits 5-7 are only held), and
// what the other registers would do in a real demodulator: they hold what is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/board/stream_source/stream_source.h"
#include "platform/chip/gpio/gpio.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/i2c_device.h"
#include "platform/core/ts_port.h"

namespace sim
{

/// A carrier of the cable network.
struct CableTransponder {
    uint32_t frequency_hz = 0;
    uint32_t symbol_rate = 0;   ///< symbols per second
    uint32_t qam = 0;           ///< 16-256
    uint8_t signal_level = 0;   ///< 0-99
    uint8_t signal_quality = 0; ///< 0-99
    /// Whole packets; null or empty: an empty multiplex of null packets.
    std::shared_ptr<const std::vector<uint8_t>> stream = {};
    uint32_t stream_rate = 0; ///< bit/s of the stream itself
    /// When set, makes the stream sent in place of `stream`, for each lock anew.
    std::function<std::unique_ptr<LiveStream>()> live = {};
    /// Each lock starts the stream from its first packet instead of where it has run on to.
    bool restarts_at_lock = false;

    /// What the channel carries after the Reed-Solomon code, in bit/s.
    uint32_t channel_rate() const;
};

using CableNetwork = std::vector<CableTransponder>;

class CableTuner : public I2cDevice
{
public:
    /// The stream that a lock on the transponder sends (its `live` stream or its `stream` looped
    /// at `stream_rate`); null for an empty multiplex.
    static std::unique_ptr<LiveStream> live_stream(const CableTransponder &transponder);

    enum class Variant { V0, V1 };
    /// The kinds of transfer that fault injection can refuse.
    enum class Transfer {
        RegisterWrite, ///< the value byte of a demodulator register write
        RegisterRead,  ///< the address of a read from the demodulator
        PllWrite,      ///< the second byte of a write to the PLL
        PllRead,       ///< the address of a read from the PLL
    };

    static constexpr Time PLL_SETTLE_TIME = 200 * MICROSECOND;
    static constexpr Time ACQUISITION_TIME = 10 * MILLISECOND;
    static constexpr uint32_t ACQUISITION_SYMBOLS = 50'000;
    static constexpr uint32_t CAPTURE_HZ = 200'000;
    static constexpr uint32_t SYMBOL_RATE_TOLERANCE = 1000;
    static constexpr unsigned FOREVER = std::numeric_limits<unsigned>::max();

    /// `reset_pin` is active low. The network must outlive the model.
    CableTuner(Clock &clock, Bus &bus, Gpio &gpio, unsigned reset_pin, PacketSink &output,
               const CableNetwork &network, Variant variant = Variant::V1);

    /// Takes effect at the next end of reset.
    void set_variant(Variant variant) { variant_ = variant; }
    Variant variant() const { return variant_; }

    /// Pulls the cable out or puts it back; lock drops at once or returns after the acquisition.
    void set_cable(bool connected);
    bool cable_connected() const { return cable_; }

    /// Fault injection: the next `count` transfers of that kind are not acknowledged.
    void refuse(Transfer kind, unsigned count = FOREVER);
    /// Fault injection: the PLL's status never shows it settled.
    void set_pll_stuck(bool stuck);
    void clear_faults();

    bool locked() const;
    /// The transponder it is locked on; null when unlocked.
    const CableTransponder *transponder() const { return locked() ? carrier_ : nullptr; }
    /// What the PLL is tuned to, in Hz; 0 before its first write.
    int64_t tuned_frequency_hz() const;
    uint8_t reg(uint8_t number) const;
    /// The source behind the output, which also plays what a test hands it while unlocked.
    StreamSource &player() { return player_; }

    bool i2c_start(uint8_t address, bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;
    void i2c_stop() override;

private:
    enum class Target { None, Demodulator, Pll };

    void reset_registers();
    bool in_reset() const { return !gpio_.level(reset_pin_); }
    bool refused(Transfer kind);
    void write_register(uint8_t number, uint8_t value);
    bool receiving() const;
    const CableTransponder *carrier() const;
    bool timing_locked() const;
    void retune();
    void update();
    uint32_t demodulator_clock() const;
    uint32_t symbol_rate() const;
    uint8_t computed(uint8_t number) const;

    Clock &clock_;
    Bus &bus_;
    Gpio &gpio_;
    unsigned reset_pin_;
    const CableNetwork &network_;
    Variant variant_;
    StreamSource player_;
    Event acquired_;

    std::array<uint8_t, 256> registers_{};
    uint8_t pointer_ = 0;
    Target target_ = Target::None;
    bool reading_ = false;
    bool expects_pointer_ = false;
    unsigned bytes_in_transfer_ = 0;
    std::array<uint8_t, 4> pll_bytes_{};
    std::array<uint8_t, 4> pll_{};
    bool pll_written_ = false;
    Time pll_settled_at_ = NEVER;

    bool cable_ = true;
    std::array<unsigned, 4> refusals_{};
    bool pll_stuck_ = false;

    const CableTransponder *carrier_ = nullptr; ///< within the capture range of the tuning
    Time acquisition_end_ = NEVER;
    const CableTransponder *streaming_ = nullptr;
};

} // namespace sim
