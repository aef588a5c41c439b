// Not built yet: each call reports failure or does nothing.
#include "drv/minta/mpeg_a/mpeg_a.h"

int mpeg_a_init(const decoder_memory *)
{
    return -1;
}

void mpeg_a_set_volume(uint8_t) {}

int mpeg_a_add_notify(void (*)(uint32_t), uint32_t)
{
    return -1;
}

int mpeg_a_set_stream_mode(uint16_t)
{
    return -1;
}
