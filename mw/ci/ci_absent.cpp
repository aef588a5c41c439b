// Not built yet: each call reports failure or does nothing.
#include "mw/ci/ci.h"

int drv_ci_init()
{
    return -1;
}
