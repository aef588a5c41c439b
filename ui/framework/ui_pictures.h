// The pictures of the UI framework, made at build time from ui_pictures.txt by tools/picbuild.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

// The pop-up frame: 8 x 8 corners in colour 42 around 254.
extern const Vela_Bitmap popup_corner_top_left;
extern const Vela_Bitmap popup_corner_top_right;
extern const Vela_Bitmap popup_corner_bottom_left;
extern const Vela_Bitmap popup_corner_bottom_right;
// The bitmap frame of pop-up kinds 2, 9 and 10: 10 x 10 corners, 254 inside.
extern const Vela_Bitmap popup_frame_top_left;
extern const Vela_Bitmap popup_frame_top_right;
extern const Vela_Bitmap popup_frame_bottom_left;
extern const Vela_Bitmap popup_frame_bottom_right;
/// 12 x 12: a PIN digit entered.
extern const Vela_Bitmap pin_marker_entered;
/// 8 x 8: a PIN cell still free.
extern const Vela_Bitmap pin_marker_free;
/// 30 x 27: the icon of pop-up kind 11.
extern const Vela_Bitmap popup_icon_notice;
// The key legend's symbols.
extern const Vela_Bitmap legend_arrow_up;    ///< 15 x 11
extern const Vela_Bitmap legend_arrow_down;  ///< 15 x 11
extern const Vela_Bitmap legend_arrow_left;  ///< 11 x 15
extern const Vela_Bitmap legend_arrow_right; ///< 11 x 15
extern const Vela_Bitmap legend_key_red;     ///< 15 x 15
extern const Vela_Bitmap legend_key_green;
extern const Vela_Bitmap legend_key_yellow;
extern const Vela_Bitmap legend_key_blue;
extern const Vela_Bitmap legend_key_button; ///< 20 x 20
extern const Vela_Bitmap legend_key_white;  ///< 15 x 15
extern const Vela_Bitmap legend_key_record; ///< 14 x 14
// The list scroll bar's arrows, 8 x 4.
extern const Vela_Bitmap scroll_arrow_up;
extern const Vela_Bitmap scroll_arrow_down;
// The cursor plane's icons, 20 x 20, one 4-bit pixel a byte.
extern const Vela_Bitmap cursor_icon_speaker;
extern const Vela_Bitmap cursor_icon_mute;
