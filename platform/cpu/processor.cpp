// The processor model and the firmware's calls into it.
#include "platform/cpu/processor.h"

#include <cassert>
#include <cstring>

using sim::Processor;

namespace
{

// Set by the constructor and cleared by the destructor. The calls below use both pointers
// unchecked, so a Processor must exist before the firmware runs.
Processor *cpu;
/// The processor's bus, reached without going through `cpu` on every register access.
sim::Bus *bus;

// The argument is evaluated before the time passes: the caller gets the register as it was at the
// access, even if an event or interrupt routine changes it during the step.
uint32_t after_access(uint32_t value)
{
    cpu->step(Processor::REGISTER_ACCESS_COST);
    return value;
}

void after_access()
{
    cpu->step(Processor::REGISTER_ACCESS_COST);
}

} // namespace

namespace sim
{

Processor::Processor(Clock &clock, Bus &bus)
    : clock_(clock), bus_(bus), boot_time_(clock.now()), timebase_at_(boot_time_)
{
    // Two processors at once would fight over `cpu`; the destructor clears it so that another can
    // follow.
    assert(!cpu);
    cpu = this;
    ::bus = &bus;
}

Processor::~Processor()
{
    cpu = nullptr;
    ::bus = nullptr;
}

// The slow path of step(). Events that run during the advance may raise `attention_`, so it is
// tested only afterwards. It is never set without a handler. The time is noted once the handler
// has returned, so that ran_since() tells an idle poll loop that its last reading may be out of
// date.
void Processor::step_through(Time cost)
{
    clock_.advance(cost);
    if (attention_) {
        handler_->take_exceptions();
        exceptions_taken_ = clock_.now();
    }
}

void Processor::set_spr(uint32_t number, uint32_t value)
{
    sprs_[number] = value;
    // halt() only marks the machine; sysSprSet() steps right after this, and the handler gets
    // control there.
    if (number == SPR_DBCR0 && (value & DBCR0_SYSTEM_RESET))
        halt(Halt::Reset);
}

// Counts are nanoseconds * 27 / 1000, with the remainder carried so that short steps lose nothing.
// Two steps of 100 ns from boot: 2700 gives 2 counts, rest 700; then 3400 gives 3 more, rest 400.
// That makes 5, as 200 * 27 / 1000 does.
uint64_t Processor::timebase() const
{
    constexpr uint64_t COUNTS_PER_MICROSECOND = SYS_TIMEBASE_HZ / 1'000'000;
    constexpr uint32_t NS = MICROSECOND;
    // Read after read the time moves on a little: the counts follow from the last reading's
    // quotient and remainder without a 64-bit division. (A clock behind the reading wraps to a
    // step too large.)
    const Time now = clock_.now();
    const uint64_t step = static_cast<uint64_t>(now - timebase_at_);
    // The limit, about 0.159 s, keeps step * 27 plus a rest below 1000 within 32 bits. Beyond it
    // the counts are worked out afresh from boot, which also serves a clock that is behind the
    // last reading.
    if (step > (UINT32_MAX - NS) / COUNTS_PER_MICROSECOND) [[unlikely]] {
        const uint64_t since_boot = static_cast<uint64_t>(now - boot_time_);
        timebase_counts_ = since_boot * COUNTS_PER_MICROSECOND / MICROSECOND;
        timebase_rest_ = static_cast<uint32_t>(since_boot * COUNTS_PER_MICROSECOND % MICROSECOND);
    } else {
        const uint32_t rest =
            timebase_rest_ + static_cast<uint32_t>(step) * uint32_t{COUNTS_PER_MICROSECOND};
        timebase_counts_ += rest / NS;
        timebase_rest_ = rest % NS;
    }
    timebase_at_ = now;
    return timebase_counts_;
}

// Refills the window in which timebase_upper() can answer without any division. The span starts as
// 0, so the first reading comes here.
uint32_t Processor::find_upper() const
{
    const uint64_t counts = timebase();
    const auto upper = static_cast<uint32_t>(counts >> 32);
    // The first time since boot at which the counts reach `value`, while that is far from
    // overflowing the multiplication (for over 20 years).
    const auto reached = [](uint64_t value) {
        constexpr uint64_t COUNTS_PER_MICROSECOND = SYS_TIMEBASE_HZ / 1'000'000;
        // Rounds up, because the count is reached only at a whole nanosecond: one count takes 1000
        // / 27 = 37.04 ns, so it first shows at 38.
        return (value * MICROSECOND + COUNTS_PER_MICROSECOND - 1) / COUNTS_PER_MICROSECOND;
    };
    // Keeps (upper + 1) * 2^32 * 1000 within 64 bits. Above the limit the old window stays and no
    // longer matches, so readings come here and are still right, only slower.
    if (upper < 4'000'000) {
        const uint64_t from = reached(uint64_t{upper} << 32);
        upper_ = upper;
        upper_from_ = boot_time_ + static_cast<Time>(from);
        upper_span_ = reached(uint64_t{upper + 1} << 32) - from;
    }
    return upper;
}

} // namespace sim

