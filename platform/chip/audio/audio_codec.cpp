// MPEG audio through libavcodec: one decoder for each layer, fed whole frames; the frames'
// resampling through libswresample.
#include "platform/chip/audio/audio_codec.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include "platform/chip/video/codec_library.h"
#include "platform/chip/video/codec_log.h"

namespace sim
{

namespace
{

// Bit rates in kbit/s, one row for each layer, indexed by the header's four-bit field. Entry 0 is
// only a filler, as parse() refuses index 0, and index 15 lies beyond the row.
constexpr unsigned BITRATES_V1[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// The same for MPEG-2 and MPEG-2.5, where layers II and III share their values.
constexpr unsigned BITRATES_V2[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// The MPEG-1 rates; parse() halves them for MPEG-2 and quarters them for MPEG-2.5, so 44100
// becomes 22050 or 11025.
constexpr unsigned RATES[3] = {44100, 48000, 32000};
// Two size codes share each entry, so the codes 0 to 37 cover all 19.
constexpr unsigned AC3_BITRATES[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};

/// The sample rounded half away from zero, as std::lround rounds it, without its call: the scaled
/// float plus one half is exact in double, whose truncation is then the rounding. NaN gives 0, as
/// lround's result does once it is cut to 16 bits.
inline __attribute__((always_inline)) int16_t to_s16(float value)
{
    // The clamp lets NaN through, so the test follows it. 0.5 scales to 16383.5 and gives 16384,
    // and -0.5 gives -16384; -1.0 gives -32767, so -32768 does not occur.
    const double scaled = double(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    if (scaled != scaled)
        return 0;
    return int16_t(scaled < 0 ? -int(0.5 - scaled) : int(scaled + 0.5));
}

/// Four floats as to_s16 rounds them, in 32 bits.
inline __m128i to_s16_x4(__m128 value)
{
    // Taken before the clamp, because _mm_max_ps returns its second operand for NaN and would turn
    // it into -1.0.
    const __m128 nan = _mm_cmpunord_ps(value, value);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128 scaled = _mm_mul_ps(clamped, _mm_set1_ps(32767.0f));
    const __m128 negative = _mm_cmplt_ps(scaled, _mm_setzero_ps());
    // |scaled| + 0.5 in double, exact as in to_s16, truncated: the magnitude.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), scaled);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(magnitude), half));
    // The conversion to double takes only the two lower floats, so the upper two are moved down
    // first.
    const __m128i high =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)), half));
    const __m128i rounded = _mm_unpacklo_epi64(low, high);
    const __m128i sign = _mm_castps_si128(negative);
    // Negates where the mask is all ones: 5 becomes ~5 = -6, and subtracting -1 gives -5. A zero
    // mask leaves the value as it is.
    const __m128i with_sign = _mm_sub_epi32(_mm_xor_si128(rounded, sign), sign);
    return _mm_andnot_si128(_mm_castps_si128(nan), with_sign);
}

/// Two channels' samples rounded as to_s16 and interleaved, eight pairs at a time on vectors.
void to_s16_stereo(const float *left, const float *right, int16_t *out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The packing saturates to 16 bits, which changes nothing here, as the values lie within
        // -32767 to 32767.
        const __m128i l = _mm_packs_epi32(to_s16_x4(_mm_loadu_ps(left + i)),
                                          to_s16_x4(_mm_loadu_ps(left + i + 4)));
        const __m128i r = _mm_packs_epi32(to_s16_x4(_mm_loadu_ps(right + i)),
                                          to_s16_x4(_mm_loadu_ps(right + i + 4)));
        // The low half gives pairs 0 to 3 as left, right, left, right, and the high half pairs 4
        // to 7. The unaligned store puts no demand on out, which must hold 2 * n samples.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
    }
    // The last n % 8 pairs go through the scalar function, whose rounding is the same, so the
    // block boundary cannot be heard.
    for (; i < n; ++i) {
        out[2 * i] = to_s16(left[i]);
        out[2 * i + 1] = to_s16(right[i]);
    }
}

} // namespace

