// What a device on an I2C bus sees of it.
#pragma once

#include <cstdint>

namespace sim
{

class I2cDevice
{
public:
    /// A start or repeated start, which every device on the bus sees. `address` is the 8-bit
    /// address with bit 0 clear. True acknowledges; the calls below then follow for this device.
    virtual bool i2c_start(uint8_t address, bool read) = 0;
    /// True acknowledges the byte.
    virtual bool i2c_write(uint8_t byte) = 0;
    virtual uint8_t i2c_read() = 0;
    virtual void i2c_stop() {}

protected:
    ~I2cDevice() = default;
};

} // namespace sim
