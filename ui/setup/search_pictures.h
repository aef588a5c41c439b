// The channel search screen's icons, made at build time from search_pictures.txt by tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

extern const Vela_Bitmap search_icon_locked;   ///< 17 x 17
extern const Vela_Bitmap search_icon_unlocked; ///< 17 x 17
extern const Vela_Bitmap search_icon_tv;       ///< 15 x 15
extern const Vela_Bitmap search_icon_radio;    ///< 15 x 15
extern const Vela_Bitmap search_slider;        ///< 12 x 12
