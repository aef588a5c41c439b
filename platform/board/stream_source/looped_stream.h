// A transport stream that runs on for ever: a loop of packets sent again and again, as a playout
// server sends a clip, or as captured it jumps back at each pass.
//
// Restamped (the default), pass k of the loop has every PCR moved on by k times the loop's length
// on the stream's own clock, every PTS and DTS by the same in 90 kHz units (both modulo 2^33), and
// each PID's continuity counter by k times what the loop leaves it short of running on; the
// discontinuity indicator of a PID's first PCR in the loop is cleared after the first pass. The
// loop's length on the stream's clock is its packet count times the PCRs' step per packet
// (pcr_step_per_packet), or its playing time where it has no PCRs. With a clock, the TDT and TOT
// sections that fit in one packet carry the time at which their packet is sent (the UTC given for
// the start of the network plus the time since), and a TOT's local time offset descriptors give
// their next offset from their time of change on; the TOT's CRC is made again.
//
// Not restamped: a PCR in a packet whose adaptation field is cut short, time stamps of PES
// packets that do not start in one packet with their header, sections split over packets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/ts_port.h"

namespace sim
{

/// Makes the packets of a stream that never ends. Packet n (from 0) is sent at
/// n / packets_per_period() periods after the start of the network.
class LiveStream
{
public:
    virtual ~LiveStream() = default;

    virtual uint64_t packets_per_period() const = 0;
    /// In nanoseconds, above 0.
    virtual Time period() const = 0;
    /// Every packet made starts with the sync byte and has no error bit.
    virtual bool well_formed() const = 0;
    /// Writes packets [first, first + count) to `out`. Calls may go on from where the last one
    /// ended or start anywhere.
    virtual void make(uint64_t first, size_t count, uint8_t *out) = 0;
    /// Writes packet `first + i` to packet `slots[i]` of `burst` and its PID to `pids[slots[i]]`,
    /// for each i, as `make` would: the stream's packets in the slots a padded burst has for them.
    /// By default made together in `scratch` and copied.
    virtual void make_in_slots(uint64_t first, std::span<const uint32_t> slots, uint8_t *burst,
                               uint16_t *pids, std::vector<uint8_t> &scratch);

    /// The PIDs its packets may have, each once, where each packet depends on its number alone
    /// (a sender may so leave out packets that nobody would look at without making them); empty
    /// where that is not so or not known.
    virtual std::span<const uint16_t> pids() const { return {}; }

    /// When packet n is due after the network's start.
    Time due(uint64_t n) const;
    /// The first packet due at or after `time` after the network's start.
    uint64_t first_due_from(Time time) const;

    /// The due times of packets n, n + 1, ... one after another, each what `due` gives, without
    /// its divisions.
    class DueTimes
    {
    public:
        DueTimes(const LiveStream &stream, uint64_t n);
        /// When the packet is due.
        Time time() const { return time_; }
        /// On to the next packet.
        void next()
        {
            if (!exact_) {
                // due's products wrap: go by due itself.
                time_ = stream_.due(++n_);
                return;
            }
            if (!step_in_pass(index_, rest_, time_, count_, step_rest_, step_)) {
                pass_start_ += period_;
                time_ = pass_start_;
            }
        }

        /// The slots of a padded burst that the packets from this one on take, going on past
        /// them: each packet due by `last_slot` (times after the network's start) takes the first
        /// slot left at or after its due time, of `packets` slots `spacing` apart from
        /// `first_slot`. Writes them to `slots` and returns how many.
        size_t take_slots(Time first_slot, Time last_slot, uint32_t spacing, uint32_t packets,
                          uint32_t *slots);

    private:
        /// Moves `time` on from a packet of a pass to the next; false, with `index` and `rest` put
        /// at a pass's start and `time` as it was, where that starts the next pass.
        template <typename T>
        static bool step_in_pass(uint32_t &index, uint32_t &rest, T &time, uint32_t count,
                                 uint32_t step_rest, T step)
        {
            if (++index == count) {
                index = 0;
                rest = 0;
                return false;
            }
            time += step;
            rest += step_rest;
            if (rest >= count) {
                rest -= count;
                ++time;
            }
            return true;
        }