// Reads four bytes, which must be there, and works out the frame's length from them. The early
// refusals leave h untouched.
bool MpegAudioHeader::parse(const uint8_t *b, MpegAudioHeader &h)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const unsigned version = b[1] >> 3 & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layer_bits = b[1] >> 1 & 3;
    const unsigned bitrate_index = b[2] >> 4;
    const unsigned rate_index = b[2] >> 2 & 3;
    // Refuses the reserved version, layer and sample rate, the invalid bit rate index 15, and
    // index 0, free format, whose length the header does not tell. This also keeps the table
    // indexes below in range.
    if (version == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3)
        return false;
    h.layer = 4 - layer_bits;
    const bool mpeg1 = version == 3;
    const unsigned kbps = (mpeg1 ? BITRATES_V1 : BITRATES_V2)[h.layer - 1][bitrate_index];
    h.sample_rate = RATES[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const unsigned padding = b[2] >> 1 & 1;
    h.mode = b[3] >> 6;
    if (h.layer == 1) {
        h.samples = 384;
        h.bytes = (12 * kbps * 1000 / h.sample_rate + padding) * 4;
    } else {
        h.samples = (h.layer == 3 && !mpeg1) ? 576 : 1152;
        // Layer III at 128 kbit/s and 44100 Hz gives 144 * 128 * 1000 / 44100 = 417 bytes, or 418
        // with padding. The product stays within 32 bits for every table entry.
        h.bytes = h.samples / 8 * kbps * 1000 / h.sample_rate + padding;
    }
    return h.bytes > 4;
}

// Gives the length in bytes of the AC-3 frame starting at b, or 0 if no valid header is there.
// Five bytes must be readable.
size_t ac3_frame_bytes(const uint8_t *b)
{
    if (b[0] != 0x0B || b[1] != 0x77)
        return 0;
    const unsigned rate_code = b[4] >> 6;
    const unsigned size_code = b[4] & 0x3F;
    if (rate_code == 3 || size_code >= 38)
        return 0;
    const unsigned kbps = AC3_BITRATES[size_code / 2];
    switch (rate_code) {
    case 0:
        // A frame holds 1536 samples, 32 ms at 48 kHz, which makes 4 bytes for each kbit/s; at 32
        // kHz it lasts 48 ms and takes 6.
        return size_t(kbps) * 4;
    case 1:
        // At 44.1 kHz the length is not a whole number of 16-bit words, and the odd size code adds
        // one. At 32 kbit/s code 0 gives 69 words, 138 bytes, and code 1 gives 140.
        return (size_t(kbps) * 1000 * 1536 / 44100 / 16 + (size_code & 1)) * 2;
    default:
        return size_t(kbps) * 6;
    }
}

// Owns one decoder with the packet and frame it reuses. The free functions accept null pointers,
// so a State whose open() stopped halfway can simply be destroyed.
struct AudioCodec::State {
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;

    ~State()
    {
        codec_library().av_frame_free(&frame);
        codec_library().av_packet_free(&packet);
        codec_library().avcodec_free_context(&context);
    }

    bool open(AVCodecID id)
    {
        use_codec_log();
        const AVCodec *codec = codec_library().avcodec_find_decoder(id);
        if (!codec)
            return false;
        context = codec_library().avcodec_alloc_context3(codec);
        packet = codec_library().av_packet_alloc();
        frame = codec_library().av_frame_alloc();
        return context && packet && frame &&
               codec_library().avcodec_open2(context, codec, nullptr) == 0;
    }
};

AudioCodec::AudioCodec() = default;

AudioCodec::~AudioCodec() = default;

AudioCodec::State *AudioCodec::layer(unsigned number)
{
    // Set up at the first use: opening a decoder fills libavcodec's tables (about a millisecond
    // for layer III), which a board that plays no sound need not pay for. A decoder set up then is
    // as one set up at the start and flushed since.
    const AVCodecID ids[3] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3};
    const unsigned i = number - 1;
    if (!set_up_[i]) {
        // Marked before the attempt, so a decoder that fails to open is not tried again for every
        // frame; its entry then stays null. The number must be 1 to 3, as parse() gives it.
        set_up_[i] = true;
        layers_[i] = std::make_unique<State>();
        if (!layers_[i]->open(ids[i]))
            layers_[i].reset();
    }
    return layers_[i].get();
}

