// Model of the board's switches between the stream sources and the chip's transport inputs.
//
//   TSS0: pins 4 and 20 at 0 1 select tuner A, at 1 0 tuner B, at 1 1 the playback FIFO.
//   TSS1: pin 22 at 1 selects tuner A, at 0 tuner B.
//
// The playback FIFO reaches the demultiplexers only through TSS0.
//
// A Common Interface module sits on TSS0's line behind the source switch: the path (the slot's
// model) gives what gets through: nothing while the stream is led through an empty slot, what the
// modules it is led through make of it (they descramble what their CA PMTs ask for).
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

    explicit TsRouter(Gpio &gpio);
    TsRouter(const TsRouter &) = delete;
    TsRouter &operator=(const TsRouter &) = delete;

    /// Where a source sends its packets.
    PacketSink &input(Input input) { return ports_[static_cast<size_t>(input)]; }
    /// Adds a receiver to an output; it must last as long as packets flow.
    void connect(Output output, PacketSink &sink);
    /// What TSS0 carries of a burst: the burst, one made of it, or null for nothing; unset, TSS0
    /// carries each burst as it is.
    using Tss0Path = std::function<const PacketBurst *(const PacketBurst &)>;
    /// `unchanged`, when given, tells when the path carries each burst as it is, and does so until
    /// a pin of the chip's GPIO changes (a sender may then hold back bursts that nothing wants).
    void set_tss0_path(Tss0Path path, std::function<bool()> unchanged = {})
    {
        tss0_path_ = std::move(path);
        tss0_unchanged_ = std::move(unchanged);
    }

private:
    class Port : public PacketSink
    {
    public:
        Port(TsRouter &router, Input input) : router_(router), input_(input) {}
        void receive(const PacketBurst &burst) override { router_.route(input_, burst); }
        bool promise_to_ignore(uint16_t pid, PromiseHolder &holder) override
        {
            return router_.promise(input_, pid, holder);
        }
        void withdraw(PromiseHolder &holder) override { router_.withdraw(holder); }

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
    bool promise(Input input, uint16_t pid, PromiseHolder &holder);
    void withdraw(PromiseHolder &holder);
    void end_promises();

    const Gpio &gpio_;
    std::array<Port, 3> ports_{
        {{*this, Input::TunerA}, {*this, Input::TunerB}, {*this, Input::Fifo}}};
    std::vector<Connection> connections_;
    Tss0Path tss0_path_;
    std::function<bool()> tss0_unchanged_;
    /// Senders promised that their bursts go nowhere or only where they are ignored, until a pin
    /// changes.
    std::vector<PromiseHolder *> promised_;
};

} // namespace sim
