// Model of a 16550-style UART with its serial line.
#include "platform/chip/uart/uart.h"

#include <algorithm>
#include <utility>

#include "platform/chip_regs/uart.h"

namespace sim
{

namespace
{

// Carries bytes both ways between a guest's registers and a serial line, at the pace that the
// divisor and line format set. Guest writes and queue_output() fill one output queue,
// send_to_uart() fills the input queue, and two clock events, sent_ and arrived_, take one byte at
// a time from them. update() ties this together: it starts the next byte in each direction and
// sets the interrupt line from interrupt_id(), so code that changes a queue or an interrupt
// condition calls it afterwards.
constexpr uint32_t REGISTER_COUNT = 8;
constexpr uint32_t CLOCKS_PER_BIT = 16;
constexpr uint32_t BOOT_BAUD = 9600;
constexpr uint8_t INTERRUPT_ENABLE_BITS = 0x0F;

} // namespace

// The divisor starts at 9600 baud, so output works before the guest sets a rate: an input clock of
// 1,843,200 Hz gives 12. It is worked out through the member, as the parameter has been moved
// from.
Uart::Uart(Clock &clock, Bus &bus, uint32_t base, IrqLine irq,
           std::function<uint32_t()> input_clock_hz, FlowControl flow_control)
    : bus_(bus), irq_(irq), input_clock_hz_(std::move(input_clock_hz)), flow_control_(flow_control),
      sent_(clock, [this] { byte_sent(); }), arrived_(clock, [this] { byte_arrived(); }),
      divisor_(input_clock_hz_() / (CLOCKS_PER_BIT * BOOT_BAUD)), line_control_(UART_LCR_8N1)
{
    bus.map_mmio(base, REGISTER_COUNT, *this);
}

uint32_t Uart::baud() const
{
    // A guest may write a divisor of 0, which counts as 1 here to keep the division defined.
    return input_clock_hz_() / (CLOCKS_PER_BIT * std::max<uint32_t>(divisor_, 1));
}

Time Uart::byte_time() const
{
    // The word length field holds 0 to 3 for 5 to 8 data bits. 8N1 makes 1 + 5 + 3 and one stop
    // bit, 10 bits, or about 1.04 ms at 9600 baud.
    const int start_and_data = 1 + 5 + (line_control_ & UART_LCR_WORD_LENGTH);
    const int parity = line_control_ & UART_LCR_PARITY ? 1 : 0;
    const int stop = line_control_ & UART_LCR_TWO_STOP_BITS ? 2 : 1;
    return (start_and_data + parity + stop) * SECOND / std::max(baud(), 1u);
}

void Uart::send_to_uart(std::span<const uint8_t> bytes)
{
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    update();
}

void Uart::send_text_to_uart(std::string_view text)
{
    send_to_uart({reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

std::deque<uint8_t> Uart::unread() const
{
    std::deque<uint8_t> bytes = input_;
    // The byte in the receive buffer arrived before those still queued, so it goes in front.
    if (data_ready_)
        bytes.push_front(receive_buffer_);
    return bytes;
}

void Uart::set_carrier(bool on)
{
    // Stays set until the guest reads the modem status, even if the carrier has gone back
    // meanwhile.
    carrier_changed_ = carrier_changed_ || on != carrier_;
    carrier_ = on;
}

void Uart::drop_input()
{
    input_.clear();
    // byte_arrived() takes the front of input_ unchecked, so its event must not outlive the
    // queue's bytes. A byte already in the receive buffer stays.
    arrived_.cancel();
}

void Uart::queue_output(std::string_view text)
{
    output_.insert(output_.end(), text.begin(), text.end());
    update();
}

void Uart::flush_output()
{
    while (!output_.empty())
        byte_sent();
}

uint32_t Uart::mmio_read(uint32_t offset, unsigned)
{
    uint8_t value = 0;
    switch (offset) {
    case UART_DATA:
        if (latch_selected())
            return divisor_ & 0xFF;
        value = receive_buffer_;
        data_ready_ = false;
        break;
    case UART_IER:
        return latch_selected() ? divisor_ >> 8 : interrupt_enable_;
    case UART_IIR:
        value = interrupt_id();
        // Reading takes back the transmit request only when it is the one reported; behind a more
        // urgent cause it stays pending.
        if (value == UART_IIR_TRANSMIT)
            empty_interrupt_ = false;
        break;
    case UART_LCR:
        return line_control_;
    case UART_MCR:
        return modem_control_;
    case UART_MSR:
        return (carrier_ ? UART_MSR_CARRIER : 0) |
               (std::exchange(carrier_changed_, false) ? UART_MSR_CARRIER_CHANGED : 0);
    case UART_LSR:
        value = line_status();
        // The value was taken before the flag is cleared, so this read still shows the overrun.
        if (!std::exchange(overrun_, false))
            return value;
        break;
    case UART_SCRATCH:
        return scratch_;
    }
    update();
    return value;
}

void Uart::mmio_write(uint32_t offset, unsigned, uint32_t word)
{
    const auto value = static_cast<uint8_t>(word);
    switch (offset) {
    case UART_DATA:
        if (latch_selected()) {
            divisor_ = (divisor_ & 0xFF00) | value;
        } else {
            // A byte written too early queues up: the console device may have printed since the
            // writer saw the transmitter idle, and no console output may get lost.
            output_.push_back(value);
            empty_interrupt_ = holding_register_empty();
        }
        break;
    case UART_IER:
        if (latch_selected()) {
            divisor_ = (divisor_ & 0x00FF) | value << 8;
        } else {
            // Only a newly set enable bit raises the request again, hence the test against the old
            // enables before they are overwritten.
            if (value & ~interrupt_enable_ & UART_IER_TRANSMIT)
                empty_interrupt_ = holding_register_empty();
            interrupt_enable_ = value & INTERRUPT_ENABLE_BITS;
        }
        break;
    case UART_FCR:
        if (value & UART_FCR_ENABLE)
            bus_.guest_error("UART: the FIFOs are not modelled");
        break;
    case UART_LCR:
        line_control_ = value;
        break;
    case UART_MCR:
        modem_control_ = value;
        break;
    case UART_SCRATCH:
        scratch_ = value;
        break;
    default:
        bus_.guest_error("UART: write to read-only register %u", offset);
    }
    update();
}

bool Uart::latch_selected() const
{
    return line_control_ & UART_LCR_DIVISOR_LATCH;
}

uint8_t Uart::line_status() const
{
    return (data_ready_ ? UART_LSR_DATA_READY : 0) | (overrun_ ? UART_LSR_OVERRUN : 0) |
           (holding_register_empty() ? UART_LSR_HOLDING_EMPTY : 0) |
           (output_.empty() ? UART_LSR_TRANSMITTER_EMPTY : 0);
}

uint8_t Uart::interrupt_id() const
{
    if (overrun_ && (interrupt_enable_ & UART_IER_LINE_STATUS))
        return UART_IIR_LINE_STATUS;
    if (data_ready_ && (interrupt_enable_ & UART_IER_RECEIVE))
        return UART_IIR_RECEIVE;
    if (empty_interrupt_ && (interrupt_enable_ & UART_IER_TRANSMIT))
        return UART_IIR_TRANSMIT;
    return UART_IIR_NONE;
}

void Uart::byte_sent()
{
    const uint8_t byte = output_.front();
    output_.pop_front();
    // One byte left means it has moved on to the shift register and the holding register is free.
    // Of three queued bytes, the second one sent raises the request; the last does not raise it
    // again.
    if (output_.size() == 1)
        empty_interrupt_ = true;
    // flush_output() gets here with the event still pending, and update() would then not time the
    // next byte afresh.
    sent_.cancel();
    update();
    if (on_transmit)
        on_transmit(byte);
}

void Uart::byte_arrived()
{
    // Looks at data_ready_ before it is set again: an unread byte is about to be overwritten.
    overrun_ = overrun_ || data_ready_;
    receive_buffer_ = input_.front();
    input_.pop_front();
    data_ready_ = true;
    update();
}

/// Starts the next byte in each direction and derives the interrupt line.
void Uart::update()
{
    if (!output_.empty() && !sent_.scheduled())
        sent_.schedule_in(byte_time());
    // With flow control a byte waits in input_ until the last is read, and the update() of that
    // read starts it.
    const bool held_back = flow_control_ == FlowControl::On && data_ready_;
    if (!input_.empty() && !arrived_.scheduled() && !held_back)
        arrived_.schedule_in(byte_time());
    irq_.set(interrupt_id() != UART_IIR_NONE);
}

} // namespace sim
