// The MPEG video decoder driver: start-up, memory layout, commands, decoding modes, events and
// the video API.
//
// Results are 0 on success and negative on failure unless stated. Commands wait for the decoder
// by sleeping 2 ms between polls, so they are for tasks only; one mutex serialises each caller's
// parameters and command, and the interrupt lock covers only register read-modify-writes.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

/// To the UI: the decoded picture's size has changed.
constexpr uint32_t MSG_UI_VIDEO_SIZE_CHANGED = 0x50103;

struct decoder_memory;
/// The decoder configuration record that the start-up task fills (decoder_mem_map.h).
using mpeg_dec_config = decoder_memory;

/// A 33-bit STC or PTS: bits 32-1, then bit 0 (0 or 1).
struct mpeg_v_clock {
    uint32_t high;
    uint32_t bit0;
};

/// Switches encoders and decoder to NTSC (240 or 480 lines) or PAL (any other height), then
/// re-initialises and restarts the decoder. Task level, sleeps. 0, or -1 while a switch runs.
int mpeg_v_set_output_standard(int32_t height);

/// A callback for video events: called at interrupt level with the whole status word.
using mpeg_v_notify_fn = void (*)(uint32_t status);
struct mpeg_v_notify_row {
    mpeg_v_notify_fn callback;
    uint32_t mask;
};

constexpr int MPEG_V_POLLS = 25;

// ---- Core

/// Start-up: creates the task "mpeg_v" and the live A/V semaphore, initialises the decoder,
/// installs the interrupt and the event handler. 0 or -1. The driver changes the record's mode
/// words in place.
int mpeg_v_init(mpeg_dec_config *config);
/// (Re)initialises the decoder: 0, or -1 `seg_base` misaligned, -2 `start_addr` misaligned, -3
/// more than 31 VBI lines, -4 microcode, -5 memory configuration, -6/-7 start-up commands, -8 stop,
/// -9 interrupt re-enable.
int mpeg_v_hw_init(mpeg_dec_config *config);
/// Re-initialises the decoder on the record of its last initialisation and starts decoding, keeping
/// Display Control; prints "mpeg_v_hw_init() failed" on failure. 0, or the failed step's result.
/// Task level; the commands sleep, so no lock is held over them.
int mpeg_v_hw_reinit();
int mpeg_v_load_video_code(const uint16_t *words, uint32_t count);
int config_video_modes(mpeg_dec_config *config);
int mpeg_v_hw_set_cmd_param(uint16_t index, uint16_t value, int polls);
/// `word` is the command number << 1; `flag` adds 0x1. 0, -2 never ready, -3 busy after the
/// recovery, -4 the repeated command did not complete.
int mpeg_v_hw_send_cmd(uint16_t word, int polls, int flag);
/// Sets parameter 0 to `parameter` and issues the command, under the command mutex.
int mpeg_v_command(uint32_t number, uint16_t parameter, int flag);
int mpeg_v_hw_read_segments(uint32_t decoder_address, uint32_t *physical);
uint32_t mpeg_v_dec_to_phys(uint32_t decoder_address);
int mpeg_v_read_user_word(uint32_t offset, uint32_t *word);
int mpeg_v_write_user_word(uint32_t offset, uint32_t word);
/// -1 for a register it does not serve, also when that is the value.
uint32_t mpeg_v_hw_read_reg(uint32_t number);
int mpeg_v_hw_write_reg(uint32_t number, uint32_t value);
/// Reads (`read` 1) or writes (0) one decoder register; 0, or -1 for a number or direction it does
/// not serve. The way to reach a register by number, also for the console.
int mpeg_v_hw_access_reg(uint32_t number, uint32_t *value, int read);
void mpeg_v_hw_read_stc(mpeg_v_clock *stc);
void mpeg_v_hw_write_stc(const mpeg_v_clock *stc);
void mpeg_v_hw_write_pts(const mpeg_v_clock *pts);
/// Mode 0 prints the buffers; 1 clears the frame buffers, 2 also the rate buffer, 3 the rate
/// buffer.
void mpeg_v_buffers(int mode);
void mpeg_v_print_buffers();
void mpeg_v_clear_frame_buffers();
void mpeg_v_clear_all_buffers();
int mpeg_v_get_microcode_version(uint32_t *version);
void mpeg_v_rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr);
void mpeg_v_rgb_to_ycbcr_644(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr);

/// The task "mpeg_v" and the live A/V semaphore (0 before start-up).
extern os_queue_id qid_mpeg_v;
extern os_task_id mpeg_v_task;
extern os_sem_id mpeg_v_live_av_sem;

// ---- Decoding modes

