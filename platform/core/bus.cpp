// Dispatch of register accesses to the models.
#include "platform/core/bus.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "platform/core/format.h"

namespace sim
{

// Routes an access to the device whose range holds its address and turns one that no device claims
// into a guest error. Mapping fills the tables; the memory ranges serve only kind_of(). find()
// keeps the two regions used last, and the inline read() and write() try the first of them before
// they come here. The range tests rely on unsigned wrap: an address below a base gives a huge
// difference, so one comparison checks both ends.
void Bus::map_mmio(uint32_t base, uint32_t size, MmioDevice &device)
{
    assert(std::ranges::none_of(regions_, [&](const Region &region) {
        return base - region.base < region.size || region.base - base < size;
    }));
    regions_.push_back({base, size, &device});
}

void Bus::map_dcr(uint32_t first, uint32_t count, DcrDevice &device)
{
    for (uint32_t number = first; number < first + count; ++number) {
        assert(!dcrs_.at(number));
        dcrs_[number] = &device;
    }
}

void Bus::map_memory(uint32_t base, uint32_t size, Memory kind)
{
    assert(std::ranges::none_of(memories_, [&](const MemoryRegion &region) {
        return base - region.base < region.size || region.base - base < size;
    }));
    memories_.push_back({base, size, kind});
}

Bus::Reach Bus::kind_of(uint32_t address, uint32_t length) const
{
    // The sum address + length could overflow, so the last byte is compared with the space left:
    // 0x20 bytes at 0xFFFFFFF0 give 0x1F > 0xF, while 0x10 bytes just fit.
    if (length == 0 || length - 1 > UINT32_MAX - address)
        return Reach::Nothing;
    const auto holds = [&](uint32_t base, uint32_t size) {
        return address - base < size && length <= size - (address - base);
    };
    // Memory goes first, so where the flash array lies over registers the answer is the array.
    for (const MemoryRegion &region : memories_) {
        if (holds(region.base, region.size))
            return region.kind == Memory::Chip ? Reach::Chip : Reach::FlashArray;
    }
    for (const Region &region : regions_) {
        if (holds(region.base, region.size))
            return Reach::Registers;
    }
    return Reach::Nothing;
}

const Bus::Region *Bus::find(uint32_t address)
{
    if (address - before_recent_.base < before_recent_.size) {
        std::swap(recent_, before_recent_);
        return &recent_;
    }
    for (const Region &region : regions_) {
        if (address - region.base < region.size) {
            before_recent_ = recent_;
            recent_ = region;
            return &recent_;
        }
    }
    guest_error("no device at address 0x%08X", address);
    return nullptr;
}

uint32_t Bus::read_elsewhere(uint32_t address, unsigned size)
{
    const Region *region = find(address);
    return region ? region->device->mmio_read(address - region->base, size) : 0;
}

void Bus::write_elsewhere(uint32_t address, unsigned size, uint32_t value)
{
    if (const Region *region = find(address))
        region->device->mmio_write(address - region->base, size, value);
}

uint64_t Bus::reads_passed(uint32_t address, unsigned size, uint64_t count, Time last_read,
                           Time every)
{
    // find() does not look at recent_ itself: called for a hit there, it would search and put the
    // same region in both places, losing the other one.
    const Region *region = address - recent_.base < recent_.size ? &recent_ : find(address);
    return region ? region->device->mmio_reads_passed(address - region->base, size, count,
                                                      last_read, every)
                  : count;
}

void Bus::dcr_missing(uint32_t number)
{
    guest_error("no device at DCR 0x%03X", number);
}

void Bus::guest_error(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A text that arrives while no handler is set counts as reported too, and a handler set later
    // does not get it.
    const auto [text, is_new] = reported_.insert(vformat(format, arguments));
    va_end(arguments);
    if (is_new && on_guest_error)
        on_guest_error(*text);
}

} // namespace sim
