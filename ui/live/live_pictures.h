// The pictures of the live-TV screens, made at build time from live_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// The banner: body 595 x 100, sleep timer 94 x 28, progress bar 54 x 10.
extern const Vela_Bitmap banner_body;
extern const Vela_Bitmap banner_sleep;
extern const Vela_Bitmap banner_progress;
/// Feature icons: 20 x 20 teletext, subtitle and scrambled; 20 x 17 audio tracks; 20 x 18 AC-3.
extern const Vela_Bitmap banner_icon_teletext;
extern const Vela_Bitmap banner_icon_subtitle;
extern const Vela_Bitmap banner_icon_scrambled;
extern const Vela_Bitmap banner_icon_audio;
extern const Vela_Bitmap banner_icon_ac3;
/// The notices over the picture: no signal 26 x 30, scrambled 21 x 30.
extern const Vela_Bitmap banner_no_signal;
extern const Vela_Bitmap banner_scrambled;
/// 12 x 12: the speaker of the focused audio track.
extern const Vela_Bitmap audio_speaker;
/// The signal box: side edges 8 x 1, bottom pieces 10 x 10, the bar's knob 12 x 12.
extern const Vela_Bitmap signal_edge_left;
extern const Vela_Bitmap signal_edge_right;
extern const Vela_Bitmap signal_edge_bottom_left;
extern const Vela_Bitmap signal_edge_bottom_right;
extern const Vela_Bitmap signal_knob;
