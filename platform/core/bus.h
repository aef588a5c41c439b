// The processor's two register spaces, memory-mapped and device-control, and who answers where.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace sim
{

/// A model with memory-mapped registers. `offset` counts from the mapped base, `size` is 1, 2 or 4
/// bytes, and values are numbers as the processor sees them (no byte order is involved).
class MmioDevice
{
public:
    virtual uint32_t mmio_read(uint32_t offset, unsigned size) = 0;
    virtual void mmio_write(uint32_t offset, unsigned size, uint32_t value) = 0;
    /// For a poll loop's pause (Processor::idle_reads): up to `count` more reads like the one made
    /// at `last_read` would come `every` ns apart from `last_read + every` on, with no event before
    /// the last of them. Lets those pass that see what that read saw, up to one that would change
    /// what the next one sees, changes as they would change the model, and returns how many
    /// passed. All, for a model whose registers change only in events and whose reads change
    /// nothing.
    virtual uint64_t mmio_reads_passed(uint32_t /*offset*/, unsigned /*size*/, uint64_t count,
                                       Time /*last_read*/, Time /*every*/)
    {
        return count;
    }

protected:
    ~MmioDevice() = default;
};

/// A model with device-control registers; `number` is the absolute register number.
class DcrDevice
{
public:
    virtual uint32_t dcr_read(uint32_t number) = 0;
    virtual void dcr_write(uint32_t number, uint32_t value) = 0;

protected:
    ~DcrDevice() = default;
};

/// Dispatches accesses to the models. An access that no model claims is a guest error: it reads as
/// 0 and writes nothing. The accesses here take no simulated time, so a model's test can use them
/// without a running kernel.
class Bus
{
public:
    static constexpr uint32_t DCR_COUNT = 1024;

    /// Ranges must not overlap; a device may claim several.
    void map_mmio(uint32_t base, uint32_t size, MmioDevice &device);
    void map_dcr(uint32_t first, uint32_t count, DcrDevice &device);

    /// What the firmware reaches at an address besides registers.
    enum class Memory {
        Chip,       ///< the chip's memory, read and written directly
        FlashArray, ///< read directly; a write is a bus cycle to the flash model's registers
    };
    /// Plain memory at [base, base + size). It may lie over a device's registers (the flash
    /// array does); ranges of memory must not overlap each other.
    void map_memory(uint32_t base, uint32_t size, Memory kind);

    /// What lies at [address, address + length): memory, a device's registers, or nothing, when
    /// the range is empty, wraps round the address space, straddles two regions or meets an
    /// address that nothing answers at.
    enum class Reach { Nothing, Chip, FlashArray, Registers };
    Reach kind_of(uint32_t address, uint32_t length) const;

    uint32_t read(uint32_t address, unsigned size)
    {
        if (address - recent_.base < recent_.size) [[likely]]
            return recent_.device->mmio_read(address - recent_.base, size);
        return read_elsewhere(address, size);
    }
    void write(uint32_t address, unsigned size, uint32_t value)
    {
        if (address - recent_.base < recent_.size) [[likely]]
            return recent_.device->mmio_write(address - recent_.base, size, value);
        write_elsewhere(address, size, value);
    }
    /// Lets up to `count` more reads like the one at `last_read` pass at the device at `address`
    /// (MmioDevice::mmio_reads_passed), and returns how many did; all where no device answers.
    uint64_t reads_passed(uint32_t address, unsigned size, uint64_t count, Time last_read,
                          Time every);
    uint32_t dcr_read(uint32_t number)
    {
        uint32_t value = 0;
        if (number < DCR_COUNT && dcrs_[number]) [[likely]]
            value = dcrs_[number]->dcr_read(number);
        else
            dcr_missing(number);
        if (on_dcr_read) [[unlikely]]
            on_dcr_read(number, value);
        return value;
    }
    void dcr_write(uint32_t number, uint32_t value)
    {
        if (on_dcr_write) [[unlikely]]
            on_dcr_write(number, value);
        if (number < DCR_COUNT && dcrs_[number]) [[likely]]
            dcrs_[number]->dcr_write(number, value);
        else
            dcr_missing(number);
    }

    /// Reports a use of the hardware that makes no sense (a bad offset, a write to a read-only
    /// register, an unmodelled bit). Each distinct text is reported once. No line end.
    [[gnu::format(printf, 2, 3)]] void guest_error(const char *format, ...);

    /// Where guest errors go; the board points it at the console.
    std::function<void(const std::string &)> on_guest_error;

    /// Observers of the device-control accesses, for tests that follow what software asks of the
    /// chip (see tests/support/decoder_trace.h): a write is seen before its model acts on it, a
    /// read with the value the model returned, unclaimed numbers included. Unset, they cost one
    /// test each.
    std::function<void(uint32_t number, uint32_t value)> on_dcr_write;
    std::function<void(uint32_t number, uint32_t value)> on_dcr_read;

private:
    struct Region {
        uint32_t base;
        uint32_t size;
        MmioDevice *device;
    };

    struct MemoryRegion {
        uint32_t base;
        uint32_t size;
        Memory kind;
    };

    /// Outside the most recently used region: the one used before it, else a search. Either
    /// becomes the most recent.
    const Region *find(uint32_t address);
    uint32_t read_elsewhere(uint32_t address, unsigned size);
    void dcr_missing(uint32_t number);
    void write_elsewhere(uint32_t address, unsigned size, uint32_t value);

    std::vector<Region> regions_;
    std::vector<MemoryRegion> memories_;
    Region recent_{};
    Region before_recent_{}; ///< a driver mostly alternates between two devices
    std::array<DcrDevice *, DCR_COUNT> dcrs_{};
    std::set<std::string> reported_;
};

} // namespace sim
