// A player of transport streams that stands in a tuner's place on the board.
//
// It sends its packets evenly spaced, in bursts of about 1 ms. Packet n (from 1) of a stream that
// it plays unchanged has arrived n * 188 * 8 / rate seconds after the start, however long it plays.
// A live stream (looped_stream.h) runs on from a start of its own, the network's: its packet n
// (from 0) has arrived when packet n + 1 is due, wherever the player joined it. Padded, as a cable
// head-end's multiplexer sends a stream, it fills a faster channel with null packets between the
// stream's own, each sent in the first packet time of the channel at or after it is due.
//
// A stream played unchanged whose bursts are each of one PID is held back while the receiver has
// promised to ignore them (PacketSink::promise_to_ignore): each such burst passes at its time
// without an event, and when the promise ends, the bursts that have ended by then count as sent.
// A live stream whose packets depend on their number alone (LiveStream::pids) is not made while
// the receiver has promised to ignore its PIDs: each burst passes at its time, unmade, and in a
// padded channel where no two of the stream's packets can fall to one slot, without an event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/board/stream_source/looped_stream.h"
#include "platform/core/clock.h"
#include "platform/core/ts_port.h"

namespace sim
{

class StreamSource : PromiseHolder
{
public:
    /// A loop starts the same bytes again: counters and time stamps jump back.
    enum class Repeat { Once, Loop };

    StreamSource(Clock &clock, PacketSink &output);
    ~StreamSource();
    StreamSource(const StreamSource &) = delete;
    StreamSource &operator=(const StreamSource &) = delete;

    /// Plays `stream` from now on, in place of what was playing. Throws std::runtime_error, and
    /// changes nothing, unless the stream is one or more whole packets and the rate is above 0.
    void play(std::vector<uint8_t> stream, uint32_t bits_per_second, Repeat repeat = Repeat::Once);
    /// The same for a file, which is read at once; the error names it and says what is wrong.
    void play_file(const std::filesystem::path &file, uint32_t bits_per_second,
                   Repeat repeat = Repeat::Once);
    /// Loops `stream` (whole packets, shared and never changed; null or empty for none) at its
    /// own rate inside a channel of `channel_bits_per_second`, whose other packets are null
    /// packets (PID 0x1FFF), from its first packet now on, its time stamps and counters moved on
    /// at each pass (LoopedStream). A stream at least as fast as the channel plays unpadded.
    /// Throws std::runtime_error, and changes nothing, for a cut packet or a rate of 0.
    void play_padded(std::shared_ptr<const std::vector<uint8_t>> stream, uint32_t bits_per_second,
                     uint32_t channel_bits_per_second);
    /// Sends the live stream (null for none: null packets only) inside a channel of
    /// `channel_bits_per_second`, from the packet due now, `epoch` being the time of its packet 0.
    /// Throws std::runtime_error, and changes nothing, for a channel rate of 0.
    void play_live(std::unique_ptr<LiveStream> stream, uint32_t channel_bits_per_second,
                   Time epoch);
    void stop();

    bool playing() const { return burst_ended_.scheduled(); }
    /// Since the last start.
    uint64_t packets_sent() const;
    /// Hands each burst to `tap` as it is sent, before the output has it (empty: none): what a
    /// bench compares with what came out at the other end. The burst's bytes last for the call.
    void set_tap(std::function<void(const PacketBurst &)> tap);

private:
    /// Where an unchanged stream's bursts have got to: the burst under way and when it ends.
    struct Progress {
        size_t next_packet;
        size_t burst_packets;
        int64_t remainder;
        Time end;
        uint64_t sent;
        Time passed; ///< when the burst before it ended
    };

    void promise_ends() override;
    /// Ends a promise and any holding back, as promise_ends() does, and tells the output.
    void release();
    void hold_back();
    bool holdable(size_t first, size_t count) const;
    Progress progress() const
    {
        return {next_packet_, burst_packets_, remainder_, held_end_, packets_sent_, held_from_};
    }
    /// The burst under way has passed; on to the next.
    void step(Progress &progress) const;
    /// Takes the held bursts that have ended before `until`.
    Progress caught_up(Time until) const;
    /// Goes on to `caught`, the burst under way once the held ones have passed.
    void catch_up(const Progress &caught);
    Time channel_burst_wait(size_t packets, int64_t &remainder) const;

