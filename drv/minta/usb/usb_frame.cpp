// The framed mode of the bulk endpoint: frame buffers, their interrupt handlers, send and receive.
#include "drv/minta/usb/usb_frame.h"

#include <cstdarg>
#include <cstring>

#include "drv/common/util/endian.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/usb/usb.h"
#include "platform/chip_regs/usb.h"
#include "platform/kernel/kernel.h"

uint32_t avf_up_down_dbg;
uint32_t g_usb_new_main_tx_size;
uint32_t g_usb_new_main_tx_count;
uint32_t g_usb_new_main_rx_size;
uint32_t g_usb_new_main_rx_count;
uint32_t is_usb_new_main_rx_started;

namespace
{

/// The name the receive errors give as their place.
constexpr const char *ERROR_PLACE = "drv/minta/usb/usb";
constexpr int LINE_MARKER = 1330;
constexpr int LINE_SEQUENCE = 1339;
constexpr int LINE_LENGTH = 1346;
constexpr int LINE_NACK = 1353;

uint8_t tx_frame[USB_FRAME_BYTES];
/// 1 from the start of a frame until its end semaphore is given.
uint32_t tx_waiting;
uint16_t tx_sequence = 0xFFFF;

uint8_t rx_frame[USB_FRAME_BYTES];
/// The receive buffer the interrupt routine fills: the frame buffer.
uint8_t *rx_buffer = rx_frame;
uint16_t rx_sequence = 0xFFFF;

/// The holding area of the bulk OUT endpoint: the controller gives one or two packets at a time.
uint8_t held[2 * USB_MAIN_PACKET];
uint32_t held_offset;
uint32_t held_count;

/// What the last frame received still holds for the next call of new_usb_main_recv().
struct leftover_state {
    uint32_t offset; ///< into the frame buffer
    uint32_t left;
    bool last; ///< the frame was the message's last
};
leftover_state leftover;

/// Takes the end semaphore without waiting, so that a give that came after a time-out does not
/// end the next frame early.
void drain(os_sem_id semaphore)
{
    while (os_wait_semaphore(semaphore, OS_NO_WAIT) == 0) {
    }
}

/// Builds and sends one frame; 0 once the PC has read it, -1 when it did not in time.
int send_frame(uint8_t kind, uint8_t last, const uint8_t *payload, uint32_t length)
{
    std::memset(tx_frame, 0, sizeof tx_frame);
    tx_frame[0] = USB_FRAME_MARKER;
    tx_frame[USB_FRAME_KIND] = kind;
    tx_sequence = uint16_t(tx_sequence + 1);
    put_be16(tx_frame + USB_FRAME_SEQUENCE, tx_sequence);
    tx_frame[USB_FRAME_LAST] = last;
    put_be16(tx_frame + USB_FRAME_LENGTH, uint16_t(length));
    if (length > 0)
        std::memcpy(tx_frame + USB_FRAME_HEADER, payload, length);
    drain(g_usb_new_main_tx_end_sem);
    {
        const sys_ext_int_guard masked;
        g_usb_new_main_tx_size = USB_FRAME_BYTES;
        g_usb_new_main_tx_count = 0;
        tx_waiting = 1;
        new_usb_main_tx_start();
    }
    if (os_wait_semaphore(g_usb_new_main_tx_end_sem, USB_FRAME_TIMEOUT_MS) == 0)
        return 0;
    const sys_ext_int_guard masked;
    tx_waiting = 0;
    g_usb_new_main_tx_count = g_usb_new_main_tx_size;
    return -1;
}

/// Writes the next packet of the frame, or ends the frame once every packet was taken.
void tx_next()
{
    if (!tx_waiting)
        return;
    const uint32_t remaining = g_usb_new_main_tx_size - g_usb_new_main_tx_count;
    if (remaining == 0) {
        tx_waiting = 0;
        os_signal_semaphore(g_usb_new_main_tx_end_sem);
        return;
    }
    const uint8_t n = remaining < USB_MAIN_PACKET ? uint8_t(remaining) : USB_MAIN_PACKET;
    usb_write_endpoint(USB_EP_MAIN_IN, tx_frame + g_usb_new_main_tx_count, n);
    g_usb_new_main_tx_count += n;
}

/// Reads what the controller holds into the receive buffer; true when the frame is complete.
bool rx_fill()
{
    const int n = usb_read_main_held(rx_buffer + g_usb_new_main_rx_count,
                                     int(g_usb_new_main_rx_size - g_usb_new_main_rx_count));
    g_usb_new_main_rx_count += uint32_t(n);
    return g_usb_new_main_rx_count >= g_usb_new_main_rx_size;
}

/// Receives one frame into the frame buffer; false when it did not come in time.
bool receive_frame()
{
    drain(g_usb_new_main_rx_end_sem);
    rx_buffer = rx_frame;
    g_usb_new_main_rx_size = USB_FRAME_BYTES;
    g_usb_new_main_rx_count = 0;
    if (new_usb_rx_start())
        return true;
    if (os_wait_semaphore(g_usb_new_main_rx_end_sem, USB_FRAME_TIMEOUT_MS) == 0)
        return true;
    const sys_ext_int_guard masked;
    is_usb_new_main_rx_started = 0;
    return false;
}

int fail_at(int line)
{
    usb_avf_print("Error at %s:%d\n", ERROR_PLACE, line);
    return line;
}

} // namespace

