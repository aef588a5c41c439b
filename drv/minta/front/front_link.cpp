// The front-panel link: receive framing, the tasks front_rx and front_tx, and their start.
#include "drv/minta/front/front_link.h"

#include <algorithm>
#include <cassert>

#include "drv/common/os/os.h"
#include "drv/minta/sys/timebase.h"
#include "drv/minta/uart/uart.h"

uint8_t front_current_packet[MICOM_PKT_MAX_LENG];

namespace
{

constexpr int TASK_PRIORITY = 19;
constexpr int QUEUE_DEPTH = 30;
constexpr int INIT_FAILED = 255;
constexpr int DRV_INIT_FAILED = 0xFFFF;

constexpr uint8_t HEADER_MARK = 0xA0;
constexpr uint8_t HEADER_MARK_BITS = 0xF0;
constexpr uint8_t HEADER_LENGTH_BITS = 0x0E;
/// A longer pause between two bytes abandons a frame.
constexpr uint32_t MAX_BYTE_GAP_MS = 10;
/// The raw dump begins a new line at this byte.
constexpr uint8_t RAW_DUMP_LINE_START = 0xAA;

/// The element of both queues.
struct front_msg {
    uint8_t bytes[16];
};
constexpr int MSG_ID = 1;
constexpr int MSG_RX_PACKET = 3;
constexpr int MSG_TX_LENGTH = 3;
constexpr int MSG_TX_PACKET = 4;
constexpr uint8_t ID_RECEIVED = 20;
constexpr uint8_t ID_TO_SEND = 21;

os_queue_id rx_queue;
os_queue_id tx_queue;
os_sem_id front_trns_sema;

/// The transmit routines of the UART that the link is bound to.
struct {
    decltype(&uart1_tx_set_count) set_count;
    decltype(&uart1_tx_fill) fill;
    decltype(&uart1_tx_start) start;
} transmitter;

/// Written only by the UART's interrupt routine.
struct {
    uint8_t bytes[MICOM_PKT_MAX_LENG];
    int count;
    int expected;
    bool in_frame;
    i64_hl previous_byte_time;
} frame;

bool is_header(uint8_t byte)
{
    return (byte & HEADER_MARK_BITS) == HEADER_MARK;
}

int packet_length(uint8_t header)
{
    return ((header & HEADER_LENGTH_BITS) >> 1) + 1;
}

/// Posts a message whose packet is `body` behind its header.
int post(uint8_t id, std::span<const uint8_t> body, int ticks)
{
    assert(body.size() < MICOM_PKT_MAX_LENG);
    front_msg message{};
    message.bytes[MSG_ID] = id;
    if (id == ID_TO_SEND)
        message.bytes[MSG_TX_LENGTH] = body.size() + 1;
    uint8_t *packet = &message.bytes[id == ID_TO_SEND ? MSG_TX_PACKET : MSG_RX_PACKET];
    packet[FRONT_PKT_HEADER] = HEADER_MARK | body.size() << 1;
    std::ranges::copy(body, &packet[FRONT_PKT_COMMAND]);
    return os_send_msg(id == ID_TO_SEND ? tx_queue : rx_queue, &message, sizeof message, ticks, 0);
}

void front_rx_assemble(uint8_t byte)
{
    if (front_debug_level == FRONT_DEBUG_RAW) {
        // Interrupt level: the dump has to go through the deferred log.
        logMsg("%s%02x ", byte == RAW_DUMP_LINE_START ? "\n" : "", byte);
        return;
    }

    i64_hl now;
    sys_read_timebase(&now);
    if (sys_elapsed_ms(&now, &frame.previous_byte_time) > MAX_BYTE_GAP_MS)
        frame.count = 0;
    frame.previous_byte_time = now;

    if (frame.count == 0 && is_header(byte)) {
        frame.in_frame = true;
        frame.expected = packet_length(byte);
        frame.bytes[frame.count++] = byte;
        return;
    }
    // in_frame outlasts a good frame, so stray bytes after one are swallowed a frame at a time.
    if (!frame.in_frame)
        return;
    frame.bytes[frame.count++] = byte;
    if (frame.count < frame.expected)
        return;

    frame.count = 0;
    frame.in_frame = is_header(frame.bytes[FRONT_PKT_HEADER]);
    // The header is made anew from the length, which clears its spare bit.
    if (frame.in_frame)
        post(ID_RECEIVED, std::span(frame.bytes).subspan(1, frame.expected - 1), OS_NO_WAIT);
}

void front_trns_give()
{
    os_signal_semaphore(front_trns_sema);
}

void front_tx_done()
{
    front_trns_give();
}

/// Waits for the next message with the id.
front_msg receive(os_queue_id queue, uint8_t id)
{
    front_msg message{};
    while (os_receive_msg(queue, &message, sizeof message, OS_WAIT_FOREVER) < 0 ||
           message.bytes[MSG_ID] != id) {
    }
    return message;
}

void front_rx_task(uint32_t)
{
    for (;;) {
        const front_msg message = receive(rx_queue, ID_RECEIVED);
        const uint8_t *packet = &message.bytes[MSG_RX_PACKET];
        const int length = packet_length(packet[FRONT_PKT_HEADER]);
        std::ranges::fill(front_current_packet, 0);
        std::copy_n(packet, length, front_current_packet);

        front_trace("\r\n & front2main msg : ");
        for (int i = 0; i < length; i++)
            front_trace("| %02x ", packet[i]);
        front_dispatch(length);
    }
}

void front_tx_task(uint32_t)
{
    for (;;) {
        const front_msg message = receive(tx_queue, ID_TO_SEND);
        const uint8_t *packet = &message.bytes[MSG_TX_PACKET];
        const uint8_t length = message.bytes[MSG_TX_LENGTH];

        front_trace("\r\n & main2front msg : ");
        for (int i = 0; i < length; i++)
            front_trace("| %x ", packet[i]);
        front_uart_send(length, packet);
    }
}

bool create_task(const char *name, os_task_entry entry, os_queue_id *queue)
{
    return os_create_task(name, entry, 0, TASK_PRIORITY, OS_DEFAULT_STACK_BYTES, QUEUE_DEPTH,
                          sizeof(front_msg), queue) != 0;
}

int init_failed(const char *text)
{
    kernel::printf("%s", text);
    return INIT_FAILED;
}

} // namespace

