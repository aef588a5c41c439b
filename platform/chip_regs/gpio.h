// Register map of the chip's GPIO banks, shared by their driver, the board support and the model.
#pragma once

#include <cstdint>

constexpr uint32_t GPIO_BASE = 0x40060000;
/// Bank 0 answers here too.
constexpr uint32_t GPIO_SECOND_WINDOW = 0xC0060000;
constexpr uint32_t GPIO_BANK_STRIDE = 0x10000;
constexpr int GPIO_PIN_COUNT = 32;

// Registers with one bit for each pin, as offsets from a bank's base.
constexpr uint32_t GPIO_OUTPUT = 0x00;
constexpr uint32_t GPIO_THREE_STATE_CONTROL = 0x04; ///< 1 drives the pin
constexpr uint32_t GPIO_OPEN_DRAIN = 0x18;
constexpr uint32_t GPIO_INPUT = 0x1C; ///< the pins' levels; read-only

// Register pairs with two bits for each pin: pins 0-15, then pins 16-31.
constexpr uint32_t GPIO_OUTPUT_SELECT = 0x08; ///< 0 the output register, 1-3 a function of the chip
constexpr uint32_t GPIO_THREE_STATE_SELECT = 0x10;
constexpr uint32_t GPIO_INPUT_SELECT_1 = 0x30;
constexpr uint32_t GPIO_INPUT_SELECT_2 = 0x38;
constexpr uint32_t GPIO_INPUT_SELECT_3 = 0x40;

/// The levels of bank 0's pins, one bit each; read-only.
constexpr uint32_t GPIO_INPUT_ADDRESS = GPIO_SECOND_WINDOW + GPIO_INPUT;

constexpr bool gpio_is_pin(int pin)
{
    return pin >= 0 && pin < GPIO_PIN_COUNT;
}

/// A pin's bit in a register with one for each.
constexpr uint32_t gpio_bit(int pin)
{
    return 0x80000000u >> pin;
}
