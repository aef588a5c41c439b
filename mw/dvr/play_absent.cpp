// Not built yet: each call reports failure or does nothing.
#include "mw/dvr/play.h"

void hdd_vid_notify(uint32_t) {}

void hdd_aud_notify(uint32_t) {}

void hdd_play_time_out_notify() {}

void hdd_pts_time_out_notify() {}

void hdd_freeze_time_out_notify() {}

void hdd_ff(dvr_play_ctrl *, uint8_t) {}

void hdd_rew(dvr_play_ctrl *, uint8_t) {}
