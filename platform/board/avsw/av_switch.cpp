// Model of the board's A/V switch.
#include "platform/board/avsw/av_switch.h"

#include <utility>

namespace sim
{

namespace
{

constexpr uint8_t DEVICE_ADDRESS = 0x22;
constexpr size_t STATUS = 8;

} // namespace

void AvSwitch::set_vcr_input(VcrInput input)
{
    registers_[STATUS] = static_cast<uint8_t>(input);
}

bool AvSwitch::i2c_start(uint8_t address, bool read)
{
    expects_pointer_ = !read;
    return present_ && address == DEVICE_ADDRESS;
}

bool AvSwitch::i2c_write(uint8_t byte)
{
    if (!std::exchange(expects_pointer_, false)) {
        if (const size_t number = next_register(); number != STATUS)
            registers_[number] = byte;
        return true;
    }
    if (byte >= registers_.size()) {
        bus_.guest_error("A/V switch: no register %u", byte);
        return false;
    }
    pointer_ = byte;
    return true;
}

uint8_t AvSwitch::i2c_read()
{
    return registers_[next_register()];
}

size_t AvSwitch::next_register()
{
    return std::exchange(pointer_, (pointer_ + 1) % registers_.size());
}

} // namespace sim
