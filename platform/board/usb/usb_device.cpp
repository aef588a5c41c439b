/*
 * Plays both ends of a USB device controller: the processor works through 16-bit port accesses,
 * the host through the usb_ calls, and the two meet in the endpoint buffers and the interrupt
 * register. A write with A0 high reaches command(), which stores the code and restarts the phase
 * count; the data bytes that follow are interpreted by that code and their phase. A host
 * transaction fills or empties a buffer, and complete() then records its status and raises the
 * endpoint's interrupt bit. The processor clears that bit by reading the status, and passes
 * buffers on with Clear Buffer and Validate Buffer.
 */
#include "platform/board/usb/usb_device.h"

#include <algorithm>
#include <cstring>

#include "platform/chip_regs/usb.h"

namespace sim
{

namespace
{

/// The controller's endpoint index of a USB endpoint number and direction; -1 for none.
int index_of(uint8_t endpoint, bool in)
{
    // Endpoint 2 IN gives 2 * 2 + 1 = 5, the last of the six. Callers must test for -1 before they
    // index with the result.
    return endpoint <= 2 ? endpoint * 2 + (in ? 1 : 0) : -1;
}

} // namespace

UsbDeviceController::UsbDeviceController(Bus &bus, Gpio &gpio, IrqLine irq)
    : bus_(bus), gpio_(gpio), irq_(irq)
{
    bus.map_mmio(USB_DATA_PORT, USB_PORT_SPAN, *this);
    // Odd indexes are IN and even ones OUT, the same numbering index_of() produces; the two must
    // change together.
    for (unsigned i = 0; i < endpoints_.size(); ++i) {
        Endpoint &ep = endpoints_[i];
        ep.in = (i & 1) != 0;
        ep.packet = i >= USB_EP_MAIN_OUT ? USB_MAIN_PACKET : USB_CONTROL_PACKET;
        ep.buffer_count = i >= USB_EP_MAIN_OUT ? 2 : 1;
    }
}

// ---- The processor's side

void UsbDeviceController::set_present(bool present)
{
    if (present == present_)
        return;
    // Being attached depends on both presence and SoftConnect, so it is sampled before the change.
    // Removing a controller that was never connected calls nobody.
    const bool was = usb_attached();
    present_ = present;
    // Only the pending interrupts go with the controller. Mode, address and buffers stay, so one
    // that returns with SoftConnect still set is attached again at once.
    if (!present) {
        interrupts_ = 0;
        update_line();
    }
    if (was != usb_attached() && on_attach)
        on_attach(usb_attached());
}

uint32_t UsbDeviceController::mmio_read(uint32_t offset, unsigned size)
{
    if (!present_)
        return 0;
    if (size != 2 || (offset != 0 && offset != 2)) {
        bus_.guest_error("usb: %u-byte read at port offset %u", size, offset);
        return 0;
    }
    if (gpio_.level(USB_A0_PIN)) {
        bus_.guest_error("usb: read with A0 high");
        return 0;
    }
    return data_read();
}

void UsbDeviceController::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    if (!present_)
        return;
    if (size != 2 || (offset != 0 && offset != 2)) {
        bus_.guest_error("usb: %u-byte write at port offset %u", size, offset);
        return;
    }
    // The pin, not the port offset, tells a command from data, so the guest must set A0 before the
    // access. Only the low byte of the 16 bits counts.
    if (gpio_.level(USB_A0_PIN))
        command(uint8_t(value));
    else
        data_write(uint8_t(value));
}

void UsbDeviceController::command(uint8_t code)
{
    // Repeating a code also restarts its phases, which is how a buffer is read again from its
    // start. A select code stays in command_ too, so the next data read returns that endpoint's
    // full and stalled flags.
    command_ = code;
    phase_ = 0;
    if (code < USB_EP_COUNT) {
        selected_ = code;
        return;
    }
    Endpoint &ep = endpoints_[selected_];
    switch (code) {
    case USB_CMD_ACK_SETUP:
        ep.acknowledged = true;
        break;
    case USB_CMD_CLEAR_BUFFER:
        // Frees the oldest packet: with both main buffers full and head at 0, full becomes 1 and
        // head 1, and the next Read Buffer sees the second packet.
        if (!ep.in && ep.acknowledged && ep.full > 0) {
            ep.full -= 1;
            ep.head = (ep.head + 1) % ep.buffer_count;
        }
        break;
    case USB_CMD_VALIDATE_BUFFER:
        // The buffer just written lies behind the full ones, so counting it as full is enough to
        // hand it to the host; head moves only when usb_in() takes a packet.
        if (ep.in && ep.acknowledged && ep.full < ep.buffer_count)
            ep.full += 1;
        break;
    case USB_CMD_SEND_RESUME:
        break;
    default:
        break;
    }
}

