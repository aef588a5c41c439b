// The firmware's access to the processor and to hardware registers.
//
// Every call may be made at any level, lets a little simulated time pass (so poll loops end) and is
// a point where a pending interrupt is taken. A register that no device claims is reported once on
// the console and reads as 0.
#pragma once

#include <cstdint>

static_assert(sizeof(void *) == 4, "the firmware keeps addresses in 32-bit words");

/// Machine state register: external interrupts enabled.
constexpr uint32_t MSR_EE = 0x8000;
/// Machine state register: critical interrupts enabled.
constexpr uint32_t MSR_CE = 0x20000;

/// Debug control register 0; writing a non-zero reset field resets the machine and does not return.
constexpr uint32_t SPR_DBCR0 = 0x3F2;
constexpr uint32_t DBCR0_SYSTEM_RESET = 0x30000000;

constexpr uint32_t SYS_TIMEBASE_HZ = 27'000'000;

/// The machine state register belongs to the running task: it is set aside while the task blocks.
uint32_t sysMsrGet();
void sysMsrSet(uint32_t value);

uint32_t sysSprGet(uint32_t number);
void sysSprSet(uint32_t number, uint32_t value);

/// The halves of the 64-bit time base, which counts from 0 at boot.
uint32_t sysTimeBaseUpperGet();
uint32_t sysTimeBaseLowerGet();

uint32_t sysDcrGet(uint32_t number);
void sysDcrSet(uint32_t number, uint32_t value);

/// Memory-mapped registers, by address and width.
uint8_t sysIn8(uint32_t address);
uint16_t sysIn16(uint32_t address);
uint32_t sysIn32(uint32_t address);
void sysOut8(uint32_t address, uint8_t value);
void sysOut16(uint32_t address, uint16_t value);
void sysOut32(uint32_t address, uint32_t value);

/// For a poll loop that has just found its condition unmet, when only the hardware (or an
/// interrupt routine it sets off) can meet it: lets the time of up to `polls` more register
/// accesses pass in one step, up to the first access at or after the hardware's next change, with
/// what becomes pending taken there, as that many polls would. Returns the accesses' worth that
/// passed, 1 at least.
uint32_t sysPollIdle(uint32_t polls);
/// The same for a poll loop whose every access reads `size` (1, 2 or 4) bytes of the register at
/// `address`, called right after such a read: a model that changes at each read (a status bit that
/// toggles) changes as if every one of them had been made, and the pause ends before a read that
/// would see something else. Returns the reads that passed: 0 when the hardware may have changed
/// since that read (an event or an interrupt routine ran after it).
uint32_t sysPollIdleReads(uint32_t address, unsigned size, uint32_t polls);
/// The same for a poll loop that also reads the time base, whose every round is `accesses`
/// register accesses and `timebase_reads` reads of a time-base half. Called where a round begins,
/// after one that found its condition unmet: lets up to `rounds` whole rounds pass in one step, as
/// long as the hardware has not changed since that round's first access, no interrupt routine or
/// other task ran in the round, and the hardware does not change before the last round passed ends,
/// so that the next round reads what it would have read and every time-base value stays the same.
/// Returns the rounds that passed, 0 when none could.
uint32_t sysPollIdleRounds(uint32_t rounds, uint32_t accesses, uint32_t timebase_reads);

/// What the firmware reaches at a range of addresses.
enum sys_address_kind : uint8_t {
    SYS_ADDRESS_NOTHING,     ///< nothing answers, or the range is empty, wraps or straddles
    SYS_ADDRESS_CHIP_MEMORY, ///< either window of the chip's memory
    SYS_ADDRESS_FLASH_ARRAY, ///< the flash array: read as memory; a write is a flash bus cycle
    SYS_ADDRESS_REGISTERS,   ///< one device's registers
};
/// What lies at [address, address + length), all of it in one region.
sys_address_kind sysAddressKind(uint32_t address, uint32_t length);
/// Reads `size` (1, 2 or 4) bytes at an address that is something: memory directly at any
/// alignment, registers with an access of that width. Anything else reads 0 and touches nothing.
uint32_t sysAddressRead(uint32_t address, unsigned size);
/// Writes them: chip memory directly, the flash array and registers with a bus cycle of that
/// width. Anything else writes nothing.
void sysAddressWrite(uint32_t address, unsigned size, uint32_t value);

/// Replaces one pin's field in the GPIO register at `offset` (platform/chip_regs/gpio.h), with
/// interrupts masked throughout. The field is one bit, or two when `wide` is non-zero, and takes
/// the low bits of `value`. A pin outside 0-31 is ignored.
void sysGpioFieldSet(int bank, uint32_t offset, int pin, int wide, uint32_t value);

/// Physical addresses equal virtual ones: these convert between a pointer and a bus address.
inline uint32_t address_of(const void *pointer)
{
    return reinterpret_cast<uint32_t>(pointer);
}

template <typename T = uint8_t>
T *pointer_to(uint32_t address)
{
    return reinterpret_cast<T *>(address);
}
