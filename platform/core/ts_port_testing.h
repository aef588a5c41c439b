// For tests of whatever carries transport packets: a recognisable stream and a sink that keeps it.
#pragma once

#include <vector>

#include <gtest/gtest.h>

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

/// Hands `packets` (whole packets) to `sink` one at a time, in the rows its ready_count answers,
/// and checks what that promises: each packet of a row is ready_for in its turn, and the answer is
/// 0 exactly when the sink is not ready_for the row's first. The sink must refuse one before they
/// run out (its room fills), within `most_rows` rows.
inline void expect_rows_until_full(sim::PacketSink &sink, const std::vector<uint8_t> &packets,
                                   sim::Time now, size_t most_rows)
{
    const size_t count = packets.size() / sim::TS_PACKET_SIZE;
    const auto packet = [&](size_t n) { return packets.data() + n * sim::TS_PACKET_SIZE; };
    size_t taken = 0;
    for (size_t rows = 0; taken < count; ++rows) {
        const size_t row = sink.ready_count(packet(taken), count - taken);
        EXPECT_EQ(row != 0, sink.ready_for(packet(taken))) << "at packet " << taken;
        if (row == 0) {
            EXPECT_LE(rows, most_rows) << "rows until full";
            return;
        }
        for (size_t i = 0; i < row; ++i, ++taken) {
            if (!sink.ready_for(packet(taken))) {
                ADD_FAILURE() << "packet " << taken << " of a row of " << row << " had no room";
                return;
            }
            sink.receive({packet(taken), 1, now, 0, true});
        }
    }
    ADD_FAILURE() << "took all " << count << " packets";
}

struct PacketRecorder final : sim::PacketSink {
    void receive(const sim::PacketBurst &burst) override
    {
        bytes.insert(bytes.end(), burst.data, burst.data + burst.count * sim::TS_PACKET_SIZE);
        for (size_t i = 0; i < burst.count; ++i)
            arrivals.push_back(burst.first_arrival + i * burst.spacing);
        burst_sizes.push_back(burst.count);
        well_formed.push_back(burst.well_formed);
        unscrambled.push_back(burst.unscrambled);
        for (size_t i = 0; i < burst.count; ++i)
            pids.push_back(burst.pids ? int(burst.pids[i]) : -1);
        for (size_t i = 0; i < burst.count; ++i)
            runs.push_back(burst.runs ? int64_t{burst.runs[i]} : -1);
        const size_t first = listed.size();
        listed.resize(first + burst.count, burst.slots ? 0 : -1);
        for (size_t next = 0; burst.slots && next < burst.slot_count; ++next) {
            if (next > 0 && burst.slots[next] <= burst.slots[next - 1])
                ADD_FAILURE() << "slot " << next << " does not go up";
            if (burst.slots[next] >= burst.count)
                ADD_FAILURE() << "slot " << next << " is past the burst's end";
            else
                listed[first + burst.slots[next]] = 1;
        }
    }

    std::vector<uint8_t> bytes;
    std::vector<sim::Time> arrivals; ///< of each packet
    std::vector<size_t> burst_sizes;
    std::vector<bool> well_formed; ///< of each burst
    std::vector<bool> unscrambled; ///< likewise
    std::vector<int> pids;         ///< of each packet as its burst named it; -1 where it did not
    std::vector<int64_t> runs;     ///< likewise
    /// Of each packet, 1 where its burst listed it among its slots, 0 where not, -1 where the burst
    /// had none.
    std::vector<int> listed;
};

} // namespace test
