// Live A/V's own links between its files, and what it asks of the layers above it
// (system/av_dispatch.cpp).
#pragma once

#include <cstdint>

/// The transport debug level of the console; traces print above 0.
int32_t av_debug_level();
/// The A/V stop setting; 0 lets a video stop blank the picture.
uint8_t av_stop_flag_setting();
/// 1 when the current channel list and the database both hold a channel.
int av_channels_exist();
/// 1 when the current channel is a TV service (also without a current channel).
int av_current_channel_is_tv();
/// The channel manager's notice of a changed audio mode; any level.
void av_audio_mode_changed(uint8_t mode);
/// Teletext insertion.
int av_teletext_start(uint8_t demux, uint16_t pid);
int av_teletext_stop();

/// Stop the watchdogs (any level, also from the channel-change control's handlers).
void av_stop_video_watchdog();
void av_stop_audio_watchdog();

/// Traces at any level, only while the transport debug level is above `level`.
[[gnu::format(printf, 2, 3)]] void av_trace(int32_t level, const char *format, ...);
