// Model of the board's A/V switch, an AK4702 at I2C address 0x22.
//
// Modelled: registers 0-7, which hold what is written; the status register 8, whose bits 0-1 follow
// the VCR socket; and the register pointer, set by a write's first byte and advanced by every data
// byte; the level of the TV socket's sound. Not modelled: the video signals.
//
// The volume register (2) sets the TV socket's level: 34 and above full level, 1 dB less for each
// step below, 0 silent.
//
// Open points: the registers are 0 at power-on, the pointer wraps from 8 to 0, and a write to the
// status register is accepted and has no effect.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/bus.h"
#include "platform/core/i2c_device.h"

namespace sim
{

class AvSwitch : public I2cDevice
{
public:
    using Registers = std::array<uint8_t, 9>;

    /// The level that the VCR drives on its socket, as the status register reports it.
    enum class VcrInput { Off = 0, Middle = 1, Invalid = 2, High = 3 };

    explicit AvSwitch(Bus &bus) : bus_(bus) {}

    const Registers &registers() const { return registers_; }
    /// The gain of the TV socket's sound, 0 to 1, from the volume register.
    double tv_volume_gain() const;
    void set_vcr_input(VcrInput input);

    /// Fault injection: an absent device does not acknowledge its address.
    void set_present(bool present) { present_ = present; }

private:
    bool i2c_start(uint8_t address, bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;

    size_t next_register();

    Bus &bus_;
    Registers registers_{};
    size_t pointer_ = 0;
    bool expects_pointer_ = false;
    bool present_ = true;
};

} // namespace sim
