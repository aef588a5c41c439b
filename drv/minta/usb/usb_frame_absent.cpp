// Not built yet: the framed mode. Each request reports failure, so that it is stalled.
#include <cstdarg>

#include "drv/minta/usb/usb_frame.h"
#include "platform/kernel/kernel.h"

uint32_t avf_up_down_dbg;
uint32_t g_usb_new_main_tx_size;
uint32_t g_usb_new_main_tx_count;
uint32_t g_usb_new_main_rx_size;
uint32_t g_usb_new_main_rx_count;
uint32_t is_usb_new_main_rx_started;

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
    g_usb_new_main_rx_count = 0;
    is_usb_new_main_rx_started = 0;
}

void new_usb_main_in_isr() {}

void new_usb_main_out_isr() {}

int new_usb_main_send(const uint8_t *, int, int)
{
    return -1;
}

int new_usb_main_send_ack()
{
    return -1;
}

int new_usb_main_send_nack()
{
    return -1;
}

int new_usb_main_recv(uint8_t *, int, int *more)
{
    if (more)
        *more = 0;
    return -1;
}

int new_usb_rx_start()
{
    return -1;
}

int usb_main_upload_test()
{
    return -1;
}

int usb_upload_avf_list()
{
    return -1;
}

int usb_upload_avf_header()
{
    return -1;
}

int usb_upload_avf_capmt()
{
    return -1;
}

int usb_upload_avf_stream_start()
{
    return -1;
}

int usb_cancel_upload_avf()
{
    return -1;
}

int usb_main_download_test()
{
    return -1;
}

int usb_download_avf_header()
{
    return -1;
}

int usb_download_avf_capmt()
{
    return -1;
}

int usb_download_avf_stream()
{
    return -1;
}
