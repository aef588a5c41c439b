// The pictures of the photo album and its banner, made at build time from pho_pictures.txt by
// tools/picbuild. The banner's ground, pad icons 1 and 4 and slot frame are the MP3 banner's.
#pragma once

#include "ui/vela/vela.h"

/// The middle of the pad, 41 x 36.
extern const Vela_Bitmap pho_pad_centre;
/// The pad's next and previous icons, 21 x 16.
extern const Vela_Bitmap pho_icon_next_off;
extern const Vela_Bitmap pho_icon_next_on;
extern const Vela_Bitmap pho_icon_previous_off;
extern const Vela_Bitmap pho_icon_previous_on;
/// The indicator slots' icons: zoom 16 x 16, left and right 15 x 18, up and down 19 x 15.
extern const Vela_Bitmap pho_slot_zoom_in_off;
extern const Vela_Bitmap pho_slot_zoom_in_on;
extern const Vela_Bitmap pho_slot_zoom_out_off;
extern const Vela_Bitmap pho_slot_zoom_out_on;
extern const Vela_Bitmap pho_slot_left_off;
extern const Vela_Bitmap pho_slot_left_on;
extern const Vela_Bitmap pho_slot_left_pressed;
extern const Vela_Bitmap pho_slot_right_off;
extern const Vela_Bitmap pho_slot_right_on;
extern const Vela_Bitmap pho_slot_right_pressed;
extern const Vela_Bitmap pho_slot_up_off;
extern const Vela_Bitmap pho_slot_up_on;
extern const Vela_Bitmap pho_slot_up_pressed;
extern const Vela_Bitmap pho_slot_down_off;
extern const Vela_Bitmap pho_slot_down_on;
extern const Vela_Bitmap pho_slot_down_pressed;

// The album's own pictures.
/// The tabs' colour keys, 17 x 17.
extern const Vela_Bitmap pho_key_red;
extern const Vela_Bitmap pho_key_green;
extern const Vela_Bitmap pho_key_yellow;
extern const Vela_Bitmap pho_key_blue;
/// The folder rows' icons, 20 x 20, plain and on the focus bar.
extern const Vela_Bitmap pho_folder_open;
extern const Vela_Bitmap pho_folder_open_focused;
extern const Vela_Bitmap pho_folder_closed;
extern const Vela_Bitmap pho_folder_closed_focused;
/// The delete marks and the Move FAV grid's cells, 15 x 15; the grid's focus frame, 20 x 20.
extern const Vela_Bitmap pho_box_empty;
extern const Vela_Bitmap pho_box_ticked;
extern const Vela_Bitmap pho_grid_focus;
