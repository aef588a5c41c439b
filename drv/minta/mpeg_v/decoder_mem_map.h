// The decoders' and OSD planes' share of the chip's memory, and their start modes.
#pragma once

#include <cstdint>

struct decoder_memory_area {
    uint32_t address;
    uint32_t size;
};

struct decoder_memory {
    uint32_t base; ///< video decoder segment base, a multiple of 1 MB
    uint32_t start_addr;
    uint32_t mem_size;
    uint32_t alt_mcode; ///< alternative video microcode selector
    uint32_t pal_mode;  ///< 1 PAL, 0 NTSC
    uint32_t letterbox;
    uint32_t mode_16x9;
    uint32_t vbi_lines;
    uint32_t internal_denc; ///< 1: the internal video encoder is in use

    decoder_memory_area spare_areas[5];
    decoder_memory_area osd_planes[3]; ///< planes 1, 2 and 3, the cursor plane

    uint32_t display_delay_pal;
    uint32_t display_delay_ntsc;
    uint32_t display_delay_spare;

    uint32_t audio_segments[3];
    uint32_t rate_buffer_size; ///< a size code
    uint32_t segment1_offsets;
    uint32_t audio_mode;  ///< 1 AC3, 4 MPEG, 5 PCM
    uint32_t stream_type; ///< 0 MPEG, 1 PES, 2 ES
    uint32_t stream_id;   ///< 0xE0C0 MPEG, 0xFFBD AC3
    uint32_t clip_mode;
};
static_assert(sizeof(decoder_memory) == 37 * 4);

/// Filled by the start-up task. The video driver changes the mode words in place.
extern decoder_memory decoder_mem_map;
