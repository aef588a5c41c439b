// How a recording's file lies in its blocks, for benchmarks that read one back from the disk
// image and compare its packets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench
{

constexpr size_t RECORDING_BLOCK_SECTORS = 65;
constexpr size_t RECORDING_SECTOR = 512;
constexpr size_t RECORDING_PACKET = 188;

/// The payload sectors of block `block` of a file of `sectors`: each block's first sector is its
/// header, and every sixth block has room for 56 sectors instead of 64.
inline size_t block_payload_sectors(size_t block, size_t sectors)
{
    return std::min<size_t>(block % 6 == 5 ? 56 : 64,
                            sectors - block * RECORDING_BLOCK_SECTORS - 1);
}

/// `mark` of each whole packet of a payload, in order.
template <typename Mark>
std::vector<uint64_t> packet_marks(const std::vector<uint8_t> &payload, Mark mark)
{
    std::vector<uint64_t> marks;
    for (size_t at = 0; at + RECORDING_PACKET <= payload.size(); at += RECORDING_PACKET)
        marks.push_back(mark(&payload[at]));
    return marks;
}

} // namespace bench
