// Live audio and video: the channel-change control, which switches the PIDs of XP0's two decoder
// channels and keeps the decoders' clocks on the stream's PCR, and live A/V control above it, with
// the no-stream watchdogs and the suspension during disk playback.
//
// PIDs are 13-bit values; 0x1FFF means no stream. An STC value is two words: bits 32-1 of the
// 33-bit 90 kHz clock, then bit 0.
//
// Lock order: the live A/V semaphore (mpeg_v_live_av_sem), the channel-change semaphore, the
// interrupt lock (os_enter_critical).
#pragma once

#include <cstdint>

constexpr uint16_t AV_PID_NONE = 0x1FFF;

// ---- Channel-change control

/// Events of the decoders that the control waits for.
constexpr uint32_t CCHAN_AUDIO_START_EVENTS = 0x88000; ///< audio: locked, sync lost
constexpr uint32_t CCHAN_AUDIO_LOCK_EVENT = 0x80000;
constexpr uint32_t CCHAN_VIDEO_STARTED_EVENT = 0x1000000;
constexpr uint32_t CCHAN_VIDEO_ASSIST_EVENT = 0x8000; ///< also a start, after power-on only

/// UI messages: p1 0 video, 1 audio.
constexpr uint32_t MSG_UI_AV_STREAM_STARTED = 0x50101;
constexpr uint32_t MSG_UI_AV_NO_STREAM = 0x50102;

/// Start-up, from the demultiplexer's: semaphore, XP0 and video notify rows, both decoder channels
/// enabled on PID 0x1FFF. -3 without a semaphore, a notify error, else the video channel's result.
int cchan_init();
/// Program a PID into the decoder channel. Task level, under the live A/V semaphore or the
/// interrupt lock. 0, or the demultiplexer's error.
int cchan_set_video_pid(uint16_t pid);
int cchan_set_audio_pid(uint16_t pid);
/// PID 0x1FFF, under the channel-change semaphore. 0.
int cchan_stop_video();
int cchan_stop_audio();
/// Synchronisation on (a PID) or off (0x1FFF), then the PCR PID into XP0. 0.
int cchan_start_pcr(uint16_t pid);
/// Synchronisation off, PCR PID 0x1FFF. 0.
int cchan_stop_pcr();
/// PCR, audio and video PIDs 0x1FFF. 0.
int cchan_stop_all();
/// Switches the audio PID of the running channel without stopping it. 0.
int cchan_change_audio_pid(uint16_t pid);
uint16_t cchan_get_video_pid();
uint16_t cchan_get_audio_pid();
uint16_t cchan_get_pcr_pid();
/// The XP0 channel of the audio path; -10 when none is held.
int16_t cchan_get_audio_xp_channel();
/// The mode field of the last audio frame header read: 0 stereo, 1 joint, 2 dual, 3 single
/// channel; 0 after each audio PID change.
uint8_t cchan_get_audio_mode();
/// Reads the audio frame header and tells the channel manager of a changed mode. Any level.
void cchan_update_audio_mode();
/// In units of 45 kHz, added to each PCR before it is loaded; the demultiplexer's start-up sets
/// -2700 (60 ms).
void cchan_set_stc_offset(int32_t offset);
/// Loads the synchronised decoders' clocks from the last PCR plus the offset. Any level. 0.
int cchan_update_stc();
/// Register (loading the clocks at once) / remove the PCR event handler. Any level. 0.
int cchan_pcr_notify_on();
int cchan_pcr_notify_off();
/// Loads the value into the synchronised decoders; with none of them synchronised, removes the PCR
/// handler. Any level.
void cchan_load_stc(uint32_t high, uint32_t bit0);
/// The start-up assist: mode 1 also takes video event 0x8000 as a start, mode 0 steps it towards
/// its end.
void cchan_video_event_assist(int32_t mode);
void cchan_video_event_assist_reset();
/// Set-up of the decoder channels. 0 or the demultiplexer's error.
int cchan_enable_audio_chan();
int cchan_enable_video_chan();
int cchan_disable_audio_chan();
int cchan_disable_video_chan();
int cchan_reset_audio_chan();
int cchan_reset_video_chan();

