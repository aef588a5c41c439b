// MPEG-2 decoding through libavcodec, and the scaling of its pictures through libswscale.
#include "platform/chip/video/video_codec.h"

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <deque>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/chip/video/codec_library.h"
#include "platform/chip/video/codec_log.h"
#include "platform/chip/video/start_code.h"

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
        scaler = codec_library().sws_getCachedContext(
            scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), int(w),
            int(h), AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return false;
        picture.luma.assign(size_t(w) * h, 0);
        picture.chroma.assign(size_t(w) * (h / 2), 0);
        picture.width = w;
        picture.lines = h;
        uint8_t *planes[4] = {picture.luma.data(), picture.chroma.data(), nullptr, nullptr};
        const int strides[4] = {int(w), int(w), 0, 0};
        codec_library().sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes,
                                  strides);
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
        if (!context && !packet && !frame && !scaler)
            return; // never opened: nothing to ask libavcodec for
        codec_library().sws_freeContext(scaler);
        codec_library().av_frame_free(&frame);
        codec_library().av_packet_free(&packet);
        codec_library().avcodec_free_context(&context);
    }

    /// `pixels` false: the pictures are parsed, not reconstructed.
    bool open(bool pixels)
    {
        const AVCodec *codec = codec_library().avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec)
            return false;
        context = codec_library().avcodec_alloc_context3(codec);
        packet = codec_library().av_packet_alloc();
        frame = codec_library().av_frame_alloc();
        if (!context || !packet || !frame)
            return false;
        context->thread_count = 1;
        if (!pixels)
            context->skip_idct = AVDISCARD_ALL;
        return codec_library().avcodec_open2(context, codec, nullptr) == 0;
    }
};

/// What a picture's data hold, from their start codes.
struct Layers {
    unsigned type = 0;     ///< of the first picture
    bool sequence = false; ///< a sequence header before it
    bool plain = true;     ///< one picture, with nothing but its extensions, user data and slices
    /// One frame picture (not a field), I, P or B, with its coding extension and its slices from
    /// the first row on, after nothing but a sequence header and its extension (not low delay), a
    /// GOP header and user data: a picture whose coming out the decoder model knows.
    bool simple = false;
    size_t picture_at = 0;          ///< where the first picture starts: the headers are before it
    std::array<uint8_t, 8> sizes{}; ///< the sequence header's first bytes: size, rate, buffer
};

