// Register map of the general-purpose timer: 32-bit registers, as offsets from its base. Its
// compares are numbered 1-6.
#pragma once

#include <cstdint>

constexpr uint32_t GPT_BASE = 0xC0050000;
constexpr uint32_t GPT_SIZE = 0x100;
constexpr int GPT_INT_LEVEL = 12;

constexpr uint32_t GPT_COUNTER = 0x00;
// The interrupt registers have one bit for each compare.
constexpr uint32_t GPT_INT_MASK = 0x18;
constexpr uint32_t GPT_INT_STATUS = 0x1C;
constexpr uint32_t GPT_INT_CLEAR = 0x20; ///< write 1 to clear
constexpr uint32_t GPT_INT_ENABLE = 0x24;
/// + 4 * compare: the compare's value.
constexpr uint32_t GPT_COMPARE = 0x80;
/// + 4 * compare: its set bits are left out of the comparison.
constexpr uint32_t GPT_COMPARE_MASK = 0xC0;

constexpr int GPT_COMPARE_COUNT = 6;

/// The compare's bit in the four interrupt registers.
constexpr uint32_t gpt_compare_bit(int compare)
{
    return 0x8000u >> compare;
}

/// The bits of all six compares.
constexpr uint32_t GPT_COMPARE_BITS = 0x7E00;
