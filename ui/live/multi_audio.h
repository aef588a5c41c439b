// The audio-track selector over live TV or a played recording. UI task.
#pragma once

#include <cstdint>

struct dvr_play_av_info;

/// Live: 1 when the current service has an MPEG or AC-3 track; a non-zero argument gives 0.
int multi_audio_prepare(int mode);
/// Live, after multi_audio_prepare(): builds the list and draws it; 0 unless the mode is live.
int multi_audio_open();
/// Playback: opens the selector on the play-control block's component record; 1.
int multi_audio_apply_play(dvr_play_av_info *av);
void multi_audio_handler();
void multi_audio_close(int update);