// Handlers, at interrupt level: of XP0's core and front-end events (demux, argument, status) ...
void cchan_xpaud_cc_done(uint16_t demux, uint32_t argument, uint32_t status);
void cchan_xpvid_cc_done(uint16_t demux, uint32_t argument, uint32_t status);
void cchan_pcr_event(uint16_t demux, uint32_t argument, uint32_t status);
void cchan_xp_error_notify(uint16_t demux, uint32_t argument, uint32_t status);
/// ... and of the decoders (their interrupt status).
void cchan_audio_started(uint32_t status);
void cchan_video_started(uint32_t status);
/// The audio decoder runs on the new PID: unmutes unless a video change is pending.
void cchan_aud_cc_done(uint32_t unused);

/// Packet overflows of the decoder channels since start-up.
void cchan_get_overflow_counts(uint32_t *audio, uint32_t *video);

// ---- Live A/V control. Task level; every operation returns 0 (or nothing) and does nothing while
// live A/V is suspended.

/// 1 from av_suspend_live() to av_resume_live().
extern uint8_t av_suspended;
/// av_stop_video() blanks the picture only while this is 1 (initially).
extern uint8_t av_blank_on_stop;
/// 1 once live video started (or while suspended); 0 after a stop.
extern uint8_t av_video_running;
/// 1 once live audio started, in stream mode 0 at once (or while suspended); 0 after a start.
extern uint8_t av_audio_started;

/// The demultiplexer's live decoder operations; live A/V always runs on XP0, so `demux` is ignored
/// except by the teletext start. The stops take an ignored demultiplexer for the callers that
/// pass one, and the video start an ignored middle argument.
int drv_demux_start_video(uint8_t demux, uint16_t pid);
int drv_demux_start_video(uint8_t demux, uint8_t unused, uint16_t pid);
int drv_demux_stop_video(uint8_t unused = 0);
int drv_demux_stop_video_noblank(uint8_t unused = 0);
int drv_demux_start_audio(uint8_t demux, uint16_t pid);
int drv_demux_stop_audio(uint8_t unused = 0);
void drv_demux_start_pcr(uint8_t demux, uint16_t pid);
void drv_demux_stop_pcr(uint8_t unused = 0);
/// The teletext insertion's result.
int drv_demux_start_ttx(uint8_t demux, uint16_t pid);
int drv_demux_stop_ttx(uint8_t unused = 0);
int drv_demux_av_suspend();
int drv_demux_av_resume();

/// Stops video, then starts it on the PID and arms the video watchdog (4 s, 10 s for 0x1FFF).
/// Does nothing while a still picture is shown.
int av_start_video(uint16_t pid);
/// Stops video; blanks the picture when av_blank_on_stop is 1 and the A/V stop setting is 0.
int av_stop_video();
int av_stop_video_noblank();
void av_set_blank_on_stop(uint8_t flag);
/// Stops audio, then starts it on the PID and, in stream modes 1-3, arms the audio watchdog
/// (2.5 s).
int av_start_audio(uint16_t pid);
int av_stop_audio();
void av_start_pcr(uint16_t pid);
void av_stop_pcr();
/// Stops PCR, audio and (with `with_video`) video, sleeps 50 ms (100 without video) and starts
/// them again on their PIDs, unless the database has no channel.
void av_restart(uint8_t with_video);
/// Stops live A/V and ignores every live request until av_resume_live(). 0.
int av_suspend_live();
/// Leaves the suspension with video and audio PIDs 0x1FFF. 0.
int av_resume_live();
/// (Re)arms the video watchdog for `timeout_ms`.
void av_start_video_watchdog(uint32_t timeout_ms);
/// Creates the two watchdog timers; once, at start-up, before the decoders.
void av_timer_init();
/// The watchdogs' callbacks, in the software-timer task.
void video_time_out_notify();
void audio_time_out_notify();
