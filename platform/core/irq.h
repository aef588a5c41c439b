// A wire from a device model to the interrupt controller.
#pragma once

namespace sim
{

class IrqSink
{
public:
    virtual void set_input(unsigned level, bool high) = 0;

protected:
    ~IrqSink() = default;
};

/// Copyable; a default-constructed line is connected to nothing.
class IrqLine
{
public:
    IrqLine() = default;
    IrqLine(IrqSink &sink, unsigned level) : sink_(&sink), level_(level) {}

    /// Drives the wire; repeating the present state has no effect.
    void set(bool high) const
    {
        if (sink_)
            sink_->set_input(level_, high);
    }

private:
    IrqSink *sink_ = nullptr;
    unsigned level_ = 0;
};

} // namespace sim
