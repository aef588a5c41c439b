// Builds the transport stream of one transponder.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "tools/tsbuild/network.h"

namespace tsbuild
{

/// The files that the description names are looked for in `media_dir`. The elementary streams of
/// services with a `scramble` line are scrambled, unless `clear`. Throws Error.
Bytes build_stream(const Network &network, const Transponder &transponder,
                   const std::filesystem::path &media_dir = {}, bool clear = false);
/// Scrambles the packets of the services' elementary streams that have a `scramble` line.
void scramble_stream(const Transponder &transponder, Bytes &stream);

/// The scrambling of scramble_stream for a stream that runs on as a loop of `loop_packets`
/// packets of the transponder's duration: a packet's period is that of its place in the loop.
/// A looping player that moves the time stamps on scrambles after that, as a head-end does.
class Scrambler
{
public:
    Scrambler(const Transponder &transponder, size_t loop_packets);
    ~Scrambler();
    Scrambler(const Scrambler &) = delete;
    Scrambler &operator=(const Scrambler &) = delete;

    /// No service of the transponder is scrambled.
    bool empty() const { return services_.empty(); }
    /// Scrambles `count` packets in place, the first being packet `first` of the stream.
    void scramble(uint8_t *packets, size_t count, uint64_t first) const;

private:
    struct Keys;
    std::vector<std::unique_ptr<Keys>> services_;
    std::vector<int8_t> service_of_pid_; ///< the index in services_, -1 none
    size_t loop_packets_;
    double packet_us_ = 0;
};

/// Throws Error (for `line`) when the file cannot be read.
Bytes read_file(const std::filesystem::path &path, int line = 0);

} // namespace tsbuild