/// 0, -1 rate-buffer reset failed, -2 play failed.
int mpeg_v_hw_vid_play();
int mpeg_v_hw_vid_stop();
int mpeg_v_hw_vid_abort();
void mpeg_v_hw_vid_blank();
void mpeg_v_hw_vid_unblank();
/// Mask 0x10, 0x20 or 0x30; cancels a pending release.
void mpeg_v_set_display_hold(uint32_t mask);
void mpeg_v_arm_display_release();
void mpeg_v_display_release_event(uint32_t status);
void mpeg_v_hw_vid_enable();
void mpeg_v_hw_vid_disable();
void mpeg_v_sync_on();
void mpeg_v_sync_off();
/// 1 while the decoder follows the STC (mpeg_v_sync_on).
int32_t mpeg_v_is_synced();
void mpeg_v_clear_stop_done();
/// Waits about 90 ms for a stop completion; -1 after "ff error\n".
int mpeg_v_hw_ff_wait();
uint32_t mpeg_v_get_vertical_size();
uint8_t mpeg_v_is_stream_16_9();
uint8_t mpeg_v_get_wide_flag();
uint8_t av_is_stream_running();
/// 1 while live decoding runs.
int32_t mpeg_v_is_playing();

// ---- Events

/// 0, or -1 for a null callback, a mask with a bit of 0x223F4000 or a full table (16 rows).
int mpeg_v_add_notify(mpeg_v_notify_fn callback, uint32_t mask);
/// 0 when the callback had a row, else -1.
int mpeg_v_del_notify(mpeg_v_notify_fn callback, uint32_t mask);
void mpeg_v_isr(uint32_t parameter);
void mpeg_v_event_handler(uint32_t status);
/// The rows in use, for tests and the console; `count` gets their number.
const mpeg_v_notify_row *mpeg_v_notify_rows(uint32_t *count);
/// Height and aspect of the stream as the event handler follows them.
uint32_t mpeg_v_get_announced_size();
uint8_t mpeg_v_aspect_changed_flag();

// ---- Video API and window

int mpeg_v_set_window(uint32_t sx, uint32_t sy, uint32_t sw, uint32_t sh, uint32_t dx, uint32_t dy,
                      uint32_t dw, uint32_t dh);
void mpeg_v_reset_window();
void mpeg_v_scaling_on();
void mpeg_v_scaling_off();
void drv_video_set_background(uint8_t y, uint8_t cb, uint8_t cr);
/// The wide-screen signalling code 0-6 for the VBI inserter.
uint8_t drv_video_get_wss_mode();
/// Transp Delay bits 8-15 from the 'Video Output' setting.
void mpeg_v_set_display_delay(int video_output);
uint32_t mpeg_v_get_pal_mode();
void drv_video_unblank();
void drv_video_blank(uint32_t unused);
void drv_video_clear_still();
void drv_video_plane_on();
void drv_video_plane_off();
void drv_video_cursor_on();
void drv_video_cursor_off();
uint8_t drv_video_get_aspect_ratio();
/// 0x80E00000, the decoder's first segments; decoding is stopped first, since the frame buffers
/// lie there.
uint32_t drv_video_get_stream_buffer();
void drv_video_restart_av(uint8_t argument);
/// 1 while a still picture is shown instead of live video.
int32_t drv_video_is_clip_on();
void drv_video_window_off(uint8_t unused);
void drv_video_refresh_format();

// Video API operations that nothing in the system calls yet.
/// Pan the 2x zoom by one step of 4 pixels; -1 at a limit (x +-45, y +-36 PAL, +-30 NTSC).
int mpeg_v_zoom_pan_up();
int mpeg_v_zoom_pan_down();
int mpeg_v_zoom_pan_left();
int mpeg_v_zoom_pan_right();
/// The 2x zoom of the picture's centre quarter, offsets reset.
int mpeg_v_zoom_center();
void mpeg_v_zoom_get_offsets(int32_t *x, int32_t *y);
void mpeg_v_zoom_reset_offsets();
/// Enter: reset the offsets, save Display Mode bits 1-3, switch the window on; leave: restore.
void mpeg_v_zoom_mode_on();
void mpeg_v_zoom_mode_off();
/// The whole picture into the destination.
int mpeg_v_full_picture_window(uint32_t dx, uint32_t dy, uint32_t dw, uint32_t dh);
void drv_video_sync_on();
void drv_video_sync_off();
int drv_video_decoder_play();
int drv_video_decoder_stop();
/// Display Control bits 13-14.
void drv_video_display_control_on();
void drv_video_display_control_off();
/// Non-zero sets PTS Control bit 5; zero writes 0 to the register.
void drv_video_pts_control(uint32_t on);
