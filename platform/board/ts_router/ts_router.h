// Model of the board's switches between the stream sources and the chip's transport inputs.
//
//   TSS0: pins 4 and 20 at 0 1 select tuner A, at 1 0 tuner B, at 1 1 the playback FIFO.
//   TSS1: pin 22 at 1 selects tuner A, at 0 tuner B.
//
// The playback FIFO reaches the demultiplexers only through TSS0.
//
// A Common Interface module sits on TSS0's line behind the source switch: the gate (the slot's
// model) says whether the stream gets through, which it does not while it is led through an empty
// slot. A module passes the stream unchanged.
// Open points: with pins 4 and 20 both low TSS0 carries nothing. A burst goes, whole, where the
// pins point when it ends.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/chip/gpio/gpio.h"
#include "platform/core/ts_port.h"

namespace sim
{

class TsRouter
{
public:
    enum class Input { TunerA, TunerB, Fifo };
    enum class Output { Tss0, Tss1 };

    explicit TsRouter(const Gpio &gpio) : gpio_(gpio) {}
    TsRouter(const TsRouter &) = delete;
    TsRouter &operator=(const TsRouter &) = delete;

    /// Where a source sends its packets.
    PacketSink &input(Input input) { return ports_[static_cast<size_t>(input)]; }
    /// Adds a receiver to an output; it must last as long as packets flow.
    void connect(Output output, PacketSink &sink);
    /// Asked before TSS0 carries a burst; unset, TSS0 always carries it.
    void set_tss0_gate(std::function<bool()> passes) { tss0_gate_ = std::move(passes); }

private:
    class Port : public PacketSink
    {
    public:
        Port(TsRouter &router, Input input) : router_(router), input_(input) {}
        void receive(const PacketBurst &burst) override { router_.route(input_, burst); }

    private:
        TsRouter &router_;
        Input input_;
    };

    struct Connection {
        Output output;
        PacketSink *sink;
    };

    bool carries(Output output, Input input) const;
    void route(Input input, const PacketBurst &burst) const;

    const Gpio &gpio_;
    std::array<Port, 3> ports_{
        {{*this, Input::TunerA}, {*this, Input::TunerB}, {*this, Input::Fifo}}};
    std::vector<Connection> connections_;
    std::function<bool()> tss0_gate_;
};

} // namespace sim
