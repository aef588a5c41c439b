// The pictures of the recording screens, made at build time from rec_pictures.txt by
// tools/picbuild.
#pragma once

#include "ui/vela/vela.h"

/// The mini menu's state icons, 18 x 18: a recording that runs, one that is paused.
extern const Vela_Bitmap mini_menu_icon_recording;
extern const Vela_Bitmap mini_menu_icon_paused;
/// Legend symbols: the edit key 17 x 17, pause and stop 18 x 18, the blue key 17 x 17.
extern const Vela_Bitmap rec_legend_edit;
extern const Vela_Bitmap rec_legend_pause;
extern const Vela_Bitmap rec_legend_stop;
extern const Vela_Bitmap rec_key_blue;
/// The REC icon: the play-state frame 68 x 64, the recording symbol 16 x 16 and its word 15 x 13.
extern const Vela_Bitmap rec_icon_frame;
extern const Vela_Bitmap rec_icon_symbol;
extern const Vela_Bitmap rec_icon_text;
/// The reserved-recording list's marks: keep 17 x 17, delete 15 x 15.
extern const Vela_Bitmap rec_mark_keep;
extern const Vela_Bitmap rec_mark_delete;
