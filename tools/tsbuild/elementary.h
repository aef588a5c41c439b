// Elementary streams: cuts MPEG-2 video and MPEG audio files into their timed frames.
#pragma once

#include <span>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

struct Frame {
    std::span<const uint8_t> bytes; ///< inside the file
    int reorder;                    ///< how many frame times after its decoding it is presented
};

struct ElementaryStream {
    uint8_t stream_id; ///< of its PES packets
    /// A frame lasts `numerator / denominator` seconds.
    uint32_t numerator;
    uint32_t denominator;
    std::vector<Frame> frames; ///< in coded order; one at least
};

/// Frame pictures, from a sequence header on. Throws Error (for `line`) for anything else.
ElementaryStream read_video(const Bytes &file, int line);
/// Layer II of MPEG-1 at one sampling rate. Throws Error (for `line`) for anything else.
ElementaryStream read_audio(const Bytes &file, int line);

} // namespace tsbuild
