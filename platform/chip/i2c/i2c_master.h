// Model of one of the chip's I2C master controllers, with its bus.
//
// Modelled: the four-byte data buffer and its flush, transfers of one to four bytes that end in a
// stop, a repeated start or a chain, the status and extended status, and the soft reset. The other
// registers only hold what is written. Not modelled: slave mode, 10-bit addresses, arbitration and
// the interrupt.
//
// Open points: the bus runs at 100 kHz whatever the clock divider. The direction comes from the
// control register, not from bit 0 of the address. A read discards what the buffer held, and an
// empty buffer reads as 0. Repeated start outranks chain. A missing acknowledge ends the sequence
// with a stop; the error bits then stay set until the next transfer. A soft reset drops the
// sequence without a stop.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/i2c_device.h"

namespace sim
{

class I2cMaster : MmioDevice
{
public:
    /// Eight bits and the acknowledge.
    static constexpr Time BYTE_TIME = 90 * MICROSECOND;

    I2cMaster(Clock &clock, Bus &bus, uint32_t base);

    void attach(I2cDevice &device) { devices_.push_back(&device); }

    /// Switches the bus trace on.
    void start_trace() { tracing_ = true; }
    /// The transfers since the last call, one line each, as they were on the wire: "S" for a start
    /// or repeated start, then the bytes in hexadecimal, "NACK" after a byte that nobody
    /// acknowledged and "P" for a stop. For example "S A0 0F", "11 22 P" and "S A1 NACK P".
    std::vector<std::string> take_trace();

    /// Fault injection: a device holds the clock line low for `duration` from now, and transfers
    /// stay pending meanwhile. NEVER holds it for good, 0 lets it go.
    void hold_bus(Time duration);
    /// Fault injection: while set, a flush of the data buffer does not end.
    void jam_flush(bool jammed) { flush_jammed_ = jammed; }

private:
    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    void write_control(uint8_t value);
    bool pending() const;
    void schedule_transfer();
    void soft_reset();
    bool continues_chain() const;
    void finish_transfer();
    bool send_address();
    bool send_data();
    void receive_data();
    void send_stop();
    void trace(const char *symbol);
    void trace(uint8_t byte);

    Clock &clock_;
    Bus &bus_;
    Event finished_;
    std::vector<I2cDevice *> devices_;
    std::array<uint8_t, 16> registers_{};
    std::deque<uint8_t> buffer_;
    I2cDevice *addressed_ = nullptr; ///< while the bus is held for a chained transfer
    bool addressed_for_read_ = false;
    Time held_until_ = 0;
    bool flush_jammed_ = false;
    bool tracing_ = false;
    std::vector<std::string> trace_;
};

} // namespace sim