int front_init()
{
    if (!create_task("front_rx", front_rx_task, &rx_queue) ||
        !create_task("front_tx", front_tx_task, &tx_queue))
        return init_failed("\r\nFront task create fail");
    if (!rx_queue || !tx_queue)
        return init_failed("Front RequestQueue Create Fail\r\n");
    if (front_key_timer_create() != 0)
        return init_failed("key_timer_create fail\r\n");
    front_trns_sema = os_create_semaphore(1);
    if (!front_trns_sema)
        return init_failed("front_trns_sema fail\r\n");
    return 0;
}

int drv_front_init(int)
{
    if (front_init() != 0) {
        kernel::printf("front_init() failed\r\n");
        return DRV_INIT_FAILED;
    }
    front_uart_bind();
    return 0;
}

void front_uart_bind()
{
    transmitter = {uart1_tx_set_count, uart1_tx_fill, uart1_tx_start};
}

void front_uart_rx_byte(uint8_t byte)
{
    front_rx_assemble(byte);
}

void front_uart_tx_done()
{
    front_tx_done();
}

void front_uart_send(uint8_t length, const uint8_t *packet)
{
    // A start that failed half-way leaves the task running without a UART.
    if (!transmitter.start)
        return;
    transmitter.set_count(length);
    transmitter.fill(packet);
    transmitter.start();
}

int front_rx_idle()
{
    constexpr int IDLE = 255;
    return frame.count != 0 ? 0 : IDLE;
}

int front_post_packet(std::span<const uint8_t> body, int ticks)
{
    return post(ID_TO_SEND, body, ticks);
}

int front_inject_remote_key(uint8_t remote_code)
{
    const uint8_t body[] = {FRONT_EVENT_REMOTE_KEY, remote_code};
    return post(ID_RECEIVED, body, OS_WAIT_FOREVER);
}

int front_inject_power_packet(int which)
{
    if (which != 0 && which != 1)
        return -1;
    const uint8_t body[] = {which == 0 ? FRONT_EVENT_POWER_KEY : FRONT_EVENT_AC_PREPOWER_QUERY};
    return post(ID_RECEIVED, body, OS_WAIT_FOREVER);
}
