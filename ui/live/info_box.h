// The information box: the technical data of a channel at the right of the screen. UI task.
#pragma once

#include <cstdint>

enum : int {
    INFO_BOX_HIDE = 0,
    INFO_BOX_INFO_KEY = 1,
    INFO_BOX_REDRAW = 2,
    INFO_BOX_SHOW_CHANNEL = 3,
    INFO_BOX_SIGNAL = 4,
};

/// Nothing while the list view is empty. `update` 1 composes the chain at the end.
void osd_info_box(int action, int update, uint16_t channel);
void info_box_draw(int mode, uint16_t channel);
/// The box's fields: the transponder line, the PIDs, the signal lines (modes 1 and 2) and the
/// first six of the `n` CA-system names. Nothing before the box has a region.
void info_box_draw_fields(int mode, uint16_t channel, char names[12][20], int n);
/// The signal level and quality lines, their area cleared first; capped at 99%.
void info_box_draw_signal();
/// Fills `names` (12 x 20 bytes) with the channel's CA-system names; their number.
int info_box_ca_names(int mode, uint16_t channel, char names[12][20]);
