// Model of the interrupt controller: 32 inputs, one output to the processor.
//
// A level-triggered input sets its status bit for as long as it is active, so clearing the bit has
// no effect until the device lets go; an edge-triggered input sets it when it becomes active. The
// bit stays set until it is cleared.
//
// Open points: the boot code is taken to leave every input active high and level-triggered.
// Critical levels reach the processor like the others, and the vector register reads 0.
#pragma once

#include "platform/core/bus.h"
#include "platform/core/irq.h"
#include "platform/cpu/processor.h"

namespace sim
{

class Uic : DcrDevice, IrqSink
{
public:
    Uic(Bus &bus, Processor &cpu);

    /// The input wire of a level, 0-31.
    IrqLine line(unsigned level) { return {*this, level}; }

private:
    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;
    void set_input(unsigned level, bool high) override;

    uint32_t active() const { return ~(inputs_ ^ polarity_); }
    void update();

    Bus &bus_;
    Processor &cpu_;
    uint32_t inputs_ = 0;
    uint32_t status_ = 0;
    uint32_t enable_ = 0;
    uint32_t critical_ = 0;
    uint32_t polarity_ = 0xFFFFFFFF;
    uint32_t trigger_ = 0;
    uint32_t vector_config_ = 0;
};

} // namespace sim
