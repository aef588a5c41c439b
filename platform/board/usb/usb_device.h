// Model of the USB device controller on the external bus: a full-speed device with a control
// endpoint, an interrupt endpoint 1 and a bulk endpoint 2, driven through the command set of
// platform/chip_regs/usb.h.
//
// Modelled: the two ports (a write with A0 high is a command, the data phase follows with A0 low,
// at either port address); the six endpoint buffers (16 bytes each for the control endpoint and
// endpoint 1, two of 64 each way for endpoint 2, taken in the order they filled); the interrupt
// register, whose bits 0-5 are cleared by Read Last Transaction Status of their endpoint and bits
// 6-8 by reading the register; the interrupt line, high on GPIO input 3 and interrupt level 30
// while any bit is set. A setup packet is always taken: it unstalls both control endpoints, empties
// the control IN buffer, and Clear Buffer on the control OUT endpoint and Validate Buffer on the
// control IN endpoint act only after Acknowledge Setup on that endpoint. An address set by Set
// Address holds from the end of the next control IN transaction (the status stage). The device is
// visible on the bus while Set Mode's SoftConnect bit is set. It answers NAK while an OUT buffer is
// full or an IN buffer empty, STALL on a stalled endpoint, and not at all to another address or to
// endpoints 1 and 2 before Set Endpoint Enable. Set Endpoint Status unstalling a stalled endpoint
// re-initialises it: its buffers are emptied and it starts again with DATA0. Read Buffer and Write
// Buffer reach the selected endpoint's buffer (the control OUT endpoint after a reset), so that a
// byte pattern written can be read back: the presence test's loopback.
//
// Not modelled: DMA (Set DMA holds its byte and reads it back, bit 8 never sets), remote wake-up
// and suspend (Send Resume does nothing, bit 7 never sets), the clock output, data toggle errors.
// A bus reset empties and unstalls every endpoint, answers address 0 again and disables endpoints
// 1 and 2; the mode stays.
#pragma once

#include <array>
#include <cstdint>

#include "platform/chip/gpio/gpio.h"
#include "platform/core/bus.h"
#include "platform/core/irq.h"
#include "platform/core/usb_port.h"

namespace sim
{

class UsbDeviceController : MmioDevice, public UsbHostPort
{
public:
    UsbDeviceController(Bus &bus, Gpio &gpio, IrqLine irq);

    // The host's side.
    bool usb_attached() const override { return present_ && (mode_config_ & 0x10) != 0; }
    void usb_reset() override;
    UsbHandshake usb_setup(uint8_t address, const uint8_t *packet) override;
    UsbHandshake usb_out(uint8_t address, uint8_t endpoint, const uint8_t *data,
                         size_t length) override;
    UsbHandshake usb_in(uint8_t address, uint8_t endpoint, uint8_t *data, size_t max,
                        size_t &length) override;
    void usb_start_of_frame(uint16_t frame) override { frame_ = frame & 0x7FF; }

    /// Fault injection: an absent controller answers nothing on either side (its ports read 0).
    void set_present(bool present);

    /// For tests: the interrupt register as it stands, the address the device answers.
    uint16_t interrupts() const { return interrupts_; }
    uint8_t address() const { return address_; }

private:
    static constexpr unsigned MAX_BUFFERS = 2;

    struct Buffer {
        std::array<uint8_t, 64> bytes{};
        uint8_t count = 0;
    };
    struct Endpoint {
        std::array<Buffer, MAX_BUFFERS> buffers{};
        unsigned buffer_count = 1;
        unsigned packet = 16;
        bool in = false;
        unsigned head = 0; ///< the oldest full buffer, or the next one to fill
        unsigned full = 0;
        bool stalled = false;
        bool acknowledged = true; ///< control endpoints: Acknowledge Setup since the last setup
        bool status_unread = false;
        uint8_t last_status = 0;
        bool data1 = false;

        Buffer &cpu_buffer() { return buffers[in ? (head + full) % buffer_count : head]; }
    };

    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    void command(uint8_t code);
    void data_write(uint8_t byte);
    uint8_t data_read();
    void complete(unsigned index, bool setup);
    bool answers(uint8_t address) const { return usb_attached() && address == address_; }
    void update_line();

    Bus &bus_;
    Gpio &gpio_;
    IrqLine irq_;
    std::array<Endpoint, 6> endpoints_{};
    uint8_t command_ = 0xFF;
    unsigned phase_ = 0;
    unsigned selected_ = 0;
    uint16_t interrupts_ = 0;
    bool line_ = false;
    uint8_t address_ = 0;
    int pending_address_ = -1;
    bool endpoints_enabled_ = false;
    uint8_t mode_config_ = 0;
    uint8_t mode_clock_ = 0;
    uint8_t dma_ = 0;
    uint16_t frame_ = 0;
    bool present_ = true;
};

} // namespace sim
