// PCR capture on core 0, and the recovery of the broadcaster's 27 MHz clock from it.
#pragma once

#include <cstdint>

/// Marks capture as stopped; part of core 0's initialisation.
void xp_pcr_init();

/// Switch capture and clock recovery on and off; a repeated call does nothing. Task level.
/// xp_pcr_start() returns 0.
int xp_pcr_start();
void xp_pcr_stop();
bool xp_pcr_is_started();

/// Follows the PCRs of this PID; the first of them sets the system time clock. Any level.
void xp_set_pcr_pid(uint16_t pid);

/// Stores the system time clock, in units of 45 kHz. Returns 0 when it may be trusted, or
/// XP_ERR_REFUSED before the first PCR of a PID and when the last is over 101 ms old. Any level.
int xp_read_pcr(uint32_t *stc);

/// Since the last start: the PCRs that changed while they were read, and the discontinuities.
void xp_pcr_get_stats(uint32_t *unstable_reads, uint32_t *discontinuities);

/// Steers the clock; the row on core 0's core list.
void xp_pcr_handler(uint16_t xp, uint32_t argument, uint32_t status);
