// The video monitor task "mpeg_v": output standard and format, and the repair checks.
#pragma once

#include <cstdint>

/// Message to the task: the decoded height changed; p1 the height, p2 a delay in ms.
constexpr uint32_t MSG_MPEG_V_SIZE_CHANGED = 0x10000;
/// Messages to the task from the no-stream watchdogs: start video / audio again.
constexpr uint32_t MSG_MPEG_V_RESTART_VIDEO = 0x10011;
constexpr uint32_t MSG_MPEG_V_RESTART_AUDIO = 0x10012;

/// While 0 the task's once-a-second checks are skipped (the photo album); 1 at start.
extern uint32_t video_monitor_enabled;

/// The body of the task "mpeg_v": messages, and without one for a second the format check and
/// the repair check. Never returns.
void mpeg_v_monitor_task(uint32_t argument);
/// The periodic output-format and SCART aspect check; the argument is not used.
void video_check_output_format(uint32_t unused);
/// Chooses the output format from the display-format setting, the TV and the stream, and applies
/// it; sleeps 1.3 s after a change.
void video_apply_output_format();
/// Program Display Mode bits 0-3 and Transp Delay bits 0-7 from `display_mode`; with `send`,
/// also video command 9. A failed command prints its line.
void set_format_normal_monitor_4_3(uint32_t display_mode, uint8_t send);
void set_format_letterbox_monitor_4_3(uint32_t display_mode, uint8_t send);
void set_format_nomal_monitor_16_9(uint32_t display_mode, uint8_t send);
void set_format_letterbox_monitor_16_9(uint32_t display_mode, uint8_t send);
/// The once-a-second check for stalled video and missing or failing audio.
void video_audio_repair();
/// Sets Transp Delay bits 0-7 after the stream's aspect changed (event handler, interrupt level).
void mpeg_v_set_aspect_delay(uint8_t stream_16_9);
/// Forget the applied output format, so that the next check applies it again.
void drv_video_clear_format_state();
void drv_video_reset_format_cache();
