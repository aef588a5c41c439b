// The fields of the analogue output, which the video decoder and the video encoders share: PAL
// fields of 20 ms from time 0, the even-numbered ones field 0 (the chip has no NTSC field timing in
// the models; an NTSC output keeps the PAL rate).
#pragma once

#include "platform/core/clock.h"

namespace sim
{

constexpr Time FIELD_PERIOD = 20 * MILLISECOND;

/// 0 or 1: the field being sent at `when`.
inline unsigned field_at(Time when)
{
    return unsigned(when / FIELD_PERIOD) & 1;
}

} // namespace sim
