// Model of the playback FIFO and the CPLD that clocks it out as a transport stream.
//
// Bytes written to the port at 0xF4000000 queue up. While CPLD_CTL (GPIO pin 21) is low they leave
// at the stream rate; while HDS_RST (pin 17) is low the FIFO is held empty. The request line is
// high while it is empty, so a reset in answer to a request loses nothing.
//
// Open points: the FIFO holds 4096 bytes and drains at 40 Mbit/s unless told otherwise. What has
// left it is a stream of bytes, which the receiving side cuts into packets at sync bytes (0x47),
// skipping whatever stands where one should be. A packet may thus be spread over any number of
// fillings; only a reset that throws bytes away also drops the packet that they were to complete.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/chip/gpio/gpio.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"
#include "platform/core/ts_port.h"

namespace sim
{

class PlaybackFifo : MmioDevice
{
public:
    static constexpr unsigned INT_LEVEL = 26;
    static constexpr size_t CAPACITY = 4096;

    PlaybackFifo(Clock &clock, Bus &bus, Gpio &gpio, IrqLine request, PacketSink &output);

    /// The stream rate, above 0.
    void set_rate(uint32_t bits_per_second);
    /// The bytes waiting.
    size_t fill() const { return waiting_.size(); }

private:
    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    Time time_of(size_t bytes) const;
    size_t bytes_in(Time duration) const;
    void reset();
    void end_burst();
    void send_packets(Time last_byte_arrival);
    void update();

    Clock &clock_;
    Bus &bus_;
    const Gpio &gpio_;
    IrqLine request_;
    PacketSink &output_;
    Event burst_ended_;
    uint32_t bits_per_second_ = 40'000'000;
    std::vector<uint8_t> waiting_;
    std::vector<uint8_t> arrived_; ///< on the receiving side, not yet a whole packet
    Time burst_start_ = 0;
    size_t burst_bytes_ = 0; ///< the first bytes of waiting_, which are on their way out
};

} // namespace sim
