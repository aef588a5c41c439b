// Still pictures and clips on the video decoder: what the rest of the driver asks of them.
#pragma once

#include <cstdint>

/// Marks every still-plane record free, the still-plane state 0 and no current entry.
void mpeg_v_still_reset();
/// 1 while still-picture mode is on.
uint8_t mpeg_v_still_mode();
/// 1 while a still picture is shown.
uint8_t mpeg_v_still_shown();
/// A still-plane command finished (event 0x80000000); `size` and `position` are the user-data
/// words at 0x100 and 0x104. Interrupt level.
void mpeg_v_still_command_done(uint32_t size, uint32_t position);
/// 1 while the clip player shows a picture instead of live video.
int32_t mpeg_v_is_clip_on();
/// Before the next clip: 1 has the clip player reset the rate buffer and select clip decoding.
void mpeg_v_set_clip_setup(uint8_t setup);

// ---- The clip buffer (the rate buffer) and the clip queue
/// Copies into the clip buffer after what it holds (from its start with `reset`). 0, or -1 for
/// length 0 or more than the buffer holds.
int mpeg_v_push_clip_data(const uint8_t *data, uint32_t length, int reset);
/// Queues what the buffer holds, marked as the picture's last part with `last`, and runs clip
/// decoding. 0.
int mpeg_v_flush_clip_data(int last);
/// 1 while the decoder takes no queued data.
int mpeg_v_clip_done();

// ---- Clips. Task level; they sleep.
/// Replaces live video by the picture (an MPEG video elementary stream), switching the output to
/// 576 lines first, and holds it. `quiet` 0 prints progress failures. 0, -1 (no data, a clip
/// shown already, a failed step) or a command's result.
int mpeg_v_play_clip_on(const uint8_t *data, uint32_t length, int quiet);
/// Back to live video. -1 without a clip, else the final rate-buffer reset's result.
int mpeg_v_play_clip_off(int quiet);
/// Shows a picture that fits the clip buffer for `seconds`, then live video again.
int mpeg_v_play_clip(const uint8_t *data, uint32_t length, uint32_t seconds, int quiet);

// ---- The still plane: up to 16 pictures at given positions
/// 0 (also when on already), -1 stop, -2 reset, -3 start command or no completion.
int mpeg_v_init_sp();
/// Places the picture at (x, y); `index` gets its record at once. With `check` the position must
/// lie on the screen. 0, -1 (not ready, position, no free record, data, no completion) or -2.
int mpeg_v_display_sp(int32_t x, int32_t y, const uint8_t *data, uint32_t length, int32_t *index,
                      int check);
/// Removes one picture, or all with -1. 0, -1 (not ready, free record) or -2.
int mpeg_v_delete_sp(int32_t index);
/// Leaves the still plane and plays again. 0.
int mpeg_v_sp_off();
/// Sixteen copies of the picture, 16 pixels apart. 0 or -1.
int mpeg_v_sp_test(const uint8_t *data, uint32_t length);

// ---- Video API
/// mpeg_v_play_clip_on() after a clip set-up.
int drv_video_play_clip_on(const uint8_t *data, uint32_t length, int mode);
/// mpeg_v_play_clip_off().
int drv_video_play_clip_off(uint32_t quiet = 0);
