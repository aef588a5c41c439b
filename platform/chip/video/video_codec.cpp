// MPEG-2 decoding through libavcodec, and the scaling of its pictures through libswscale.
#include "platform/chip/video/video_codec.h"

#include <emmintrin.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/chip/video/codec_log.h"

namespace sim
{

namespace
{

unsigned picture_type(AVPictureType type)
{
    switch (type) {
    case AV_PICTURE_TYPE_I:
        return 1;
    case AV_PICTURE_TYPE_P:
        return 2;
    case AV_PICTURE_TYPE_B:
        return 3;
    default:
        return 0;
    }
}

/// A picture of the frame buffer's size as the conversion to NV12 makes it without scaling: the
/// luma rows as they are, each chroma row the Cb and Cr bytes in turn. Built by appending, so that
/// no byte is written twice.
VideoCodec::Frame unscaled_nv12(const AVFrame &frame, unsigned width, unsigned lines)
{
    VideoCodec::Frame picture{{}, {}, 0, width, lines, 0};
    picture.luma.reserve(size_t(width) * lines);
    for (unsigned y = 0; y < lines; ++y) {
        const uint8_t *row = frame.data[0] + ptrdiff_t(y) * frame.linesize[0];
        picture.luma.insert(picture.luma.end(), row, row + width);
    }
    picture.chroma.reserve(size_t(width) * (lines / 2));
    std::vector<uint8_t> pairs(width);
    for (unsigned y = 0; y < lines / 2; ++y) {
        const uint8_t *cb = frame.data[1] + ptrdiff_t(y) * frame.linesize[1];
        const uint8_t *cr = frame.data[2] + ptrdiff_t(y) * frame.linesize[2];
        unsigned x = 0;
        for (; x + 16 <= width / 2; x += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + x));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&pairs[2 * x]), _mm_unpacklo_epi8(b, r));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&pairs[2 * x + 16]),
                             _mm_unpackhi_epi8(b, r));
        }
        for (; x < width / 2; ++x) {
            pairs[2 * x] = cb[x];
            pairs[2 * x + 1] = cr[x];
        }
        picture.chroma.insert(picture.chroma.end(), pairs.begin(), pairs.end());
    }
    return picture;
}

} // namespace

struct VideoCodec::State {
    const AVCodec *codec = nullptr;
    AVCodecContext *context = nullptr;
    AVCodecParserContext *parser = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_parser_close(parser);
        avcodec_free_context(&context);
    }

    bool open()
    {
        use_codec_log();
        codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!context || !parser || !packet || !frame)
            return false;
        context->thread_count = 1;
        return avcodec_open2(context, codec, nullptr) == 0;
    }

    void drain(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out)
    {
        while (avcodec_receive_frame(context, frame) == 0) {
            const unsigned w = width ? width : unsigned(frame->width) & ~1u;
            const unsigned h = lines ? lines : unsigned(frame->height) & ~1u;
            const int64_t pts = frame->pts == AV_NOPTS_VALUE ? NO_PTS : frame->pts;
            if (frame->format == AV_PIX_FMT_YUV420P && unsigned(frame->width) == w &&
                unsigned(frame->height) == h && w % 2 == 0 && h % 2 == 0) {
                // What libswscale would do, without its passes over the picture.
                Frame picture = unscaled_nv12(*frame, w, h);
                picture.pts = pts;
                picture.type = picture_type(frame->pict_type);
                out(std::move(picture));
                continue;
            }
            scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), int(w), int(h),
                                          AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                continue;
            Frame picture{std::vector<uint8_t>(size_t(w) * h),
                          std::vector<uint8_t>(size_t(w) * (h / 2)),
                          pts,
                          w,
                          h,
                          picture_type(frame->pict_type)};
            uint8_t *planes[4] = {picture.luma.data(), picture.chroma.data(), nullptr, nullptr};
            const int strides[4] = {int(w), int(w), 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            out(std::move(picture));
        }
    }
};

VideoCodec::VideoCodec() : state_(std::make_unique<State>())
{
    if (!state_->open())
        state_.reset();
}

VideoCodec::~VideoCodec() = default;

bool VideoCodec::feed(const uint8_t *data, size_t size, int64_t pts, unsigned width, unsigned lines,
                      const std::function<void(Frame &&)> &out)
{
    if (!state_)
        return false;
    while (size > 0) {
        const int used = av_parser_parse2(state_->parser, state_->context, &state_->packet->data,
                                          &state_->packet->size, data, int(size),
                                          pts == NO_PTS ? AV_NOPTS_VALUE : pts, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return true;
        data += used;
        size -= size_t(used);
        pts = NO_PTS;
        if (state_->packet->size > 0) {
            state_->packet->pts = state_->parser->pts;
            if (avcodec_send_packet(state_->context, state_->packet) == 0)
                state_->drain(width, lines, out);
        }
    }
    return true;
}

void VideoCodec::finish(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out)
{
    if (!state_)
        return;
    // What the parser holds back for want of the next start code, then the decoder's last picture.
    av_parser_parse2(state_->parser, state_->context, &state_->packet->data, &state_->packet->size,
                     nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (state_->packet->size > 0 && avcodec_send_packet(state_->context, state_->packet) == 0)
        state_->drain(width, lines, out);
    if (avcodec_send_packet(state_->context, nullptr) == 0)
        state_->drain(width, lines, out);
    flush();
}

void VideoCodec::flush()
{
    if (!state_)
        return;
    avcodec_flush_buffers(state_->context);
    av_parser_close(state_->parser);
    state_->parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
}

} // namespace sim
