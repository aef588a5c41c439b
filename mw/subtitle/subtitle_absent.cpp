// Not built yet: each call reports failure or does nothing.
#include "mw/subtitle/subtitle.h"

int drv_subt_init()
{
    return -1;
}

void drv_subt_osd_hook(int) {}

int drv_ttx_start(uint8_t, uint16_t)
{
    return -1;
}

int drv_ttx_stop()
{
    return -1;
}

int osd_ttxt_is_started()
{
    return 0;
}

void osd_ttxt_handler() {}

void drv_subt_start(uint16_t, uint16_t, uint16_t) {}

void drv_subt_stop() {}

void osd_ttxt_subtitle_start(uint16_t, uint8_t, uint8_t) {}

void osd_ttxt_subtitle_stop() {}
