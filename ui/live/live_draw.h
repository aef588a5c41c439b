// Small pieces that the live-TV overlays share. UI task.
#pragma once

#include <cstdint>

struct Vela_Region;

/// A visible region of the main chain copied whole by the OSD, filled with the pop-up frame and
/// with the UI text `title` centred at y 10 in `colour`; null when it cannot be made.
Vela_Region *live_framed_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                                uint16_t title, uint8_t colour);
/// Takes one message from the UI ring; 1 with its key when it was a key message, else 0.
int live_take_key(uint8_t *key);
