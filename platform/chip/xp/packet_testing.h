// For tests of the demultiplexers: hand-made sections and transport packets.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/ts_port.h"

namespace test
{

using Bytes = std::vector<uint8_t>;
using Sections = std::vector<Bytes>;

Bytes operator+(Bytes first, const Bytes &second);

/// A section of the long form and of `size` bytes in all: `body` from byte 3 on, then counting
/// bytes, then a CRC that is worked out bit by bit.
Bytes make_section(uint8_t table_id, size_t size, const Bytes &body = {});
/// A section of the short form, without a CRC.
Bytes make_short_section(uint8_t table_id, size_t size);

/// A packet with that payload, filled up with 0xFF.
Bytes make_packet(uint16_t pid, uint8_t counter, const Bytes &payload = {}, bool starts = false);
/// Packets `first` and on of an endless stream in which no two are alike.
Bytes numbered_packets(uint16_t pid, uint32_t first, uint32_t count);
/// `ticks` are of 27 MHz.
Bytes pcr_packet(uint16_t pid, int64_t ticks, bool discontinuity = false);

/// Packs sections back to back, and keeps the continuity counter from one call to the next.
class Packetizer
{
public:
    explicit Packetizer(uint16_t pid) : pid_(pid) {}
    Bytes operator()(const Sections &sections);

private:
    uint16_t pid_;
    uint8_t counter_ = 0;
};

/// All of the packets, arriving in the same instant.
inline sim::PacketBurst burst_of(const Bytes &packets, sim::Time arrival)
{
    return {packets.data(), packets.size() / sim::TS_PACKET_SIZE, arrival, 0};
}

} // namespace test
