// The pictures of the MP3 playing overlay, made at build time from mp3_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// The banner's ground: left piece 150 x 120, middle column 1 x 120, right end 13 x 120.
extern const Vela_Bitmap mp3_banner_left;
extern const Vela_Bitmap mp3_banner_middle;
extern const Vela_Bitmap mp3_banner_right;
/// The controls in their normal and highlighted forms.
extern const Vela_Bitmap mp3_icon_play;
extern const Vela_Bitmap mp3_icon_play_lit;
extern const Vela_Bitmap mp3_icon_fast_forward;
extern const Vela_Bitmap mp3_icon_fast_forward_lit;
extern const Vela_Bitmap mp3_icon_skip_forward;
extern const Vela_Bitmap mp3_icon_skip_forward_lit;
extern const Vela_Bitmap mp3_icon_pause;
extern const Vela_Bitmap mp3_icon_pause_lit;
extern const Vela_Bitmap mp3_icon_skip_back;
extern const Vela_Bitmap mp3_icon_skip_back_lit;
extern const Vela_Bitmap mp3_icon_rewind;
extern const Vela_Bitmap mp3_icon_rewind_lit;
/// The middle of the ring, 35 x 19.
extern const Vela_Bitmap mp3_centre;
/// A repeat state's frame, 23 x 23; repeat one 16 x 16; A-B 16 x 15.
extern const Vela_Bitmap mp3_repeat_frame;
extern const Vela_Bitmap mp3_icon_repeat_one;
extern const Vela_Bitmap mp3_icon_ab;
/// The progress bar: caps 7 x 20 and 6 x 20, track and fill columns 1 x 15.
extern const Vela_Bitmap mp3_bar_left;
extern const Vela_Bitmap mp3_bar_right;
extern const Vela_Bitmap mp3_bar_track;
extern const Vela_Bitmap mp3_bar_fill;
