// Packs timed sections, PES packets and PCRs into a transport stream of constant rate.
#pragma once

#include <chrono>
#include <map>
#include <set>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

constexpr size_t PACKET_SIZE = 188;

/// From the start of the stream.
using Time = std::chrono::microseconds;

/// The stream is made to be looped: each PID has a multiple of 16 packets, so that its continuity
/// counter runs on, and the first PCR is marked as a discontinuity.
class Multiplexer
{
public:
    Multiplexer(uint32_t rate_bps, Time duration) : rate_bps_(rate_bps), duration_(duration) {}

    /// Each starts a packet of its own, at `due` or as soon after as there is room; its other
    /// packets are spread over the time to the next one of its PID. A PID takes only one kind.
    void add_section(uint16_t pid, Time due, Bytes section);
    void add_pes(uint16_t pid, Time due, Bytes pes);
    /// A PES that must arrive whole soon after `due` (a subtitle display set, which is presented
    /// well before the next one is due): its packets come as fast as a section's.
    void add_pes_burst(uint16_t pid, Time due, Bytes pes);
    /// PCRs on the PID, in packets without payload, counting from 0 at the start of the stream.
    void add_pcr(uint16_t pid) { pcr_pids_.insert(pid); }

    /// Fills the room that is left with null packets. Throws Error (for `line`) when the rate is
    /// too low.
    Bytes finish(int line);

private:
    struct Unit {
        Time due;
        Bytes bytes;
    };
    struct Track {
        bool is_pes = false;
        bool bursts = false;
        std::vector<Unit> units;
    };
    struct Packet;

    void cut_track(uint16_t pid, Track &track, std::vector<Packet> &packets) const;
    uint64_t slot_at(Time time) const;

    uint32_t rate_bps_;
    Time duration_;
    std::map<uint16_t, Track> tracks_;
    std::set<uint16_t> pcr_pids_;
};

} // namespace tsbuild
