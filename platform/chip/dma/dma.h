// Model of the general DMA controller, which only a console experiment touches.
//
// Channel 0's control, count, destination and source registers (DCRs 0xC0-0xC3) hold what is
// written, and the status register (0xE0) reads 0. Not modelled: transfers (enabling the channel is
// a guest error) and the other channels. Open point: the control register's top bit is the enable.
#pragma once

#include <array>

#include "platform/core/bus.h"

namespace sim
{

class Dma : DcrDevice
{
public:
    explicit Dma(Bus &bus);

private:
    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;

    Bus &bus_;
    std::array<uint32_t, 4> channel_{};
};

} // namespace sim
