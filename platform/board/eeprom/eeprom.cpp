// Model of the board's I2C EEPROM.
#include "platform/board/eeprom/eeprom.h"

#include <algorithm>

namespace sim
{

namespace
{

// Keeps the contents in an image and answers I2C transfers through one byte counter. A write
// transfer sends the offset within the addressed block, then data that is gathered in a page copy
// and stored at the stop. A read continues from the counter.
constexpr uint8_t DEVICE_ADDRESS = 0xA0;
constexpr uint8_t BLOCK_BITS = 0x0E;
constexpr uint32_t BLOCK_BYTES = 256;

} // namespace

Eeprom::Eeprom(Processor &cpu, const std::filesystem::path &state_dir)
    : cpu_(cpu), clock_(cpu.clock()), image_(state_dir, "eeprom.bin", SIZE)
{
}

bool Eeprom::i2c_start(uint8_t address, bool read)
{
    // A start without a stop before it discards the gathered page.
    block_.reset();
    new_page_.reset();
    // Refusing the address during a write cycle lets the master poll for its end.
    if (!present_ || (address & ~BLOCK_BITS) != DEVICE_ADDRESS || clock_.now() < busy_until_)
        return false;
    if (!read)
        block_ = (address & BLOCK_BITS) >> 1;
    return true;
}

bool Eeprom::i2c_write(uint8_t byte)
{
    if (!present_) {
        new_page_.reset();
        return false;
    }
    if (block_) {
        counter_ = *block_ * BLOCK_BYTES + byte;
        block_.reset();
        return true;
    }
    if (!new_page_)
        std::ranges::copy(current_page(), new_page_.emplace().begin());
    const uint32_t position = counter_ % PAGE_BYTES;
    (*new_page_)[position] = byte;
    // Wraps within the page, so a long write returns to the page's first byte.
    counter_ = counter_ - position + (position + 1) % PAGE_BYTES;
    return true;
}

uint8_t Eeprom::i2c_read()
{
    const uint8_t byte = bytes()[counter_];
    counter_ = (counter_ + 1) % SIZE;
    return byte;
}

void Eeprom::i2c_stop()
{
    if (!new_page_)
        return;
    std::ranges::copy(*new_page_, current_page().begin());
    new_page_.reset();
    busy_until_ = clock_.now() + WRITE_CYCLE;
    ++write_cycles_;
    // Power is cut only after the page has been stored.
    if (writes_to_cut_ > 0 && --writes_to_cut_ == 0)
        cpu_.halt(Halt::PowerOff);
}

std::span<uint8_t> Eeprom::current_page() const
{
    return bytes().subspan(counter_ - counter_ % PAGE_BYTES, PAGE_BYTES);
}

} // namespace sim
