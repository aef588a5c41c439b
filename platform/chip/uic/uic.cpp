// Model of the interrupt controller.
#include "platform/chip/uic/uic.h"

#include "platform/chip_regs/uic.h"

namespace sim
{

Uic::Uic(Bus &bus, Processor &cpu) : bus_(bus), cpu_(cpu)
{
    bus.map_dcr(UIC_STATUS, UIC_VECTOR_CONFIG - UIC_STATUS + 1, *this);
}

uint32_t Uic::dcr_read(uint32_t number)
{
    switch (number) {
    case UIC_STATUS:
    case UIC_STATUS_SET:
        return status_;
    case UIC_ENABLE:
        return enable_;
    case UIC_CRITICAL:
        return critical_;
    case UIC_POLARITY:
        return polarity_;
    case UIC_TRIGGER:
        return trigger_;
    case UIC_MASKED_STATUS:
        return status_ & enable_;
    case UIC_VECTOR_CONFIG:
        return vector_config_;
    default:
        return 0;
    }
}

void Uic::dcr_write(uint32_t number, uint32_t value)
{
    // Every interrupt routine ends with a clear of its status bit.
    if (number == UIC_STATUS) [[likely]] {
        status_ &= ~value;
        return update();
    }
    switch (number) {
    case UIC_STATUS_SET:
        status_ |= value;
        break;
    case UIC_ENABLE:
        enable_ = value;
        break;
    case UIC_CRITICAL:
        critical_ = value;
        break;
    case UIC_POLARITY:
        polarity_ = value;
        break;
    case UIC_TRIGGER:
        trigger_ = value;
        break;
    case UIC_VECTOR_CONFIG:
        vector_config_ = value;
        break;
    default:
        bus_.guest_error("UIC: write to read-only register 0x%02X", number);
    }
    update();
}

void Uic::set_input(unsigned level, bool high)
{
    const uint32_t was = inputs_;
    inputs_ = high ? was | uic_bit(level) : was & ~uic_bit(level);
    // Every active level-triggered input has its status bit already (update() sees to it), so
    // only an input that became active changes anything.
    const uint32_t raised = (inputs_ ^ was) & active();
    if (raised == 0)
        return;
    status_ |= raised;
    cpu_.set_external_interrupt(status_ & enable_);
}

void Uic::update()
{
    status_ |= active() & ~trigger_;
    cpu_.set_external_interrupt(status_ & enable_);
}

} // namespace sim
