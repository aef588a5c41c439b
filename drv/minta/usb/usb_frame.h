// The framed mode of the bulk endpoint: 8192-byte frames that carry recordings between the
// receiver and a PC, and the vendor requests 0x0620-0x0635 that use it.
#pragma once

#include <cstdint>

/// Formats and prints only while `avf_up_down_dbg` is 1.
[[gnu::format(printf, 1, 2)]] void usb_avf_print(const char *format, ...);
extern uint32_t avf_up_down_dbg;

/// Clears the framed mode's receive state and leftover counters (initialisation).
void new_usb_main_reset();
/// The bulk IN and OUT interrupts while the framed mode is active (interrupt level).
void new_usb_main_in_isr();
void new_usb_main_out_isr();
/// Payload bytes sent, or -1.
int new_usb_main_send(const uint8_t *src, int len, int more);
int new_usb_main_send_ack();
int new_usb_main_send_nack();
/// Payload bytes received, or -1.
int new_usb_main_recv(uint8_t *dst, int want, int *more);
int new_usb_rx_start();

// The framed requests, called by read_write_register with the request checked. Each answers the
// control transfer itself; a negative result means it did not, and the request is stalled.
int usb_main_upload_test();
int usb_upload_avf_list();
int usb_upload_avf_header();
int usb_upload_avf_capmt();
int usb_upload_avf_stream_start();
int usb_cancel_upload_avf();
int usb_main_download_test();
int usb_download_avf_header();
int usb_download_avf_capmt();
int usb_download_avf_stream();

// The counters the debug menu shows.
extern uint32_t g_usb_new_main_tx_size;
extern uint32_t g_usb_new_main_tx_count;
extern uint32_t g_usb_new_main_rx_size;
extern uint32_t g_usb_new_main_rx_count;
extern uint32_t is_usb_new_main_rx_started;
