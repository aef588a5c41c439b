// The processor model and the firmware's calls into it.
#include "platform/cpu/processor.h"

#include <cassert>

using sim::Processor;

namespace
{

Processor *cpu;

uint32_t after_access(uint32_t value)
{
    cpu->step(Processor::REGISTER_ACCESS_COST);
    return value;
}

void after_access()
{
    cpu->step(Processor::REGISTER_ACCESS_COST);
}

uint64_t read_timebase()
{
    cpu->step(Processor::TIMEBASE_READ_COST);
    return cpu->timebase();
}

} // namespace

namespace sim
{

Processor::Processor(Clock &clock, Bus &bus) : clock_(clock), bus_(bus), boot_time_(clock.now())
{
    assert(!cpu);
    cpu = this;
}

Processor::~Processor()
{
    cpu = nullptr;
}

void Processor::set_spr(uint32_t number, uint32_t value)
{
    sprs_[number] = value;
    if (number == SPR_DBCR0 && (value & DBCR0_SYSTEM_RESET))
        halt(Halt::Reset);
}

uint64_t Processor::timebase() const
{
    constexpr uint64_t COUNTS_PER_MICROSECOND = SYS_TIMEBASE_HZ / 1'000'000;
    return static_cast<uint64_t>(clock_.now() - boot_time_) * COUNTS_PER_MICROSECOND / MICROSECOND;
}

} // namespace sim

uint32_t sysMsrGet()
{
    return after_access(cpu->msr());
}

void sysMsrSet(uint32_t value)
{
    cpu->set_msr(value);
    after_access();
}

uint32_t sysSprGet(uint32_t number)
{
    return after_access(cpu->spr(number));
}

void sysSprSet(uint32_t number, uint32_t value)
{
    cpu->set_spr(number, value);
    after_access();
}

uint32_t sysTimeBaseUpperGet()
{
    return static_cast<uint32_t>(read_timebase() >> 32);
}

uint32_t sysTimeBaseLowerGet()
{
    return static_cast<uint32_t>(read_timebase());
}

uint32_t sysDcrGet(uint32_t number)
{
    return after_access(cpu->bus().dcr_read(number));
}

void sysDcrSet(uint32_t number, uint32_t value)
{
    cpu->bus().dcr_write(number, value);
    after_access();
}

uint8_t sysIn8(uint32_t address)
{
    return static_cast<uint8_t>(after_access(cpu->bus().read(address, 1)));
}

uint16_t sysIn16(uint32_t address)
{
    return static_cast<uint16_t>(after_access(cpu->bus().read(address, 2)));
}

uint32_t sysIn32(uint32_t address)
{
    return after_access(cpu->bus().read(address, 4));
}

void sysOut8(uint32_t address, uint8_t value)
{
    cpu->bus().write(address, 1, value);
    after_access();
}

void sysOut16(uint32_t address, uint16_t value)
{
    cpu->bus().write(address, 2, value);
    after_access();
}

void sysOut32(uint32_t address, uint32_t value)
{
    cpu->bus().write(address, 4, value);
    after_access();
}
