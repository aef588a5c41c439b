// Model of the chip's three transport demultiplexer cores.
#include "platform/chip/xp/xp.h"

#include <algorithm>

namespace sim
{

namespace
{

// Joins three demultiplexer cores behind one interrupt line and four input ports. A port passes
// calls on to the cores that have its input selected, so one packet may reach several. A sender
// may also get a promise that a PID is ignored; it holds until a core changes, and then its holder
// is told.
constexpr uint32_t DCR_BASE[Xp::CORE_COUNT] = {XP_DCR_BASE_0, XP_DCR_BASE_1, XP_DCR_BASE_2};

} // namespace

Xp::Xp(Clock &clock, Bus &bus, IrqLine irq, const XpCore::Memory &memory)
{
    for (unsigned number = 0; number < CORE_COUNT; ++number) {
        const auto output = [this, irq, number](bool asserted) {
            // Core 1 raises bit 0 in core 0 and core 2 bit 1. Their release is not passed on.
            if (number == 0)
                irq.set(asserted);
            else if (asserted)
                cores_[0]->raise(1u << (number - 1));
        };
        cores_[number] =
            std::make_unique<XpCore>(clock, bus, number, DCR_BASE[number], memory, output);
        cores_[number]->watch_changes([this](const XpCore &core, bool registers) {
            end_promises(registers, core.selected_input());
        });
    }
}

void Xp::end_promises(bool all, Input input)
{
    // Holders are told only after the list is settled, because they may promise or withdraw again
    // from within the call, which would change the list during the walk.
    std::vector<PromiseHolder *> ending;
    std::erase_if(promised_, [&](const Promise &promise) {
        const bool ends = all || promise.input == input;
        if (ends)
            ending.push_back(promise.holder);
        return ends;
    });
    watch_cores();
    for (PromiseHolder *holder : ending)
        holder->promise_ends();
}

/// The cores tell of their changes only while there are promises to end.
void Xp::watch_cores()
{
    for (const auto &core : cores_)
        core->set_watched(!promised_.empty());
}

bool Xp::Port::promise_to_ignore(uint16_t pid, PromiseHolder &holder)
{
    // Cores on other inputs need not agree: selecting this one takes a register write, which ends
    // all promises.
    for (const auto &core : xp_.cores_) {
        if (core->selected_input() == input_ && !core->ignores_run(pid))
            return false;
    }
    const auto same = [&](const Promise &promise) {
        return promise.holder == &holder && promise.input == input_;
    };
    // One entry per holder and input serves any number of PIDs, so they all end with a single
    // call.
    if (std::ranges::none_of(xp_.promised_, same))
        xp_.promised_.push_back({&holder, input_});
    xp_.watch_cores();
    return true;
}

void Xp::Port::withdraw(PromiseHolder &holder)
{
    // Drops the holder's promises on all inputs, not just this port's.
    std::erase_if(xp_.promised_, [&](const Promise &promise) { return promise.holder == &holder; });
    xp_.watch_cores();
}

bool Xp::Port::ready_for(const uint8_t *packet) const
{
    // One core without room holds the packet back for all. With no core on this input, it counts
    // as ready.
    for (const auto &core : xp_.cores_) {
        if (core->selected_input() == input_ && !core->ready_for(packet))
            return false;
    }
    return true;
}

size_t Xp::Port::ready_count(const uint8_t *packets, size_t count) const
{
    // Each core is asked only about the packets that the ones before it would take.
    for (const auto &core : xp_.cores_) {
        if (core->selected_input() == input_)
            count = core->ready_count(packets, count);
    }
    return count;
}

} // namespace sim
