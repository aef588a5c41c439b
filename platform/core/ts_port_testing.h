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

/// How a sink took packets in the rows that its ready_count answered (see take_rows()).
struct RowsTaken {
    size_t rows = 0;
    size_t packets = 0;   ///< handed over before it refused or they ran out
    bool refused = false; ///< it answered 0: not ready for the next packet
    bool promised = true; ///< each packet handed over was ready_for in its turn
    bool agreed = true;   ///< it answered 0 exactly when it was not ready_for the row's first
};

/// Hands `packets` (whole packets) to `sink` one at a time, in the rows its ready_count answers,
/// until it refuses one or they run out, checking what ready_count promises.
inline RowsTaken take_rows(sim::PacketSink &sink, const std::vector<uint8_t> &packets,
                           sim::Time now)
{
    RowsTaken taken;
    const size_t count = packets.size() / sim::TS_PACKET_SIZE;
    const auto packet = [&](size_t n) { return packets.data() + n * sim::TS_PACKET_SIZE; };
    while (taken.packets < count) {
        const size_t row = sink.ready_count(packet(taken.packets), count - taken.packets);
        taken.agreed &= (row != 0) == sink.ready_for(packet(taken.packets));
        if (row == 0) {
            taken.refused = true;
            break;
        }
        ++taken.rows;
        for (size_t i = 0; i < row; ++i, ++taken.packets) {
            taken.promised &= sink.ready_for(packet(taken.packets));
            sink.receive({packet(taken.packets), 1, now, 0, true});
        }
    }
    return taken;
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
