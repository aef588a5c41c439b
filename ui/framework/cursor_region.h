// The cursor region: the volume indicator on the OSD's cursor plane, 192 x 20 at (460, 60), shown
// over everything and never recomposed. UI task.
#pragma once

#include <cstdint>

#include "drv/minta/osd/hal_osd.h"
#include "ui/vela/vela.h"

/// Width and height of the region; its palette index 0 is transparent.
constexpr int32_t CURSOR_REGION_W = 192;
constexpr int32_t CURSOR_REGION_H = 20;
/// The colour of the volume cells.
constexpr uint8_t CURSOR_VOLUME_COLOUR = 5;

/// The region's 16 colours.
extern const Vela_Palette_Entry cursor_palette[16];

/// Creates, colours and shows the region, cleared. Part of ui_init(). 0.
int cur_region_create();
/// Creates a region of the cursor plane over `rect` (screen pixels), loads the 16 colours (index 0
/// transparent), shows it with the cursor attributes cleared but colour 0's, and fills it with
/// `colour`. It replaces the region the indicator draws into; the old one is not deleted. -1 after
/// "Cursor Region creation failed!\n" when it cannot be created, the old region kept. UI or console
/// task.
int cur_region_make(const hal_osd_rect &rect, uint8_t colour);
/// The region the indicator draws into; null before it is created.
hal_osd_region *cur_region_get();
/// Clears the region. 0, or -1 with a console line.
int cur_region_clear_volume();
/// Clears the region and draws the speaker (1) at x 0 or the mute icon (0) at x 135, each source
/// pixel doubled. 0, or 255 with a console line.
int Draw_icon(int which);
/// Not muted: the speaker and the cells x 46 .. 46 + 2 * level; muted: the mute icon.
int cur_region_draw_volume(int mute, int level);
