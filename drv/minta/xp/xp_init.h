// Start-up of the three transport demultiplexers.
#pragma once

#include <cstdint>

/// Starts core 0, the channel-change control and cores 1 and 2. Each failure is printed and the
/// rest still starts, so it always returns 0. Once, at task level.
int xp_transport_init();

/// Starts one core with its queue memory (see xp_queue_init()). Returns 0 or the first error, after
/// which the core is left as far as it got. Cores 1 and 2 need core 0's interrupt.
int xp_init(uint16_t xp, uint16_t use_heap, uint32_t area_start, uint32_t area_size);

/// Resets the core and applies its configuration; XP_ERR_FAILED when it is still in reset after
/// about 2.1 s.
int xp_core_reset(uint16_t xp);
