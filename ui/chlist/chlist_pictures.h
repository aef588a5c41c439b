// The pictures of the channel list, made at build time from chlist_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// Row icons: lock 18 x 22, scrambled 15 x 21.
extern const Vela_Bitmap chlist_lock;
extern const Vela_Bitmap chlist_scrambled;
/// Edit marks: 15 x 15 boxes and the 20 x 20 focus frame around one.
extern const Vela_Bitmap chlist_box_empty;
extern const Vela_Bitmap chlist_box_ticked;
extern const Vela_Bitmap chlist_focus_frame;
/// Value arrows: 10 x 10 focused, 10 x 9 unfocused.
extern const Vela_Bitmap chlist_arrow_left_focused;
extern const Vela_Bitmap chlist_arrow_right_focused;
extern const Vela_Bitmap chlist_arrow_left;
extern const Vela_Bitmap chlist_arrow_right;
/// Group headers, 20 x 20.
extern const Vela_Bitmap chlist_group_open;
extern const Vela_Bitmap chlist_group_closed;
extern const Vela_Bitmap chlist_group_open_focused;
extern const Vela_Bitmap chlist_group_closed_focused;
/// The frame's 4 x 4 corners and the 534 x 94 header picture.
extern const Vela_Bitmap chlist_corner_top_left;
extern const Vela_Bitmap chlist_corner_top_right;
extern const Vela_Bitmap chlist_corner_bottom_left;
extern const Vela_Bitmap chlist_corner_bottom_right;
extern const Vela_Bitmap chlist_header;
