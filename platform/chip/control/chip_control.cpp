// Model of the chip's control and clock registers.
#include "platform/chip/control/chip_control.h"

#include <algorithm>

namespace sim
{

namespace
{

constexpr uint32_t DCR_FIRST_CONTROL = 0x30;
constexpr uint32_t DCR_CLOCK_CONTROL = 0x120;
constexpr uint32_t CLOCK_FAST_BASE = 0x80;
constexpr unsigned SERIAL_DIVIDER_SHIFT = 18;
constexpr uint32_t SERIAL_DIVIDER_MASK = 0x3F;

} // namespace

// Starts as 0xA40080: bit 7 picks the 378 MHz base and the divider field holds 41, so
// serial_clock_hz() gives 9219512 before any write.
ChipControl::ChipControl(Bus &bus) : clock_control_(CLOCK_FAST_BASE | 41 << SERIAL_DIVIDER_SHIFT)
{
    bus.map_dcr(DCR_FIRST_CONTROL, control_.size(), *this);
    bus.map_dcr(DCR_CLOCK_CONTROL, 1, *this);
}

uint32_t ChipControl::serial_clock_hz() const
{
    const uint32_t base = clock_control_ & CLOCK_FAST_BASE ? 378'000'000 : 252'000'000;
    // A divider field of 0 counts as 1, which keeps the division defined.
    return base / std::max(clock_control_ >> SERIAL_DIVIDER_SHIFT & SERIAL_DIVIDER_MASK, 1u);
}

uint32_t &ChipControl::at(uint32_t number)
{
    // Relies on getting only numbers the constructor mapped: 0x3F gives index 15, the last.
    return number == DCR_CLOCK_CONTROL ? clock_control_ : control_[number - DCR_FIRST_CONTROL];
}

} // namespace sim
