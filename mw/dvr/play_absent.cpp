// Not built yet: each call reports failure or does nothing.
#include "mw/dvr/play.h"

void hdd_vid_notify(uint32_t) {}

void hdd_aud_notify(uint32_t) {}

void hdd_play_time_out_notify() {}

void hdd_pts_time_out_notify() {}

void hdd_freeze_time_out_notify() {}

void hdd_ff(dvr_play_ctrl *, uint8_t) {}

void hdd_rew(dvr_play_ctrl *, uint8_t) {}

uint32_t hdd_audio_started = 0;

uint16_t zel_dvr_select_audio_index(dvr_play_av_info *, int, int)
{
    return 0;
}

void hdd_trick_reset(dvr_play_av_info *) {}

void hdd_aud_set_stream_mode(dvr_play_av_info *) {}

void hdd_restore_sync_pid(dvr_play_av_info *) {}

void hdd_set_audio_pid(uint16_t) {}

void hdd_aud_unmute() {}
