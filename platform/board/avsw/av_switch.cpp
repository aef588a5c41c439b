// Model of the board's A/V switch.
#include "platform/board/avsw/av_switch.h"

#include <cmath>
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

double AvSwitch::tv_volume_gain() const
{
    constexpr unsigned VOLUME_REGISTER = 2;
    constexpr unsigned FULL_LEVEL = 34;
    const unsigned volume = registers_[VOLUME_REGISTER];
    if (volume == 0)
        return 0;
    if (volume >= FULL_LEVEL)
        return 1;
    return std::pow(10.0, -double(FULL_LEVEL - volume) / 20.0);
}

} // namespace sim
