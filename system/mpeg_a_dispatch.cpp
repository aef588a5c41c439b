// The audio driver's calls into the layers above it: the user's mute and the live clock loads.
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a_internal.h"
#include "ui/live/live.h"

int mpeg_a_user_mute_on()
{
    return get_mute_flag() == 1;
}

void mpeg_a_reload_stc()
{
    cchan_update_stc();
}

void mpeg_a_pcr_notify_on()
{
    cchan_pcr_notify_on();
}
