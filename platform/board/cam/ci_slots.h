// Models of the board's two ways to a Common Interface module: the direct slot, or the CI
// controller with two slots.
//
// Direct slot: detect on GPIO 9 (low while a module is in), ready on GPIO 29 (high while ready),
// reset on GPIO 31 (high asserts); attribute memory byte a at 0x78000000 + a, the module's register
// r at 0x7A000000 + r. Pins 24 high and 23 low lead TSS0's stream through the module.
//
// CI controller: 32 byte registers on I2C bus 0 at device address 0x80, written from a sub-address
// with auto-increment, read from the last sub-address written. A slot's control register (0 or 9)
// reads its module's presence in bit 0, drives its reset from bit 7 and chooses the space of its
// window (0x78000000 or 0x78100000; byte a at window + 2a + 1) with bits 2-3: both clear attribute
// memory, bit 2 alone I/O. Register 26 reads bit 2 (slot 1) and bit 3 (slot 2) clear while that
// module is ready. A module is in TSS0's stream while its control register has bits 5 and 6 set,
// slot 1 before slot 2. The other registers hold what is written.
//
// Both: a module sits on TSS0's line behind its source switch, so whatever TSS0 carries, the
// playback FIFO's stream too, passes the module, which descrambles what its CA PMTs ask for and
// passes the rest unchanged (cam_descrambler.h); a stream led through
// an empty slot carries nothing. An access to an empty slot reads 0xFF (the bus floats).
// Not modelled: the CI controller's other functions (its registers 23, 24, 27-31 have no effect),
// interrupts, timing of the bus cycles.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/board/cam/cam_module.h"
#include "platform/chip/gpio/gpio.h"
#include "platform/core/bus.h"
#include "platform/core/i2c_device.h"

namespace sim
{

/// One window of a slot on the external bus; `owner` answers its byte accesses.
class CiWindow : MmioDevice
{
public:
    using Read = std::function<uint8_t(uint32_t offset)>;
    using Write = std::function<void(uint32_t offset, uint8_t value)>;

    CiWindow(Bus &bus, uint32_t base, Read read, Write write);

private:
    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;

    Bus &bus_;
    uint32_t base_;
    Read read_;
    Write write_;
};

/// What the board and the runner see of either kind of slot. Slots are numbered 1 and 2.
class CiSlots
{
public:
    virtual ~CiSlots() = default;
    virtual unsigned slot_count() const = 0;
    /// Puts a module into an empty slot (a module already there is removed first).
    virtual void insert(unsigned slot, std::unique_ptr<CamModule> module) = 0;
    virtual void remove(unsigned slot) = 0;
    /// The module in the slot, or null.
    virtual CamModule *module(unsigned slot) const = 0;
    /// False while TSS0's stream is led through an empty slot.
    virtual bool passes_stream() const = 0;
    /// TSS0's burst as it leaves the slots: through each module it is led through, in slot order;
    /// null while it is led through an empty slot.
    virtual const PacketBurst *pass(const PacketBurst &burst) = 0;
    /// Whether pass() gives each burst back as it is, and does so until a GPIO pin changes.
    virtual bool passes_unchanged() const { return false; }
    /// Called after each insertion and removal, with the slot.
    std::function<void(unsigned slot, bool inserted)> on_change;
};

class CiDirectSlot final : public CiSlots
{
public:
    CiDirectSlot(Bus &bus, Gpio &gpio);

    unsigned slot_count() const override { return 1; }
    void insert(unsigned slot, std::unique_ptr<CamModule> module) override;
    void remove(unsigned slot) override;
    CamModule *module(unsigned slot) const override { return slot == 1 ? module_.get() : nullptr; }
    bool passes_stream() const override;
    const PacketBurst *pass(const PacketBurst &burst) override;
    /// While the stream goes around the slot.
    bool passes_unchanged() const override;

private:
    void update_pins();

    Gpio &gpio_;
    std::unique_ptr<CamModule> module_;
    CiWindow attribute_;
    CiWindow io_;
};

class CiController : public CiSlots, public I2cDevice
{
public:
    explicit CiController(Bus &bus);

    unsigned slot_count() const override { return 2; }
    void insert(unsigned slot, std::unique_ptr<CamModule> module) override;
    void remove(unsigned slot) override;
    CamModule *module(unsigned slot) const override;
    bool passes_stream() const override;
    const PacketBurst *pass(const PacketBurst &burst) override;

    /// A register as the bus reads it.
    uint8_t reg(unsigned number) const;
    /// Fault injection: an absent controller acknowledges nothing on the bus.
    void set_present(bool present) { present_ = present; }

private:
    bool i2c_start(uint8_t address, bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;
    void i2c_stop() override {}
    void write_reg(unsigned number, uint8_t value);
    uint8_t window_read(unsigned slot, uint32_t offset);
    void window_write(unsigned slot, uint32_t offset, uint8_t value);

    Bus &bus_;
    std::array<uint8_t, 32> registers_{};
    std::array<std::unique_ptr<CamModule>, 2> modules_;
    std::array<CiWindow, 2> windows_;
    uint8_t pointer_ = 0;
    bool expect_sub_address_ = false;
    bool present_ = true;
};

} // namespace sim
