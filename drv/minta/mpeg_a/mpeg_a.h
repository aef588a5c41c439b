// The MPEG audio decoder driver.
#pragma once

#include <cstdint>

struct decoder_memory;

/// 0 on success, -1 on failure.
int mpeg_a_init(const decoder_memory *map);
/// 0-64; larger values are clamped.
void mpeg_a_set_volume(uint8_t volume);
