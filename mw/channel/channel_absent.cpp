// Not built yet: each call reports failure or does nothing.
#include "mw/channel/channel.h"

void zel_channel_stop_av() {}

void zel_channel_audio_mode_changed(uint32_t) {}

uint16_t zel_channel_find_program(uint16_t)
{
    return 0xFFFF;
}

void zel_channel_restart_av(uint16_t) {}

int zel_channel_init()
{
    return -1;
}

void zel_channel_stop_eit() {}

void zel_channel_start_eit_live(int, uint16_t) {}
