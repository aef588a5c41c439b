// Not built yet: each call reports failure or does nothing.
#include "drv/minta/osd/hal_osd.h"

int hal_osd_driver_init(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int)
{
    return -1;
}
