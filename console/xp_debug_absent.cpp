// Not built yet: the transport menu that sets the level.
#include "console/xp_debug.h"

int32_t wex_xp_debug = 0;
