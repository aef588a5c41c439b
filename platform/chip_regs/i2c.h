// Register map of the chip's two I2C masters: byte registers, as offsets from a master's base.
#pragma once

#include <cstdint>

constexpr uint32_t I2C0_BASE = 0xC0030000;
constexpr uint32_t I2C1_BASE = 0xC00B0000;
constexpr uint32_t I2C_LAST_REGISTER = 15;

constexpr uint32_t I2C_MASTER_DATA = 0x00;        ///< the buffer of up to four bytes
constexpr uint32_t I2C_MASTER_ADDRESS_LOW = 0x04; ///< the device address; bit 0 means a read
constexpr uint32_t I2C_MASTER_ADDRESS_HIGH = 0x05;
constexpr uint32_t I2C_CONTROL = 0x06;
constexpr uint32_t I2C_MODE_CONTROL = 0x07;
constexpr uint32_t I2C_STATUS = 0x08; ///< I2C_STATUS_COMPLETE is cleared by writing it
constexpr uint32_t I2C_EXTENDED_STATUS = 0x09;
constexpr uint32_t I2C_SLAVE_ADDRESS_LOW = 0x0A;
constexpr uint32_t I2C_SLAVE_ADDRESS_HIGH = 0x0B;
constexpr uint32_t I2C_CLOCK_DIVIDE = 0x0C;
constexpr uint32_t I2C_INTERRUPT_MASK = 0x0D;
constexpr uint32_t I2C_TRANSFER_COUNT = 0x0E;
constexpr uint32_t I2C_EXTENDED_CONTROL = 0x0F;

constexpr uint8_t I2C_ADDRESS_READ = 0x01;

constexpr uint8_t I2C_CONTROL_START = 0x01;
constexpr uint8_t I2C_CONTROL_READ = 0x02;
constexpr uint8_t I2C_CONTROL_CHAIN = 0x04;
constexpr uint8_t I2C_CONTROL_REPEATED_START = 0x08;
constexpr uint8_t I2C_CONTROL_COUNT = 0x30; ///< bytes - 1
constexpr unsigned I2C_CONTROL_COUNT_SHIFT = 4;

constexpr uint8_t I2C_MODE_FLUSH = 0x40;

constexpr uint8_t I2C_STATUS_PENDING = 0x01;
constexpr uint8_t I2C_STATUS_COMPLETE = 0x02;
constexpr uint8_t I2C_STATUS_ERROR = 0x04;

constexpr uint8_t I2C_EXTENDED_STATUS_ABORTED = 0x01;

constexpr uint8_t I2C_EXTENDED_CONTROL_RESET = 0x01;
