// The transport menu's debug level, which the video and live A/V traces read.
#pragma once

#include <cstdint>

/// 0 at start; traces of video events print above 1.
extern int32_t wex_xp_debug;
