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
};
extern usb_transfer_ops usb_transfer;
