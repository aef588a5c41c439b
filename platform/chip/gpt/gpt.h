// Model of the general-purpose timer: a free-running 13.5 MHz counter with six compares.
//
// Modelled: the counter, the compare and compare-mask registers (a mask bit of 1 leaves that bit
// out of the comparison), and the interrupt status, clear, enable and mask registers. The line is
// high while status & enable & ~mask is not 0. Not modelled: writing the counter, the capture
// inputs and the compare outputs.
//
// Open points: every register is 0 at power-on. The comparison is made each time the counter steps,
// so a cleared status bit stays clear until the next matching count. A status bit sets whether or
// not its interrupt is enabled.
#pragma once

#include <array>
#include <cstdint>

#include "platform/chip_regs/gpt.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"

namespace sim
{

class Gpt : MmioDevice
{
public:
    static constexpr unsigned INT_LEVEL = GPT_INT_LEVEL;

    Gpt(Clock &clock, Bus &bus, IrqLine irq);

private:
    /// A compare's status bit is set exactly while `match` is not in the future, so only a match
    /// that raises the line needs an event.
    ///
    /// A compare that leaves every bit out matches at the counter's next step. Clearing it only
    /// notes the time: its `match` is then the latest time that step can come, and the exact time
    /// is worked out only when it is looked at while still ahead (see settle()); the time of a
    /// match that has passed makes no difference.
    struct Compare {
        uint32_t value = 0;
        uint32_t mask = 0;
        Time match = NEVER;      ///< the first match since the status bit was cleared
        Time cleared_at = NEVER; ///< while its bit is in `unsettled_`
    };

    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;
    uint32_t read_other(uint32_t offset, unsigned size);

    Compare *compare_at(uint32_t offset, uint32_t bank);
    uint32_t counter();
    uint32_t status();
    uint32_t interrupting() const { return interrupt_enable_ & ~interrupt_mask_; }
    void find_next_match(Compare &compare);
    void settle(uint32_t bits);
    Time step_after(Time time) const;
    void reprogram(Compare &compare, uint32_t value, uint32_t mask);
    void clear_status(uint32_t bits);
    void update();
    /// Drives the line where it changes.
    void set_line(bool high)
    {
        if (high != line_) {
            line_ = high;
            irq_.set(high);
        }
    }

    Clock &clock_;
    Bus &bus_;
    IrqLine irq_;
    Event matched_;
    Time cycle_start_;         ///< a recent moment at which the counter stepped on a whole ns
    uint32_t cycle_count_ = 0; ///< the counter at that moment
    uint32_t interrupt_mask_ = 0;
    uint32_t interrupt_enable_ = 0;
    uint32_t unsettled_ = 0; ///< the compares of every count whose `match` is not exact
    bool line_ = false;
    std::array<Compare, 6> compares_;
};

} // namespace sim
