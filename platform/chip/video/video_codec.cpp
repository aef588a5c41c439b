// MPEG-2 decoding through libavcodec, and the scaling of its pictures through libswscale.
#include "platform/chip/video/video_codec.h"

#include <emmintrin.h>

#include <cstring>
#include <deque>
#include <utility>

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

/// Converts a decoded picture to `width` x `lines` (0: its own size, the lines made even). False
/// when libswscale could not be set up.
bool convert(SwsContext *&scaler, const AVFrame &frame, unsigned width, unsigned lines,
             VideoCodec::Frame &picture)
{
    const unsigned w = width ? width : unsigned(frame.width) & ~1u;
    const unsigned h = lines ? lines : unsigned(frame.height) & ~1u;
    const int64_t pts = picture.pts;
    const uint64_t number = picture.picture;
    if (frame.format == AV_PIX_FMT_YUV420P && unsigned(frame.width) == w &&
        unsigned(frame.height) == h && w % 2 == 0 && h % 2 == 0) {
        // What libswscale would do, without its passes over the picture.
        picture = unscaled_nv12(frame, w, h);
    } else {
        scaler = sws_getCachedContext(scaler, frame.width, frame.height,
                                      static_cast<AVPixelFormat>(frame.format), int(w), int(h),
                                      AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return false;
        picture.luma.assign(size_t(w) * h, 0);
        picture.chroma.assign(size_t(w) * (h / 2), 0);
        picture.width = w;
        picture.lines = h;
        uint8_t *planes[4] = {picture.luma.data(), picture.chroma.data(), nullptr, nullptr};
        const int strides[4] = {int(w), int(w), 0, 0};
        sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    }
    picture.pts = pts;
    picture.type = picture_type(frame.pict_type);
    picture.picture = number;
    return true;
}

/// One libavcodec MPEG-2 decoder.
struct Decoder {
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;

    Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }

    /// `pixels` false: the pictures are parsed, not reconstructed.
    bool open(bool pixels)
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!context || !packet || !frame)
            return false;
        context->thread_count = 1;
        if (!pixels)
            context->skip_idct = AVDISCARD_ALL;
        return avcodec_open2(context, codec, nullptr) == 0;
    }
};

/// What a picture's data hold, from their start codes.
struct Layers {
    unsigned type = 0;     ///< of the first picture
    bool sequence = false; ///< a sequence header before it
    bool plain = true;     ///< one picture, with nothing but its extensions, user data and slices
    size_t picture_at = 0; ///< where the first picture starts: the headers are before it
};

Layers parse_layers(const uint8_t *data, size_t size)
{
    Layers layers;
    layers.picture_at = size;
    unsigned pictures = 0;
    bool first = true;
    for (size_t i = 0; i + 3 < size;) {
        const auto *one = static_cast<const uint8_t *>(std::memchr(data + i + 2, 1, size - i - 3));
        if (!one)
            break;
        const size_t k = size_t(one - data) - 2;
        i = k + 1;
        if (data[k] != 0 || data[k + 1] != 0)
            continue;
        const uint8_t code = data[k + 3];
        if (code == 0x00) {
            if (pictures++ == 0) {
                layers.picture_at = k;
                if (k + 5 < size)
                    layers.type = data[k + 5] >> 3 & 7;
            }
            if (!first && pictures == 1)
                layers.plain = false;
        } else if (code == 0xB3 && pictures == 0) {
            layers.sequence = true;
            layers.plain = false;
        } else if (!(code >= 0x01 && code <= 0xAF) && code != 0xB5 && code != 0xB2) {
            layers.plain = false;
        }
        first = false;
    }
    if (pictures != 1)
        layers.plain = false;
    return layers;
}

} // namespace

struct VideoCodec::State {
    /// The compressed data of one picture (a packet of libavcodec's parser), kept for `pixels`.
    struct Kept {
        std::vector<uint8_t> data;
        int64_t pts = NO_PTS;
        Layers layers;
        bool damaged = false;      ///< libavcodec had something to say about it
        uint64_t out_at = NOT_OUT; ///< the number of the data at which its picture came out
    };
    static constexpr uint64_t NOT_OUT = ~uint64_t(0);
    static constexpr uint64_t DRAINED = NOT_OUT - 1; ///< at the end of the stream
    static constexpr unsigned KEPT_KEY_PICTURES = 3;
    static constexpr size_t FEWEST_KEPT = 64; ///< more than the decoder model holds back
    static constexpr size_t MOST_KEPT = 400;

    const bool on_demand;
    Decoder main;
    AVCodecParserContext *parser = nullptr;

    // On demand.
    std::deque<Kept> kept;
    uint64_t first_kept = 0; ///< the number of kept.front()
    uint64_t next_number = 0;
    bool ended = false;            ///< a flush came: the next data start anew
    std::vector<uint8_t> sequence; ///< the headers before the last picture with a sequence header
    std::unique_ptr<Decoder> replay;
    uint64_t replay_from = 0;
    uint64_t replay_next = 0;
    uint64_t decoded_on_demand = 0;

