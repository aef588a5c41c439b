// MPEG audio frame headers, and the decoding of whole frames through libavcodec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim
{

/// The fields of a 4-byte MPEG audio frame header that the decoder needs.
struct MpegAudioHeader {
    unsigned layer = 0;       ///< 1, 2 or 3
    unsigned sample_rate = 0; ///< Hz
    unsigned samples = 0;     ///< per channel in one frame
    size_t bytes = 0;         ///< the whole frame
    unsigned mode = 0;        ///< 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel

    /// False when the bytes are not a header of a frame that can be decoded (free format and
    /// reserved values included).
    static bool parse(const uint8_t *bytes, MpegAudioHeader &header);
};

/// An AC-3 sync frame's length in bytes from its first five bytes, 0 when they are none.
size_t ac3_frame_bytes(const uint8_t *bytes);

class AudioCodec
{
public:
    AudioCodec();
    ~AudioCodec();
    AudioCodec(const AudioCodec &) = delete;
    AudioCodec &operator=(const AudioCodec &) = delete;

    /// Decodes one whole frame into interleaved 16-bit stereo samples at the frame's own rate
    /// (a single channel is given to both sides). False when libavcodec rejects the frame.
    bool decode(const uint8_t *frame, const MpegAudioHeader &header, std::vector<int16_t> &stereo);
    void flush();

private:
    struct State;
    std::unique_ptr<State> layers_[3];
};

} // namespace sim
