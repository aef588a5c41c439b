// Model of the chip's GPIO bank 0: 32 pins, pin 0 in the most significant bits of each register.
//
// Modelled: the output, three-state control and open-drain registers, which drive a pin while its
// output select and three-state select are 0, and the input register, which reads every pin's
// level. Not modelled: the chip's alternate functions; the select registers hold what is written,
// and a pin that is given to a function is not driven.
//
// Open points: every register is 0 after a reset, and the block answers alike at 0x40060000 and
// 0xC0060000. A pin that the chip drives has that level, whatever the board puts on it.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/chip_regs/gpio.h"
#include "platform/core/bus.h"

namespace sim
{

class Gpio : MmioDevice
{
public:
    static constexpr unsigned PIN_COUNT = 32;

    explicit Gpio(Bus &bus);

    bool level(unsigned pin) const { return levels_ & bit_of(pin); }
    /// The level that the board gives the pin while the chip does not drive it; low at first.
    void set_external(unsigned pin, bool high);
    /// Calls `on_change` with the pin's new level after each change.
    void watch(unsigned pin, std::function<void(bool)> on_change);

private:
    static constexpr uint32_t BLOCK_SIZE = 0x48;

    static uint32_t bit_of(unsigned pin)
    {
        assert(pin < PIN_COUNT);
        return gpio_bit(static_cast<int>(pin));
    }

    struct Watcher {
        unsigned pin;
        std::function<void(bool)> on_change;
    };

    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    bool check_access(uint32_t offset, unsigned size);
    uint32_t at(uint32_t offset) const { return registers_[offset / 4]; }
    uint32_t pins_with_function(uint32_t select) const;
    void update();

    Bus &bus_;
    std::array<uint32_t, BLOCK_SIZE / 4> registers_{};
    uint32_t external_ = 0;
    uint32_t levels_ = 0;
    /// The pins that the select registers give to a function of the chip.
    uint32_t given_to_functions_ = 0;
    std::vector<Watcher> watchers_;
};

} // namespace sim
