// What the demultiplexer driver asks of the SI manager; system/demux_dispatch.cpp holds every
// such call.
#pragma once

#include <cstdint>

/// The SI manager's calls that these make. A test may point them elsewhere.
struct demux_si_ops {
    uint8_t (*eit_capture_mode)();
};
extern demux_si_ops demux_si;

/// 1 while the programme guide is open, else 0.
uint8_t demux_eit_capture_mode();
