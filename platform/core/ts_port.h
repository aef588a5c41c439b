// How transport-stream packets travel between models: from tuners and the playback FIFO through
// the board's routing to the demultiplexers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/clock.h"

namespace sim
{

constexpr size_t TS_PACKET_SIZE = 188;

/// Consecutive packets, handed over together once the last of them has arrived, so that a stream
/// costs one event for many packets. The bytes are valid during the call only and may be anything.
struct PacketBurst {
    const uint8_t *data; ///< count * TS_PACKET_SIZE bytes
    size_t count;
    Time first_arrival; ///< when packet 0 arrived
    Time spacing;       ///< packet i arrived at first_arrival + i * spacing
    /// Set by a sender that has seen that each packet starts with the sync byte and has no error
    /// bit, so that a receiver that wants none of them need not read them.
    bool well_formed = false;
    /// When set by the sender, the PID of each packet: a receiver that looks only for the packets
    /// it wants need not read their headers.
    const uint16_t *pids = nullptr;
    /// When set beside `pids`, for each packet how many packets from it on have its PID, itself
    /// included (they may go on past the burst's end, or be counted to the burst's end only): a
    /// receiver that wants none of them passes them in one step.
    const uint32_t *runs = nullptr;
};

class PacketSink
{
public:
    virtual void receive(const PacketBurst &burst) = 0;
    /// The sender was told to select other packets for this sink (a decoder path's PID register
    /// was written), also when it selects the same PID again.
    virtual void selection_changed() {}
    /// Whether the receiver would take this packet now without losing it; a sender that can wait
    /// holds it back until then.
    virtual bool ready_for(const uint8_t *packet) const
    {
        (void)packet;
        return true;
    }

protected:
    ~PacketSink() = default;
};

} // namespace sim