void UsbDeviceController::data_write(uint8_t byte)
{
    const unsigned phase = phase_++;
    const uint8_t code = command_;
    if (code >= USB_CMD_SET_EP_STATUS && code < USB_CMD_SET_EP_STATUS + USB_EP_COUNT) {
        if (phase == 0) {
            Endpoint &ep = endpoints_[code - USB_CMD_SET_EP_STATUS];
            const bool was_stalled = ep.stalled;
            ep.stalled = (byte & 1) != 0;
            // The toggle restarts at DATA0 even if the endpoint was not stalled before; the
            // buffers are emptied only on a real change.
            if (!ep.stalled)
                ep.data1 = false;
            // Unstalling re-initialises the endpoint: its buffers are emptied.
            if (was_stalled && !ep.stalled)
                ep.head = ep.full = 0;
        }
        return;
    }
    switch (code) {
    case USB_CMD_SET_ADDRESS:
        // The status stage still runs at the old address, so the new one waits here until usb_in()
        // completes a control IN transaction.
        if (phase == 0)
            pending_address_ = byte;
        return;
    case USB_CMD_SET_EP_ENABLE:
        if (phase == 0)
            endpoints_enabled_ = (byte & 1) != 0;
        return;
    case USB_CMD_SET_MODE:
        if (phase == 0) {
            const bool was = usb_attached();
            mode_config_ = byte;
            if (was != usb_attached() && on_attach)
                on_attach(usb_attached());
        } else if (phase == 1) {
            mode_clock_ = byte;
        }
        return;
    case USB_CMD_SET_DMA:
        if (phase == 0)
            dma_ = byte;
        return;
    case USB_CMD_BUFFER: {
        Buffer &buffer = endpoints_[selected_].cpu_buffer();
        // Phase 0 is a filler byte, phase 1 the length, cut to the packet size, and data start at
        // phase 2. After 0, 5 the next five bytes are stored and later ones dropped.
        if (phase == 1)
            buffer.count = std::min<uint8_t>(byte, uint8_t(endpoints_[selected_].packet));
        else if (phase >= 2 && phase - 2 < buffer.count)
            buffer.bytes[phase - 2] = byte;
        return;
    }
    default:
        bus_.guest_error("usb: data byte written after command 0x%02x", code);
        return;
    }
}

uint8_t UsbDeviceController::data_read()
{
    const unsigned phase = phase_++;
    const uint8_t code = command_;
    if (code < USB_EP_COUNT) {
        const Endpoint &ep = endpoints_[code];
        return uint8_t((ep.full > 0 ? USB_SELECT_FULL : 0) | (ep.stalled ? USB_SELECT_STALLED : 0));
    }
    if (code >= USB_CMD_LAST_STATUS && code < USB_CMD_LAST_STATUS + USB_EP_COUNT) {
        const unsigned index = code - USB_CMD_LAST_STATUS;
        Endpoint &ep = endpoints_[index];
        // Reading consumes the status: a second read gives 0 until another transaction completes.
        // The line falls only if no other interrupt bit is left.
        const uint8_t status = uint8_t(ep.last_status | (ep.status_unread ? USB_LAST_NOT_READ : 0));
        ep.last_status = 0;
        ep.status_unread = false;
        interrupts_ &= uint16_t(~(1u << index));
        update_line();
        return status;
    }
    if (code >= USB_CMD_READ_EP_STATUS && code < USB_CMD_READ_EP_STATUS + USB_EP_COUNT) {
        const unsigned index = code - USB_CMD_READ_EP_STATUS;
        const Endpoint &ep = endpoints_[index];
        uint8_t status = ep.stalled ? USB_EP_STATUS_STALLED : 0;
        if (index == USB_EP_CONTROL_OUT && !ep.acknowledged)
            status |= USB_EP_STATUS_SETUP;
        // The bits name buffer positions, not age: with head 1 and one full buffer only the second
        // buffer's bit is set.
        for (unsigned i = 0; i < ep.full; ++i)
            status |= uint8_t(USB_EP_STATUS_BUFFER0 << ((ep.head + i) % ep.buffer_count));
        return status;
    }
    switch (code) {
    case USB_CMD_READ_INT: {
        // The byte is taken before its bits are cleared, so the guest sees them once. The endpoint
        // bits survive this read.
        const uint8_t byte = uint8_t(phase == 0 ? interrupts_ : interrupts_ >> 8);
        if (phase == 0)
            interrupts_ &= uint16_t(~(USB_INT_BUS_RESET | USB_INT_SUSPEND));
        else if (phase == 1)
            interrupts_ &= uint16_t(~USB_INT_DMA_EOT);
        update_line();
        return phase < 2 ? byte : 0;
    }
    case USB_CMD_READ_FRAME:
        return uint8_t(phase == 0 ? frame_ : phase == 1 ? frame_ >> 8 : 0);
    case USB_CMD_SET_DMA:
        return dma_;
    case USB_CMD_BUFFER: {
        const Buffer &buffer = endpoints_[selected_].cpu_buffer();
        if (phase == 0)
            return 0;
        if (phase == 1)
            return buffer.count;
        return phase - 2 < buffer.bytes.size() ? buffer.bytes[phase - 2] : 0;
    }
    default:
        bus_.guest_error("usb: data byte read after command 0x%02x", code);
        return 0;
    }
}

