// Not built yet: each call reports failure or does nothing.
#include "mw/tuner/tuner.h"

int drv_tuner_manager_init()
{
    return 0;
}
