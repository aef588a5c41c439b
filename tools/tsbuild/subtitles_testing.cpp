// libavcodec's dvbsub decoder and encoder, as an independent reference for subtitle streams.
#include "tools/tsbuild/subtitles_testing.h"

#include <algorithm>

#include "platform/chip/video/codec_library.h"
#include "tools/tsbuild/subtitles.h"

namespace tsbuild
{

// Runs subtitle PES packets through libavcodec and hands back plain vectors, so that callers never
// hold a library object. Both entry points open a decoder for the two page ids and feed it the
// packets in turn; the decoder keeps page state from one packet to the next, so a stream has to go
// through one context in its own order. Re-encoding takes the time from the source packet's
// header, not from the decoded picture. The colour conversion stands apart: it is integer
// arithmetic without a library call.
uint32_t libav_argb(uint8_t y, uint8_t cr, uint8_t cb, uint8_t transparency_byte)
{
    constexpr int SCALE = 10;
    constexpr int HALF = 1 << (SCALE - 1);
    // Adding 0.5 rounds to nearest for positive values only, which is why the minus signs for
    // green stand outside the calls. 1.402 * 255 / 224 becomes 1634 in 1/1024ths.
    auto fix = [](double x) { return int(x * (1 << SCALE) + 0.5); };
    const int c_b = cb - 128;
    const int c_r = cr - 128;
    // HALF is part of each addend, so the shift by SCALE at the end rounds instead of cutting off.
    const int r_add = fix(1.40200 * 255.0 / 224.0) * c_r + HALF;
    const int g_add =
        -fix(0.34414 * 255.0 / 224.0) * c_b - fix(0.71414 * 255.0 / 224.0) * c_r + HALF;
    const int b_add = fix(1.77200 * 255.0 / 224.0) * c_b + HALF;
    // Luma 16 gives 0, and 235 gives 219 * 1192 = 261048, which with HALF shifts down to 255.
    // Values outside 16 to 235 overshoot and need the clamp.
    const int yy = (y - 16) * fix(255.0 / 219.0);
    auto crop = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    // Luma 0 marks a fully transparent entry whatever its transparency byte says; otherwise alpha
    // is the inverse of the transparency.
    const uint32_t alpha = 255 - (y == 0 ? 255 : transparency_byte);
    return alpha << 24 | crop((yy + r_add) >> SCALE) << 16 | crop((yy + g_add) >> SCALE) << 8 |
           crop((yy + b_add) >> SCALE);
}

namespace
{

// The caller owns the context and frees it. Null means that there is no such decoder or that it
// did not open.
AVCodecContext *open_decoder(uint16_t composition_page, uint16_t ancillary_page)
{
    const AVCodec *codec = sim::codec_library().avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
    if (!codec)
        return nullptr;
    AVCodecContext *context = sim::codec_library().avcodec_alloc_context3(codec);
    // The page ids travel in extradata as the subtitling descriptor has them.
    context->extradata =
        static_cast<uint8_t *>(sim::codec_library().av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
    // The padding is allocated but not counted. The context owns this block and frees it with
    // itself.
    context->extradata_size = 4;
    context->extradata[0] = static_cast<uint8_t>(composition_page >> 8);
    context->extradata[1] = static_cast<uint8_t>(composition_page);
    context->extradata[2] = static_cast<uint8_t>(ancillary_page >> 8);
    context->extradata[3] = static_cast<uint8_t>(ancillary_page);
    AVDictionary *options = nullptr;
    sim::codec_library().av_dict_set(&options, "dvb_substream", "0",
                                     0); // take the page ids from the extradata
    const int opened = sim::codec_library().avcodec_open2(context, codec, &options);
    sim::codec_library().av_dict_free(&options);
    // Freeing also sets the pointer to null, so the return below reports the failure.
    if (opened < 0)
        sim::codec_library().avcodec_free_context(&context);
    return context;
}

/// Decodes one PES; false when libavcodec put nothing out.
bool decode_one(AVCodecContext *context, const Bytes &pes, AVSubtitle *subtitle)
{
    // Nine fixed header bytes, the optional fields that byte 8 counts, then the data identifier
    // and the stream id. With a PTS alone, byte 8 is 5 and the segments start at 16.
    const size_t payload = 9 + pes[8] + 2;
    AVPacket *packet = sim::codec_library().av_packet_alloc();
    sim::codec_library().av_new_packet(packet, int(pes.size() - payload));
    std::copy(pes.begin() + ptrdiff_t(payload), pes.end(), packet->data);
    int got = 0;
    *subtitle = {};
    sim::codec_library().avcodec_decode_subtitle2(context, subtitle, &got, packet);
    sim::codec_library().av_packet_free(&packet);
    return got != 0;
}

// The 33 bits lie in groups of 3, 15 and 15 with marker bits between them, and are read from fixed
// places, so the header must carry a PTS. 21 00 05 BF 21 gives 2 << 15 | 191 << 7 | 16 = 90000.
uint64_t pts_of(const Bytes &pes)
{
    return uint64_t(pes[9] >> 1 & 7) << 30 | uint64_t(pes[10]) << 22 |
           uint64_t(pes[11] >> 1) << 15 | uint64_t(pes[12]) << 7 | uint64_t(pes[13] >> 1);
}

} // namespace

std::vector<Bytes> libav_reencode(const std::vector<Bytes> &pes_packets, uint16_t composition_page,
                                  uint16_t ancillary_page)
{
    std::vector<Bytes> out;
    AVCodecContext *decoder = open_decoder(composition_page, ancillary_page);
    const AVCodec *codec = sim::codec_library().avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
    if (!decoder || !codec)
        return out;
    AVCodecContext *encoder = sim::codec_library().avcodec_alloc_context3(codec);
    encoder->width = 720;
    encoder->height = 576;
    encoder->time_base = {1, 90000};
    if (sim::codec_library().avcodec_open2(encoder, codec, nullptr) < 0) {
        sim::codec_library().avcodec_free_context(&encoder);
        sim::codec_library().avcodec_free_context(&decoder);
        return out;
    }
    for (const Bytes &pes : pes_packets) {
        AVSubtitle subtitle{};
        if (!decode_one(decoder, pes, &subtitle))
            continue;
        if (subtitle.num_rects > 0) {
            // In milliseconds: 0 becomes 1000, while 5000 stays.
            subtitle.end_display_time = std::max<uint32_t>(subtitle.end_display_time, 1000);
            Bytes coded(1 << 20);
            const int size = sim::codec_library().avcodec_encode_subtitle(
                encoder, coded.data(), int(coded.size()), &subtitle);
            if (size > 0) {
                coded.resize(size_t(size));
                out.push_back(subtitle_pes(pts_of(pes), coded));
            }
        }
        sim::codec_library().avsubtitle_free(&subtitle);
    }
    sim::codec_library().avcodec_free_context(&encoder);
    sim::codec_library().avcodec_free_context(&decoder);
    return out;
}

std::vector<AvPage> libav_decode(const std::vector<Bytes> &pes_packets, uint16_t composition_page,
                                 uint16_t ancillary_page)
{
    std::vector<AvPage> pages;
    AVCodecContext *context = open_decoder(composition_page, ancillary_page);
    if (!context)
        return pages;
    for (const Bytes &pes : pes_packets) {
        AVSubtitle subtitle{};
        if (!decode_one(context, pes, &subtitle))
            continue;
        AvPage page;
        page.end_display_ms = subtitle.end_display_time;
        for (unsigned i = 0; i < subtitle.num_rects; ++i) {
            const AVSubtitleRect *rect = subtitle.rects[i];
            AvRect out{rect->x, rect->y, rect->w, rect->h, {}, {}};
            // A line in the decoder's bitmap may be longer than the region is wide, so rows are
            // copied singly and `codes` ends up with exactly w * h bytes.
            for (int row = 0; row < rect->h; ++row)
                out.codes.insert(out.codes.end(), rect->data[0] + row * rect->linesize[0],
                                 rect->data[0] + row * rect->linesize[0] + rect->w);
            const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
            out.palette.assign(palette, palette + rect->nb_colors);
            page.rects.push_back(std::move(out));
        }
        // A page without regions is kept here, unlike in libav_reencode, so a test can see when
        // the screen is cleared.
        pages.push_back(std::move(page));
        sim::codec_library().avsubtitle_free(&subtitle);
    }
    sim::codec_library().avcodec_free_context(&context);
    return pages;
}

} // namespace tsbuild
