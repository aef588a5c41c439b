// The framed mode of the bulk endpoint: 8192-byte frames that carry recordings between the
// receiver and a PC. A message is a run of data frames, the last one marked; ack and nack frames
// answer a request. The requests that use it are in mw/usb (usb_avf.h).
#pragma once

#include <cstdint>

#include "drv/minta/usb/usb.h"

// ---- The frame (8192 bytes, big-endian numbers)
constexpr uint32_t USB_FRAME_BYTES = 8192;
constexpr uint32_t USB_FRAME_HEADER = 8;
constexpr uint32_t USB_FRAME_PAYLOAD = 8184;
constexpr uint8_t USB_FRAME_MARKER = 0x57;
constexpr uint8_t USB_FRAME_DATA = 0;
constexpr uint8_t USB_FRAME_ACK = 1;
constexpr uint8_t USB_FRAME_NACK = 2;
// Offsets in the frame
constexpr uint32_t USB_FRAME_KIND = 1;
constexpr uint32_t USB_FRAME_SEQUENCE = 2; ///< u16
constexpr uint32_t USB_FRAME_LAST = 4;
constexpr uint32_t USB_FRAME_LENGTH = 5; ///< u16

/// A frame that the PC does not take or bring within this time fails the transfer (a PC that
/// went away never leaves a task waiting).
constexpr int USB_FRAME_TIMEOUT_MS = 5000;

/// The send counter to 0xFFFF: the next frame sent carries sequence number 0.
void new_usb_main_begin_send();
/// The receive counter to 0xFFFF, the leftover of an earlier message and the bulk OUT packets
/// that came before the request dropped.
void new_usb_main_begin_recv();

/// Starts sending the frame buffer (interrupts masked inside).
void new_usb_main_tx_start();
/// Starts receiving into the receive buffer; 1 when the frame is complete already, else 0. With
/// no receive set up it receives one frame into the frame buffer (the debug menu's use).
int new_usb_rx_start();
/// The bulk OUT read through the 128-byte holding area: at most `want` bytes into `dst`; bytes
/// read beyond `want` stay for the next call. Interrupts masked by the caller or inside.
int usb_read_main_held(uint8_t *dst, int want);

/// Sends `len` bytes as data frames of at most 8184 payload bytes, the last marked last unless
/// `more` (len <= 0: one empty frame). Blocks until the PC has read every frame. The payload bytes
/// sent, or -1 when a frame was not taken in time.
int new_usb_main_send(const uint8_t *src, int len, int more);
/// One ack or nack frame: 0, or -1.
int new_usb_main_send_ack();
int new_usb_main_send_nack();
/// Receives up to `want` payload bytes. `more` := 1 when `want` was reached and the message goes
/// on (further frames or bytes of the last frame not yet taken), else 0. The bytes received; -1
/// when a nack frame came or a frame did not come in time. A bad marker, sequence number or
/// length ends the receive with the bytes so far and more = 0.
int new_usb_main_recv(uint8_t *dst, int want, int *more);

// The counters the debug menu shows.
extern uint32_t g_usb_new_main_tx_size;
extern uint32_t g_usb_new_main_tx_count;
extern uint32_t g_usb_new_main_rx_size;
extern uint32_t g_usb_new_main_rx_count;
extern uint32_t is_usb_new_main_rx_started;
