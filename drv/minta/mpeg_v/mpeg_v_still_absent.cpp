// Not built yet: each call reports failure or does nothing.
#include "drv/minta/mpeg_v/mpeg_v_still.h"

void mpeg_v_still_reset() {}

uint8_t mpeg_v_still_mode()
{
    return 0;
}

uint8_t mpeg_v_still_shown()
{
    return 0;
}

int32_t mpeg_v_is_clip_on()
{
    return 0;
}

void mpeg_v_still_command_done(uint32_t, uint32_t) {}

void drv_video_play_clip_off() {}
