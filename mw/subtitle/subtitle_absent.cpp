// Not built yet: each call reports failure or does nothing.
#include "mw/subtitle/subtitle.h"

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

void osd_ttxt_subtitle_start(uint16_t, uint8_t, uint8_t) {}

void osd_ttxt_subtitle_stop() {}

void osd_ttxt_process() {}

int osd_ttxt_start_page(int)
{
    return 0;
}
