// A player of transport streams that stands in a tuner's place on the board.
//
// It sends its packets unchanged and evenly spaced, in bursts of about 1 ms that point into its own
// copy of the stream. Packet n (from 1) has arrived n * 188 * 8 / rate seconds after the start,
// however long it plays. Not modelled: tuning, and the tuner's reset line.
#pragma once

#include <cstdint>
#include <filesystem>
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
    void stop() { burst_ended_.cancel(); }

    bool playing() const { return burst_ended_.scheduled(); }
    /// Since the last start.
    uint64_t packets_sent() const { return packets_sent_; }

private:
    void schedule_burst();
    void send_burst();

    Clock &clock_;
    PacketSink &output_;
    Event burst_ended_;
    std::vector<uint8_t> stream_;
    bool well_formed_ = false; ///< every packet has the sync byte and no error bit
    Repeat repeat_ = Repeat::Once;
    uint32_t bits_per_second_ = 0;
    Time spacing_ = 0;         ///< one packet's time, rounded down
    size_t next_packet_ = 0;   ///< the first of the burst under way
    size_t burst_packets_ = 0; ///< of the burst under way
    int64_t remainder_ = 0;    ///< time not yet waited for, in nanoseconds / bits_per_second_
    uint64_t packets_sent_ = 0;
};

} // namespace sim
