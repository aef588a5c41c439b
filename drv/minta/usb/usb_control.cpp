// The control endpoint: the stages of control transfers, the standard requests with the device's
// descriptors, and the vendor request 12.
#include <cstring>

#include "drv/minta/sys/sys.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/usb/usb_dispatch.h"
#include "platform/chip_regs/usb.h"
#include "platform/kernel/kernel.h"

usb_control_record usb_control_data;

namespace
{

const uint8_t DEVICE_DESCRIPTOR[18] = {0x12, 0x01, 0x00, 0x01, 0xDC, 0x00, 0x00, 0x10, 0x71,
                                       0x04, 0x22, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};

const uint8_t CONFIGURATION_BLOCK[46] = {
    0x09, 0x02, 0x2E, 0x00, 0x01, 0x01, 0x00, 0xE0, 0x00, // configuration
    0x09, 0x04, 0x00, 0x00, 0x04, 0xDC, 0xA0, 0xB0, 0x00, // interface
    0x07, 0x05, 0x81, 0x03, 0x10, 0x00, 0x0A,             // endpoint 1 IN, interrupt
    0x07, 0x05, 0x01, 0x03, 0x10, 0x00, 0x0A,             // endpoint 1 OUT, interrupt
    0x07, 0x05, 0x82, 0x02, 0x40, 0x00, 0x0A,             // endpoint 2 IN, bulk
    0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x0A,             // endpoint 2 OUT, bulk
};

constexpr uint8_t DIRECTION_IN = 0x80;
constexpr uint8_t TYPE_MASK = 0x60;
constexpr uint8_t TYPE_STANDARD = 0x00;
constexpr uint8_t TYPE_VENDOR = 0x40;
constexpr uint8_t RECIPIENT_MASK = 0x1F;
constexpr uint8_t RECIPIENT_DEVICE = 0;
constexpr uint8_t RECIPIENT_INTERFACE = 1;
constexpr uint8_t RECIPIENT_ENDPOINT = 2;
constexpr uint8_t VENDOR_REQUEST = 12;

/// Replies of at most 16 bytes are written at once, so they may live on the stack.
uint8_t small_reply[2];

void set_state(uint16_t state)
{
    usb_flags = uint16_t((usb_flags & ~USB_FLAG_CONTROL_STATE) | state << 8);
}

uint16_t state()
{
    return (usb_flags & USB_FLAG_CONTROL_STATE) >> 8;
}

uint16_t le16(const uint8_t *bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

/// The controller's endpoint index of a request's endpoint address; -1 above endpoint 2.
int endpoint_index(uint16_t w_index)
{
    if ((w_index & 0x0F) > 2)
        return -1;
    return (w_index & 3) * 2 + ((w_index & 0x80) ? 1 : 0);
}

void reply_two(uint8_t first, uint8_t second)
{
    small_reply[0] = first;
    small_reply[1] = second;
    usb_control_transmit(small_reply, 2);
}

void get_status()
{
    const usb_device_request &r = usb_control_data.request;
    switch (r.bmRequestType & RECIPIENT_MASK) {
    case RECIPIENT_DEVICE:
        reply_two((usb_flags & USB_FLAG_REMOTE_WAKEUP) ? 3 : 1, 0);
        return;
    case RECIPIENT_INTERFACE:
        reply_two(0, 0);
        return;
    case RECIPIENT_ENDPOINT: {
        const int index = endpoint_index(r.wIndex);
        if (index < 0)
            break;
        reply_two((usb_select_endpoint(uint8_t(index)) & USB_SELECT_STALLED) ? 1 : 0, 0);
        return;
    }
    default:
        break;
    }
    usb_stall_ep0();
}

void change_feature(bool set)
{
    const usb_device_request &r = usb_control_data.request;
    const uint8_t recipient = r.bmRequestType & RECIPIENT_MASK;
    if (recipient == RECIPIENT_DEVICE && r.wValue == 1) {
        if (set)
            usb_flags_set(USB_FLAG_REMOTE_WAKEUP);
        else
            usb_flags_clear(USB_FLAG_REMOTE_WAKEUP);
        usb_control_ack();
        return;
    }
    const int index = endpoint_index(r.wIndex);
    if (recipient == RECIPIENT_ENDPOINT && r.wValue == 0 && index >= 0) {
        usb_set_endpoint_status(uint8_t(index), set ? 1 : 0);
        usb_control_ack();
        return;
    }
    usb_stall_ep0();
}

/// The standard requests by their full code: codes beyond 12 and those the device does not
/// support (SET_DESCRIPTOR, SYNCH_FRAME, the reserved 4) stall, so that no other code reaches a
/// handler of one of them.
void standard_request()
{
    const usb_device_request &r = usb_control_data.request;
    switch (r.bRequest) {
    case 0:
        get_status();
        return;
    case 1:
        change_feature(false);
        return;
    case 3:
        change_feature(true);
        return;
    case 5:
        usb_set_address(uint8_t(r.wValue & 0x7F), 1);
        usb_control_ack();
        return;
    case 6:
        switch (r.wValue >> 8) {
        case 1:
            usb_control_transmit(DEVICE_DESCRIPTOR, sizeof DEVICE_DESCRIPTOR);
            return;
        case 2:
            usb_control_transmit(CONFIGURATION_BLOCK, sizeof CONFIGURATION_BLOCK);
            return;
        default:
            break;
        }
        break;
    case 8:
        small_reply[0] = (usb_flags & USB_FLAG_CONFIGURED) ? 1 : 0;
        usb_control_transmit(small_reply, 1);
        return;
    case 9:
        if (r.wValue == 0) {
            usb_control_ack();
            usb_flags_clear(USB_FLAG_CONFIGURED);
            usb_set_endpoint_enable(0);
            return;
        }
        if (r.wValue == 1) {
            usb_control_ack();
            usb_set_endpoint_enable(0);
            usb_set_endpoint_enable(1);
            usb_flags_set(USB_FLAG_CONFIGURED);
            return;
        }
        break;
    case 10:
        small_reply[0] = 0;
        usb_control_transmit(small_reply, 1);
        return;
    case 11:
        if (r.wValue == 0 && r.wIndex == 0) {
            usb_control_ack();
            return;
        }
        break;
    default:
        break;
    }
    usb_stall_ep0();
}

/// Runs a handler that the wiring provides; an absent one stalls.
void call(void (*handler)())
{
    if (handler)
        handler();
    else
        usb_stall_ep0();
}

/// Runs a framed request; a failure stalls it.
void call_framed(int (*handler)())
{
    if (handler == nullptr || handler() < 0)
        usb_stall_ep0();
}

void read_request()
{
    const usb_device_request &r = usb_control_data.request;
    switch (r.wIndex) {
    case 0x0503:
        if (r.wValue != 0) {
            kernel::printf("USB unknown read GET_DOWN_FLAG, %d\n", r.wValue);
            usb_stall_ep0();
            return;
        }
        call(usb_transfer.send_down_flag);
        return;
    case 0x0501:
        if (r.wValue != 0 || r.wLength != 128) {
            kernel::printf("USB unknown read GET_HDD_LIST, %d, %d\n", r.wValue, r.wLength);
            usb_stall_ep0();
            return;
        }
        call(usb_transfer.send_hdd_list);
        return;
    case 0x0505:
        call(usb_transfer.send_hdd_list_notify);
        return;
    case 0x0640:
        call(usb_transfer.send_settop_busy);
        return;
    case 0x0641:
        call(usb_transfer.send_hdd_info);
        return;
    default:
        kernel::printf("USB unknown read %d, %d\n", r.wIndex, r.wValue);
        usb_stall_ep0();
        return;
    }
}

/// A host-to-device request of the table: its wValue and wLength must be as given.
struct write_request {
    uint16_t w_index;
    uint16_t w_length;
    const char *refusal; ///< null: the general refusal text
    bool value_only;     ///< the refusal text shows wValue alone
    void (*handler)();
    int (*framed)();
};

void write_request_dispatch()
{
    const usb_device_request &r = usb_control_data.request;
    const write_request table[] = {
        {0x0471, 6, "USB unknown write SETUP_DMA_REQUEST, %d, %d\n", false,
         usb_transfer.setup_dma_request, nullptr},
        {0x0601, 512, "USB unknown write SET_FILE_DOWN_HEADER, %d, %d\n", false,
         usb_transfer.file_down_header, nullptr},
        {0x0602, 6, "USB unknown write SET_FILE_DOWN, %d\n", true, usb_transfer.file_down, nullptr},
        {0x0610, 6, "USB unknown write SET_FACTORY_TEST, %d, %d\n", false, usb_control_ack,
         nullptr},
        {0x0620, 0, nullptr, false, nullptr, usb_transfer.main_upload_test},
        {0x0622, 0, nullptr, false, nullptr, usb_transfer.upload_avf_list},
        {0x0623, 2, nullptr, false, nullptr, usb_transfer.upload_avf_header},
        {0x0624, 2, nullptr, false, nullptr, usb_transfer.upload_avf_capmt},
        {0x0625, 2, nullptr, false, nullptr, usb_transfer.upload_avf_stream},
        {0x0626, 0, nullptr, false, nullptr, usb_transfer.cancel_upload_avf},
        {0x0630, 0, nullptr, false, nullptr, usb_transfer.main_download_test},
        {0x0633, 0, nullptr, false, nullptr, usb_transfer.download_avf_header},
        {0x0634, 0, nullptr, false, nullptr, usb_transfer.download_avf_capmt},
        {0x0635, 0, nullptr, false, nullptr, usb_transfer.download_avf_stream},
    };
    for (const write_request &entry : table) {
        if (entry.w_index != r.wIndex)
            continue;
        if (r.wValue != 0 || (!entry.value_only && r.wLength != entry.w_length)) {
            if (entry.refusal == nullptr)
                kernel::printf("USB unknown %d, %d, %d\n", r.wIndex, r.wValue, r.wLength);
            else if (entry.value_only)
                kernel::printf(entry.refusal, r.wValue);
            else
                kernel::printf(entry.refusal, r.wValue, r.wLength);
            usb_stall_ep0();
            return;
        }
        if (entry.handler == nullptr) {
            call_framed(entry.framed);
        } else {
            call(entry.handler);
        }
        return;
    }
    kernel::printf("USB unknown %d, %d, %d\n", r.wIndex, r.wValue, r.wLength);
    usb_stall_ep0();
}

} // namespace

void usb_control_transmit(const uint8_t *data, uint16_t len)
{
    const sys_ext_int_guard masked;
    usb_control_record &c = usb_control_data;
    c.count = 0;
    if (len < c.length)
        c.length = len;
    c.data = data;
    if (c.length >= USB_CONTROL_PACKET) {
        usb_write_endpoint(USB_EP_CONTROL_IN, data, USB_CONTROL_PACKET);
        c.count = USB_CONTROL_PACKET;
        set_state(USB_CONTROL_TRANSMIT);
    } else {
        usb_write_endpoint(USB_EP_CONTROL_IN, data, uint8_t(c.length));
        c.count = c.length;
        set_state(USB_CONTROL_IDLE);
    }
}

void usb_control_ack()
{
    usb_write_endpoint(USB_EP_CONTROL_IN, nullptr, 0);
}

void usb_control_out_isr()
{
    usb_control_record &c = usb_control_data;
    const uint8_t status = usb_read_last_status(USB_EP_CONTROL_OUT);
    if (status & USB_LAST_SETUP) {
        c.length = 0;
        c.count = 0;
        uint8_t packet[8];
        if (usb_read_endpoint(USB_EP_CONTROL_OUT, packet, sizeof packet) != sizeof packet) {
            usb_stall_ep0();
            set_state(USB_CONTROL_IDLE);
            return;
        }
        c.request.bmRequestType = packet[0];
        c.request.bRequest = packet[1];
        c.request.wValue = le16(packet + 2);
        c.request.wIndex = le16(packet + 4);
        c.request.wLength = le16(packet + 6);
        usb_ack_setup(USB_EP_CONTROL_OUT);
        usb_ack_setup(USB_EP_CONTROL_IN);
        c.length = c.request.wLength;
        c.count = 0;
        if ((c.request.bmRequestType & DIRECTION_IN) || c.request.wLength == 0) {
            usb_flags |= USB_FLAG_SETUP;
            set_state(USB_CONTROL_IDLE);
        } else if (c.request.wLength > USB_CONTROL_BUFFER_SIZE) {
            set_state(USB_CONTROL_IDLE);
            usb_stall_ep0();
        } else {
            set_state(USB_CONTROL_RECEIVE);
        }
        return;
    }
    if (state() == USB_CONTROL_RECEIVE) {
        const uint16_t room = uint16_t(USB_CONTROL_BUFFER_SIZE - c.count);
        const uint8_t max = room < USB_CONTROL_PACKET ? uint8_t(room) : USB_CONTROL_PACKET;
        const uint8_t n = usb_read_endpoint(USB_EP_CONTROL_OUT, c.buffer + c.count, max);
        c.count = uint16_t(c.count + n);
        if (n != USB_CONTROL_PACKET || c.count >= c.length) {
            usb_flags |= USB_FLAG_SETUP;
            set_state(USB_CONTROL_IDLE);
        }
        return;
    }
    set_state(USB_CONTROL_IDLE);
}

void usb_control_in_isr()
{
    usb_control_record &c = usb_control_data;
    usb_read_last_status(USB_EP_CONTROL_IN);
    if (state() != USB_CONTROL_TRANSMIT)
        return;
    const uint16_t remaining = uint16_t(c.length - c.count);
    if (remaining >= USB_CONTROL_PACKET) {
        usb_write_endpoint(USB_EP_CONTROL_IN, c.data + c.count, USB_CONTROL_PACKET);
        c.count = uint16_t(c.count + USB_CONTROL_PACKET);
    } else if (remaining > 0) {
        usb_write_endpoint(USB_EP_CONTROL_IN, c.data + c.count, uint8_t(remaining));
        c.count = uint16_t(c.count + remaining);
        set_state(USB_CONTROL_IDLE);
    } else {
        usb_write_endpoint(USB_EP_CONTROL_IN, nullptr, 0);
        set_state(USB_CONTROL_IDLE);
    }
}

void usb_dispatch_setup()
{
    const usb_device_request &r = usb_control_data.request;
    const uint8_t type = r.bmRequestType & TYPE_MASK;
    // Only the code 12 itself is the vendor request; its aliases in the low four bits stall.
    if (type == TYPE_VENDOR && r.bRequest != VENDOR_REQUEST)
        kernel::printf("--->USB test: unknown request: type %d, req %d\n", type, r.bRequest);
    if (type == TYPE_STANDARD)
        standard_request();
    else if (type == TYPE_VENDOR && r.bRequest == VENDOR_REQUEST)
        read_write_register();
    else
        usb_stall_ep0();
}

void read_write_register()
{
    if (usb_control_data.request.bmRequestType & DIRECTION_IN)
        read_request();
    else
        write_request_dispatch();
}
