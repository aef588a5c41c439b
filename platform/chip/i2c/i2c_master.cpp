// Model of an I2C master controller. A transfer takes effect as a whole when its time is up.
#include "platform/chip/i2c/i2c_master.h"

#include <algorithm>
#include <utility>

#include "platform/chip_regs/i2c.h"
#include "platform/core/format.h"

namespace sim
{

namespace
{

// Reported by write_control(), yet stored all the same, and a start in the same write goes ahead.
constexpr uint8_t CONTROL_UNMODELLED = 0xC0;

constexpr size_t BUFFER_SIZE = 4;

size_t byte_count(uint8_t control)
{
    return ((control & I2C_CONTROL_COUNT) >> I2C_CONTROL_COUNT_SHIFT) + 1;
}

// An empty buffer gives 0, so a write transfer that is short of bytes sends zeros for the rest.
uint8_t take_first(std::deque<uint8_t> &buffer)
{
    if (buffer.empty())
        return 0;
    const uint8_t byte = buffer.front();
    buffer.pop_front();
    return byte;
}

} // namespace

I2cMaster::I2cMaster(Clock &clock, Bus &bus, uint32_t base)
    : clock_(clock), bus_(bus), finished_(clock, [this] { finish_transfer(); })
{
    bus.map_mmio(base, registers_.size(), *this);
}

std::vector<std::string> I2cMaster::take_trace()
{
    return std::exchange(trace_, {});
}

// Replaces an earlier hold. A transfer already pending starts over and gets its full length again
// from the end of the hold. NEVER is passed on as it is, since a sum with it would no longer mean
// never.
void I2cMaster::hold_bus(Time duration)
{
    held_until_ = duration == NEVER ? NEVER : clock_.now() + duration;
    if (pending())
        schedule_transfer();
}

uint32_t I2cMaster::mmio_read(uint32_t offset, unsigned size)
{
    if (size != 1)
        bus_.guest_error("I2C: %u-byte read of a byte register", size);
    switch (offset) {
    case I2C_MASTER_DATA:
        return take_first(buffer_);
    case I2C_MODE_CONTROL:
        // The flush bit clears before the value is returned, so the first read already shows it as
        // 0, unless the flush is jammed.
        if (!flush_jammed_)
            registers_[I2C_MODE_CONTROL] &= ~I2C_MODE_FLUSH;
        break;
    }
    return registers_[offset];
}

void I2cMaster::mmio_write(uint32_t offset, unsigned size, uint32_t word)
{
    if (size != 1)
        bus_.guest_error("I2C: %u-byte write of a byte register", size);
    const auto value = static_cast<uint8_t>(word);
    // Cases that return keep the raw value out of the register; those that break store it below.
    switch (offset) {
    case I2C_MASTER_DATA:
        if (buffer_.size() < BUFFER_SIZE)
            buffer_.push_back(value);
        else
            bus_.guest_error("I2C: write to the full data buffer");
        return;
    case I2C_CONTROL:
        write_control(value);
        return;
    case I2C_STATUS:
        registers_[I2C_STATUS] &= ~(value & I2C_STATUS_COMPLETE);
        return;
    case I2C_EXTENDED_STATUS:
        registers_[I2C_EXTENDED_STATUS] &= ~value;
        return;
    case I2C_MODE_CONTROL:
        if (value & I2C_MODE_FLUSH)
            buffer_.clear();
        break;
    case I2C_EXTENDED_CONTROL:
        // The reset comes before the store, so it wipes the old registers while the written value,
        // reset bit included, remains.
        if (value & I2C_EXTENDED_CONTROL_RESET)
            soft_reset();
        break;
    }
    registers_[offset] = value;
}

void I2cMaster::write_control(uint8_t value)
{
    // finish_transfer() reads the control register again at the end, so a change now would alter
    // the running transfer.
    if (pending()) {
        bus_.guest_error("I2C: write to the control register during a transfer");
        return;
    }
    registers_[I2C_CONTROL] = value;
    if (value & CONTROL_UNMODELLED)
        bus_.guest_error("I2C: control bits 0x%02X are not modelled", value & CONTROL_UNMODELLED);
    if (!(value & I2C_CONTROL_START))
        return;
    if (!(value & I2C_CONTROL_READ) && buffer_.size() < byte_count(value))
        bus_.guest_error("I2C: write transfer of more bytes than the data buffer holds");

    // Keeps a completion bit that the guest has not cleared yet, but drops the error bit.
    registers_[I2C_STATUS] = (registers_[I2C_STATUS] & I2C_STATUS_COMPLETE) | I2C_STATUS_PENDING;
    registers_[I2C_EXTENDED_STATUS] = 0;
    schedule_transfer();
}

bool I2cMaster::pending() const
{
    return registers_[I2C_STATUS] & I2C_STATUS_PENDING;
}

void I2cMaster::schedule_transfer()
{
    // The address takes a byte time unless a chain goes on: two data bytes last 3 byte times after
    // a start, 2 within a chain.
    const Time bytes = byte_count(registers_[I2C_CONTROL]) + (continues_chain() ? 0 : 1);
    const Time start = std::max(clock_.now(), held_until_);
    finished_.schedule_at(start == NEVER ? NEVER : start + bytes * BYTE_TIME);
}

void I2cMaster::soft_reset()
{
    // With its pending bit wiped, the transfer must not finish later. A bus hold and the trace
    // outlast the reset.
    finished_.cancel();
    registers_ = {};
    buffer_.clear();
    addressed_ = nullptr;
}

/// A change of direction needs a new start even after a chained transfer.
bool I2cMaster::continues_chain() const
{
    // Only the direction is compared: a change of the address register alone does not end a chain.
    return addressed_ && addressed_for_read_ == bool(registers_[I2C_CONTROL] & I2C_CONTROL_READ);
}

void I2cMaster::finish_transfer()
{
    // Opens the line that trace() appends to: a write of 01 to address A0 gives "S A0 01 P", an
    // unanswered one "S A0 NACK P".
    if (tracing_)
        trace_.emplace_back();
    const uint8_t control = registers_[I2C_CONTROL];
    // receive_data() fills the buffer up to the byte count, so leftovers would take the place of
    // received bytes.
    if (control & I2C_CONTROL_READ)
        buffer_.clear();

    bool acknowledged = continues_chain() || send_address();
    if (acknowledged && (control & I2C_CONTROL_READ))
        receive_data();
    else if (acknowledged)
        acknowledged = send_data();

    registers_[I2C_CONTROL] &= ~I2C_CONTROL_START;
    registers_[I2C_STATUS] = I2C_STATUS_COMPLETE;
    if (!acknowledged) {
        registers_[I2C_STATUS] |= I2C_STATUS_ERROR;
        registers_[I2C_EXTENDED_STATUS] = I2C_EXTENDED_STATUS_ABORTED;
        trace("NACK");
        send_stop();
    } else if (control & I2C_CONTROL_REPEATED_START) {
        // No stop is sent, but the next transfer has to address a device again; a plain chain
        // keeps `addressed_`.
        addressed_ = nullptr;
    } else if (!(control & I2C_CONTROL_CHAIN)) {
        send_stop();
    }
}

bool I2cMaster::send_address()
{
    const uint8_t address = registers_[I2C_MASTER_ADDRESS_LOW] & ~I2C_ADDRESS_READ;
    addressed_for_read_ = registers_[I2C_CONTROL] & I2C_CONTROL_READ;
    trace("S");
    trace(address | (addressed_for_read_ ? I2C_ADDRESS_READ : 0));
    addressed_ = nullptr;
    // Every device sees the start; if several answer, the last one is used.
    for (I2cDevice *device : devices_) {
        if (device->i2c_start(address, addressed_for_read_))
            addressed_ = device;
    }
    return addressed_;
}

bool I2cMaster::send_data()
{
    for (size_t left = byte_count(registers_[I2C_CONTROL]); left > 0; --left) {
        const uint8_t byte = take_first(buffer_);
        trace(byte);
        if (!addressed_->i2c_write(byte))
            return false;
    }
    return true;
}

void I2cMaster::receive_data()
{
    while (buffer_.size() < byte_count(registers_[I2C_CONTROL])) {
        buffer_.push_back(addressed_->i2c_read());
        trace(buffer_.back());
    }
}

void I2cMaster::send_stop()
{
    trace("P");
    // Null after an address that no device answered; the stop is traced all the same.
    if (I2cDevice *device = std::exchange(addressed_, nullptr))
        device->i2c_stop();
}

void I2cMaster::trace(const char *symbol)
{
    if (!tracing_)
        return;
    std::string &line = trace_.back();
    line.append(line.empty() ? "" : " ").append(symbol);
}

void I2cMaster::trace(uint8_t byte)
{
    if (tracing_)
        trace(format("%02X", byte).c_str());
}

} // namespace sim
