// MPEG audio frame headers, the decoding of whole frames through libavcodec, and their
// resampling to the output rate through libswresample.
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
    /// The decoder of layer `number` (1 to 3), or null where libavcodec has none.
    State *layer(unsigned number);
    std::unique_ptr<State> layers_[3];
    bool set_up_[3] = {};
    std::deque<std::vector<uint8_t>> skipped_; ///< whole frames, oldest first
    size_t skipped_bytes_ = 0;
    bool skipped_lost_ = false; ///< frames skipped since the flush are no longer kept
};

/// Brings decoded frames, one after the other, from their own rate to the output rate. The phase
/// is kept from frame to frame: a run of frames at one rate comes out at its exact length at the
/// output rate (a frame's share is rounded down, and what is left over goes to the next), and the
/// filter runs on across the frames' edges.
class FrameResampler
{
public:
    explicit FrameResampler(unsigned output_rate);
    ~FrameResampler();
    FrameResampler(const FrameResampler &) = delete;
    FrameResampler &operator=(const FrameResampler &) = delete;

    /// The stereo samples at the output rate that the next frame of `in` samples at `rate` makes;
    /// counts the frame. A frame of another rate than the one before starts the count over.
    size_t length(size_t in, unsigned rate);
    /// The samples of a frame counted by `length`, at `rate`, as `length` samples at the output
    /// rate. Samples still inside the filter when a frame ends come with the next frame; the
    /// filter's delay is made up once with silence at the start.
    std::vector<int16_t> convert(std::vector<int16_t> stereo, unsigned rate, size_t length);
    /// The next frame starts a new run: the count and the filter start over.
    void reset();
    /// The filter starts over (for frames counted but not converted), the count goes on.
    void restart_filter();

private:
    unsigned output_rate_;
    unsigned counted_rate_ = 0;
    uint64_t counted_in_ = 0;  ///< samples of the run counted so far
    uint64_t counted_out_ = 0; ///< output samples given for them
    struct Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace sim
