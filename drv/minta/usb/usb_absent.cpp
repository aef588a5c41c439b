// Not built yet: each call reports failure or does nothing.
#include "drv/minta/usb/usb.h"

int drv_usb_init()
{
    return -1;
}
