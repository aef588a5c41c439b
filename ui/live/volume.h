// The volume state: the master volume in 33 steps, the mute word and the channel's volume offset,
// with the volume bar in the cursor region and the volume-offset pop-up. UI task, except that
// get_mute_flag() is read by any task.
#pragma once

#include <cstdint>

/// Modes of osd_volume_bar_process().
constexpr int VOLUME_DRAW = 0;
constexpr int VOLUME_MUTE_ONLY = 1;
constexpr int VOLUME_NO_DRAW = 3;

/// Hides a shown volume bar and stores the level as the master volume.
void osd_volume_bar_hide(int ignored);
/// The volume-offset pop-up: the current channel's offset of -7..+8.
void volume_offset_popup_open();
void volume_offset_popup_handler();
/// Stores a byte that nothing reads.
void set_volume_popup_byte(uint8_t value);
/// The pop-up's text of an offset 0..15: "- 7" .. "+ 8".
void volume_offset_text(uint8_t offset, char out[8]);
/// Sends level + the current channel's offset - 7 to the audio decoder, which clamps it.
void volume_apply_level(int level);
/// The bar's step of a level and back.
int volume_level_to_step(int level);
int volume_step_to_level(int step);
