// A player of transport streams that stands in a tuner's place on the board.
//
// It sends its packets unchanged and evenly spaced, in bursts of about 1 ms that point into its own
// copy of the stream. Packet n (from 1) has arrived n * 188 * 8 / rate seconds after the start,
// however long it plays. Padded, as a cable head-end's multiplexer sends a stream, it fills a
// faster channel with null packets between the stream's own, which keep their times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/ts_port.h"

namespace sim
{

class StreamSource
{
public:
    /// A loop starts the same bytes again: counters and time stamps jump back.
    enum class Repeat { Once, Loop };

    StreamSource(Clock &clock, PacketSink &output);

    /// Plays `stream` from now on, in place of what was playing. Throws std::runtime_error, and
    /// changes nothing, unless the stream is one or more whole packets and the rate is above 0.
    void play(std::vector<uint8_t> stream, uint32_t bits_per_second, Repeat repeat = Repeat::Once);
    /// The same for a file, which is read at once; the error names it and says what is wrong.
    void play_file(const std::filesystem::path &file, uint32_t bits_per_second,
                   Repeat repeat = Repeat::Once);
    /// Loops `stream` (whole packets, shared and never changed; null or empty for none) at its
    /// own rate inside a channel of `channel_bits_per_second`, whose other packets are null
    /// packets (PID 0x1FFF). A stream at least as fast as the channel plays unpadded. Throws
    /// std::runtime_error, and changes nothing, for a cut packet or a rate of 0.
    void play_padded(std::shared_ptr<const std::vector<uint8_t>> stream, uint32_t bits_per_second,
                     uint32_t channel_bits_per_second);
    void stop() { burst_ended_.cancel(); }

    bool playing() const { return burst_ended_.scheduled(); }
    /// Since the last start.
    uint64_t packets_sent() const { return packets_sent_; }

private:
    void start(std::shared_ptr<const std::vector<uint8_t>> stream, uint32_t bits_per_second,
               Repeat repeat, bool padded, uint32_t stream_share);
    size_t stream_packets() const { return stream_->size() / TS_PACKET_SIZE; }
    void schedule_burst();
    void send_burst();
    const uint8_t *padded_burst();

    Clock &clock_;
    PacketSink &output_;
    Event burst_ended_;
    std::shared_ptr<const std::vector<uint8_t>> stream_;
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
    uint64_t packets_sent_ = 0;
};

} // namespace sim
