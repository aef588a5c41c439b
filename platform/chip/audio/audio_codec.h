// MPEG audio frame headers, and the decoding of whole frames through libavcodec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
    /// Takes a whole frame without decoding it, for a decoder that no one listens to, where what
    /// decoding would answer is sure without libavcodec: a frame of layer I or II whose header
    /// parses decodes into `header.samples` samples (libavcodec rejects none of them). The frame
    /// is kept for `catch_up`. False, with nothing taken, for layer III (only decoding can judge
    /// its frames) and for a layer whose decoder could not be set up: such a frame is decoded.
    bool skip(const uint8_t *frame, const MpegAudioHeader &header);
    /// Decodes the frames skipped since the last flush, in order, so that the frames decoded next
    /// come out as if none had been skipped; the samples of the last `wanted` of them are handed
    /// back, oldest first, each with its frame's sample rate. Only the last `KEPT_BYTES` of the
    /// skipped frames are kept: of a longer run the decoder starts over at the first kept one.
    std::vector<std::pair<std::vector<int16_t>, unsigned>> catch_up(size_t wanted);
    void flush();

    static constexpr size_t KEPT_BYTES = 1 << 22;

private:
    struct State;
    std::unique_ptr<State> layers_[3];
    std::deque<std::vector<uint8_t>> skipped_; ///< whole frames, oldest first
    size_t skipped_bytes_ = 0;
    bool skipped_lost_ = false; ///< frames skipped since the flush are no longer kept
};

} // namespace sim
