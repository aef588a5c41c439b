// Big-endian accessors for records on disk, in flash, in EEPROM, on a wire or in chip memory.
#pragma once

#include <cstdint>

constexpr uint16_t be16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr uint32_t be32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(be16(bytes)) << 16 | be16(bytes + 2);
}

constexpr void put_be16(uint8_t *bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

constexpr void put_be32(uint8_t *bytes, uint32_t value)
{
    put_be16(bytes, static_cast<uint16_t>(value >> 16));
    put_be16(bytes + 2, static_cast<uint16_t>(value));
}
