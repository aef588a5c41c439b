// What the board's IDE devices share: the task file with its 48-bit register pairs, the reset
// protocol, and PIO data blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/chip/ide/ide_device.h"
#include "platform/core/clock.h"

namespace sim
{

class AtaDevice : public IdeDevice
{
public:
    /// Busy after a reset, until the signature is there.
    static constexpr Time RESET_TIME = 2 * MILLISECOND;

    /// `position` 0 master, 1 slave. `ready_at` is when the device first answers after power-on.
    AtaDevice(Clock &clock, unsigned position, Time ready_at);
    virtual ~AtaDevice() = default;

    uint8_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint8_t value) override;
    uint16_t read_data() override;
    void write_data(uint16_t word) override;
    void hardware_reset(bool asserted) override;
    bool intrq() const override { return intrq_; }

    /// Fault injection: BSY stays set after every reset.
    void set_stuck_after_reset(bool stuck) { stuck_after_reset_ = stuck; }

    /// Device 0 ends a reset only after device 1 has (or 31 s after it began), as the devices'
    /// diagnostic handshake has it.
    void set_slave(const AtaDevice *slave) { slave_ = slave; }
    /// Busy with a reset or the power-on.
    bool resetting() const { return reset_end_.scheduled() || in_reset_ || stuck_after_reset_; }

protected:
    struct Register {
        uint8_t current = 0;
        uint8_t previous = 0; ///< the "high order byte" of 48-bit commands
        void write(uint8_t value)
        {
            previous = current;
            current = value;
        }
    };

    bool selected() const { return ((device_ >> 4) & 1) == position_; }
    /// The address of a 28-bit or 48-bit command, and its count (0 meaning 256 or 65536).
    uint64_t lba(bool extended) const;
    uint32_t count(bool extended) const;
    /// Puts the failed sector's address into the task file.
    void set_lba(uint64_t lba, bool extended);

    /// Runs a command; the device is not busy and is selected.
    virtual void execute(uint8_t command) = 0;
    /// The signature registers after a reset: sector count, LBA low, mid and high, and the status.
    virtual void load_signature() = 0;
    /// Called when a reset ends.
    virtual void reset_done() {}

    /// Ends a command: status DRDY, or DRDY and ERR with `error`, and the interrupt.
    void complete(uint8_t error = 0);
    /// Starts a PIO data-in block; `words` in ATA word order. The interrupt rises with DRQ.
    void send_block(std::vector<uint16_t> words);
    /// Starts a PIO data-out block of `words` words; received() is called when it is full.
    void receive_block(size_t words);
    virtual void received(const std::vector<uint16_t> &) {}
    void set_intrq(bool high);

    Clock &clock_;
    const unsigned position_;
    uint8_t status_ = 0x80;
    uint8_t error_ = 0;
    uint8_t features_ = 0;
    Register count_;
    Register lba_low_;
    Register lba_mid_;
    Register lba_high_;
    uint8_t device_ = 0;
    bool nien_ = false;

private:
    /// The writes besides the address and count of a not-busy device.
    [[gnu::noinline]] void write_other(uint32_t offset, uint8_t value);
    void start_reset();
    void end_reset();

    Event reset_end_;
    Time power_on_ready_;
    Time reset_start_ = 0;
    const AtaDevice *slave_ = nullptr; ///< a reset ends no earlier than power-on's own
    bool in_reset_ = false;            ///< the reset line or SRST is held
    bool stuck_after_reset_ = false;
    bool intrq_ = false;
    std::vector<uint16_t> block_;
    size_t block_at_ = 0;
    bool block_in_ = false; ///< data-out: the host writes the block
};

} // namespace sim
