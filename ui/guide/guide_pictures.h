// The pictures of the programme guide, made at build time from guide_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// 16 x 16: the mark of an event with a reserved recording.
extern const Vela_Bitmap epg_mark;
/// The grid's background box: 15 x 30 top pieces, 15 x 40 bottom pieces.
extern const Vela_Bitmap epg_box_top_left;
extern const Vela_Bitmap epg_box_top_right;
extern const Vela_Bitmap epg_box_bottom_left;
extern const Vela_Bitmap epg_box_bottom_right;
/// 4 x 4: the frame's corners.
extern const Vela_Bitmap epg_frame_top_left;
extern const Vela_Bitmap epg_frame_top_right;
extern const Vela_Bitmap epg_frame_bottom_left;
extern const Vela_Bitmap epg_frame_bottom_right;
/// 20 x 20: a group row's icon, closed and open, on the normal and on the focused row.
extern const Vela_Bitmap epg_group_closed;
extern const Vela_Bitmap epg_group_open;
extern const Vela_Bitmap epg_group_closed_focused;
extern const Vela_Bitmap epg_group_open_focused;
/// 11 x 15: the extended view's arrows to the previous and the next event.
extern const Vela_Bitmap epg_arrow_previous;
extern const Vela_Bitmap epg_arrow_next;
