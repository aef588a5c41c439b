// The driver of the AK4702 A/V switch.
#include "drv/minta/avsw/avsw.h"

#include <algorithm>
#include <array>

#include "drv/minta/avsw/avsw_dispatch.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/i2c/i2c.h"

namespace
{

constexpr uint8_t DEVICE_WRITE = 0x22;
constexpr uint8_t DEVICE_READ = 0x23;
/// The master that the switch is wired to on this board.
constexpr int BOARD_BUS = 1;

// ---- Registers

constexpr int REGISTER_COUNT = 9;
using register_file = std::array<uint8_t, REGISTER_COUNT>;
constexpr register_file DEFAULTS = {0x70, 0x44, 0x1F, 0x24, 0x09, 0xDF, 0x04, 0x8D, 0x00};

constexpr uint8_t REG_SOURCE = 1;
constexpr uint8_t REG_VOLUME = 2;
constexpr uint8_t REG_VIDEO_ROUTING = 4;
constexpr uint8_t REG_VIDEO_ENABLE = 5;
constexpr uint8_t REG_BLANKING = 7;
constexpr uint8_t REG_STATUS = 8;

/// A value for some bits of a register.
struct setting {
    uint8_t reg;
    uint8_t mask;
    uint8_t bits;
};

constexpr setting TV_SOURCE_STANDBY = {REG_SOURCE, 0x03, 0x01};
constexpr setting TV_SOURCE_VCR = {REG_SOURCE, 0x03, 0x02};
constexpr setting ROUTING_STANDBY = {REG_VIDEO_ROUTING, 0xC5, 0x84};
constexpr setting ENABLE_STANDBY = {REG_VIDEO_ENABLE, 0x40, 0x00};
constexpr setting OUTPUT_TYPE_0 = {REG_BLANKING, 0x03, 0x01};
constexpr setting OUTPUT_TYPE_OTHER = {REG_BLANKING, 0x03, 0x00};
constexpr setting BLANKING_OFF = {REG_BLANKING, 0x0C, 0x00};
constexpr setting BLANKING_16_9 = {REG_BLANKING, 0x0C, 0x04};
constexpr setting BLANKING_4_3 = {REG_BLANKING, 0x0C, 0x0C};
constexpr setting BLANKING_STANDBY = {REG_BLANKING, 0xC0, 0xC0};

constexpr uint8_t VOLUME_MAX = 34;
/// The channel offset that leaves the master volume as it is.
constexpr int NEUTRAL_VOLUME_OFFSET = 7;

constexpr uint8_t STATUS_VCR_LEVEL = 0x03;
constexpr uint8_t VCR_STATUS_OF_LEVEL[] = {AK4702_VCR_NONE, AK4702_VCR_ACTIVE_MIDDLE,
                                           AK4702_VCR_UNKNOWN, AK4702_VCR_ACTIVE_HIGH};

// ---- State

/// Null until AK4702_Init() has bound a master.
const i2c_bus_ops *bus_ops;
/// Several tasks change it, so each change and its write happen under the bus lock.
register_file shadow;
bool ready;
uint8_t vcr_status = AK4702_VCR_NONE;
unsigned poll_count;

// ---- Transfers, for callers that hold the bus lock
//
// A sequence ends at its first failure: after that the register pointer is unknown, and the rest
// would reach the wrong registers.

int set_pointer(uint8_t reg, uint8_t flags)
{
    return bus_ops ? bus_ops->write(DEVICE_WRITE, reg, 0, nullptr, i2c_flags_sub_addr | flags) : -1;
}

int write_register(uint8_t reg, uint8_t value)
{
    if (!bus_ops)
        return -1;
    return bus_ops->write(DEVICE_WRITE, reg, 1, &value, i2c_flags_wait | i2c_flags_sub_addr);
}

int write_shadow()
{
    if (set_pointer(0, i2c_flags_ch) != 0)
        return -1;
    const int sent = i2c_finish_write(*bus_ops, DEVICE_WRITE, shadow.data(), REGISTER_COUNT);
    return sent == REGISTER_COUNT ? 0 : -1;
}

int read_register(uint8_t reg, uint8_t *value)
{
    return set_pointer(reg, 0) == 0 ? bus_ops->read(DEVICE_READ, 0, 1, value, 0) : -1;
}

/// While no bus is bound the operation runs without a lock: it still changes the shadow.
template <typename Operation>
int with_bus_lock(Operation operation)
{
    const i2c_bus_ops *locked = bus_ops;
    if (locked)
        locked->lock();
    const int result = operation();
    if (locked)
        locked->unlock();
    return result;
}

// ---- Operations

/// Changes the shadow and writes the register.
int apply(const setting &change)
{
    return with_bus_lock([&] {
        uint8_t &value = shadow[change.reg];
        value = (value & ~change.mask) | change.bits;
        return write_register(change.reg, value);
    });
}

void write_again(uint8_t reg)
{
    apply({reg, 0, 0});
}

uint8_t read_vcr_status()
{
    uint8_t value = 0;
    if (AK4702_Read(REG_STATUS, &value) != 0)
        return AK4702_VCR_UNKNOWN;
    shadow[REG_STATUS] = value;
    return VCR_STATUS_OF_LEVEL[value & STATUS_VCR_LEVEL];
}

} // namespace

