// What the decoder models' benchmarks share: their input files, and the floor they are measured
// against, libavcodec decoding the same elementary stream alone.
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decoder_bench
{

inline std::vector<uint8_t> read_file(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Parses and decodes the whole elementary stream on one thread, as libavcodec alone does, and
/// gives each decoded frame to `picture`.
template <typename Picture>
void decode_alone(const std::vector<uint8_t> &stream, AVCodecID codec_id, Picture &&picture)
{
    const AVCodec *codec = avcodec_find_decoder(codec_id);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVCodecParserContext *parser = av_parser_init(codec_id);
    const uint8_t *data = stream.data();
    size_t left = stream.size();
    while (left > 0) {
        const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data,
                                          int(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= size_t(used);
        if (packet->size > 0 && avcodec_send_packet(context, packet) == 0)
            while (avcodec_receive_frame(context, frame) == 0)
                picture(*frame);
    }
    // What the parser holds back for want of the next start code, and the decoder's last
    // picture: the whole of a stream of one picture.
    av_parser_parse2(parser, context, &packet->data, &packet->size, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (packet->size > 0)
        avcodec_send_packet(context, packet);
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) == 0)
        picture(*frame);
    av_parser_close(parser);
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

/// Each iteration parses and decodes the whole elementary stream in the file on one thread. The
/// frames decoded in a pass.
inline uint64_t libavcodec_alone(benchmark::State &state, const char *file, AVCodecID codec_id)
{
    const std::vector<uint8_t> stream = read_file(file);
    uint64_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        decode_alone(stream, codec_id, [&frames](const AVFrame &frame) {
            benchmark::DoNotOptimize(frame.data[0]);
            ++frames;
        });
    }
    return frames;
}

} // namespace decoder_bench