void UsbDeviceController::complete(unsigned index, bool setup)
{
    Endpoint &ep = endpoints_[index];
    // Must come before the bit is raised below: a bit still set here means the previous status was
    // never read and is now overwritten.
    ep.status_unread = (interrupts_ & (1u << index)) != 0;
    ep.last_status =
        uint8_t(USB_LAST_SUCCESS | (setup ? USB_LAST_SETUP : 0) | (ep.data1 ? USB_LAST_DATA1 : 0));
    // Flipped after the status is formed, which therefore shows the toggle of the packet just
    // moved.
    ep.data1 = !ep.data1;
    interrupts_ |= uint16_t(1u << index);
    update_line();
}

void UsbDeviceController::update_line()
{
    // The pin and the interrupt line are touched only on a change, so this may be called after
    // every update of interrupts_.
    const bool active = interrupts_ != 0;
    if (active == line_)
        return;
    line_ = active;
    gpio_.set_external(USB_INTERRUPT_PIN, active);
    irq_.set(active);
}

// ---- The host's side

void UsbDeviceController::usb_reset()
{
    for (Endpoint &ep : endpoints_) {
        ep.head = ep.full = 0;
        ep.stalled = false;
        // Without this a setup left unacknowledged would keep Clear Buffer and Validate Buffer
        // blocked after the reset.
        ep.acknowledged = true;
        ep.data1 = false;
    }
    address_ = 0;
    pending_address_ = -1;
    endpoints_enabled_ = false;
    interrupts_ |= USB_INT_BUS_RESET;
    update_line();
}

UsbHandshake UsbDeviceController::usb_setup(uint8_t address, const uint8_t *packet)
{
    if (!answers(address))
        return UsbHandshake::None;
    Endpoint &out = endpoints_[USB_EP_CONTROL_OUT];
    Endpoint &in = endpoints_[USB_EP_CONTROL_IN];
    out.head = 0;
    out.full = 1;
    std::memcpy(out.buffers[0].bytes.data(), packet, 8);
    out.buffers[0].count = 8;
    in.head = in.full = 0;
    out.stalled = in.stalled = false;
    out.acknowledged = in.acknowledged = false;
    // The setup packet is recorded as DATA0, so the toggle is cleared before complete() builds the
    // status; the next OUT packet is then DATA1.
    out.data1 = false;
    in.data1 = true; // the data stage starts with DATA1
    complete(USB_EP_CONTROL_OUT, true);
    out.data1 = true;
    return UsbHandshake::Ack;
}

UsbHandshake UsbDeviceController::usb_out(uint8_t address, uint8_t endpoint, const uint8_t *data,
                                          size_t length)
{
    const int index = index_of(endpoint, false);
    // Indexes 0 and 1 are the control endpoint, which answers without Set Endpoint Enable because
    // enumeration runs over it.
    if (!answers(address) || index < 0 || (index > 1 && !endpoints_enabled_))
        return UsbHandshake::None;
    Endpoint &ep = endpoints_[index];
    if (length > ep.packet)
        return UsbHandshake::None; // babble: no handshake
    if (ep.stalled)
        return UsbHandshake::Stall;
    if (ep.full == ep.buffer_count || !ep.acknowledged)
        return UsbHandshake::Nak;
    // The first free buffer follows the full ones: head 1 with one full gives (1 + 1) % 2 = 0.
    Buffer &buffer = ep.buffers[(ep.head + ep.full) % ep.buffer_count];
    std::copy_n(data, length, buffer.bytes.begin());
    buffer.count = uint8_t(length);
    ep.full += 1;
    complete(unsigned(index), false);
    return UsbHandshake::Ack;
}

UsbHandshake UsbDeviceController::usb_in(uint8_t address, uint8_t endpoint, uint8_t *data,
                                         size_t max, size_t &length)
{
    length = 0;
    const int index = index_of(endpoint, true);
    if (!answers(address) || index < 0 || (index > 1 && !endpoints_enabled_))
        return UsbHandshake::None;
    Endpoint &ep = endpoints_[index];
    if (ep.stalled)
        return UsbHandshake::Stall;
    if (ep.full == 0)
        return UsbHandshake::Nak;
    const Buffer &buffer = ep.buffers[ep.head];
    // A packet longer than max is cut to it, and the remainder goes with the buffer freed below.
    length = std::min<size_t>(buffer.count, max);
    std::copy_n(buffer.bytes.begin(), length, data);
    ep.full -= 1;
    ep.head = (ep.head + 1) % ep.buffer_count;
    complete(unsigned(index), false);
    // The first completed control IN after Set Address makes the address valid. The mask drops bit
    // 7, so 0x87 becomes 7.
    if (index == USB_EP_CONTROL_IN && pending_address_ >= 0) {
        address_ = uint8_t(pending_address_ & 0x7F);
        pending_address_ = -1;
    }
    return UsbHandshake::Ack;
}

} // namespace sim
