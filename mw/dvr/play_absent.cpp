// Not built yet: each call reports failure or does nothing.
#include "mw/dvr/play.h"

// Gives callers the playback entry points with empty bodies: the task functions return at once,
// the notifications are dropped, and no decoder or control block is touched.
void dvr_play_control_task(uint32_t) {}

void pvr_trans_task(uint32_t) {}

void dvr_rewind_task(uint32_t) {}

void dvr_play_flush(dvr_play_ctrl *) {}

void dvr_rew_notify(uint32_t) {}

void dvr_rew_time_out_notify() {}

void hdd_vid_notify(uint32_t) {}

void hdd_aud_notify(uint32_t) {}

void hdd_play_time_out_notify() {}

void hdd_pts_time_out_notify() {}

void hdd_freeze_time_out_notify() {}

// Nothing here writes it, so it stays 0 unless a caller does.
uint32_t hdd_audio_started = 0;

uint8_t hdd_set_video_pid(uint16_t)
{
    return 255;
}

void hdd_set_audio_pid(uint16_t) {}

uint8_t hdd_restart_audio(dvr_play_av_info *)
{
    return 255;
}

uint8_t hdd_restart_av(dvr_play_av_info *)
{
    return 255;
}

void hdd_trick_reset(dvr_play_av_info *) {}

uint8_t hdd_audio_cut()
{
    return 255;
}

uint8_t Vid_freeze()
{
    return 255;
}

uint8_t hdd_video_sync_setup(dvr_play_av_info *)
{
    return 255;
}

void hdd_aud_set_stream_mode(dvr_play_av_info *) {}

// The one failure given as -1, since the result is a signed int; the byte results use 255.
int vid_resetrb(uint16_t)
{
    return -1;
}

uint8_t hdd_sync_on()
{
    return 255;
}

uint8_t hdd_sync_off()
{
    return 255;
}

uint8_t hdd_aud_mute()
{
    return 255;
}

void hdd_aud_unmute() {}

void hdd_restore_sync_pid(dvr_play_av_info *) {}

void hdd_stop_av_delivery() {}
