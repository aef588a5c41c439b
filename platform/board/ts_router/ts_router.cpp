// Model of the board's transport-stream switches.
#include "platform/board/ts_router/ts_router.h"

#include <algorithm>
#include <utility>

#include "platform/board/pins.h"

namespace sim
{

TsRouter::TsRouter(Gpio &gpio) : gpio_(gpio)
{
    // Which pins a path depends on is the path's business: any change ends every promise.
    for (unsigned pin = 0; pin < Gpio::PIN_COUNT; ++pin)
        gpio.watch(pin, [this](bool) { end_promises(); });
}

void TsRouter::connect(Output output, PacketSink &sink)
{
    connections_.push_back({output, &sink});
}

bool TsRouter::carries(Output output, Input input) const
{
    switch (output) {
    case Output::Tss0:
        // Each tuner is selected by its own pin being the only low one, the FIFO by neither.
        return gpio_.level(pin::TSS0_SELECT_A) == (input != Input::TunerA) &&
               gpio_.level(pin::TSS0_SELECT_B) == (input != Input::TunerB);
    case Output::Tss1:
        return input == (gpio_.level(pin::TS1_CTL0) ? Input::TunerA : Input::TunerB);
    }
    return false;
}

void TsRouter::route(Input input, const PacketBurst &burst) const
{
    const PacketBurst *tss0 = nullptr;
    bool tss0_asked = false;
    for (const Connection &connection : connections_) {
        if (!carries(connection.output, input))
            continue;
        if (connection.output != Output::Tss0) {
            connection.sink->receive(burst);
            continue;
        }
        // The slots see each burst once, whatever number of receivers TSS0 has.
        if (!tss0_asked) {
            tss0 = tss0_path_ ? tss0_path_(burst) : &burst;
            tss0_asked = true;
        }
        if (tss0)
            connection.sink->receive(*tss0);
    }
}

bool TsRouter::promise(Input input, uint16_t pid, PromiseHolder &holder)
{
    for (const Connection &connection : connections_) {
        if (!carries(connection.output, input))
            continue;
        if (connection.output == Output::Tss0 && tss0_path_ &&
            !(tss0_unchanged_ && tss0_unchanged_()))
            return false;
        if (!connection.sink->promise_to_ignore(pid, holder))
            return false;
    }
    if (std::ranges::find(promised_, &holder) == promised_.end())
        promised_.push_back(&holder);
    return true;
}

void TsRouter::withdraw(PromiseHolder &holder)
{
    std::erase(promised_, &holder);
    for (const Connection &connection : connections_)
        connection.sink->withdraw(holder);
}

void TsRouter::end_promises()
{
    for (PromiseHolder *holder : std::exchange(promised_, {}))
        holder->promise_ends();
}

} // namespace sim
