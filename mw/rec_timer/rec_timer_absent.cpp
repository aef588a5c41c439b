// Not built yet: each call reports failure or does nothing.
#include "mw/rec_timer/rec_timer.h"

void rec_timer_enable() {}

uint32_t rec_timer_minutes_to_next()
{
    return 0;
}

int rec_timer_manager_init()
{
    return -1;
}

int reserved_rec_clear_all()
{
    return -1;
}