// Appends the decoded samples to stereo as left and right pairs, keeping what is already there,
// and returns whether the decoder gave a frame.
bool AudioCodec::decode(const uint8_t *data, const MpegAudioHeader &header,
                        std::vector<int16_t> &stereo)
{
    State *s = layer(header.layer);
    if (!s)
        return false;
    // The packet only borrows the caller's bytes, header.bytes of them. The cast is admissible
    // because libavcodec does not write to a packet it is sent.
    s->packet->data = const_cast<uint8_t *>(data);
    s->packet->size = int(header.bytes);
    if (codec_library().avcodec_send_packet(s->context, s->packet) != 0)
        return false;
    bool any = false;
    while (codec_library().avcodec_receive_frame(s->context, s->frame) == 0) {
        const AVFrame *f = s->frame;
        const int channels = f->ch_layout.nb_channels;
        const auto format = static_cast<AVSampleFormat>(f->format);
        const bool planar = codec_library().av_sample_fmt_is_planar(format);
        auto sample = [&](int channel, int index) -> int16_t {
            // A mono frame has no channel 1, so channel 0 serves both sides; channels beyond the
            // second are left out.
            channel = std::min(channel, channels - 1);
            // Planar formats keep each channel in its own plane, interleaved ones keep all in
            // plane 0: in stereo, sample 10 of channel 1 is at 10 * 2 + 1 = 21.
            const int at = planar ? index : index * channels + channel;
            const uint8_t *plane = f->extended_data[planar ? channel : 0];
            switch (format) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                return reinterpret_cast<const int16_t *>(plane)[at];
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                return to_s16(reinterpret_cast<const float *>(plane)[at]);
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                return int16_t(reinterpret_cast<const int32_t *>(plane)[at] >> 16);
            // An unexpected sample format becomes silence of the right length, so the timing
            // holds.
            default:
                return 0;
            }
        };
        if (format == AV_SAMPLE_FMT_FLTP) {
            // The floating-point decoders' own format, without going through the switch.
            const auto *left = reinterpret_cast<const float *>(f->extended_data[0]);
            // The index is 0 for mono, doubling the one channel, and 1 for two or more.
            const auto *right =
                reinterpret_cast<const float *>(f->extended_data[std::min(channels, 2) - 1]);
            const size_t at = stereo.size();
            // Grown before data() is taken below, since resizing may move the samples.
            stereo.resize(at + 2 * size_t(f->nb_samples));
            to_s16_stereo(left, right, stereo.data() + at, size_t(f->nb_samples));
        } else if (format == AV_SAMPLE_FMT_S16P) {
            // The fixed-point decoders' own format, without going through the switch.
            const auto *left = reinterpret_cast<const int16_t *>(f->extended_data[0]);
            const auto *right =
                reinterpret_cast<const int16_t *>(f->extended_data[std::min(channels, 2) - 1]);
            const size_t at = stereo.size();
            stereo.resize(at + 2 * size_t(f->nb_samples));
            for (int i = 0; i < f->nb_samples; ++i) {
                stereo[at + 2 * size_t(i)] = left[i];
                stereo[at + 2 * size_t(i) + 1] = right[i];
            }
        } else {
            for (int i = 0; i < f->nb_samples; ++i) {
                stereo.push_back(sample(0, i));
                stereo.push_back(sample(1, i));
            }
        }
        any = true;
    }
    return any;
}

// Keeps a copy of a frame whose samples are not needed now, for catch_up() to decode later. On
// false, for layer III or a missing decoder, nothing is kept and the caller has to deal with the
// frame itself.
bool AudioCodec::skip(const uint8_t *frame, const MpegAudioHeader &header)
{
    if (header.layer == 3 || !layer(header.layer))
        return false;
    skipped_.emplace_back(frame, frame + header.bytes);
    skipped_bytes_ += header.bytes;
    // Bounds the memory by dropping the oldest frames, and notes the gap for catch_up().
    while (skipped_bytes_ > KEPT_BYTES) {
        skipped_bytes_ -= skipped_.front().size();
        skipped_.pop_front();
        skipped_lost_ = true;
    }
    return true;
}

std::vector<std::pair<std::vector<int16_t>, unsigned>> AudioCodec::catch_up(size_t wanted)
{
    // After a gap the decoders' state belongs to frames that do not precede the oldest one kept,
    // so it is cleared first.
    if (skipped_lost_) {
        for (auto &layer : layers_)
            if (layer)
                codec_library().avcodec_flush_buffers(layer->context);
    }
    std::vector<std::pair<std::vector<int16_t>, unsigned>> samples;
    // Every kept frame is decoded, in order, to bring the decoder's state up to date, but only the
    // last ones are returned: of 10 frames with wanted 3, those at 7, 8 and 9. A frame that fails
    // to decode still gets its entry, with no samples.
    for (size_t i = 0; i < skipped_.size(); ++i) {
        MpegAudioHeader header;
        std::vector<int16_t> stereo;
        if (MpegAudioHeader::parse(skipped_[i].data(), header))
            decode(skipped_[i].data(), header, stereo);
        if (i + wanted >= skipped_.size())
            samples.emplace_back(std::move(stereo), header.sample_rate);
    }
    skipped_.clear();
    skipped_bytes_ = 0;
    skipped_lost_ = false;
    return samples;
}

// Forgets the decoders' history and also the skipped frames, which are dropped undecoded.
void AudioCodec::flush()
{
    for (auto &layer : layers_)
        if (layer)
            codec_library().avcodec_flush_buffers(layer->context);
    skipped_.clear();
    skipped_bytes_ = 0;
    skipped_lost_ = false;
}

