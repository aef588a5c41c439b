// Not built yet: each call reports failure or does nothing.
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"

void mpeg_v_monitor_task(uint32_t) {}

void drv_video_clear_format_state() {}

void drv_video_reset_format_cache() {}