avsw_ops avsw_calls = {denc_set_power};

int AK4702_Init(int bus)
{
    if (const i2c_bus_ops *ops = i2c_get_bus_ops(bus))
        bus_ops = ops;
    const int result = with_bus_lock([] {
        shadow = DEFAULTS;
        return write_shadow();
    });
    ready = true;
    return result;
}

void AK4702_SetDefault()
{
    with_bus_lock([] {
        shadow = DEFAULTS;
        return 0;
    });
}

int AK4702_Write(int mode, uint8_t reg, uint8_t value)
{
    if (mode == AK4702_WRITE_ONE)
        return with_bus_lock([&] { return write_register(reg, value); });
    return mode == AK4702_WRITE_ALL ? with_bus_lock(write_shadow) : -1;
}

int AK4702_Read(uint8_t reg, uint8_t *value)
{
    return with_bus_lock([&] { return read_register(reg, value); });
}

int AK4702_SetVolume(uint8_t level)
{
    return apply({REG_VOLUME, 0xFF, std::min(level, VOLUME_MAX)});
}

void AK4702_ApplyVolume(int mute)
{
    if (!ready)
        return;
    // Signed and limited, so that a quiet channel at a low master volume is silent, not loudest.
    const int volume = mute ? 0 : avsw_volume_setting() - NEUTRAL_VOLUME_OFFSET;
    AK4702_SetVolume(std::clamp<int>((volume - 1) / 2, 0, VOLUME_MAX));
}

int AK4702_SetSlowBlanking(uint8_t mode)
{
    switch (mode) {
    case AK4702_BLANKING_OFF:
        return apply(BLANKING_OFF);
    case AK4702_BLANKING_STANDBY:
        return apply(BLANKING_STANDBY);
    case AK4702_BLANKING_4_3:
        return apply(BLANKING_4_3);
    default:
        return apply(BLANKING_16_9);
    }
}

int AK4702_SetVideoOutput(uint8_t type)
{
    return apply(type == 0 ? OUTPUT_TYPE_0 : OUTPUT_TYPE_OTHER);
}

void AK4702_SetStandby()
{
    for (const setting &change :
         {OUTPUT_TYPE_OTHER, BLANKING_STANDBY, TV_SOURCE_STANDBY, ROUTING_STANDBY, ENABLE_STANDBY})
        apply(change);
}

void AK4702_SelectTvSource(int source)
{
    apply(TV_SOURCE_VCR);
    if (source == AK4702_SOURCE_VCR) {
        avsw_calls.encoders_power(0);
        AK4702_SetStandby();
    } else if (source == AK4702_SOURCE_RECEIVER) {
        avsw_calls.encoders_power(1);
        AK4702_Init(BOARD_BUS);
        avsw_reapply_aspect_ratio();
    }
    write_again(REG_VIDEO_ROUTING);
    write_again(REG_SOURCE);
}

void AK4702_PollVcr()
{
    if (poll_count++ % 2 != 0)
        return;
    const uint8_t status = read_vcr_status();
    if (status == vcr_status)
        return;
    const bool active = status == AK4702_VCR_ACTIVE_HIGH || status == AK4702_VCR_ACTIVE_MIDDLE;
    AK4702_SelectTvSource(active ? AK4702_SOURCE_VCR : AK4702_SOURCE_RECEIVER);
    vcr_status = status;
}

uint8_t AK4702_GetVcrStatus()
{
    return vcr_status;
}

int AK4702_Test(const char *)
{
    return 1;
}
