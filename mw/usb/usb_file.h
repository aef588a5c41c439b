// The unframed USB transfers: files into the disk's application store, software images into the
// image area of the flash, and the PC's questions about the disk. Runs in the USB driver's task
// "USB" and its interrupt routine (drv/minta/usb), which reach it through usb_transfer.
#pragma once

#include <cstdint>

/// The UI message that tells the MP3 list and the photo album to read their folders again.
constexpr uint32_t MSG_UI_USB_HDD_LIST_CHANGED = 0x50A08;

/// The busy word: 1 while a USB request or transfer holds the disk, else 0.
int16_t usb_get_hdd_busy();
/// 1 when the busy word is 1.
uint8_t usb_is_hdd_busy();

// The vendor request handlers (task "USB"); each answers its control transfer.
void usb_file_down_header();
void usb_file_down();
void usb_setup_dma_request();
void usb_send_down_flag();
void usb_send_hdd_list();
void usb_send_hdd_list_notify();
void usb_send_settop_busy();
void usb_send_hdd_info();

/// The bulk OUT interrupt outside framed mode.
void usb_unframed_out_isr();
/// A complete chunk: a complete block is stored and answered with the status packet.
void usb_chunk_done();
/// 1 once after the last block of a software image was written.
int usb_take_reboot_request();
/// Ends a transfer that has had neither a chunk nor bulk data for 30 s.
void usb_transfer_idle();
/// No transfer, busy word 0.
void usb_transfer_reset();

/// UI messages 0x50A08 that found the UI queue full.
extern uint32_t usb_notify_dropped;

/// `workout` of the last processed block or request: 0 none yet, 1 stored, 2 failed, 4 refused
/// because a recording runs.
constexpr uint8_t USB_WORKOUT_NONE = 0;
constexpr uint8_t USB_WORKOUT_STORED = 1;
constexpr uint8_t USB_WORKOUT_FAILED = 2;
constexpr uint8_t USB_WORKOUT_RECORDING = 4;

/// Forces the status packet's `workout` and sends the status packet (the debug menu's "ack").
void usb_send_status_ack();

/// Sets the busy word (the framed transfers of usb_avf.h hold it while they use the disk).
void usb_set_hdd_busy(int16_t value);
