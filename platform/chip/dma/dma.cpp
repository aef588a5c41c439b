// Model of the general DMA controller.
#include "platform/chip/dma/dma.h"

namespace sim
{

namespace
{

constexpr uint32_t DCR_CONTROL = 0xC0; ///< the first of the channel's registers
constexpr uint32_t DCR_STATUS = 0xE0;
constexpr uint32_t CONTROL_ENABLE = 0x80000000;

} // namespace

Dma::Dma(Bus &bus) : bus_(bus)
{
    bus.map_dcr(DCR_CONTROL, channel_.size(), *this);
    bus.map_dcr(DCR_STATUS, 1, *this);
}

uint32_t Dma::dcr_read(uint32_t number)
{
    return number == DCR_STATUS ? 0 : channel_[number - DCR_CONTROL];
}

void Dma::dcr_write(uint32_t number, uint32_t value)
{
    if (number == DCR_STATUS)
        return; // a write clears events, and there are none
    channel_[number - DCR_CONTROL] = value;
    if (number == DCR_CONTROL && (value & CONTROL_ENABLE))
        bus_.guest_error("DMA: transfers are not modelled");
}

} // namespace sim
