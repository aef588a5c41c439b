// Register map of the interrupt controller (UIC), in the processor's device-control space.
#pragma once

#include <cstdint>

constexpr uint32_t UIC_STATUS = 0x40;     ///< write 1 to clear
constexpr uint32_t UIC_STATUS_SET = 0x41; ///< write 1 to set
constexpr uint32_t UIC_ENABLE = 0x42;
constexpr uint32_t UIC_CRITICAL = 0x43;
constexpr uint32_t UIC_POLARITY = 0x44;      ///< 1 active high or rising, 0 low or falling
constexpr uint32_t UIC_TRIGGER = 0x45;       ///< 1 edge, 0 level
constexpr uint32_t UIC_MASKED_STATUS = 0x46; ///< read-only: status & enable
constexpr uint32_t UIC_VECTOR = 0x47;        ///< read-only
constexpr uint32_t UIC_VECTOR_CONFIG = 0x48;

constexpr unsigned UIC_LEVEL_COUNT = 32;

/// The bit of a level (0-31) in each register.
constexpr uint32_t uic_bit(unsigned level)
{
    return 0x80000000u >> level;
}
