// Not built yet: each call reports failure or does nothing.
#include "mw/ota/ota.h"

void service_download_list_init(ui_init_list *, uint8_t) {}

void service_download_handler() {}

void serial_dl_fp_status(int, int) {}

// No file transfer exists to use the disk.
int usb_is_hdd_busy()
{
    return 0;
}