Layers parse_layers(const uint8_t *data, size_t size)
{
    Layers layers;
    layers.picture_at = size;
    unsigned pictures = 0;
    unsigned structure = 0;
    bool first = true;
    bool odd = false;
    bool low_delay = false;
    bool slices = false;
    bool first_row = false;
    // Each start code with its code byte in the data.
    const size_t last = size > 3 ? size - 3 : 0;
    // After the first slice the other slices change nothing: only the other codes are looked for.
    const auto next = [&](size_t from) {
        return slices ? find_start_code_of<NotSlice>(data, from, last)
                      : find_start_code(data, from, last);
    };
    for (size_t k = next(0); k < last; k = next(k + 1)) {
        const uint8_t code = data[k + 3];
        const auto byte = [&](size_t n) -> unsigned { return k + n < size ? data[k + n] : 0; };
        if (code == 0x00) {
            if (pictures++ == 0) {
                layers.picture_at = k;
                layers.type = byte(5) >> 3 & 7;
            }
            if (!first && pictures == 1)
                layers.plain = false;
        } else if (code >= 0x01 && code <= 0xAF) {
            odd = odd || pictures == 0;
            if (!std::exchange(slices, true))
                first_row = code == 0x01;
        } else if (code == 0xB5) {
            const unsigned id = byte(4) >> 4;
            if (id == 1)
                low_delay = byte(9) >> 7;
            else if (id == 8 && pictures == 1 && structure == 0)
                structure = byte(6) & 3;
            odd = odd || (pictures > 0 && id != 8 && id != 3 && id != 7);
        } else if (code == 0xB3) {
            layers.plain = false;
            odd = odd || pictures > 0;
            if (pictures == 0) {
                layers.sequence = true;
                for (size_t n = 0; n < layers.sizes.size(); ++n)
                    layers.sizes[n] = uint8_t(byte(4 + n));
            }
        } else if (code == 0xB8) {
            layers.plain = false;
            odd = odd || pictures > 0;
        } else if (code != 0xB2) {
            layers.plain = false;
            odd = true;
        }
        first = false;
    }
    if (pictures != 1)
        layers.plain = false;
    layers.simple = pictures == 1 && layers.type >= 1 && layers.type <= 3 && structure == 3 &&
                    slices && first_row && !odd && !low_delay;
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
    bool opened = false; ///< libavcodec is set up
    Decoder main;
    AVCodecParserContext *parser = nullptr;

    // On demand.
    std::deque<Kept> kept;
    uint64_t first_kept = 0; ///< the number of kept.front()
    uint64_t next_number = 0;
    bool ended = false;            ///< a flush came: the next data start anew
    bool sequence_seen = false;    ///< the main decoder has had a sequence header
    std::vector<uint8_t> sequence; ///< the headers before the last picture with a sequence header
    std::unique_ptr<Decoder> replay;
    bool replay_live = false; ///< the replaying decoder is where replay_next says
    /// Locked: the pictures' coming out is worked out from their layers, and the main decoder
    /// sees no data; it catches up (resync) when a picture comes that is not simple.
    bool locked = false;
    unsigned references = 0; ///< the main decoder's, 0 to 2
    uint64_t held = NOT_OUT; ///< the reference picture that comes out at the next one
    std::array<uint8_t, 8> sizes{};
    bool sizes_known = false;
    unsigned damage_ahead = 0; ///< the next pictures' data are damaged
    uint64_t replay_from = 0;
    uint64_t replay_next = 0;
    uint64_t decoded_on_demand = 0;

    explicit State(bool on_demand) : on_demand(on_demand) {}
    ~State()
    {
        if (parser)
            codec_library().av_parser_close(parser);
    }

    /// Sets libavcodec up, at the first data: a board that shows no picture need not load it.
    /// False when it could not be set up.
    bool open()
    {
        opened = true;
        use_codec_log();
        parser = codec_library().av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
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
        if (!sequence_seen) {
            // Before the first sequence header the decoder has no picture size: the chip skips
            // such pictures, and so does this model, rather than hand libavcodec a picture of 0x0
            // (which it refuses with a message and nothing else).
            if (!parse_layers(packet.data, size_t(packet.size)).sequence)
                return;
            sequence_seen = true;
        }
        if (!on_demand) {
            packet.pts = pts == NO_PTS ? AV_NOPTS_VALUE : pts;
            if (codec_library().avcodec_send_packet(main.context, &packet) == 0)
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
        if (damage_ahead > 0) {
            --damage_ahead;
            data.damaged = true;
        }
        const bool new_sizes = data.layers.sequence && sizes_known && data.layers.sizes != sizes;
        if (data.layers.sequence) {
            sequence.assign(packet.data, packet.data + data.layers.picture_at);
            sizes = data.layers.sizes;
            sizes_known = true;
        }
        kept.push_back(std::move(data));
        const bool simple =
            kept.back().layers.simple && !new_sizes && !with_pixels && width != 0 && lines != 0;
        if (locked && simple && predict(number, width, lines, out)) {
            trim();
            return;
        }
        if (locked)
            resync(number);
        decode(number, width, lines, out, with_pixels);
        trim();
    }

    /// The main decoder takes kept data `number`.
    void decode(uint64_t number, unsigned width, unsigned lines,
                const std::function<void(Frame &&)> &out, bool with_pixels)
    {
        AVPacket &packet = *main.packet;
        Kept &data = *find(number);
        // The number stands for the time stamp: libavcodec hands it on to the picture.
        packet.pts = int64_t(number);
        main.context->skip_idct = with_pixels ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const uint64_t said = codec_messages();
        std::vector<uint64_t> came_out;
        if (codec_library().avcodec_send_packet(main.context, &packet) == 0)
            drain(width, lines, out, number, with_pixels, &came_out);
        if (codec_messages() != said)
            data.damaged = true;
        // A whole I-picture whose coming out was as the rules have it: they go on from here.
        if (key(data) && data.layers.simple && !with_pixels && came_out.size() <= 1) {
            const Kept *before = came_out.empty() ? nullptr : find(came_out[0]);
            if (!before || before->layers.type == 1 || before->layers.type == 2) {
                locked = true;
                references = before ? 2 : 1;
                held = number;
            }
        }
    }

    /// The picture comes out as libavcodec's MPEG-2 decoder would have it: an I- or P-picture
    /// is held until the next one comes, when the one held before comes out; a B-picture comes
    /// out at once. False when the decoder would do something else.
    bool predict(uint64_t number, unsigned width, unsigned lines,
                 const std::function<void(Frame &&)> &out)
    {
        const unsigned type = find(number)->layers.type;
        if ((type == 3 && references < 2) || (type == 2 && references == 0))
            return false;
        const auto give_out = [&](uint64_t picture) {
            Kept *data = find(picture);
            if (!data)
                return;
            data->out_at = number;
            out(Frame{{}, {}, data->pts, width, lines, data->layers.type, picture + 1});
        };
        if (type == 3) {
            give_out(number);
            return true;
        }
        if (held != NOT_OUT)
            give_out(held);
        held = number;
        references = std::min(references + 1, 2u);
        return true;
    }

    /// The main decoder made as if it had taken the kept data before `number`: flushed, then
    /// given them from two whole I-pictures back (or the first kept), saying nothing again.
    void resync(uint64_t number)
    {
        locked = false;
        codec_library().avcodec_flush_buffers(main.context);
        uint64_t start = first_kept;
        unsigned keys = 0;
        for (uint64_t j = number; j-- > first_kept;) {
            if (key(*find(j)) && ++keys == 2) {
                start = j;
                break;
            }
        }
        const QuietCodecLog quiet(main.context);
        main.context->skip_idct = AVDISCARD_ALL;
        const auto take = [&](const uint8_t *bytes, size_t size, int64_t pts) {
            AVPacket &packet = *main.packet;
            packet.data = const_cast<uint8_t *>(bytes);
            packet.size = int(size);
            packet.pts = pts;
            if (codec_library().avcodec_send_packet(main.context, &packet) == 0)
                while (codec_library().avcodec_receive_frame(main.context, main.frame) == 0) {
                }
        };
        const uint8_t *parsed = main.packet->data;
        const int parsed_size = main.packet->size;
        if (!key(*find(start)) && !find(start)->layers.sequence && !sequence.empty())
            take(sequence.data(), sequence.size(), AV_NOPTS_VALUE);
        for (uint64_t j = start; j < number; ++j)
            take(find(j)->data.data(), find(j)->data.size(), int64_t(j));
        main.packet->data = const_cast<uint8_t *>(parsed);
        main.packet->size = parsed_size;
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
        if (replay) {
            codec_library().avcodec_flush_buffers(replay->context);
        } else {
            replay = std::make_unique<Decoder>();
            if (!replay->open(true)) {
                replay.reset();
                return false;
            }
        }
        replay_live = true;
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
        if (!replay_live && !restart(first_kept))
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
               uint64_t at, bool with_pixels, std::vector<uint64_t> *came_out = nullptr)
    {
        AVFrame *frame = main.frame;
        while (codec_library().avcodec_receive_frame(main.context, frame) == 0) {
            Frame picture{{}, {}, frame->pts == AV_NOPTS_VALUE ? NO_PTS : frame->pts, 0, 0, 0, 0};
            if (on_demand) {
                const uint64_t number = uint64_t(frame->pts);
                Kept *data = frame->pts == AV_NOPTS_VALUE ? nullptr : find(number);
                picture.pts = data ? data->pts : NO_PTS;
                if (data) {
                    data->out_at = at;
                    if (came_out)
                        came_out->push_back(number);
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
        if (codec_library().avcodec_send_packet(replay->context, packet) != 0)
            return false;
        while (codec_library().avcodec_receive_frame(replay->context, replay->frame) == 0) {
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
        codec_library().av_packet_unref(replay->packet);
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
        const bool goes_on = replay_live && replay_from <= start && start <= replay_next &&
                             replay_next <= last && (number >= replay_next || reference);
        if (!goes_on && !restart(start))
            return false;
        const QuietCodecLog quiet(replay->context);
        bool found = false;
        while (!found && replay_next <= last) {
            const uint64_t j = replay_next++;
            Kept &data = *find(j);
            if (j != number && data.layers.type == 3 && data.layers.plain)
                continue; // no other picture refers to it
            const uint64_t said = quiet_codec_messages();
            found = replay_send(replay_packet(data.data.data(), data.data.size(), int64_t(j)),
                                number, frame);
            if (j == replay_from && key(data) && quiet_codec_messages() != said) {
                // Damaged after all: the picture is decoded from further back.
                data.damaged = true;
                replay_live = false;
                return pixels(frame);
            }
        }
        if (!found && wanted->out_at == DRAINED) {
            found = replay_send(nullptr, number, frame);
            replay_live = false;
        }
        return found;
    }
};

VideoCodec::VideoCodec(bool on_demand) : state_(std::make_unique<State>(on_demand)) {}

VideoCodec::~VideoCodec() = default;

bool VideoCodec::feed(const uint8_t *data, size_t size, int64_t pts, unsigned width, unsigned lines,
                      const std::function<void(Frame &&)> &out, bool with_pixels)
{
    if (state_ && !state_->opened && !state_->open())
        state_.reset();
    if (!state_)
        return false;
    AVPacket *packet = state_->main.packet;
    while (size > 0) {
        const int used = codec_library().av_parser_parse2(
            state_->parser, state_->main.context, &packet->data, &packet->size, data, int(size),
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
    if (!state_ || !state_->opened)
        return; // nothing fed: nothing to come out
    if (state_->locked)
        state_->resync(state_->next_number);
    // What the parser holds back for want of the next start code, then the decoder's last picture.
    AVPacket *packet = state_->main.packet;
    codec_library().av_parser_parse2(state_->parser, state_->main.context, &packet->data,
                                     &packet->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (packet->size > 0) {
        const int64_t parsed = state_->parser->pts;
        state_->send(parsed == AV_NOPTS_VALUE ? NO_PTS : parsed, width, lines, out, with_pixels);
    }
    if (codec_library().avcodec_send_packet(state_->main.context, nullptr) == 0)
        state_->drain(width, lines, out, State::DRAINED, with_pixels);
    flush();
}

void VideoCodec::flush()
{
    if (!state_ || !state_->opened)
        return; // nothing fed: nothing to forget
    codec_library().avcodec_flush_buffers(state_->main.context);
    codec_library().av_parser_close(state_->parser);
    state_->parser = codec_library().av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    state_->ended = true;
    state_->replay_live = false;
    state_->locked = false;
    state_->references = 0;
    state_->held = State::NOT_OUT;
}

void VideoCodec::damaged()
{
    if (state_)
        state_->damage_ahead = 3;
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
