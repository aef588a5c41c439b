// The instant-record banner ("Current Record Setup"): the planned duration and the name of a
// running recording, handed to the record manager with Store. UI task only.
#pragma once

#include <cstdint>

/// Opens the banner for the recording of table index `file`. 1 when it is open; 0 when its rows
/// could not be made (nothing is left on the screen).
int instant_rec_banner_open(uint16_t file);
/// The banner's screen handler.
void instant_rec_handler();
// instant_rec_set_banner_mode is declared in ui/pvr/pvr.h, where live TV finds it.