void usb_avf_print(const char *format, ...)
{
    if (avf_up_down_dbg != 1)
        return;
    va_list arguments;
    va_start(arguments, format);
    kernel::vprintf(format, arguments);
    va_end(arguments);
}

void new_usb_main_reset()
{
    const sys_ext_int_guard masked;
    g_usb_new_main_rx_count = 0;
    g_usb_new_main_rx_size = 0;
    is_usb_new_main_rx_started = 0;
    tx_waiting = 0;
    held_offset = held_count = 0;
    leftover = {};
}

void new_usb_main_begin_send()
{
    tx_sequence = 0xFFFF;
}

void new_usb_main_begin_recv()
{
    rx_sequence = 0xFFFF;
    leftover = {};
    const sys_ext_int_guard masked;
    held_offset = held_count = 0;
    // Packets in the controller before the request was answered belong to no message of it.
    uint8_t discard[USB_MAIN_PACKET];
    for (int packet = 0; packet < 2; ++packet)
        usb_read_endpoint(USB_EP_MAIN_OUT, discard, sizeof discard);
}

void new_usb_main_tx_start()
{
    const sys_ext_int_guard masked;
    tx_next();
}

void new_usb_main_in_isr()
{
    usb_read_last_status(USB_EP_MAIN_IN);
    tx_next();
}

int new_usb_rx_start()
{
    const sys_ext_int_guard masked;
    if (g_usb_new_main_rx_size == 0) {
        rx_buffer = rx_frame;
        g_usb_new_main_rx_size = USB_FRAME_BYTES;
        g_usb_new_main_rx_count = 0;
    }
    is_usb_new_main_rx_started = 1;
    if (!rx_fill())
        return 0;
    is_usb_new_main_rx_started = 0;
    return 1;
}

void new_usb_main_out_isr()
{
    if (!is_usb_new_main_rx_started) {
        // The packets stay in the controller, which refuses more until a receive starts.
        usb_read_last_status(USB_EP_MAIN_OUT);
        return;
    }
    if (rx_fill()) {
        is_usb_new_main_rx_started = 0;
        os_signal_semaphore(g_usb_new_main_rx_end_sem);
    }
}

int usb_read_main_held(uint8_t *dst, int want)
{
    const sys_ext_int_guard masked;
    if (want <= 0)
        return 0;
    uint32_t copied = held_count < uint32_t(want) ? held_count : uint32_t(want);
    std::memcpy(dst, held + held_offset, copied);
    held_offset += copied;
    held_count -= copied;
    if (copied < uint32_t(want)) {
        usb_read_last_status(USB_EP_MAIN_OUT);
        const uint32_t read = usb_read_main_endpoint(held);
        const uint32_t still = uint32_t(want) - copied;
        const uint32_t n = read < still ? read : still;
        std::memcpy(dst + copied, held, n);
        held_offset = n;
        held_count = read - n;
        copied += n;
    }
    return int(copied);
}

