// The channel manager.
#pragma once

/// Stops live video, audio, PCR, teletext and subtitles.
void zel_channel_stop_av();
