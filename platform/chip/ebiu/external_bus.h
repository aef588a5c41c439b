// Model of the external bus controller's eight bank registers.
//
// They hold what is written and have no effect: the banks' addresses and timing are fixed.
// Open point: they are taken to be DCRs 0x80-0x87, and to be 0 at boot.
#pragma once

#include <array>

#include "platform/core/bus.h"

namespace sim
{

class ExternalBus : DcrDevice
{
public:
    explicit ExternalBus(Bus &bus) { bus.map_dcr(DCR_FIRST_BANK, banks_.size(), *this); }

private:
    static constexpr uint32_t DCR_FIRST_BANK = 0x80;

    uint32_t dcr_read(uint32_t number) override { return bank(number); }
    void dcr_write(uint32_t number, uint32_t value) override { bank(number) = value; }
    uint32_t &bank(uint32_t number) { return banks_[number - DCR_FIRST_BANK]; }

    std::array<uint32_t, 8> banks_{};
};

} // namespace sim
