// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

int livetv_channel_list_open(uint8_t)
{
    return 0;
}
