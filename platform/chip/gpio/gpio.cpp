// Model of the chip's GPIO bank 0.
#include "platform/chip/gpio/gpio.h"

#include <cassert>
#include <utility>

namespace sim
{

namespace
{

constexpr uint32_t WINDOWS[] = {0x40060000, 0xC0060000};

constexpr uint32_t OUTPUT = 0x00;
constexpr uint32_t THREE_STATE_CONTROL = 0x04;
constexpr uint32_t OUTPUT_SELECT = 0x08;
constexpr uint32_t THREE_STATE_SELECT = 0x10;
constexpr uint32_t OPEN_DRAIN = 0x18;
constexpr uint32_t INPUT = 0x1C;
constexpr uint32_t FIRST_INPUT_SELECT = 0x30;

uint32_t bit_of(unsigned pin)
{
    assert(pin < Gpio::PIN_COUNT);
    return 0x80000000u >> pin;
}

} // namespace

Gpio::Gpio(Bus &bus) : bus_(bus)
{
    for (const uint32_t base : WINDOWS)
        bus.map_mmio(base, BLOCK_SIZE, *this);
}

bool Gpio::level(unsigned pin) const
{
    return levels_ & bit_of(pin);
}

void Gpio::set_external(unsigned pin, bool high)
{
    external_ = high ? external_ | bit_of(pin) : external_ & ~bit_of(pin);
    update();
}

void Gpio::watch(unsigned pin, std::function<void(bool)> on_change)
{
    watchers_.push_back({pin, std::move(on_change)});
}

uint32_t Gpio::mmio_read(uint32_t offset, unsigned size)
{
    if (!check_access(offset, size))
        return 0;
    return offset == INPUT ? levels_ : at(offset);
}

void Gpio::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    if (!check_access(offset, size))
        return;
    if (offset == INPUT) {
        bus_.guest_error("GPIO: write to the read-only input register");
        return;
    }
    registers_[offset / 4] = value;
    update();
}

bool Gpio::check_access(uint32_t offset, unsigned size)
{
    if (size == 4 && offset % 4 == 0 && (offset <= INPUT || offset >= FIRST_INPUT_SELECT))
        return true;
    bus_.guest_error("GPIO: no %u-byte register at offset 0x%02X", size, offset);
    return false;
}

/// The pins whose two-bit field in the register pair at `select` is not 0.
uint32_t Gpio::pins_with_function(uint32_t select) const
{
    uint64_t fields = uint64_t{at(select)} << 32 | at(select + 4);
    uint32_t pins = 0;
    for (uint32_t bit = 1; fields != 0; bit <<= 1, fields >>= 2) {
        if (fields & 3)
            pins |= bit;
    }
    return pins;
}

void Gpio::update()
{
    const uint32_t released = pins_with_function(OUTPUT_SELECT) |
                              pins_with_function(THREE_STATE_SELECT) |
                              (at(OPEN_DRAIN) & at(OUTPUT));
    const uint32_t driven = at(THREE_STATE_CONTROL) & ~released;
    const uint32_t levels = (at(OUTPUT) & driven) | (external_ & ~driven);
    const uint32_t changed = levels ^ std::exchange(levels_, levels);
    for (const Watcher &watcher : watchers_) {
        if (changed & bit_of(watcher.pin))
            watcher.on_change(level(watcher.pin));
    }
}

} // namespace sim
