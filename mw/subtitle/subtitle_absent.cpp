// Not built yet: each call reports failure or does nothing.
#include "mw/subtitle/subtitle.h"

int drv_subt_init()
{
    return -1;
}

void drv_subt_osd_hook(int) {}

int osd_ttxt_is_started()
{
    return 0;
}

void osd_ttxt_handler() {}
