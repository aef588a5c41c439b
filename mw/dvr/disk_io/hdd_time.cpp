// Time and position in a recording: milliseconds since start, a play time's sector and the
// margin that trick play keeps from the end of a growing file.
#include "drv/common/util/endian.h"
#include "drv/minta/sys/timebase.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"

namespace
{

constexpr uint32_t BLOCK_SECTORS = 65;

// Rounds down to a whole block: 10,000 / 65 is 153, which gives 9945.
uint32_t block_floor(uint32_t sectors)
{
    return sectors / BLOCK_SECTORS * BLOCK_SECTORS;
}

} // namespace

uint32_t dvr_get_msec()
{
    i64_hl now{};
    sys_read_timebase(&now);
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t counts = static_cast<uint64_t>(now.high) << 32 | now.low;
    return static_cast<uint32_t>(counts / (sys_get_timebase_hz() / 1000));
}

uint32_t dvr_trick_margin(uint32_t byte_rate, uint8_t speed)
{
    uint32_t divisor = 60'000;
    switch (speed) {
    case 33:
        divisor = 55'000;
        break;
    case 34:
        divisor = 26'500;
        break;
    case 35:
        divisor = 20'000;
        break;
    case 36:
        divisor = 13'500;
        break;
    default:
        break;
    }
    // Dividing first keeps the margin a multiple of 65 sectors. A rate below the divisor gives 0.
    return BLOCK_SECTORS * (byte_rate / divisor);
}

uint32_t dvr_time_to_sector(const uint8_t *header, uint32_t ms, uint8_t speed)
{
    uint32_t t = ms;
    // The radio offset comes before the duration check, so the shifted time is the one limited
    // below.
    if (header[FH_VIDEO_FLAG] != 1)
        t = t > 4000 ? t - 2000 : 2000;
    const uint32_t duration = be32(header + FH_DURATION_MS);
    if (t >= duration)
        t = duration > 3000 ? duration - 3000 : 0;
    const uint32_t rate = be32(header + FH_BYTE_RATE);
    const uint32_t size = be32(header + FH_FILE_SIZE);
    // Bytes per second times milliseconds, over 512 x 1000, gives sectors. The product needs 64
    // bits: 50,000 ms at 530,000 is 26.5 billion.
    const uint64_t position = static_cast<uint64_t>(t) * rate / 512'000;
    if (position < size)
        return block_floor(static_cast<uint32_t>(position));
    const uint32_t margin = dvr_trick_margin(rate, speed);
    // The comparison keeps the unsigned subtraction from wrapping when the margin exceeds the
    // file.
    return size > margin ? block_floor(size - margin) : 0;
}
