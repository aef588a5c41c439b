// What the demultiplexer driver asks of the SI manager; demux_dispatch.cpp holds every such call.
#pragma once

#include <cstdint>

/// 1 while the programme guide is open, else 0.
uint8_t demux_eit_capture_mode();
