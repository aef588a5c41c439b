// A demultiplexer core's system time clock and its PCR registers.
#include "platform/chip/xp/xp_system_clock.h"

#include <algorithm>

#include "platform/chip_regs/xp.h"

namespace sim
{

namespace
{

// Works out the clock's count on demand from an anchor (a time, its tick count and a fraction) and
// the rate the control value gives; nothing runs between calls. Setting the control value or
// loading a PCR moves the anchor, and position_at() extrapolates from it. The count wraps after
// 2^33 base units of 300 ticks.
constexpr int64_t NOMINAL_HZ = 27'000'000;
constexpr int64_t HZ_PER_CONTROL_STEP = 4;
constexpr uint32_t CONTROL_MASK = 0xFFF;
constexpr uint32_t CONTROL_SIGN = 0x800;

constexpr int64_t TICKS_PER_BASE = 300;
constexpr int64_t TICK_PERIOD = TICKS_PER_BASE << 33;
constexpr unsigned BASE_BIT_0_SHIFT = XP_PCR_LOW_BASE_BIT_0_SHIFT;

constexpr int64_t MAX_DIFFERENCE = XP_PCR_DIFFERENCE_MAGNITUDE;
constexpr uint32_t DIFFERENCE_INVALID = XP_PCR_DIFFERENCE_INVALID;

/// The remainder that is never negative.
int64_t modulo(int64_t value, int64_t period)
{
    return (value % period + period) % period;
}

} // namespace

void XpSystemClock::set_control(Time now, uint32_t value)
{
    // Must come before the new control value is stored: position_at() applies the old rate up to
    // `now`.
    anchor_ = position_at(now);
    control_ = value & CONTROL_MASK;
}

void XpSystemClock::capture(Time arrival, uint64_t base, uint32_t extension, bool load)
{
    const int64_t pcr = (static_cast<int64_t>(base) * TICKS_PER_BASE + extension) % TICK_PERIOD;
    if (load)
        anchor_ = {arrival, pcr, 0};
    const int64_t stc = position_at(arrival).ticks;
    pcr_ = reading_of(pcr);
    latched_ = reading_of(stc);
    // The shorter way round the wrap: a PCR of 5 and a clock at TICK_PERIOD - 5 are 10 apart.
    const int64_t apart = std::min(modulo(pcr - stc, TICK_PERIOD), modulo(stc - pcr, TICK_PERIOD));
    difference_ = apart <= MAX_DIFFERENCE ? static_cast<uint32_t>(apart) : DIFFERENCE_INVALID;
}

XpSystemClock::Reading XpSystemClock::reading_of(int64_t ticks)
{
    const int64_t base = ticks / TICKS_PER_BASE;
    return {static_cast<uint32_t>(base >> 1),
            static_cast<uint32_t>((base & 1) << BASE_BIT_0_SHIFT | ticks % TICKS_PER_BASE)};
}

int64_t XpSystemClock::hertz() const
{
    // Sign-extends 12 bits: 0xFFF becomes 0x7FF - 0x800 = -1, which is 545 steps below nominal.
    const int64_t control = int64_t{control_ ^ CONTROL_SIGN} - CONTROL_SIGN;
    return NOMINAL_HZ + (control - NOMINAL_CONTROL) * HZ_PER_CONTROL_STEP;
}

/// Also for a time shortly before the anchor: a packet is seen some time after its arrival.
XpSystemClock::Position XpSystemClock::position_at(Time when) const
{
    const Time elapsed = when - anchor_.time;
    // Whole seconds are multiplied separately below, which keeps this product within 64 bits.
    const int64_t billionths = elapsed % SECOND * hertz() + anchor_.fraction;
    const int64_t fraction = modulo(billionths, SECOND);
    const int64_t ticks = elapsed / SECOND * hertz() + (billionths - fraction) / SECOND;
    return {when, modulo(anchor_.ticks + ticks, TICK_PERIOD), fraction};
}

} // namespace sim
