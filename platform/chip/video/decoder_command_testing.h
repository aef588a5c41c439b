// For tests of the video decoder model: a command sent through the raw registers, the way the
// driver sends one.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/core/bus.h"
#include "platform/core/clock.h"

namespace test
{

/// Sets the parameters from parameter 0 on, issues command `number` and lets the decoder's 20 us
/// for a command pass.
inline void decoder_command(sim::Bus &bus, sim::Clock &clock, uint32_t number,
                            std::initializer_list<uint16_t> parameters = {})
{
    uint32_t index = 0;
    for (const uint16_t value : parameters) {
        bus.dcr_write(0x14B, index++);
        bus.dcr_write(0x149, value);
    }
    bus.dcr_write(0x148, number << 1);
    bus.dcr_write(0x14A, 1);
    clock.advance(20 * sim::MICROSECOND);
}

} // namespace test
