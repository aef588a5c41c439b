// For tests that need the settings or the service database.
#pragma once

#include <cstdint>
#include <string>

namespace test
{

/// Starts the I2C, EEPROM and flash drivers. Call it, or one of the next two, from the test's task.
void start_storage_drivers();

/// Those drivers and the database, as start-up does. On blank images this is the first start: it
/// writes the flash, sends the front panel a date and leaves the factory-test set loaded, with
/// which the time manager reports a fixed time.
void start_database();

/// Those drivers, default settings and empty tables, whatever was stored. Quick: it neither writes
/// the flash nor talks to the front panel.
void start_empty_database();

/// Adds a TV or radio channel on the transponder at `frequency_khz` and returns its index.
uint16_t add_channel(const std::string &name, bool tv = true, uint32_t frequency_khz = 346000,
                     uint16_t ca_mask = 0, const std::string &network = "");

} // namespace test
