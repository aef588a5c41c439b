// Model of the chip's GPIO bank 0.
#include "platform/chip/gpio/gpio.h"

#include <utility>

#include "platform/chip_regs/gpio.h"

namespace sim
{

namespace
{

constexpr uint32_t WINDOWS[] = {GPIO_BASE, GPIO_SECOND_WINDOW};

} // namespace

Gpio::Gpio(Bus &bus) : bus_(bus)
{
    // Both windows lead to this one object, so a write through either shows in the other.
    for (const uint32_t base : WINDOWS)
        bus.map_mmio(base, BLOCK_SIZE, *this);
}

void Gpio::set_external(unsigned pin, bool high)
{
    // The outside level is remembered even while the chip drives the pin, and shows once the pin
    // is released.
    external_ = high ? external_ | bit_of(pin) : external_ & ~bit_of(pin);
    update();
}

void Gpio::watch(unsigned pin, std::function<void(bool)> on_change)
{
    // Nothing is reported on registration; the callback first runs at the pin's next change of
    // level.
    watchers_.push_back({pin, std::move(on_change)});
}

uint32_t Gpio::mmio_read(uint32_t offset, unsigned size)
{
    if (!check_access(offset, size))
        return 0;
    return offset == GPIO_INPUT ? levels_ : at(offset);
}

void Gpio::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    if (!check_access(offset, size))
        return;
    if (offset == GPIO_INPUT) {
        bus_.guest_error("GPIO: write to the read-only input register");
        return;
    }
    // Stored before the steps below, which work from the register values.
    registers_[offset / 4] = value;
    if (offset >= GPIO_OUTPUT_SELECT && offset < GPIO_THREE_STATE_SELECT + 8) {
        given_to_functions_ =
            pins_with_function(GPIO_OUTPUT_SELECT) | pins_with_function(GPIO_THREE_STATE_SELECT);
    }
    update();
}

bool Gpio::check_access(uint32_t offset, unsigned size)
{
    // Offsets between the input register and the first input select register are refused.
    if (size == 4 && offset % 4 == 0 && (offset <= GPIO_INPUT || offset >= GPIO_INPUT_SELECT_1))
        return true;
    bus_.guest_error("GPIO: no %u-byte register at offset 0x%02X", size, offset);
    return false;
}

/// The pins whose two-bit field in the register pair at `select` is not 0.
uint32_t Gpio::pins_with_function(uint32_t select) const
{
    // The register at `select` holds the upper 16 fields, the next one the lower 16. With only 0x8
    // in the lower one, field 1 is 2: the first mask leaves 0x4, the next step 0x2, which is bit
    // 1.
    const uint64_t fields = uint64_t{at(select)} << 32 | at(select + 4);
    // Field n's bit at bit 2n, then those bits moved together to bit n.
    uint64_t pins = (fields | fields >> 1) & 0x5555555555555555;
    pins = (pins | pins >> 1) & 0x3333333333333333;
    pins = (pins | pins >> 2) & 0x0F0F0F0F0F0F0F0F;
    pins = (pins | pins >> 4) & 0x00FF00FF00FF00FF;
    pins = (pins | pins >> 8) & 0x0000FFFF0000FFFF;
    pins = (pins | pins >> 16) & 0x00000000FFFFFFFF;
    return static_cast<uint32_t>(pins);
}

void Gpio::update()
{
    // An open-drain pin set to 1 is let go, so it takes the outside level; set to 0 it can still
    // be driven low.
    const uint32_t released = given_to_functions_ | (at(GPIO_OPEN_DRAIN) & at(GPIO_OUTPUT));
    const uint32_t driven = at(GPIO_THREE_STATE_CONTROL) & ~released;
    const uint32_t levels = (at(GPIO_OUTPUT) & driven) | (external_ & ~driven);
    // The new levels are stored before any watcher runs, and the XOR leaves a 1 for each pin that
    // changed.
    const uint32_t changed = levels ^ std::exchange(levels_, levels);
    if (changed == 0)
        return;
    for (const Watcher &watcher : watchers_) {
        if (changed & bit_of(watcher.pin))
            watcher.on_change(level(watcher.pin));
    }
}

} // namespace sim
