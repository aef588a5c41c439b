// What the board's IDE devices share.
#include "platform/board/disk/ata_device.h"

#include <algorithm>

#include "platform/chip_regs/ide.h"

namespace sim
{

// Task-file reads and writes, PIO data words and resets come in here, and what a command does is
// left to the derived class's execute(). A command clears the old result first; execute() then
// ends it with complete(), or opens a block with send_block() or receive_block(), which
// read_data() or write_data() empties or fills word by word. Both directions share block_ and
// block_at_, with block_in_ telling which side fills it. A reset sets BSY, drops the open block
// and schedules end_reset(), and load_signature() then sets the status that follows BSY.
// Construction counts as a reset under way, ending at ready_at.
AtaDevice::AtaDevice(Clock &clock, unsigned position, Time ready_at)
    : clock_(clock), position_(position), reset_end_(clock, [this] { end_reset(); }),
      power_on_ready_(ready_at)
{
    status_ = ATA_STATUS_BSY;
    reset_end_.schedule_at(ready_at);
}

uint8_t AtaDevice::read_register(uint32_t offset)
{
    switch (offset) {
    case IDE_ALT_STATUS:
        return status_;
    case IDE_ERROR:
        return error_;
    case IDE_SECTOR_COUNT:
        return count_.current;
    case IDE_LBA_LOW:
        return lba_low_.current;
    case IDE_LBA_MID:
        return lba_mid_.current;
    case IDE_LBA_HIGH:
        return lba_high_.current;
    case IDE_DEVICE_HEAD:
        return device_;
    case IDE_STATUS:
        set_intrq(false); // reading the status acknowledges the interrupt
        return status_;
    default:
        return 0;
    }
}

void AtaDevice::write_register(uint32_t offset, uint8_t value)
{
    // Most writes load the address and count of a command: stored, nothing else happens.
    if (!(status_ & ATA_STATUS_BSY)) [[likely]] {
        // Each write pushes the older byte into `previous`, so a 48-bit command has its high byte
        // written first: count writes 0x02 then 0x10 give 0x0210 = 528 sectors, while a 28-bit
        // command sees only 0x10 = 16.
        switch (offset) {
        case IDE_SECTOR_COUNT:
            return count_.write(value);
        case IDE_LBA_LOW:
            return lba_low_.write(value);
        case IDE_LBA_MID:
            return lba_mid_.write(value);
        case IDE_LBA_HIGH:
            return lba_high_.write(value);
        default:
            break;
        }
    }
    write_other(offset, value);
}

void AtaDevice::write_other(uint32_t offset, uint8_t value)
{
    if (offset == IDE_DEVICE_CONTROL) {
        nien_ = value & ATA_CONTROL_NIEN;
        const bool srst = value & ATA_CONTROL_SRST;
        if (srst && !in_reset_) {
            in_reset_ = true;
            start_reset();
        } else if (!srst && in_reset_) {
            in_reset_ = false;
            // The signature never comes before the device's power-on time, however early a reset
            // is released.
            reset_end_.schedule_at(std::max(power_on_ready_, clock_.now() + RESET_TIME));
        }
        return;
    }
    if (status_ & ATA_STATUS_BSY)
        return; // a busy device takes no task-file writes
    switch (offset) {
    case IDE_FEATURES:
        features_ = value;
        break;
    case IDE_DEVICE_HEAD:
        device_ = value;
        break;
    case IDE_COMMAND:
        // The registers above are stored whether or not the device is selected, but a command runs
        // only in the device that bit 4 of device_ names.
        if (!selected())
            break;
        // The old interrupt and error go before execute(), since a command may complete inside it
        // and raise its own.
        set_intrq(false);
        error_ = 0;
        status_ = static_cast<uint8_t>(status_ & ~(ATA_STATUS_ERR | ATA_STATUS_DRQ));
        block_.clear();
        execute(value);
        break;
    default:
        break;
    }
}

uint16_t AtaDevice::read_data()
{
    if (block_in_ || block_at_ >= block_.size())
        return 0xFFFF;
    const uint16_t word = block_[block_at_++];
    if (block_at_ == block_.size()) {
        block_.clear();
        block_at_ = 0;
        status_ = static_cast<uint8_t>(status_ & ~ATA_STATUS_DRQ);
    }
    return word;
}

void AtaDevice::write_data(uint16_t word)
{
    if (!block_in_ || block_at_ >= block_.size())
        return;
    block_[block_at_++] = word;
    if (block_at_ == block_.size()) {
        block_in_ = false;
        status_ = static_cast<uint8_t>(status_ & ~ATA_STATUS_DRQ);
        // The block is closed before received() runs, so that a completion or a new block started
        // there is not overwritten.
        const std::vector<uint16_t> words = std::move(block_);
        block_.clear();
        block_at_ = 0;
        received(words);
    }
}

void AtaDevice::hardware_reset(bool asserted)
{
    if (asserted) {
        in_reset_ = true;
        start_reset();
    } else if (in_reset_) {
        in_reset_ = false;
        reset_end_.schedule_at(std::max(power_on_ready_, clock_.now() + RESET_TIME));
    }
}

uint64_t AtaDevice::lba(bool extended) const
{
    // In 24-bit halves, each in 32 bits.
    const uint32_t low =
        uint32_t{lba_high_.current} << 16 | uint32_t{lba_mid_.current} << 8 | lba_low_.current;
    // Bits 24-27 come from the low half of the device register: device 0xE1 with bytes 02, 03, 04
    // gives 0x1020304.
    if (!extended)
        return (device_ & 0x0Fu) << 24 | low;
    const uint32_t high =
        uint32_t{lba_high_.previous} << 16 | uint32_t{lba_mid_.previous} << 8 | lba_low_.previous;
    return uint64_t{high} << 24 | low;
}

uint32_t AtaDevice::count(bool extended) const
{
    if (!extended)
        return count_.current == 0 ? 256 : count_.current;
    const uint32_t value = uint32_t{count_.previous} << 8 | count_.current;
    return value == 0 ? 65536 : value;
}

void AtaDevice::set_lba(uint64_t lba, bool extended)
{
    lba_low_.current = static_cast<uint8_t>(lba);
    lba_mid_.current = static_cast<uint8_t>(lba >> 8);
    lba_high_.current = static_cast<uint8_t>(lba >> 16);
    if (extended) {
        lba_low_.previous = static_cast<uint8_t>(lba >> 24);
        lba_mid_.previous = static_cast<uint8_t>(lba >> 32);
        lba_high_.previous = static_cast<uint8_t>(lba >> 40);
    } else {
        // The upper half stays, as it holds the device selection and the LBA flag.
        device_ = static_cast<uint8_t>((device_ & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

void AtaDevice::complete(uint8_t error)
{
    error_ = error;
    status_ = error ? ATA_STATUS_DRDY | ATA_STATUS_ERR : ATA_STATUS_DRDY;
    // The interrupt comes last, so whoever on_intrq calls already finds the final status and
    // error.
    set_intrq(true);
}

void AtaDevice::send_block(std::vector<uint16_t> words)
{
    block_ = std::move(words);
    block_at_ = 0;
    block_in_ = false;
    status_ = ATA_STATUS_DRDY | ATA_STATUS_DRQ;
    set_intrq(true);
}

void AtaDevice::receive_block(size_t words)
{
    // The size set here is what write_data() counts up to. No interrupt announces a data-out
    // block; DRQ alone does.
    block_.assign(words, 0);
    block_at_ = 0;
    block_in_ = true;
    status_ = ATA_STATUS_DRDY | ATA_STATUS_DRQ;
}

void AtaDevice::set_intrq(bool high)
{
    // With nIEN set, a raise leaves the line low. on_intrq runs only when the level really
    // changes.
    high = high && !nien_;
    if (high == intrq_)
        return;
    intrq_ = high;
    if (on_intrq)
        on_intrq();
}

void AtaDevice::start_reset()
{
    // An end already scheduled, the power-on's included, must not fire while the reset is held.
    reset_end_.cancel();
    reset_start_ = clock_.now();
    status_ = ATA_STATUS_BSY;
    block_.clear();
    block_at_ = 0;
    block_in_ = false;
    set_intrq(false);
}

void AtaDevice::end_reset()
{
    // Returning here leaves BSY set.
    if (in_reset_ || stuck_after_reset_)
        return;
    constexpr Time SLAVE_WAIT = 31 * SECOND;
    // Looks again at the slave's planned end or at the 31 s limit, whichever is earlier: a master
    // due at 2 ms with a slave due at 5 s moves to 5 s.
    if (slave_ && slave_->resetting() && clock_.now() < reset_start_ + SLAVE_WAIT) {
        const Time slave_end = slave_->reset_end_.when();
        reset_end_.schedule_at(std::min(slave_end, reset_start_ + SLAVE_WAIT));
        return;
    }
    device_ = 0;
    error_ = 0x01; // diagnostics passed
    load_signature();
    reset_done();
}

} // namespace sim
