// Not built yet: each call reports failure or does nothing.
#include "console/front_debug.h"

int front_debug_menu(const char *)
{
    return -1;
}

int dbg_key_send(const char *)
{
    return -1;
}
