// The playback side of the engine that the disk stream I/O start hooks up: decoder events and
// the playback timers' callbacks.
#pragma once

#include <cstdint>

/// Video decoder events 0x09000404 during playback.
void hdd_vid_notify(uint32_t events);
/// Audio decoder events 0xC000 during playback.
void hdd_aud_notify(uint32_t events);
/// Callbacks of the timers "dvr_play_timer", "dvr_video_timer" and "dvr_freeze_time_out_notify".
void hdd_play_time_out_notify();
void hdd_pts_time_out_notify();
void hdd_freeze_time_out_notify();

struct dvr_play_ctrl;
/// (Re)start fast forward / rewind of the playback at speed 1-4.
void hdd_ff(dvr_play_ctrl *control, uint8_t speed);
void hdd_rew(dvr_play_ctrl *control, uint8_t speed);
