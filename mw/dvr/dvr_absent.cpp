// Not built yet: each call reports failure or does nothing.
#include "mw/dvr/dvr.h"

// Every slot free.
record_file_info record_file[DVR_RECORD_SLOTS] = {
    {0, REC_KIND_NONE, 0xFFFF, 0, 0x0000FFFF, {}, 0xFFFF},
    {0, REC_KIND_NONE, 0xFFFF, 0, 0x0000FFFF, {}, 0xFFFF},
    {0, REC_KIND_NONE, 0xFFFF, 0, 0x0000FFFF, {}, 0xFFFF},
    {0, REC_KIND_NONE, 0xFFFF, 0, 0x0000FFFF, {}, 0xFFFF},
};

int Dvrmgr_init()
{
    return -1;
}

int zel_dvr_is_recording()
{
    return 0;
}

void dvr_stop_descramble_records() {}

int dvr_is_reserved_rec_prompt()
{
    return 0;
}

uint8_t zel_dvr_get_play_mode()
{
    return 0;
}

int dvr_is_tuner_recording(uint8_t)
{
    return 0;
}

int zel_dvr_is_ts_used_by_rec(uint8_t)
{
    return 0;
}

int zel_dvr_set_live_resource(uint8_t, uint8_t)
{
    return -1;
}

uint8_t zel_dvr_get_play_status()
{
    return 1;
}

int dvr_rec_manager_init()
{
    return -1;
}

int dvr_play_manager_init()
{
    return -1;
}

dvr_play_ctrl *zel_dvr_get_play_control()
{
    return nullptr;
}
