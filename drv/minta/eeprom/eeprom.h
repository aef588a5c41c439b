// The driver of the board's 2 KB I2C EEPROM, and the debug-flag record that it keeps there.
//
// Every call is for task level. A read or write holds its I2C master's bus lock from start to end.
// It returns 0, or -1 at the first failed transfer (the bytes before it are done) and while no bus
// is bound. Callers keep address + length within EEPROM_SIZE; beyond it the address wraps.
#pragma once

#include <cstdint>

constexpr int EEPROM_SIZE = 2048;
constexpr int EEPROM_PAGE_SIZE = 16;

/// Binds I2C master 0 or 1, after i2c_init(). 0, or -1 for any other number (nothing is bound) and
/// when the device does not answer (the master is bound all the same).
int eeprom_init(int bus);

int eeprom_read(uint16_t address, void *buffer, uint16_t length);
/// Busy-waits more than 5 ms for each page that the range touches.
int eeprom_write(uint16_t address, const void *buffer, uint16_t length);
/// Writes `length` copies of `value`.
int eeprom_fill(uint16_t address, uint8_t value, uint16_t length);

/// Prints the buffer, with offsets that count from 0 whatever the address. Reads nothing.
void eeprom_dump(uint16_t address, uint16_t length, const void *buffer);

/// Sets dbg_switch_word from the stored record; what cannot be read is taken as 0.
void eeprom_load_debug_flags();
/// Stores dbg_switch_word.
int eeprom_save_debug_flags();