        /// index * period fits in 64 bits for every index of a pass, and the count of a pass in
        /// 31: the 32-bit fields below are used; else only `n_`.
        bool exact_;
        uint32_t count_ = 0;
        uint32_t step_rest_ = 0; ///< period % count
        uint32_t index_ = 0;     ///< the packet's place in its pass
        uint32_t rest_ = 0;      ///< index * period % count
        Time period_ = 0;
        Time step_ = 0; ///< period / count
        Time pass_start_ = 0;
        Time time_;
        uint64_t n_;
        const LiveStream &stream_;
    };
};

/// The stream's clock in 27 MHz ticks per packet, from the PCRs of the PID that carries the most
/// of them: the median of the step per packet between successive PCRs, where the later is not
/// marked as a discontinuity and the step goes forward (modulo 2^33 x 300) by less than a
/// second; steps more than 1/8 away from the median are outliers. The result is the sum of the
/// steps that are not outliers over the sum of their packet distances, so that a stream whose
/// PCRs all agree gets their exact average. 0 without two such PCRs.
double pcr_step_per_packet(std::span<const uint8_t> packets);

/// UTC seconds since 1970-01-01.
using UtcSeconds = int64_t;

/// The time in the stream's first TDT or TOT (a whole section in one packet); none without one.
std::optional<UtcSeconds> first_utc(std::span<const uint8_t> packets);

class LoopedStream : public LiveStream
{
public:
    struct Options {
        /// False: each pass is the same bytes, counters and time stamps jump back.
        bool restamp = true;
        /// UTC at the network's start, for the TDT and TOT; none passes them through.
        std::optional<UtcSeconds> clock = {};
    };

    /// `loop`: whole packets, at least one, never changed; `period`: the time that one pass takes
    /// (above 0). Throws std::runtime_error for a cut packet, no packets or a period of 0.
    LoopedStream(std::shared_ptr<const std::vector<uint8_t>> loop, Time period, Options options);
    LoopedStream(std::shared_ptr<const std::vector<uint8_t>> loop, Time period)
        : LoopedStream(std::move(loop), period, Options{})
    {
    }

    uint64_t packets_per_period() const override { return packets_; }
    Time period() const override { return period_; }
    bool well_formed() const override { return well_formed_; }
    void make(uint64_t first, size_t count, uint8_t *out) override;
    void make_in_slots(uint64_t first, std::span<const uint32_t> slots, uint8_t *burst,
                       uint16_t *pids, std::vector<uint8_t> &scratch) override;
    std::span<const uint16_t> pids() const override { return pids_; }

    /// The step of PCRs from one pass to the next, in 27 MHz ticks.
    uint64_t pcr_pass_step() const { return pcr_pass_step_; }

private:
    enum class Patch : uint8_t { Pcr, Pts, PtsDts, Tdt, Tot };
    struct Mark {
        uint32_t packet;
        Patch patch;
        uint8_t at;     ///< the byte in the packet where the field starts
        bool first_pcr; ///< the first PCR of its PID in the loop
    };

    /// Where packet `first` of the stream is in the loop: the pass and the packet in it, with
    /// the first mark at or after that packet.
    struct Place {
        uint64_t pass;
        uint32_t packet;
        size_t mark;
    };
    Place place_of(uint64_t first) const;
    /// Copies and patches packets [first, first + count), packet first + i to `out_at(i)`, and
    /// tells `put_pid(i, pid)` its PID.
    template <typename OutAt, typename PutPid>
    void make_at(uint64_t first, size_t count, OutAt out_at, PutPid put_pid);
    /// Patches the marked fields of packets [from, to) of pass `pass` (make_at moves the counters
    /// on as it copies), packet n at `out_at(n - from)`; `mark` is the first mark at or after
    /// `from`. Returns the first mark at or after `to`.
    template <typename OutAt>
    size_t patch_pass(uint64_t pass, uint32_t from, uint32_t to, size_t mark, OutAt out_at) const;
    void set_time(uint8_t *packet, const Mark &mark, uint64_t pass) const;

    std::shared_ptr<const std::vector<uint8_t>> loop_;
    uint64_t packets_;
    Time period_;
    Options options_;
    bool well_formed_ = true;
    uint64_t pcr_pass_step_ = 0;
    std::vector<Mark> marks_;    ///< in packet order
    std::vector<uint16_t> pids_; ///< of the loop's packets, going up
    /// By PID: how far the counter is short of running on from the loop's end to its start.
    std::array<uint8_t, 8192> counter_step_{};
    bool counters_move_ = false;
    /// Where the last make ended, so that the next one going on from there finds its place
    /// without dividing or searching.
    uint64_t next_first_ = 0;
    Place next_place_{0, 0, 0};
};

} // namespace sim
