// Model of the chip's three transport demultiplexer cores.
#include "platform/chip/xp/xp.h"

namespace sim
{

namespace
{

constexpr uint32_t DCR_BASE[Xp::CORE_COUNT] = {XP_DCR_BASE_0, XP_DCR_BASE_1, XP_DCR_BASE_2};

} // namespace

Xp::Xp(Clock &clock, Bus &bus, IrqLine irq, const XpCore::Memory &memory)
{
    for (unsigned number = 0; number < CORE_COUNT; ++number) {
        const auto output = [this, irq, number](bool asserted) {
            if (number == 0)
                irq.set(asserted);
            else if (asserted)
                cores_[0]->raise(1u << (number - 1));
        };
        cores_[number] =
            std::make_unique<XpCore>(clock, bus, number, DCR_BASE[number], memory, output);
    }
}

bool Xp::Port::ready_for(const uint8_t *packet) const
{
    for (const auto &core : xp_.cores_) {
        if (core->selected_input() == input_ && !core->ready_for(packet))
            return false;
    }
    return true;
}

} // namespace sim
