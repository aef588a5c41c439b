// The share of a recording's planned duration that is recorded, as the recording screens show it.
#pragma once

#include <cstdint>

/// `seconds` recorded of `minutes` planned, in per cent: 0 for a plan of 0 minutes, at most 100.
int rec_percent(uint32_t seconds, uint16_t minutes);
