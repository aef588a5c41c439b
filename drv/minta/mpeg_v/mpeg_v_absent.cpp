// Not built yet: each call reports failure or does nothing.
#include "drv/minta/mpeg_v/mpeg_v.h"

int mpeg_v_init(decoder_memory *)
{
    return -1;
}

void mpeg_v_set_display_delay(int) {}

int mpeg_v_hw_access_reg(uint32_t, uint32_t *, int)
{
    return -1;
}

void drv_video_plane_off() {}

void drv_video_cursor_off() {}

void drv_video_set_background(uint8_t, uint8_t, uint8_t) {}
