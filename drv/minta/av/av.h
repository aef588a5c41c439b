// Live audio and video: start and stop, channel-change control, the no-stream watchdog.
#pragma once

#include <cstdint>

/// Creates the two no-stream watchdog timers.
void av_timer_init();
void drv_demux_stop_video(int demux);
void drv_demux_stop_audio(int demux);
void drv_demux_stop_pcr(int demux);
/// Starts the channel-change control, after demultiplexer 0 and before the others. 0 on success.
int cchan_init();
/// The offset added to each captured PCR before it is loaded into the decoders' clock.
void cchan_set_stc_offset(int32_t offset);

/// Live A/V flags: 1 while live video runs, 1 once live audio has started.
extern uint8_t av_video_running;
extern uint8_t av_audio_started;
/// Loads the decoders' clocks from the last PCR now and on every PCR event.
void cchan_pcr_notify_on();
/// Reloads the audio and video clocks from the last PCR plus the offset; interrupt level.
void cchan_update_stc();
/// Restarts live audio and video.
void av_restart(uint8_t argument);
/// Starts live video on `video_pid` on a demultiplexer; the middle argument is ignored.
void drv_demux_start_video(int demux, int unused, uint16_t video_pid);
/// The audio and video PIDs of the current live service.
uint16_t cchan_get_audio_pid();
uint16_t cchan_get_video_pid();
