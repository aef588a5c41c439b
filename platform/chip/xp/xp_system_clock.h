// A demultiplexer core's system time clock and its PCR registers.
#pragma once

#include <cstdint>

#include "platform/core/clock.h"

namespace sim
{

class XpSystemClock
{
public:
    /// A time as two registers: bits 32-1 of the 90 kHz base; its bit 0 and the 27 MHz extension.
    struct Reading {
        uint32_t high = 0;
        uint32_t low = 0;
    };

    /// Counts from 0 at `now`.
    explicit XpSystemClock(Time now) : anchor_{now, 0, 0} {}

    Reading at(Time when) const { return reading_of(position_at(when).ticks); }

    uint32_t control() const { return control_; }
    /// Keeps the low 12 bits, a two's-complement number that sets the clock's rate from `now` on.
    void set_control(Time now, uint32_t value);

    /// Latches a PCR and the clock at its arrival; with `load`, the clock is set to it first.
    void capture(Time arrival, uint64_t base, uint32_t extension, bool load);

    Reading pcr() const { return pcr_; }
    Reading latched() const { return latched_; }
    /// Between those two: the magnitude in 27 MHz ticks, or the invalid bit when it needs over 18
    /// bits.
    uint32_t difference() const { return difference_; }

private:
    static constexpr uint32_t NOMINAL_CONTROL = 0x220;

    struct Position {
        Time time;
        int64_t ticks;
        int64_t fraction; ///< of a tick, in billionths
    };

    static Reading reading_of(int64_t ticks);
    int64_t hertz() const;
    Position position_at(Time when) const;

    Position anchor_; ///< the rate has not changed since
    uint32_t control_ = NOMINAL_CONTROL;
    Reading pcr_;
    Reading latched_;
    uint32_t difference_ = 0;
};

} // namespace sim
