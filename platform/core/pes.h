// The parts of a PES packet's header that the decoder models read (ISO/IEC 13818-1, 2.4.3.6).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim
{

/// Bytes of a PES header before its optional fields: start code, stream id, length, flags, and
/// the header data length.
constexpr size_t PES_FIXED_HEADER_BYTES = 9;

/// Whether `pes` (at least PES_FIXED_HEADER_BYTES long) begins with the packet start code prefix.
inline bool pes_has_start_code(const uint8_t *pes)
{
    return pes[0] == 0 && pes[1] == 0 && pes[2] == 1;
}

/// The whole header's length: the fixed part and the header data length in byte 8.
inline size_t pes_header_bytes(const uint8_t *pes)
{
    return PES_FIXED_HEADER_BYTES + pes[8];
}

/// Reads the PTS (90 kHz, 33 bits) of a complete header into `pts`. False when the header
/// carries none, or its header data is too short to hold it.
inline bool pes_header_pts(const uint8_t *pes, uint64_t *pts)
{
    if (!(pes[7] & 0x80) || pes[8] < 5)
        return false;
    const uint8_t *p = pes + PES_FIXED_HEADER_BYTES;
    *pts = uint64_t(p[0] >> 1 & 7) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 |
           uint64_t(p[3]) << 7 | p[4] >> 1;
    return true;
}

} // namespace sim
