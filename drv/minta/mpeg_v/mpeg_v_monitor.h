// The video monitor task "mpeg_v": output standard and format, and the repair checks.
#pragma once

#include <cstdint>

/// Message to the task: the decoded height changed; p1 the height, p2 a delay in ms.
constexpr uint32_t MSG_MPEG_V_SIZE_CHANGED = 0x10000;
/// Messages to the task from the no-stream watchdogs: start video / audio again.
constexpr uint32_t MSG_MPEG_V_RESTART_VIDEO = 0x10011;
constexpr uint32_t MSG_MPEG_V_RESTART_AUDIO = 0x10012;

/// The body of the task "mpeg_v".
void mpeg_v_monitor_task(uint32_t argument);
/// Sets Transp Delay bits 0-7 after the stream's aspect changed (event handler, interrupt level).
void mpeg_v_set_aspect_delay(uint8_t stream_16_9);
/// Forget the applied output format, so that the next check applies it again.
void drv_video_clear_format_state();
void drv_video_reset_format_cache();
