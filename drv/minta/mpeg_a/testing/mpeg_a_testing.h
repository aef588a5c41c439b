// The decoder configuration record's audio words as start-up fills them, for the tests.
#pragma once

#include "drv/minta/mpeg_v/decoder_mem_map.h"

inline decoder_memory mpeg_a_start_up_record(decoder_memory map = {})
{
    map.audio_segments[0] = 0xA02AF800;
    map.audio_segments[1] = 0xA02D7800;
    map.audio_segments[2] = 0xA02D8000;
    map.rate_buffer_size = 15;
    map.segment1_offsets = 0x00080010;
    map.audio_mode = 4;
    map.stream_type = 1;
    map.stream_id = 0xE0C0;
    return map;
}
