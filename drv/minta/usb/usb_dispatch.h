// The USB driver's calls into the file and software transfers, filled by the wiring
// (system/usb_dispatch.cpp). A null entry stalls its request, or does nothing.
#pragma once

#include <cstdint>

struct usb_transfer_ops {
    /// At initialisation: no transfer, the busy word 0.
    void (*reset)();
    // Vendor requests; each answers the control transfer itself (ack, reply or stall).
    void (*file_down_header)();
    void (*file_down)();
    void (*setup_dma_request)();
    void (*send_down_flag)();
    void (*send_hdd_list)();
    void (*send_hdd_list_notify)();
    void (*send_settop_busy)();
    void (*send_hdd_info)();
    /// The bulk OUT interrupt outside framed mode (interrupt level).
    void (*unframed_out_isr)();
    /// The driver task's work after a complete chunk.
    void (*chunk_done)();
    /// 1 once after a software image was stored: the driver task restarts the receiver.
    int (*take_reboot_request)();
    /// Every wake-up of the driver task, at least once a second: ends a transfer left waiting.
    void (*idle)();
    // The framed requests 0x0620-0x0635, called with wValue and wLength checked. Each answers
    // the control transfer itself; a negative result means it did not, and the request is
    // stalled.
    int (*main_upload_test)();
    int (*upload_avf_list)();
    int (*upload_avf_header)();
    int (*upload_avf_capmt)();
    int (*upload_avf_stream)(); ///< starts the task that sends the stream
    int (*cancel_upload_avf)();
    int (*main_download_test)();
    int (*download_avf_header)();
    int (*download_avf_capmt)();
    int (*download_avf_stream)();
};
extern usb_transfer_ops usb_transfer;
