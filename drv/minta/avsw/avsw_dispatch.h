// What the A/V switch driver asks of the settings; system/avsw_dispatch.cpp holds every such
// call.
#pragma once

#include <cstdint>

/// The master volume and the current channel's volume offset, added.
int avsw_volume_setting();
/// Sets the stored aspect ratio again, which reaches the switch's blanking.
void avsw_reapply_aspect_ratio();
