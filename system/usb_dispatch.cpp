// The USB driver's calls into the file, software and recording transfers.
#include "drv/minta/usb/usb_dispatch.h"

#include "drv/minta/usb/usb.h"

#include "mw/usb/usb_avf.h"
#include "mw/usb/usb_file.h"

namespace
{

/// One bulk transfer at a time: while the stream upload owns the bulk endpoint, a file header is
/// refused.
void file_down_header()
{
    if (usb_avf_upload_running())
        usb_stall_ep0();
    else
        usb_file_down_header();
}

} // namespace

usb_transfer_ops usb_transfer = {
    usb_transfer_reset,       file_down_header,        usb_file_down,
    usb_setup_dma_request,    usb_send_down_flag,      usb_send_hdd_list,
    usb_send_hdd_list_notify, usb_send_settop_busy,    usb_send_hdd_info,
    usb_unframed_out_isr,     usb_chunk_done,          usb_take_reboot_request,
    usb_transfer_idle,        usb_main_upload_test,    usb_upload_avf_list,
    usb_upload_avf_header,    usb_upload_avf_capmt,    usb_upload_avf_stream_start,
    usb_cancel_upload_avf,    usb_main_download_test,  usb_download_avf_header,
    usb_download_avf_capmt,   usb_download_avf_stream,
};
