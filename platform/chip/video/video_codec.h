// An MPEG-2 video elementary-stream decoder on libavcodec, with the scaling to a frame buffer.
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
    /// picture coding type: 1 I, 2 P, 3 B (0 unknown).
    struct Frame {
        std::vector<uint8_t> luma;
        std::vector<uint8_t> chroma;
        int64_t pts;
        unsigned width = 0;
        unsigned lines = 0;
        unsigned type = 0;
    };
    static constexpr int64_t NO_PTS = -1;

    VideoCodec();
    ~VideoCodec();
    VideoCodec(const VideoCodec &) = delete;
    VideoCodec &operator=(const VideoCodec &) = delete;

    /// Decodes stream bytes; each picture that comes out (in display order) goes to `out`,
    /// scaled to `width` x `lines` (0 and 0: its own size, the lines made even). False when
    /// libavcodec could not be set up.
    bool feed(const uint8_t *data, size_t size, int64_t pts, unsigned width, unsigned lines,
              const std::function<void(Frame &&)> &out);
    /// The end of the stream: the pictures still held come out, and the decoder is ready for a new
    /// stream.
    void finish(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out);
    /// Forgets everything under way, as after a jump in the stream.
    void flush();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sim
