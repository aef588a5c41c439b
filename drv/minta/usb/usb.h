// The USB device driver: access to the device controller, its interrupt routine and driver task
// "USB", the control endpoint with the standard requests and the vendor request 12.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

// ---- The driver flag word, shared by the interrupt routine, the driver task and the handlers

constexpr uint16_t USB_FLAG_BUS_RESET = 0x8000;
constexpr uint16_t USB_FLAG_SUSPEND = 0x4000;
constexpr uint16_t USB_FLAG_SETUP = 0x2000; ///< a setup request is ready for the driver task
constexpr uint16_t USB_FLAG_REMOTE_WAKEUP = 0x1000;
constexpr uint16_t USB_FLAG_CONFIGURED = 0x0400;
constexpr uint16_t USB_FLAG_CONTROL_STATE = 0x0300; ///< 0 idle, 1 transmitting, 2 receiving
constexpr uint16_t USB_FLAG_CHUNK_DONE = 0x0080;
constexpr uint16_t USB_FLAG_BLOCK_DONE = 0x0010;

constexpr uint16_t USB_CONTROL_IDLE = 0;
constexpr uint16_t USB_CONTROL_TRANSMIT = 1;
constexpr uint16_t USB_CONTROL_RECEIVE = 2;

extern uint16_t usb_flags;
/// Read-modify-writes of the flag word with external interrupts masked, from any level.
void usb_flags_set(uint16_t bits);
void usb_flags_clear(uint16_t bits);

// ---- Start-up and connection

/// Presence test, semaphores, the task "USB", interrupt level 30, SoftConnect. 0, or -1 after
/// its message (the system runs on without USB).
int drv_usb_init();
/// 0 when the controller gives the loopback pattern back, else -1 after "length error: %d\n" or
/// "tmp_buf error\n".
int usb_detect();
void usb_connect();
void usb_disconnect();

// ---- The ports: one 16-bit access, the byte in the low 8 bits

void usb_port_write(uint32_t port, uint8_t byte);
uint8_t usb_port_read(uint32_t port);
/// The same without masking, for code that runs with interrupts masked.
void usb_port_write_raw(uint32_t port, uint8_t byte);
uint8_t usb_port_read_raw(uint32_t port);

// ---- The controller's commands; each sequence runs with external interrupts masked

void usb_set_address(uint8_t address, uint8_t enable);
void usb_set_endpoint_enable(uint8_t on);
void usb_set_mode(uint8_t config, uint8_t clock);
void usb_set_dma(uint8_t value);
uint16_t usb_read_interrupt_register();
uint8_t usb_select_endpoint(uint8_t ep);
uint8_t usb_read_last_status(uint8_t ep);
uint8_t usb_read_endpoint_status(uint8_t ep);
void usb_set_endpoint_status(uint8_t ep, uint8_t stall);
void usb_ack_setup(uint8_t ep);
void usb_send_resume();
uint16_t usb_read_frame_number();
/// Reads one packet of at most `max` bytes; 0 when the endpoint is empty.
uint8_t usb_read_endpoint(uint8_t ep, uint8_t *buf, uint8_t max);
/// Reads one or both buffers of the main OUT endpoint into `buf` (128 bytes); the bytes read.
uint8_t usb_read_main_endpoint(uint8_t *buf);
/// Writes a packet of at most the endpoint's size (0: a zero-length packet); returns `n`.
uint8_t usb_write_endpoint(uint8_t ep, const uint8_t *buf, uint8_t n);
/// Stalls both control endpoints: the answer to every refused control request.
void usb_stall_ep0();
/// Empties an endpoint's buffers: stalling and unstalling it re-initialises it.
void usb_flush_endpoint(uint8_t ep);

// ---- Control transfers

struct usb_device_request {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};

constexpr uint16_t USB_CONTROL_BUFFER_SIZE = 512;

struct usb_control_record {
    usb_device_request request;
    uint16_t length; ///< bytes of the data stage to move in all
    uint16_t count;  ///< bytes moved so far
    const uint8_t *data;
    uint8_t buffer[USB_CONTROL_BUFFER_SIZE]; ///< the data stage of a host-to-device request
};
extern usb_control_record usb_control_data;

void usb_control_out_isr();
void usb_control_in_isr();
/// Starts a reply of min(the request's wLength, len) bytes; `data` must stay valid until sent.
void usb_control_transmit(const uint8_t *data, uint16_t len);
/// The status stage: a zero-length packet on the control IN endpoint.
void usb_control_ack();
void usb_dispatch_setup();
/// The vendor request 12, by wIndex.
void read_write_register();

// ---- Switches

/// 1 while a framed transfer runs; the bulk endpoint's interrupts go to its handlers.
extern uint32_t g_usb_new_main_active;
/// The throughput test: transfers are timed and nothing is written. 0 off, 1 on.
extern uint32_t usb_bps_test;
/// The flash base of device 0, read at initialisation.
extern uint32_t usb_flash_base;

// ---- The framed mode's side of the interrupt routine and the start-up (usb_frame.cpp; the rest
// of it in usb_frame.h)

/// Clears the framed mode's receive state and leftover counters (initialisation).
void new_usb_main_reset();
/// The bulk IN and OUT interrupts while the framed mode is active (interrupt level).
void new_usb_main_in_isr();
void new_usb_main_out_isr();
/// Formats and prints only while `avf_up_down_dbg` is 1: the framed transfers' texts.
[[gnu::format(printf, 1, 2)]] void usb_avf_print(const char *format, ...);
extern uint32_t avf_up_down_dbg;

// ---- The framed mode's locks (drv_usb_init makes them): senders and receivers are serialised
// by the first and third; the interrupt routine gives the end semaphores when a frame is done.
extern os_sem_id g_usb_new_main_tx_sem;
extern os_sem_id g_usb_new_main_tx_end_sem;
extern os_sem_id g_usb_new_main_rx_sem;
extern os_sem_id g_usb_new_main_rx_end_sem;
