// The decoder configuration record as start-up fills it, for the video driver's tests.
#pragma once

#include "drv/minta/mpeg_v/decoder_mem_map.h"

inline decoder_memory mpeg_v_start_up_record()
{
    decoder_memory map{};
    map.base = 0x80E00000;
    map.start_addr = 0xA0200000;
    map.mem_size = 0xAF800;
    map.pal_mode = 1;
    map.letterbox = 1;
    map.vbi_lines = 1;
    map.internal_denc = 1;
    map.display_delay_pal = 0x4317;
    map.display_delay_ntsc = 0x3B17;
    map.display_delay_spare = 0x4317;
    return map;
}
