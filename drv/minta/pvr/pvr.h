// Driver of the PVR DMA, which reads memory into the demultiplexers' transport input 3 (the PVR
// buffer). One transfer at a time; its end raises interrupt level PVR_INT_LEVEL, whose routine the
// caller connects and in which it calls drv_pvr_transfer_ended(). Any level.
#pragma once

#include <cstdint>

/// Turns the engine, its end interrupt and its output to the demultiplexers on or off. Off abandons
/// a running transfer.
void drv_pvr_enable(bool on);
bool drv_pvr_enabled();

/// Starts a transfer of `words` 32-bit words at the bus address, a multiple of 4.
void drv_pvr_start(uint32_t address, uint32_t words);
/// True while a transfer runs.
bool drv_pvr_running();

/// Reads and clears the end of a transfer; true when one had ended since the last call.
bool drv_pvr_transfer_ended();
