// Register map of the Common Interface: the slot windows on the external bus, the command interface
// of a module (EN 50221, PC Card implementation) and the CI controller on I2C bus 0.
#pragma once

#include <cstdint>

// ---- Windows on the external bus

/// The direct slot: attribute memory byte a at CI_ATTR_BASE + a (the CIS on the even bytes), the
/// module's register r at CI_IO_BASE + r.
constexpr uint32_t CI_ATTR_BASE = 0x78000000;
constexpr uint32_t CI_IO_BASE = 0x7A000000;
constexpr uint32_t CI_WINDOW_SIZE = 0x00100000;

/// The CI controller: one window per slot; byte a of the space that the slot's control register
/// selects sits at window + 2a + 1.
constexpr uint32_t CIMAX_WINDOW_SLOT1 = 0x78000000;
constexpr uint32_t CIMAX_WINDOW_SLOT2 = 0x78100000;

// ---- A module's command interface: registers of its I/O space

constexpr uint32_t CI_REG_DATA = 0;
constexpr uint32_t CI_REG_STATUS = 1; ///< reads the status, writes the command
constexpr uint32_t CI_REG_SIZE_LOW = 2;
constexpr uint32_t CI_REG_SIZE_HIGH = 3;

// Status bits.
constexpr uint8_t CI_STATUS_DA = 0x80; ///< data available
constexpr uint8_t CI_STATUS_FR = 0x40; ///< free to take a write
constexpr uint8_t CI_STATUS_WE = 0x02; ///< write error
constexpr uint8_t CI_STATUS_RE = 0x01; ///< read error
constexpr uint8_t CI_STATUS_USED = 0xC3;

// Command bits.
constexpr uint8_t CI_COMMAND_HC = 0x01; ///< host control: a write is in progress
constexpr uint8_t CI_COMMAND_SW = 0x02; ///< size write
constexpr uint8_t CI_COMMAND_SR = 0x04; ///< size read
constexpr uint8_t CI_COMMAND_RS = 0x08; ///< reset of the interface

// ---- The CI controller: 32 byte registers on I2C bus 0

constexpr uint8_t CIMAX_I2C_DEVICE = 0x80;
constexpr uint32_t CIMAX_REGISTER_COUNT = 32;

constexpr uint8_t CIMAX_CONTROL_SLOT1 = 0;
constexpr uint8_t CIMAX_CONTROL_SLOT2 = 9;
constexpr uint8_t CIMAX_STATUS = 26;
constexpr uint8_t CIMAX_MODE = 24; ///< start-up sets CIMAX_MODE_ENABLE
constexpr uint8_t CIMAX_RESET = 31;

// Control register bits.
constexpr uint8_t CIMAX_CONTROL_DETECT = 0x01; ///< read only: a module is in the slot
constexpr uint8_t CIMAX_CONTROL_IO = 0x04;     ///< the window shows the I/O space
constexpr uint8_t CIMAX_CONTROL_SPACE = 0x0C;  ///< both clear: attribute memory
constexpr uint8_t CIMAX_CONTROL_TS_ENABLE = 0x20;
constexpr uint8_t CIMAX_CONTROL_TS_THROUGH = 0x40;
constexpr uint8_t CIMAX_CONTROL_RESET = 0x80;

/// Status register: a slot's bit is clear while its module is ready.
constexpr uint8_t CIMAX_STATUS_BUSY_SLOT1 = 0x04;
constexpr uint8_t CIMAX_STATUS_BUSY_SLOT2 = 0x08;

constexpr uint8_t CIMAX_MODE_ENABLE = 0x21;
