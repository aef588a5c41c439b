// Not built yet: each call reports failure or does nothing.
#include "drv/minta/denc/denc.h"

void denc_init() {}

int denc_setstat(int)
{
    return -1;
}

void denc_set_power(uint8_t) {}

void drv_denc_picture_control(uint8_t) {}
