// Not built yet: each call reports failure or does nothing.
#include "mw/subtitle/subtitle.h"

int drv_subt_init()
{
    return -1;
}
