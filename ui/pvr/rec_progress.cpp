// How far a running recording is, as a percentage and as a bar's fill.
#include "ui/pvr/rec_progress.h"

namespace
{

/// recorded / planned scaled to `scale`, capped at `scale`; 0 without a plan. In 64 bits, so that
/// neither the product nor a long plan overflows.
uint32_t share(uint32_t recorded_seconds, uint32_t planned_minutes, uint32_t scale)
{
    const uint64_t planned_seconds = uint64_t{planned_minutes} * 60;
    if (planned_seconds == 0)
        return 0;
    const uint64_t part = uint64_t{recorded_seconds} * scale / planned_seconds;
    return part > scale ? scale : static_cast<uint32_t>(part);
}

} // namespace

uint8_t rec_progress_percent(uint32_t recorded_seconds, uint32_t planned_minutes)
{
    return static_cast<uint8_t>(share(recorded_seconds, planned_minutes, 100));
}

uint32_t rec_progress_fill(uint32_t recorded_seconds, uint32_t planned_minutes, uint32_t width)
{
    return share(recorded_seconds, planned_minutes, width);
}