    explicit State(bool on_demand) : on_demand(on_demand) {}
    ~State() { av_parser_close(parser); }

    bool open()
    {
        use_codec_log();
        parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        return parser && main.open(!on_demand);
    }

    Kept *find(uint64_t number)
    {
        if (number < first_kept || number - first_kept >= kept.size())
            return nullptr;
        return &kept[size_t(number - first_kept)];
    }

    bool key(const Kept &data) const
    {
        return data.layers.type == 1 && data.layers.sequence && !data.damaged;
    }

    /// Sends one packet of the parser's to the main decoder.
    void send(int64_t pts, unsigned width, unsigned lines, const std::function<void(Frame &&)> &out,
              bool with_pixels)
    {
        AVPacket &packet = *main.packet;
        if (!on_demand) {
            packet.pts = pts == NO_PTS ? AV_NOPTS_VALUE : pts;
            if (avcodec_send_packet(main.context, &packet) == 0)
                drain(width, lines, out, NOT_OUT, with_pixels);
            return;
        }
        if (std::exchange(ended, false)) {
            kept.clear();
            first_kept = next_number;
        }
        const uint64_t number = next_number++;
        Kept data;
        data.data.assign(packet.data, packet.data + packet.size);
        data.pts = pts;
        data.layers = parse_layers(packet.data, size_t(packet.size));
        if (data.layers.sequence)
            sequence.assign(packet.data, packet.data + data.layers.picture_at);
        kept.push_back(std::move(data));
        // The number stands for the time stamp: libavcodec hands it on to the picture.
        packet.pts = int64_t(number);
        main.context->skip_idct = with_pixels ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const uint64_t said = codec_messages();
        if (avcodec_send_packet(main.context, &packet) == 0)
            drain(width, lines, out, number, with_pixels);
        if (codec_messages() != said)
            kept.back().damaged = true;
        trim();
    }

    /// Drops what no picture that may still be wanted needs.
    void trim()
    {
        unsigned keys = 0;
        for (size_t i = kept.size(); i-- > 0;) {
            if (key(kept[i]) && ++keys >= KEPT_KEY_PICTURES && kept.size() - i >= FEWEST_KEPT) {
                kept.erase(kept.begin(), kept.begin() + long(i));
                first_kept += i;
                break;
            }
        }
        if (kept.size() > MOST_KEPT) {
            // No whole I-picture to start from: the replaying decoder follows the stream, so
            // that it is as the main one when a picture is wanted.
            follow(first_kept + kept.size() - FEWEST_KEPT);
            while (kept.size() > FEWEST_KEPT && first_kept < replay_next) {
                kept.pop_front();
                ++first_kept;
            }
        }
    }

    /// Starts the replaying decoder at kept data `start`, a whole I-picture or the first data
    /// since a flush (after the headers seen last, when they have none). False when libavcodec
    /// could not be set up.
    bool restart(uint64_t start)
    {
        replay = std::make_unique<Decoder>();
        if (!replay->open(true)) {
            replay.reset();
            return false;
        }
        replay_from = replay_next = start;
        if (!key(*find(start)) && !find(start)->layers.sequence && !sequence.empty()) {
            const QuietCodecLog quiet(replay->context);
            Frame none{};
            replay_send(replay_packet(sequence.data(), sequence.size(), AV_NOPTS_VALUE), NOT_OUT,
                        none);
        }
        return true;
    }

    void follow(uint64_t until)
    {
        if (!replay && !restart(first_kept))
            return;
        const QuietCodecLog quiet(replay->context);
        Frame none{};
        while (replay_next < until) {
            const uint64_t j = replay_next++;
            const Kept &data = *find(j);
            if (data.layers.type == 3 && data.layers.plain)
                continue;
            replay_send(replay_packet(data.data.data(), data.data.size(), int64_t(j)), NOT_OUT,
                        none);
        }
    }

    void drain(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out,
               uint64_t at, bool with_pixels)
    {
        AVFrame *frame = main.frame;
        while (avcodec_receive_frame(main.context, frame) == 0) {
            Frame picture{{}, {}, frame->pts == AV_NOPTS_VALUE ? NO_PTS : frame->pts, 0, 0, 0, 0};
            if (on_demand) {
                const uint64_t number = uint64_t(frame->pts);
                Kept *data = frame->pts == AV_NOPTS_VALUE ? nullptr : find(number);
                picture.pts = data ? data->pts : NO_PTS;
                if (data) {
                    data->out_at = at;
                    if (frame->decode_error_flags)
                        data->damaged = true;
                }
                if (!with_pixels) {
                    picture.width = width ? width : unsigned(frame->width) & ~1u;
                    picture.lines = lines ? lines : unsigned(frame->height) & ~1u;
                    picture.type = picture_type(frame->pict_type);
                    picture.picture = data ? number + 1 : 0;
                    out(std::move(picture));
                    continue;
                }
            }
            if (convert(main.scaler, *frame, width, lines, picture))
                out(std::move(picture));
        }
    }