int new_usb_main_send(const uint8_t *src, int len, int more)
{
    os_wait_semaphore(g_usb_new_main_tx_sem, OS_WAIT_FOREVER);
    int sent = 0;
    const uint8_t last = more ? 0 : 1;
    if (len <= 0) {
        if (send_frame(USB_FRAME_DATA, last, nullptr, 0) != 0)
            sent = -1;
    } else {
        while (sent < len) {
            const uint32_t remaining = uint32_t(len - sent);
            const uint32_t n = remaining < USB_FRAME_PAYLOAD ? remaining : USB_FRAME_PAYLOAD;
            if (send_frame(USB_FRAME_DATA, n == remaining ? last : 0, src + sent, n) != 0) {
                sent = -1;
                break;
            }
            sent += int(n);
        }
    }
    os_signal_semaphore(g_usb_new_main_tx_sem);
    return sent;
}

namespace
{

int send_answer(uint8_t kind)
{
    os_wait_semaphore(g_usb_new_main_tx_sem, OS_WAIT_FOREVER);
    const int result = send_frame(kind, 1, nullptr, 0);
    os_signal_semaphore(g_usb_new_main_tx_sem);
    return result;
}

} // namespace

int new_usb_main_send_ack()
{
    return send_answer(USB_FRAME_ACK);
}

int new_usb_main_send_nack()
{
    return send_answer(USB_FRAME_NACK);
}

int new_usb_main_recv(uint8_t *dst, int want, int *more)
{
    os_wait_semaphore(g_usb_new_main_rx_sem, OS_WAIT_FOREVER);
    int got = 0;
    int result = 0;
    int more_flag = 0;
    bool go_on = want > 0;
    if (go_on && leftover.left > 0) {
        const uint32_t n = leftover.left < uint32_t(want) ? leftover.left : uint32_t(want);
        std::memcpy(dst, rx_frame + leftover.offset, n);
        leftover.offset += n;
        leftover.left -= n;
        got = int(n);
        // A message whose last frame is used up ends here; it has no further frame to wait for.
        if (got == want || leftover.last) {
            more_flag = (leftover.left > 0 || !leftover.last) ? 1 : 0;
            go_on = false;
        }
    }
    while (go_on) {
        if (!receive_frame()) {
            // The PC went away: the message is as lost as after a nack.
            more_flag = 0;
            result = -1;
            break;
        }
        if (rx_frame[0] != USB_FRAME_MARKER) {
            fail_at(LINE_MARKER);
            more_flag = 0;
            break;
        }
        const uint16_t sequence = be16(rx_frame + USB_FRAME_SEQUENCE);
        rx_sequence = uint16_t(rx_sequence + 1);
        if (rx_sequence != sequence && rx_sequence != 0) {
            fail_at(LINE_SEQUENCE);
            more_flag = 0;
            break;
        }
        const uint32_t length = be16(rx_frame + USB_FRAME_LENGTH);
        if (length > USB_FRAME_PAYLOAD) {
            fail_at(LINE_LENGTH);
            more_flag = 0;
            break;
        }
        if (rx_frame[USB_FRAME_KIND] == USB_FRAME_NACK) {
            fail_at(LINE_NACK);
            more_flag = 0;
            result = -1;
            break;
        }
        const uint32_t room = uint32_t(want - got);
        const uint32_t n = length < room ? length : room;
        std::memcpy(dst + got, rx_frame + USB_FRAME_HEADER, n);
        got += int(n);
        const bool last = rx_frame[USB_FRAME_LAST] != 0;
        leftover = {USB_FRAME_HEADER + n, length - n, last};
        if (last && leftover.left == 0) {
            more_flag = 0;
            break;
        }
        if (got >= want) {
            more_flag = 1;
            break;
        }
    }
    if (result == 0)
        result = got;
    if (result < 0 || more_flag == 0)
        leftover = {};
    {
        const sys_ext_int_guard masked;
        rx_buffer = rx_frame;
        g_usb_new_main_rx_size = 0;
        g_usb_new_main_rx_count = 0;
    }
    if (more)
        *more = more_flag;
    os_signal_semaphore(g_usb_new_main_rx_sem);
    return result;
}
