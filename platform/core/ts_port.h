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
    /// When set beside `pids`, the packets that may be other than null packets, going up,
    /// `slot_count` of them (a padded burst's stream packets), and `runs` may be left out: a
    /// receiver that wants no null packet need look at no others.
    const uint32_t *slots = nullptr;
    size_t slot_count = 0;
    /// Set by a sender that has seen that no packet has its scrambling control bits set, so that
    /// a receiver that passes on only the clear ones need not look for others.
    bool unscrambled = false;
};

/// A sender that a receiver has promised to ignore some bursts of (PacketSink::promise_to_ignore).
class PromiseHolder
{
public:
    /// The promise ends: called before anything that could break it happens, at a moment when each
    /// burst that has arrived by now counts as received. Once is enough; more calls do nothing.
    virtual void promise_ends() = 0;

protected:
    ~PromiseHolder() = default;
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
    /// How many of `count` consecutive packets the receiver would take now one after another, each
    /// ready for in its turn once those before it have been received: 0 when it is not ready for
    /// the first. It may answer fewer than it could take, never more; a sender hands that many
    /// over as one burst.
    virtual size_t ready_count(const uint8_t *packets, size_t count) const
    {
        return count != 0 && ready_for(packets) ? 1 : 0;
    }
    /// Whether a burst of `pid` alone (well-formed, each packet of the PID, `runs` set) would
    /// change nothing here nor anywhere it would go, from now until the receiver calls
    /// `holder.promise_ends()`, which it then does before anything that could change that: the
    /// sender need not send such bursts meanwhile. False when the receiver cannot tell.
    virtual bool promise_to_ignore(uint16_t pid, PromiseHolder &holder)
    {
        (void)pid;
        (void)holder;
        return false;
    }
    /// The holder is going away or no longer needs its promises: they end without a call.
    virtual void withdraw(PromiseHolder &holder) { (void)holder; }

protected:
    ~PacketSink() = default;
};

} // namespace sim
