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
// The list frame's 10 x 10 corners, the help frame's 4 x 4 corners, the title bar's 33 x 50 halves
// and the value arrows (10 x 10).
extern const Vela_Bitmap list_frame_top_left;
extern const Vela_Bitmap list_frame_top_right;
extern const Vela_Bitmap list_frame_bottom_left;
extern const Vela_Bitmap list_frame_bottom_right;
extern const Vela_Bitmap help_frame_top_left;
extern const Vela_Bitmap help_frame_top_right;
extern const Vela_Bitmap help_frame_bottom_left;
extern const Vela_Bitmap help_frame_bottom_right;
extern const Vela_Bitmap list_title_left;
extern const Vela_Bitmap list_title_right;
extern const Vela_Bitmap list_arrow_left;
extern const Vela_Bitmap list_arrow_right;
// The keyboard's hint keys: 17 x 17 colour keys, the 21 x 21 OK key.
extern const Vela_Bitmap keyboard_key_red;
extern const Vela_Bitmap keyboard_key_green;
extern const Vela_Bitmap keyboard_key_yellow;
extern const Vela_Bitmap keyboard_key_ok;
// The main menu: title bar (214 x 26), the edges' top (100 rows), piece (10) and bottom (153).
extern const Vela_Bitmap menu_title_bar;
extern const Vela_Bitmap menu_edge_left_top;
extern const Vela_Bitmap menu_edge_left_piece;
extern const Vela_Bitmap menu_edge_left_bottom;
extern const Vela_Bitmap menu_edge_right_top;
extern const Vela_Bitmap menu_edge_right_piece;
extern const Vela_Bitmap menu_edge_right_bottom;
