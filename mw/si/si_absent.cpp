// Not built yet: each call reports failure or does nothing.
#include "mw/si/si.h"

void si_request_start_tdt(int) {}

int si_get_tdt_time(uint16_t *, uint8_t *, uint8_t *, uint8_t *)
{
    return -1;
}

int si_get_nit_tp_info(int, uint32_t *, uint8_t *, uint16_t *, uint8_t *, uint8_t *)
{
    return -1;
}

uint16_t si_get_program_index(uint16_t)
{
    return 0xFFFF;
}

int si_get_video_count(uint16_t)
{
    return 0;
}

int si_get_audio_count(uint16_t)
{
    return 0;
}

uint16_t si_get_video_pid(uint16_t, int)
{
    return 0x1FFF;
}

uint16_t si_get_audio_pid(uint16_t, int)
{
    return 0x1FFF;
}

uint8_t si_get_eit_capture_mode()
{
    return 0;
}

uint32_t si_manager_init()
{
    return 0;
}
