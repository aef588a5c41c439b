// The driver of the chip's two I2C masters.
//
// A transfer moves at most four bytes. A device driver joins several into a sequence with the chain
// and repeated-start flags; it holds the master's bus lock meanwhile and ends the sequence with a
// transfer that has neither flag. Every call is for task level and may block.
#pragma once

#include <cstdint>

#include "platform/chip_regs/i2c.h"

/// The bytes of one transfer, a written sub-address included.
constexpr int I2C_MAX_TRANSFER_BYTES = 4;

// Transfer flags, which may be combined.
constexpr uint8_t i2c_flags_no_wait = 0x00;  ///< no effect: every transfer is waited for
constexpr uint8_t i2c_flags_wait = 0x10;     ///< no effect
constexpr uint8_t i2c_flags_sub_addr = 0x20; ///< a write sends the sub-address before its data
constexpr uint8_t i2c_flags_ch = 0x40;       ///< chain: the next transfer goes on without a start
constexpr uint8_t i2c_flags_rep_st = 0x80;   ///< ends with a repeated start instead of a stop

/// Initialises master 0, then master 1. 0, or -1 at the first failure.
int i2c_init();

// ---- Transfers
//
// `device` is the 8-bit bus address. The result is 0, or -1 for a bad count, a master that is not
// initialised or stays busy for a second, a missing acknowledge, or no completion within 1000 ms.
// The last resets the master, as does staying busy inside a chain. Interrupts are masked while the
// bytes are on the wire. No retries.

/// `count` is 1-4. A read that is not acknowledged still overwrites the buffer.
using i2c_read_routine = int(uint8_t device, uint8_t sub_address, uint8_t count, uint8_t *buffer,
                             uint8_t flags);
/// `count` is 1-4, or 0-3 with i2c_flags_sub_addr.
using i2c_write_routine = int(uint8_t device, uint8_t sub_address, uint8_t count,
                              const uint8_t *buffer, uint8_t flags);

i2c_read_routine read_i2c0, read_i2c1;
i2c_write_routine write_i2c0, write_i2c1;

// The same transfers under the names that device drivers use.
inline constexpr i2c_read_routine &i2c0_read = read_i2c0;
inline constexpr i2c_read_routine &i2c1_read = read_i2c1;
inline constexpr i2c_write_routine &i2c0_write = write_i2c0;
inline constexpr i2c_write_routine &i2c1_write = write_i2c1;

// ---- Bus locks: not recursive, waited for without limit. 0, or -1 before i2c_init().

int i2c0_lock();
int i2c0_unlock();
int i2c1_lock();
int i2c1_unlock();

/// What a device driver binds to.
struct i2c_bus_ops {
    i2c_write_routine *write;
    i2c_read_routine *read;
    int (*lock)();
    int (*unlock)();
};

/// The routines of master 0 or 1; null for any other number.
const i2c_bus_ops *i2c_get_bus_ops(int bus);

/// Continues a chained write with `length` bytes, four to a transfer, and ends it with a stop.
/// Returns the bytes sent before the first failed transfer: `length` on success.
int i2c_finish_write(const i2c_bus_ops &ops, uint8_t device, const uint8_t *data, int length);

/// Resets the controller and switches its traces off; the locks stay as they are.
void i2c0_reset();
void i2c1_reset();

// ---- For the console

/// Access to one controller register. 0, or -1 for a number above I2C_LAST_REGISTER.
int i2c0_read_reg(uint32_t number, uint8_t *value);
int i2c1_read_reg(uint32_t number, uint8_t *value);
int i2c0_write_reg(uint32_t number, uint8_t value);
int i2c1_write_reg(uint32_t number, uint8_t value);

/// Toggles the traces of the master that `text` begins with ("i2c0", "i2c1"), else those of both.
void i2c_debug_cmd(const char *text);
