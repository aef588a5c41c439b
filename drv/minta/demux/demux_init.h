// Start-up of the demultiplexer driver.
#pragma once

/// Resets the table reception, then starts the three transport demultiplexers (see
/// xp_transport_init()). Always returns 0. Once, at task level.
int drv_demux_init();
