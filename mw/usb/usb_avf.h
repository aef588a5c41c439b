// Recordings over USB in the framed mode: the list, a recording's header, header tail and stream
// to the PC, the stream, header and tail of a new recording from the PC, and two throughput
// tests. The handlers run in the driver task "USB" (through usb_transfer), the stream upload in
// its own task "USB avf_up".
#pragma once

#include <cstdint>

/// One record of the list (52 bytes, big-endian numbers).
constexpr uint32_t USB_AVF_INFO_BYTES = 52;
constexpr uint32_t USB_AVF_NAME_BYTES = 30;

// The request handlers; each answers its control transfer first (0), or returns -1 so that the
// request is stalled. While the stream upload runs, every one but the cancel returns -1.
int usb_main_upload_test();
int usb_upload_avf_list();
int usb_upload_avf_header();
int usb_upload_avf_capmt();
/// Starts the task "USB avf_up" with the list index of the data stage; -1 when it cannot run.
int usb_upload_avf_stream_start();
/// The entry of the task "USB avf_up": sends recording `index`'s stream in 128 KB chunks.
void usb_upload_avf_stream(uint32_t index);
/// Sets the cancel flag, waits 1000 ms and answers.
int usb_cancel_upload_avf();
int usb_main_download_test();
int usb_download_avf_header();
int usb_download_avf_capmt();
int usb_download_avf_stream();

/// 1 from the start of a stream upload until its task ends.
uint8_t usb_avf_upload_running();
