// The pictures of the recorded-file list, made at build time from pvr_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// The blue colour key of the Edit tab, 17 x 17 (the other three are the keyboard's).
extern const Vela_Bitmap pvr_key_blue;
/// The information panel's TV and radio icons, 18 x 16, and the last-play icon, 17 x 17.
extern const Vela_Bitmap pvr_icon_tv;
extern const Vela_Bitmap pvr_icon_radio;
extern const Vela_Bitmap pvr_icon_last_play;
/// The progress bar: caps 7 x 24 and 6 x 24, one column of track and of fill, 1 x 24.
extern const Vela_Bitmap pvr_bar_left;
extern const Vela_Bitmap pvr_bar_right;
extern const Vela_Bitmap pvr_bar_track;
extern const Vela_Bitmap pvr_bar_fill;
