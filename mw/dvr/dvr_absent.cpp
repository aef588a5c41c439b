// Not built yet: each call reports failure or does nothing.
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"

uint8_t zel_dvr_get_play_mode()
{
    return 0;
}

uint8_t zel_dvr_get_play_status()
{
    return 1;
}

int dvr_play_manager_init()
{
    return -1;
}

dvr_play_ctrl *zel_dvr_get_play_control()
{
    return nullptr;
}