uint32_t sysMsrGet()
{
    return after_access(cpu->msr());
}

void sysMsrSet(uint32_t value)
{
    // Set before the step, so that enabling interrupts takes a pending one within this call, and
    // masking them already holds for this call's own step.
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
    // Here the time passes first, unlike for a register, so the value includes whatever the step
    // and its interrupt routines took.
    cpu->step(Processor::TIMEBASE_READ_COST);
    return cpu->timebase_upper();
}

// Time passes between reading the two halves, so the lower one may wrap in between; a caller that
// joins them must read the upper half again and retry if it changed.
uint32_t sysTimeBaseLowerGet()
{
    cpu->step(Processor::TIMEBASE_READ_COST);
    return static_cast<uint32_t>(cpu->timebase());
}

uint32_t sysDcrGet(uint32_t number)
{
    return after_access(bus->dcr_read(number));
}

void sysDcrSet(uint32_t number, uint32_t value)
{
    bus->dcr_write(number, value);
    after_access();
}

uint8_t sysIn8(uint32_t address)
{
    return static_cast<uint8_t>(after_access(bus->read(address, 1)));
}

uint16_t sysIn16(uint32_t address)
{
    return static_cast<uint16_t>(after_access(bus->read(address, 2)));
}

uint32_t sysIn32(uint32_t address)
{
    return after_access(bus->read(address, 4));
}

void sysOut8(uint32_t address, uint8_t value)
{
    // The write comes before the step, so an interrupt or halt that it sets off is taken before
    // the call returns, if it is not masked.
    bus->write(address, 1, value);
    after_access();
}

void sysOut16(uint32_t address, uint16_t value)
{
    bus->write(address, 2, value);
    after_access();
}

void sysOut32(uint32_t address, uint32_t value)
{
    bus->write(address, 4, value);
    after_access();
}

uint32_t sysPollIdle(uint32_t polls)
{
    return cpu->idle_polls(polls);
}

uint32_t sysPollIdleReads(uint32_t address, unsigned size, uint32_t polls)
{
    return cpu->idle_reads(address, size, polls);
}

uint32_t sysPollIdleRounds(uint32_t rounds, uint32_t accesses, uint32_t timebase_reads)
{
    return cpu->idle_rounds(rounds, accesses, timebase_reads);
}

sys_address_kind sysAddressKind(uint32_t address, uint32_t length)
{
    switch (cpu->bus().kind_of(address, length)) {
    case sim::Bus::Reach::Chip:
        return SYS_ADDRESS_CHIP_MEMORY;
    case sim::Bus::Reach::FlashArray:
        return SYS_ADDRESS_FLASH_ARRAY;
    case sim::Bus::Reach::Registers:
        return SYS_ADDRESS_REGISTERS;
    case sim::Bus::Reach::Nothing:
        break;
    }
    return SYS_ADDRESS_NOTHING;
}

uint32_t sysAddressRead(uint32_t address, unsigned size)
{
    // Another size counts as nothing, which also keeps the copy below within its four bytes. In
    // that case no time passes either.
    switch (size == 1 || size == 2 || size == 4 ? sysAddressKind(address, size)
                                                : SYS_ADDRESS_NOTHING) {
    case SYS_ADDRESS_CHIP_MEMORY:
    case SYS_ADDRESS_FLASH_ARRAY: {
        uint8_t bytes[4];
        std::memcpy(bytes, pointer_to(address), size);
        // The processor is big-endian: the first byte is the most significant.
        uint32_t value = 0;
        // Bytes 12 34 give 0x1234, whatever the byte order of the host.
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | bytes[i];
        return after_access(value);
    }
    case SYS_ADDRESS_REGISTERS:
        return after_access(cpu->bus().read(address, size));
    case SYS_ADDRESS_NOTHING:
        break;
    }
    return 0;
}

void sysAddressWrite(uint32_t address, unsigned size, uint32_t value)
{
    switch (size == 1 || size == 2 || size == 4 ? sysAddressKind(address, size)
                                                : SYS_ADDRESS_NOTHING) {
    case SYS_ADDRESS_CHIP_MEMORY: {
        uint8_t bytes[4];
        // Most significant byte first: size 2 and value 0x1234 store 0x12 (shift 8), then 0x34
        // (shift 0). Higher bits of `value` are dropped.
        for (unsigned i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(value >> 8 * (size - 1 - i));
        std::memcpy(pointer_to(address), bytes, size);
        after_access();
        break;
    }
    // Flash is not stored to directly as chip memory is: the write has to go through the bus to
    // act as a flash bus cycle.
    case SYS_ADDRESS_FLASH_ARRAY:
    case SYS_ADDRESS_REGISTERS:
        cpu->bus().write(address, size, value);
        after_access();
        break;
    case SYS_ADDRESS_NOTHING:
        break;
    }
}
