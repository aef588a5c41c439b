// The MPEG audio decoder driver.
#pragma once

#include <cstdint>

struct decoder_memory;

/// 0 on success, -1 on failure.
int mpeg_a_init(const decoder_memory *map);
/// 0-64; larger values are clamped.
void mpeg_a_set_volume(uint8_t volume);
/// Calls `callback` with the decoder's status at each of the events of `mask`; 0, or -1 for a null
/// callback, a refused mask or a full table.
int mpeg_a_add_notify(void (*callback)(uint32_t status), uint32_t mask);
/// Selects the stream type of the audio decoder: 0 AC-3, 1 MPEG. 0 on success.
int mpeg_a_set_stream_mode(uint16_t mode);
