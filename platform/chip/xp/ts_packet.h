// The header of a transport packet (ISO/IEC 13818-1, 2.4.3).
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/ts_port.h"

namespace sim
{

/// A view of 188 bytes, which may be anything; no call reads beyond them.
class TsPacket
{
public:
    static constexpr uint16_t NULL_PID = 0x1FFF;
    static constexpr size_t PID_COUNT = 0x2000;

    explicit TsPacket(const uint8_t *bytes) : bytes_(bytes) {}

    std::span<const uint8_t> bytes() const { return {bytes_, TS_PACKET_SIZE}; }

    bool has_sync_byte() const { return bytes_[0] == 0x47; }
    bool has_error() const { return bytes_[1] & 0x80; }
    bool starts_unit() const { return bytes_[1] & 0x40; }
    uint16_t pid() const { return (bytes_[1] & 0x1F) << 8 | bytes_[2]; }
    bool scrambled() const { return bytes_[3] & 0xC0; }
    bool has_payload() const { return bytes_[3] & 0x10; }
    uint8_t counter() const { return bytes_[3] & 0x0F; }

    /// Empty when the adaptation field leaves no room for one.
    std::span<const uint8_t> payload() const
    {
        const size_t offset = HEADER_SIZE + (has_adaptation() ? 1 + bytes_[4] : 0);
        return offset < TS_PACKET_SIZE ? bytes().subspan(offset) : std::span<const uint8_t>();
    }

    bool marks_discontinuity() const { return adaptation_flags(1) & 0x80; }
    bool has_pcr() const { return adaptation_flags(1 + PCR_SIZE) & 0x10; }

    /// In units of 90 kHz.
    uint64_t pcr_base() const
    {
        return uint64_t{bytes_[6]} << 25 | bytes_[7] << 17 | bytes_[8] << 9 | bytes_[9] << 1 |
               bytes_[10] >> 7;
    }
    /// In units of 27 MHz.
    uint32_t pcr_extension() const { return (bytes_[10] & 1) << 8 | bytes_[11]; }

private:
    static constexpr size_t HEADER_SIZE = 4;
    static constexpr size_t PCR_SIZE = 6;

    bool has_adaptation() const { return bytes_[3] & 0x20; }

    /// 0 unless there is an adaptation field of at least that length, and inside the packet.
    uint8_t adaptation_flags(size_t least_length) const
    {
        const size_t length = has_adaptation() ? bytes_[4] : 0;
        return length >= least_length && length < TS_PACKET_SIZE - HEADER_SIZE ? bytes_[5] : 0;
    }

    const uint8_t *bytes_;
};

} // namespace sim
