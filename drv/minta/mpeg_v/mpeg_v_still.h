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
/// Leaves still-picture mode.
void drv_video_play_clip_off();