    void start(std::shared_ptr<const std::vector<uint8_t>> stream, uint32_t bits_per_second,
               Repeat repeat, bool padded, uint32_t stream_share);
    size_t stream_packets() const { return stream_->size() / TS_PACKET_SIZE; }
    void time_full_bursts();
    void schedule_channel_burst();
    void schedule_burst();
    void send_burst();
    void send(const PacketBurst &burst);
    const uint8_t *padded_burst();
    const uint8_t *live_burst();
    size_t find_live_slots(uint32_t *slots);
    bool live_ignored();
    void pass_live_burst();
    void hold_live();
    uint64_t live_sent_by(Time passed) const;
    void schedule_live_burst();

    Clock &clock_;
    PacketSink &output_;
    Event burst_ended_;
    std::shared_ptr<const std::vector<uint8_t>> stream_;
    std::vector<uint16_t> pids_; ///< of the stream's packets, when it plays unpadded
    std::vector<uint32_t>
        runs_;                 ///< of packets of the same PID, from each packet to its stream's end
    bool well_formed_ = false; ///< every packet has the sync byte and no error bit
    Repeat repeat_ = Repeat::Once;
    uint32_t bits_per_second_ = 0; ///< of the channel
    bool padded_ = false;
    /// Padded: the stream's rate; a packet is the stream's when a running sum of this passes
    /// bits_per_second_, else a null packet.
    uint32_t stream_share_ = 0;
    uint32_t share_sum_ = 0;
    std::vector<uint8_t> burst_bytes_; ///< a padded burst
    Time spacing_ = 0;                 ///< one packet's time, rounded down
    size_t next_packet_ = 0;           ///< the stream's first in the burst under way
    size_t burst_packets_ = 0;         ///< of the burst under way
    int64_t remainder_ = 0; ///< time not yet waited for, in nanoseconds / bits_per_second_
    /// The packets of a burst that lasts BURST_TIME (at least one), and its time: whole
    /// nanoseconds and the rest in nanoseconds / bits_per_second_.
    size_t full_burst_ = 1;
    Time full_burst_time_ = 0;
    int64_t full_burst_rest_ = 0;
    uint64_t packets_sent_ = 0;
    std::function<void(const PacketBurst &)> tap_;
    bool live_mode_ = false;           ///< playing a live stream, or null packets only
    std::unique_ptr<LiveStream> live_; ///< null for null packets only
    bool live_padded_ = false;
    /// No two of the stream's packets fall to one slot of the padded channel: which ones a run of
    /// bursts carries follows from their due times alone, and ignored bursts may be held back.
    bool live_holdable_ = false;
    Time epoch_ = 0;
    uint64_t next_live_ = 0; ///< the live stream's next packet
    /// The due time of the successor of the live stream's next packet, in a padded channel.
    std::optional<LiveStream::DueTimes> successor_;
    /// Of a padded burst, those that carry the stream's packets (the first live_slot_count_),
    /// going up.
    std::vector<uint32_t> live_slots_;
    std::vector<uint32_t> last_live_slots_; ///< the last burst's, while the next are found
    size_t live_slot_count_ = 0;
    std::vector<uint8_t> live_bytes_; ///< room for LiveStream::make_in_slots
    std::vector<uint16_t> live_pids_; ///< of a padded burst's packets
    /// The live bursts still to be sent before the output is asked again to ignore them.
    unsigned live_asks_deferred_ = 0;
    /// The output ignores bursts of `held_pid_` alone (of the live stream's PIDs, in live mode)
    /// until it says.
    bool promised_ = false;
    bool holding_ = false; ///< bursts are held back, from the one under way to the event's
    uint16_t held_pid_ = 0;
    Time held_end_ = 0;  ///< while holding, when the burst under way ends
    Time held_from_ = 0; ///< while holding, when the burst before it ended
    Progress horizon_{}; ///< while holding, where the held bursts end: the event's burst
};

} // namespace sim
