// For tests of whatever carries transport packets: a recognisable stream and a sink that keeps it.
#pragma once

#include <vector>

#include "platform/core/ts_port.h"

namespace test
{

/// Packets that differ from each other and have the sync byte at their start only.
inline std::vector<uint8_t> numbered_packets(size_t count, size_t first = 0)
{
    std::vector<uint8_t> bytes;
    for (size_t packet = first; packet < first + count; ++packet) {
        bytes.push_back(0x47);
        for (size_t i = 1; i < sim::TS_PACKET_SIZE; ++i)
            bytes.push_back(0x80 | ((packet >> (i % 3 * 7)) + i));
    }
    return bytes;
}

struct PacketRecorder final : sim::PacketSink {
    void receive(const sim::PacketBurst &burst) override
    {
        bytes.insert(bytes.end(), burst.data, burst.data + burst.count * sim::TS_PACKET_SIZE);
        for (size_t i = 0; i < burst.count; ++i)
            arrivals.push_back(burst.first_arrival + i * burst.spacing);
        burst_sizes.push_back(burst.count);
        well_formed.push_back(burst.well_formed);
        for (size_t i = 0; i < burst.count; ++i)
            pids.push_back(burst.pids ? int(burst.pids[i]) : -1);
        for (size_t i = 0; i < burst.count; ++i)
            runs.push_back(burst.runs ? int64_t{burst.runs[i]} : -1);
    }

    std::vector<uint8_t> bytes;
    std::vector<sim::Time> arrivals; ///< of each packet
    std::vector<size_t> burst_sizes;
    std::vector<bool> well_formed; ///< of each burst
    std::vector<int> pids;         ///< of each packet as its burst named it; -1 where it did not
    std::vector<int64_t> runs;     ///< likewise
};

} // namespace test
