// An MPEG-2 video elementary-stream decoder on libavcodec, with the scaling to a frame buffer.
//
// A decoder made to decode on demand works out every picture that comes out, its order, time
// stamp and coding type as a whole decoder does, but without the pixels: the pictures come out
// without them, each with its number. From a whole I-picture on, while the pictures are simple
// frame pictures with their slices and headers in order, it goes by the rules of libavcodec's
// MPEG-2 decoder (an I- or P-picture comes out when the next one is decoded, a B-picture at once)
// and libavcodec sees no data; for any other picture libavcodec parses the data without
// reconstructing them (skip_idct), caught up first from two whole I-pictures back, and what it
// says is printed.
// It keeps the compressed data from some I-pictures back, and `pixels` decodes a picture from
// there when someone wants to see it: from the last I-picture with a sequence header that came
// whole before the references the picture needs (so the leading B-pictures of an open GOP come out
// right), on a second libavcodec decoder whose messages are not printed again. That decoder goes
// on from where it stopped when the next picture wanted lies ahead of it, and skips the
// B-pictures that no one asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim
{

class VideoCodec
{
public:
    /// A decoded picture scaled to `width` x `lines`: luma rows, then interleaved Cb/Cr rows for
    /// every second line. `pts` is that of the data the picture began in, or NO_PTS. `type` is the
    /// picture coding type: 1 I, 2 P, 3 B (0 unknown). A picture that came out without its pixels
    /// has empty rows and a `picture` number other than 0, for `pixels`.
    struct Frame {
        std::vector<uint8_t> luma;
        std::vector<uint8_t> chroma;
        int64_t pts;
        unsigned width = 0;
        unsigned lines = 0;
        unsigned type = 0;
        uint64_t picture = 0;
    };
    static constexpr int64_t NO_PTS = -1;

    /// `on_demand`: the pictures come out without their pixels (unless `feed` asks for them).
    /// libavcodec is set up (and loaded, codec_library.h) at the first `feed`.
    explicit VideoCodec(bool on_demand = false);
    ~VideoCodec();
    VideoCodec(const VideoCodec &) = delete;
    VideoCodec &operator=(const VideoCodec &) = delete;

    /// Decodes stream bytes; each picture that comes out (in display order) goes to `out`,
    /// scaled to `width` x `lines` (0 and 0: its own size, the lines made even). False when
    /// libavcodec could not be set up. `with_pixels`: the pictures of these bytes come out with
    /// their pixels even on demand (their references must have been decoded so too).
    bool feed(const uint8_t *data, size_t size, int64_t pts, unsigned width, unsigned lines,
              const std::function<void(Frame &&)> &out, bool with_pixels = false);
    /// The end of the stream: the pictures still held come out, and the decoder is ready for a new
    /// stream.
    void finish(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out,
                bool with_pixels = false);
    /// Forgets everything under way, as after a jump in the stream. The data kept for `pixels`
    /// stays until new data come.
    void flush();

    /// The data fed next follow a gap or damage in the stream: the pictures they reach are not
    /// decoded from on demand as whole I-pictures.
    void damaged();
    /// Fills in the pixels of a picture that came out without them, at the size it came out with.
    /// False when its data are no longer kept.
    bool pixels(Frame &frame);
    /// Pictures that `pixels` decoded on its way (the ones asked for among them), for benchmarks.
    uint64_t pictures_decoded_on_demand() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sim
