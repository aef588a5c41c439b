// The channel manager.
#pragma once

/// Stops live video, audio, PCR, teletext and subtitles.
void zel_channel_stop_av();
/// Starts the channel manager; 0 on success.
int zel_channel_init();
