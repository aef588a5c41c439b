// The wire between a USB host and a full-speed device model, one transaction at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sim
{

/// The device's answer to a token. `None`: no answer at all (not attached, another address, an
/// endpoint that is not enabled); the host counts it as a time-out.
enum class UsbHandshake { Ack, Nak, Stall, None };

/// What a device offers the host. Endpoint numbers are USB's (0-15) without the direction bit.
class UsbHostPort
{
public:
    /// Whether the device pulls its D+ line up (it is visible on the bus).
    virtual bool usb_attached() const = 0;
    /// The host drives a bus reset.
    virtual void usb_reset() = 0;
    /// A SETUP token with its 8 bytes. A device always takes it (Ack) unless it does not answer.
    virtual UsbHandshake usb_setup(uint8_t address, const uint8_t *packet) = 0;
    virtual UsbHandshake usb_out(uint8_t address, uint8_t endpoint, const uint8_t *data,
                                 size_t length) = 0;
    /// On Ack, `data` holds `length` bytes (at most `max`).
    virtual UsbHandshake usb_in(uint8_t address, uint8_t endpoint, uint8_t *data, size_t max,
                                size_t &length) = 0;
    /// A start-of-frame packet, every millisecond while the host runs the bus.
    virtual void usb_start_of_frame(uint16_t frame) = 0;

    /// Told when the device attaches or detaches.
    std::function<void(bool attached)> on_attach;

protected:
    ~UsbHostPort() = default;
};

} // namespace sim
