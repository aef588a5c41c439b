// Model of the chip's control and clock registers (DCRs 0x30-0x3F and 0x120).
//
// They hold what is written. Only the serial clock has an effect; pin multiplexing and the video
// clocks are not modelled. Open point: the boot code is taken to leave the serial clock at
// 378 MHz / 41, which gives 9600 to 115200 baud within 0.1 %, and the other registers at 0.
#pragma once

#include <array>

#include "platform/core/bus.h"

namespace sim
{

class ChipControl : DcrDevice
{
public:
    explicit ChipControl(Bus &bus);

    /// The UARTs' input clock.
    uint32_t serial_clock_hz() const;

private:
    uint32_t dcr_read(uint32_t number) override { return at(number); }
    void dcr_write(uint32_t number, uint32_t value) override { at(number) = value; }
    uint32_t &at(uint32_t number);

    std::array<uint32_t, 16> control_{};
    uint32_t clock_control_;
};

} // namespace sim
