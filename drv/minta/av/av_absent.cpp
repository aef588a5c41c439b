// Not built yet: each call reports failure or does nothing.
#include "drv/minta/av/av.h"

void av_timer_init() {}

void drv_demux_stop_video(int) {}

void drv_demux_stop_audio(int) {}

void drv_demux_stop_pcr(int) {}

int cchan_init()
{
    return -1;
}

void cchan_set_stc_offset(int32_t) {}
