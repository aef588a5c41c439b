// Model of a 16550-style UART with its serial line.
//
// Modelled: the divisor latch and line control (they set the byte time), the transmit holding and
// shift registers, the receive buffer with overrun, line status, and the line-status, received-data
// and transmitter-empty interrupts. Not modelled: the FIFOs (switching them on is a guest error),
// parity and framing errors (the far end always talks at the UART's rate) and the modem lines but
// the carrier detect input, which is on unless the far end hangs up.
//
// Open point: the boot code is taken to leave the UART at 9600 baud, 8N1, interrupts off.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string_view>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"

namespace sim
{

class Uart : MmioDevice
{
public:
    /// Whether the far end holds a byte back until the receive buffer has been read.
    enum class FlowControl { Off, On };

    /// `input_clock_hz` gives the chip's present serial clock.
    Uart(Clock &clock, Bus &bus, uint32_t base, IrqLine irq,
         std::function<uint32_t()> input_clock_hz, FlowControl flow_control);

    uint32_t baud() const;
    /// How long one byte is on the line.
    Time byte_time() const;

    // The far end of the line.

    /// Called with each byte that the UART has finished sending.
    std::function<void(uint8_t)> on_transmit;
    /// Sends bytes to the UART, back to back, after those still on their way.
    void send_to_uart(std::span<const uint8_t> bytes);
    void send_text_to_uart(std::string_view text);
    /// The bytes sent to the UART that the software has not read yet.
    std::deque<uint8_t> unread() const;
    /// Whether there are any, without copying them.
    bool has_unread() const { return data_ready_ || !input_.empty(); }
    /// The far end takes back what is still on its way: it has hung up in the middle.
    void drop_input();
    /// Whether a terminal is on the line; a change shows in the modem status until it is read.
    void set_carrier(bool on);

    // The console device's output buffer, which feeds the transmitter.

    /// Queues text behind whatever is being sent; the transmitter is busy until it has gone.
    void queue_output(std::string_view text);
    size_t unsent_bytes() const { return output_.size(); }
    /// Delivers everything queued at once.
    void flush_output();

private:
    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    bool latch_selected() const;
    bool holding_register_empty() const { return output_.size() <= 1; }
    uint8_t line_status() const;
    uint8_t interrupt_id() const;
    void byte_sent();
    void byte_arrived();
    void update();

    Bus &bus_;
    IrqLine irq_;
    std::function<uint32_t()> input_clock_hz_;
    FlowControl flow_control_;
    Event sent_;
    Event arrived_;
    std::deque<uint8_t> output_; ///< the shift register, then the holding register, then the rest
    std::deque<uint8_t> input_;  ///< on the line
    uint16_t divisor_;
    uint8_t receive_buffer_ = 0;
    uint8_t interrupt_enable_ = 0;
    uint8_t line_control_;
    uint8_t modem_control_ = 0;
    uint8_t scratch_ = 0;
    bool data_ready_ = false;
    bool carrier_ = true;
    bool carrier_changed_ = false;
    bool overrun_ = false;
    bool empty_interrupt_ = false;
};

} // namespace sim
