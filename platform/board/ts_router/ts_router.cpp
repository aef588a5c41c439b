// Model of the board's transport-stream switches.
#include "platform/board/ts_router/ts_router.h"

#include "platform/board/pins.h"

namespace sim
{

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

} // namespace sim
