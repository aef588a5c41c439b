// The console's I2C menu ("i2c"): the two masters' registers, raw transfers of up to four bytes to
// any device on either bus, and the driver's step traces.
#pragma once

#include <cstdint>

/// Runs one command on the argument text (the line after "i2c" and its blanks): 0, or -1 after
/// "Unknown i2c command\n\r". Console task only; a transfer waits for the bus's lock.
int i2c_debug_menu(const char *argument);

/// Reads the data numbers of a write command (the text after its word: device, sub-address,
/// count and flags, then count data numbers) and stores their low bytes. 0, or -1 when numbers
/// are missing or the count is above 4.
int i2c_parse_write_data(const char *text, uint8_t *data, int count);
