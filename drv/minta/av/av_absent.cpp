// Not built yet: each call reports failure or does nothing.
#include "drv/minta/av/av.h"

// Stubs that keep no state: nothing here moves the flags from 0, and both PID getters report
// 0x1FFF, the no-stream value, so callers see nothing tuned.
void av_timer_init() {}

void drv_demux_stop_video(int) {}

void drv_demux_stop_audio(int) {}

void drv_demux_stop_pcr(int) {}

int cchan_init()
{
    return -1;
}

void cchan_set_stc_offset(int32_t) {}

uint8_t av_video_running = 0;
uint8_t av_audio_started = 0;

void cchan_pcr_notify_on() {}

void cchan_update_stc() {}

void av_restart(uint8_t) {}

void drv_demux_start_video(int, int, uint16_t) {}

uint16_t cchan_get_audio_pid()
{
    return 0x1FFF;
}

uint16_t cchan_get_video_pid()
{
    return 0x1FFF;
}
