// The MPEG video decoder driver.
#pragma once

#include <cstdint>

struct decoder_memory;

/// 0 on success, -1 on failure. The driver changes the map's mode words in place.
int mpeg_v_init(decoder_memory *map);
void mpeg_v_set_display_delay(int video_output);
/// Reads (`read` 1) or writes (0) one decoder register; 0 on success.
int mpeg_v_hw_access_reg(uint32_t number, uint32_t *value, int read);
void drv_video_plane_off();
void drv_video_cursor_off();
/// Sets the display background: Y 0-255, Cb and Cr 0-15.
void drv_video_set_background(uint8_t y, uint8_t cb, uint8_t cr);
