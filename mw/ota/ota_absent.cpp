// Not built yet: each call reports failure or does nothing.
#include "mw/ota/ota.h"

// No file transfer exists to use the disk.
int usb_is_hdd_busy()
{
    return 0;
}