struct FrameResampler::Filter {
    SwrContext *context = nullptr;
    unsigned rate = 0;
    std::vector<int16_t> waiting; ///< converted, not yet handed out
    bool started = false;         ///< the filter's delay is made up

    ~Filter()
    {
        if (context)
            codec_library().swr_free(&context);
    }

    // Starts afresh for a new input rate, dropping samples still waiting from the old one. Both
    // ends are interleaved 16-bit stereo, so only the rate changes.
    bool open(unsigned in_rate, unsigned out_rate)
    {
        codec_library().swr_free(&context);
        waiting.clear();
        started = false;
        rate = in_rate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        return codec_library().swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_S16,
                                                   int(out_rate), &stereo, AV_SAMPLE_FMT_S16,
                                                   int(in_rate), 0, nullptr) == 0 &&
               codec_library().swr_init(context) == 0;
    }
};

FrameResampler::FrameResampler(unsigned output_rate)
    : output_rate_(output_rate), filter_(std::make_unique<Filter>())
{
}

FrameResampler::~FrameResampler() = default;

// Tells how many output pairs a frame of `in` pairs becomes. It advances the running counts, so it
// is to be called once for each frame.
size_t FrameResampler::length(size_t in, unsigned rate)
{
    if (rate == output_rate_)
        return in;
    if (rate != counted_rate_) {
        counted_rate_ = rate;
        counted_in_ = 0;
        counted_out_ = 0;
    }
    counted_in_ += in;
    // Working from the totals keeps rounding from adding up: from 44100 to 48000, frames of 1152
    // give 1253, then 2507 - 1253 = 1254.
    const uint64_t out = counted_in_ * output_rate_ / rate;
    const size_t length = size_t(out - counted_out_);
    counted_out_ = out;
    return length;
}

// Returns exactly `length` pairs, whatever the filter yields at the moment; any surplus waits for
// the next call. At equal rates the input comes back as it is and `length` is not used.
std::vector<int16_t> FrameResampler::convert(std::vector<int16_t> stereo, unsigned rate,
                                             size_t length)
{
    if (rate == output_rate_)
        return stereo;
    Filter &f = *filter_;
    if ((f.rate != rate || !f.context) && !f.open(rate, output_rate_)) {
        // Leaves the context null, so the next call tries to open the filter again.
        codec_library().swr_free(&f.context);
        return std::vector<int16_t>(length * 2); // silence where libswresample cannot help
    }
    const int in = int(stereo.size() / 2);
    // An upper limit for what the conversion can give; the buffer is grown to it and cut back to
    // the real number, with an error counting as none.
    const int room = codec_library().swr_get_out_samples(f.context, in);
    const size_t at = f.waiting.size();
    f.waiting.resize(at + 2 * size_t(std::max(room, 0)));
    uint8_t *out = reinterpret_cast<uint8_t *>(f.waiting.data() + at);
    const uint8_t *from = reinterpret_cast<const uint8_t *>(stereo.data());
    const int made = codec_library().swr_convert(f.context, &out, room, &from, in);
    f.waiting.resize(at + 2 * size_t(std::max(made, 0)));
    if (!f.started && f.waiting.size() < length * 2)
        // The filter holds back the samples it still needs to look ahead of: the first frame
        // starts with as much silence, and two samples more, so that what the filter holds
        // back afterwards never runs the output dry.
        f.waiting.insert(f.waiting.begin(), length * 2 - f.waiting.size() + 4, 0);
    f.started = true;
    // Should the output still fall short later, silence in front fills it up, so the range taken
    // below always exists.
    if (f.waiting.size() < length * 2)
        f.waiting.insert(f.waiting.begin(), length * 2 - f.waiting.size(), 0);
    std::vector<int16_t> result(f.waiting.begin(), f.waiting.begin() + long(length * 2));
    f.waiting.erase(f.waiting.begin(), f.waiting.begin() + long(length * 2));
    return result;
}

// Forgets the running counts as well as the filter, so lengths are counted from zero again.
void FrameResampler::reset()
{
    counted_rate_ = 0;
    counted_in_ = 0;
    counted_out_ = 0;
    restart_filter();
}

// Drops the filter and its waiting samples but keeps the counts, so length() goes on without a
// jump. The next convert() that needs the filter opens it anew and makes up its delay again.
void FrameResampler::restart_filter()
{
    if (filter_->context)
        codec_library().swr_free(&filter_->context);
    filter_->rate = 0;
    filter_->waiting.clear();
    filter_->started = false;
}

} // namespace sim