    /// Sends kept data `number` to the replaying decoder; the picture `wanted` comes out into
    /// `frame`.
    bool replay_send(const AVPacket *packet, uint64_t wanted, Frame &frame)
    {
        bool found = false;
        if (avcodec_send_packet(replay->context, packet) != 0)
            return false;
        while (avcodec_receive_frame(replay->context, replay->frame) == 0) {
            ++decoded_on_demand;
            if (replay->frame->pts != int64_t(wanted))
                continue;
            found = convert(replay->scaler, *replay->frame, frame.width, frame.lines, frame);
        }
        return found;
    }

    /// The replaying decoder's packet made to stand for `size` bytes at `data`.
    AVPacket *replay_packet(const uint8_t *data, size_t size, int64_t pts)
    {
        av_packet_unref(replay->packet);
        replay->packet->data = const_cast<uint8_t *>(data);
        replay->packet->size = int(size);
        replay->packet->pts = pts;
        return replay->packet;
    }

    bool pixels(Frame &frame)
    {
        if (!on_demand || frame.picture == 0)
            return !frame.luma.empty();
        const uint64_t number = frame.picture - 1;
        const Kept *wanted = find(number);
        if (!wanted || wanted->out_at == NOT_OUT)
            return false;
        const bool reference = wanted->layers.type == 1 || wanted->layers.type == 2;
        // The data to start from: before the references a B-picture needs, the last whole
        // I-picture with a sequence header.
        uint64_t from = number;
        if (wanted->layers.type == 3) {
            unsigned references = 0;
            for (uint64_t j = number; j > first_kept && references < 2;) {
                const unsigned type = find(--j)->layers.type;
                if (type == 1 || type == 2) {
                    ++references;
                    from = j;
                }
            }
        }
        uint64_t start = first_kept;
        for (uint64_t j = from + 1; j-- > first_kept;) {
            if (key(*find(j))) {
                start = j;
                break;
            }
        }
        const uint64_t last =
            wanted->out_at == DRAINED ? first_kept + kept.size() - 1 : wanted->out_at;
        // A replay under way serves when it began at or before the start and has not passed the
        // picture (a reference comes out only at the next one).
        const bool goes_on = replay && replay_from <= start && start <= replay_next &&
                             replay_next <= last && (number >= replay_next || reference);
        if (!goes_on && !restart(start))
            return false;
        const QuietCodecLog quiet(replay->context);
        bool found = false;
        while (!found && replay_next <= last) {
            const uint64_t j = replay_next++;
            const Kept &data = *find(j);
            if (j != number && data.layers.type == 3 && data.layers.plain)
                continue; // no other picture refers to it
            found = replay_send(replay_packet(data.data.data(), data.data.size(), int64_t(j)),
                                number, frame);
        }
        if (!found && wanted->out_at == DRAINED) {
            found = replay_send(nullptr, number, frame);
            replay.reset();
        }
        return found;
    }
};

VideoCodec::VideoCodec(bool on_demand) : state_(std::make_unique<State>(on_demand))
{
    if (!state_->open())
        state_.reset();
}

VideoCodec::~VideoCodec() = default;

bool VideoCodec::feed(const uint8_t *data, size_t size, int64_t pts, unsigned width, unsigned lines,
                      const std::function<void(Frame &&)> &out, bool with_pixels)
{
    if (!state_)
        return false;
    AVPacket *packet = state_->main.packet;
    while (size > 0) {
        const int used = av_parser_parse2(state_->parser, state_->main.context, &packet->data,
                                          &packet->size, data, int(size),
                                          pts == NO_PTS ? AV_NOPTS_VALUE : pts, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return true;
        data += used;
        size -= size_t(used);
        pts = NO_PTS;
        if (packet->size > 0) {
            const int64_t parsed = state_->parser->pts;
            state_->send(parsed == AV_NOPTS_VALUE ? NO_PTS : parsed, width, lines, out,
                         with_pixels);
        }
    }
    return true;
}

void VideoCodec::finish(unsigned width, unsigned lines, const std::function<void(Frame &&)> &out,
                        bool with_pixels)
{
    if (!state_)
        return;
    // What the parser holds back for want of the next start code, then the decoder's last picture.
    AVPacket *packet = state_->main.packet;
    av_parser_parse2(state_->parser, state_->main.context, &packet->data, &packet->size, nullptr, 0,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (packet->size > 0) {
        const int64_t parsed = state_->parser->pts;
        state_->send(parsed == AV_NOPTS_VALUE ? NO_PTS : parsed, width, lines, out, with_pixels);
    }
    if (avcodec_send_packet(state_->main.context, nullptr) == 0)
        state_->drain(width, lines, out, State::DRAINED, with_pixels);
    flush();
}

void VideoCodec::flush()
{
    if (!state_)
        return;
    avcodec_flush_buffers(state_->main.context);
    av_parser_close(state_->parser);
    state_->parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    state_->ended = true;
    state_->replay.reset();
}

bool VideoCodec::pixels(Frame &frame)
{
    return state_ && state_->pixels(frame);
}

uint64_t VideoCodec::pictures_decoded_on_demand() const
{
    return state_ ? state_->decoded_on_demand : 0;
}

} // namespace sim
