// How far a running recording is: its recorded time against the minutes it was planned for, as a
// percentage and as the fill of a bar. Any task; no state.
#pragma once

#include <cstdint>

/// Recorded seconds x 100 / (planned minutes x 60), 0 to 100: a plan of 0 minutes gives 0 and a
/// recording past its plan 100.
uint8_t rec_progress_percent(uint32_t recorded_seconds, uint32_t planned_minutes);
/// The pixels of a bar `width` wide that the recording fills, 0 to `width`, by the same rule.
uint32_t rec_progress_fill(uint32_t recorded_seconds, uint32_t planned_minutes, uint32_t width);
