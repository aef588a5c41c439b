// Hand-made DVB subtitle streams, and libavcodec's decoding of them.
#include "mw/subtitle/testing/subt_stream_testing.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace test
{

namespace
{

class bit_writer
{
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    int used_ = 0;
};

void put16(Bytes &out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void run_2bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (n >= 29) {
            k = std::min<size_t>(n, 284);
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(3, 2), w.put(uint32_t(k - 29), 8);
            w.put(c, 2);
        } else if (n >= 12) {
            k = std::min<size_t>(n, 27);
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(2, 2), w.put(uint32_t(k - 12), 4);
            w.put(c, 2);
        } else if (n >= 3) {
            k = std::min<size_t>(n, 10);
            w.put(0, 2), w.put(1, 1), w.put(uint32_t(k - 3), 3), w.put(c, 2);
        } else if (c == 0 && n == 2) {
            k = 2;
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(1, 2);
        } else if (c == 0) {
            w.put(0, 2), w.put(0, 1), w.put(1, 1);
        } else {
            w.put(c, 2);
        }
        n -= k;
    }
}

void run_4bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (c == 0 && n >= 3 && n <= 9) {
            k = n;
            w.put(0, 4), w.put(0, 1), w.put(uint32_t(k - 2), 3);
        } else if (n >= 25) {
            k = std::min<size_t>(n, 280);
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(3, 2), w.put(uint32_t(k - 25), 8);
            w.put(c, 4);
        } else if (n >= 9) {
            k = n;
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(2, 2), w.put(uint32_t(k - 9), 4);
            w.put(c, 4);
        } else if (n >= 4) {
            k = std::min<size_t>(n, 7);
            w.put(0, 4), w.put(1, 1), w.put(0, 1), w.put(uint32_t(k - 4), 2), w.put(c, 4);
        } else if (c == 0) {
            k = n >= 2 ? 2 : 1;
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(k == 2 ? 1 : 0, 2);
        } else {
            w.put(c, 4);
        }
        n -= k;
    }
}

void run_8bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (c == 0) {
            k = std::min<size_t>(n, 127);
            w.put(0, 8), w.put(0, 1), w.put(uint32_t(k), 7);
        } else if (n >= 3) {
            k = std::min<size_t>(n, 127);
            w.put(0, 8), w.put(1, 1), w.put(uint32_t(k), 7), w.put(c, 8);
        } else {
            w.put(c, 8);
        }
        n -= k;
    }
}

} // namespace

Picture test_picture(uint16_t width, uint16_t height, int bits, int seed)
{
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height)};
    const int colours = 1 << bits;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bands of varying run lengths, a frame, and some single pixels.
            int code = ((x / (3 + (y + seed) % 7)) + y / 5 + seed) % colours;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                code = colours - 1;
            if ((x * 7 + y * 13 + seed) % 23 == 0)
                code = (code + 1) % colours;
            picture.codes[size_t(y) * width + x] = static_cast<uint8_t>(code);
        }
    }
    return picture;
}

Bytes pixel_string(const std::vector<uint8_t> &line, int bits)
{
    bit_writer w;
    for (size_t i = 0; i < line.size();) {
        size_t j = i;
        while (j < line.size() && line[j] == line[i])
            ++j;
        if (bits == 2)
            run_2bit(w, line[i], j - i);
        else if (bits == 4)
            run_4bit(w, line[i], j - i);
        else
            run_8bit(w, line[i], j - i);
        i = j;
    }
    if (bits == 2)
        w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(0, 2);
    else if (bits == 4)
        w.put(0, 4), w.put(0, 1), w.put(0, 3);
    else
        w.put(0, 8), w.put(0, 1), w.put(0, 7);
    Bytes out = {static_cast<uint8_t>(bits == 2 ? 0x10 : bits == 4 ? 0x11 : 0x12)};
    const Bytes body = w.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes segment(uint8_t type, uint16_t page, const Bytes &data)
{
    Bytes out = {0x0F, type};
    put16(out, page);
    put16(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes page_composition(uint16_t page, uint8_t time_out, uint8_t version, uint8_t state,
                       const std::vector<RegionEntry> &regions)
{
    Bytes data = {time_out, static_cast<uint8_t>(version << 4 | state << 2 | 3)};
    for (const RegionEntry &r : regions) {
        data.push_back(r.id);
        data.push_back(0xFF);
        put16(data, r.x);
        put16(data, r.y);
    }
    return segment(0x10, page, data);
}

Bytes region_composition(uint16_t page, uint8_t id, uint8_t version, bool fill, uint16_t width,
                         uint16_t height, uint8_t depth_code, uint8_t clut,
                         const std::vector<ObjectEntry> &objects, uint8_t compatibility,
                         uint8_t code8, uint8_t code4, uint8_t code2)
{
    if (compatibility == 0)
        compatibility = depth_code;
    Bytes data = {id, static_cast<uint8_t>(version << 4 | (fill ? 8 : 0) | 7)};
    put16(data, width);
    put16(data, height);
    data.push_back(static_cast<uint8_t>(compatibility << 5 | depth_code << 2 | 3));
    data.push_back(clut);
    data.push_back(code8);
    data.push_back(static_cast<uint8_t>(code4 << 4 | code2 << 2 | 3));
    for (const ObjectEntry &o : objects) {
        put16(data, o.id);
        put16(data, uint32_t(o.type) << 14 | uint32_t(o.provider) << 12 | o.x);
        put16(data, 0xF000 | o.y);
        if (o.type == 1 || o.type == 2) {
            data.push_back(1);
            data.push_back(0);
        }
    }
    return segment(0x11, page, data);
}

Bytes clut_definition(uint16_t page, uint8_t id, uint8_t version,
                      const std::vector<ClutColour> &colours)
{
    Bytes data = {id, static_cast<uint8_t>(version << 4 | 0xF)};
    for (const ClutColour &c : colours) {
        data.push_back(c.id);
        data.push_back(static_cast<uint8_t>(c.flags | 0x1E | (c.full_range ? 1 : 0)));
        if (c.full_range) {
            data.insert(data.end(), {c.y, c.cr, c.cb, c.t});
        } else {
            const uint32_t word = uint32_t(c.y >> 2) << 10 | uint32_t(c.cr >> 4) << 6 |
                                  uint32_t(c.cb >> 4) << 2 | (c.t >> 6);
            put16(data, word);
        }
    }
    return segment(0x12, page, data);
}

Bytes object_data(uint16_t page, uint16_t id, uint8_t version, const Bytes &top,
                  const Bytes &bottom, bool non_modifying, uint8_t coding)
{
    Bytes data;
    put16(data, id);
    data.push_back(static_cast<uint8_t>(version << 4 | coding << 2 | (non_modifying ? 2 : 0) | 1));
    put16(data, uint32_t(top.size()));
    put16(data, uint32_t(bottom.size()));
    data.insert(data.end(), top.begin(), top.end());
    data.insert(data.end(), bottom.begin(), bottom.end());
    return segment(0x13, page, data);
}

Bytes field_block(const Picture &picture, int first, int bits, const Bytes &in_front)
{
    Bytes out = in_front;
    for (int y = first; y < picture.height; y += 2) {
        const std::vector<uint8_t> line(picture.codes.begin() + ptrdiff_t(y) * picture.width,
                                        picture.codes.begin() + ptrdiff_t(y + 1) * picture.width);
        const Bytes string = pixel_string(line, bits);
        out.insert(out.end(), string.begin(), string.end());
        out.push_back(0xF0);
    }
    return out;
}

Bytes picture_object(uint16_t page, uint16_t id, uint8_t version, const Picture &picture, int bits,
                     bool two_fields)
{
    return object_data(page, id, version, field_block(picture, 0, bits),
                       two_fields ? field_block(picture, 1, bits) : Bytes{});
}

Bytes end_of_display_set(uint16_t page)
{
    return segment(0x80, page, {});
}

Bytes display_definition(uint16_t page, uint16_t width, uint16_t height)
{
    Bytes data = {0x07}; // version 0, no display window
    put16(data, width - 1u);
    put16(data, height - 1u);
    return segment(0x14, page, data);
}

Bytes subtitle_pes(uint64_t pts, const Bytes &segments)
{
    const size_t length = 3 + 5 + 2 + segments.size() + 1;
    Bytes out = {0x00, 0x00, 0x01, 0xBD};
    put16(out, uint32_t(length));
    out.insert(out.end(), {0x84, 0x80, 0x05});
    out.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
    out.push_back(static_cast<uint8_t>(pts >> 22));
    out.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(pts >> 7));
    out.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 1));
    out.insert(out.end(), {0x20, 0x00});
    out.insert(out.end(), segments.begin(), segments.end());
    out.push_back(0xFF);
    return out;
}

Bytes ts_packets(uint16_t pid, const Bytes &pes, uint8_t *counter, size_t split)
{
    Bytes out;
    split = std::clamp<size_t>(split, 1, 184);
    for (size_t at = 0; at < pes.size();) {
        const size_t take = std::min(split, pes.size() - at);
        Bytes packet = {0x47, static_cast<uint8_t>((at == 0 ? 0x40 : 0) | (pid >> 8)),
                        static_cast<uint8_t>(pid), 0};
        const size_t stuffing = 184 - take;
        packet[3] = static_cast<uint8_t>((stuffing ? 0x30 : 0x10) | (*counter & 0xF));
        *counter = static_cast<uint8_t>((*counter + 1) & 0xF);
        if (stuffing) {
            packet.push_back(static_cast<uint8_t>(stuffing - 1));
            if (stuffing > 1) {
                packet.push_back(0x00);
                packet.insert(packet.end(), stuffing - 2, 0xFF);
            }
        }
        packet.insert(packet.end(), pes.begin() + ptrdiff_t(at),
                      pes.begin() + ptrdiff_t(at + take));
        assert(packet.size() == 188);
        out.insert(out.end(), packet.begin(), packet.end());
        at += take;
    }
    return out;
}

uint32_t libav_argb(uint8_t y, uint8_t cr, uint8_t cb, uint8_t transparency_byte)
{
    constexpr int SCALE = 10;
    constexpr int HALF = 1 << (SCALE - 1);
    auto fix = [](double x) { return int(x * (1 << SCALE) + 0.5); };
    const int c_b = cb - 128;
    const int c_r = cr - 128;
    const int r_add = fix(1.40200 * 255.0 / 224.0) * c_r + HALF;
    const int g_add =
        -fix(0.34414 * 255.0 / 224.0) * c_b - fix(0.71414 * 255.0 / 224.0) * c_r + HALF;
    const int b_add = fix(1.77200 * 255.0 / 224.0) * c_b + HALF;
    const int yy = (y - 16) * fix(255.0 / 219.0);
    auto crop = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    const uint32_t alpha = 255 - (y == 0 ? 255 : transparency_byte);
    return alpha << 24 | crop((yy + r_add) >> SCALE) << 16 | crop((yy + g_add) >> SCALE) << 8 |
           crop((yy + b_add) >> SCALE);
}

namespace
{

AVCodecContext *open_decoder(uint16_t composition_page, uint16_t ancillary_page)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    // The page ids travel in extradata as the subtitling descriptor has them.
    context->extradata = static_cast<uint8_t *>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
    context->extradata_size = 4;
    context->extradata[0] = static_cast<uint8_t>(composition_page >> 8);
    context->extradata[1] = static_cast<uint8_t>(composition_page);
    context->extradata[2] = static_cast<uint8_t>(ancillary_page >> 8);
    context->extradata[3] = static_cast<uint8_t>(ancillary_page);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "dvb_substream", "0", 0); // take the page ids from the extradata
    const int opened = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        avcodec_free_context(&context);
    return context;
}

/// Decodes one PES; false when libavcodec put nothing out.
bool decode_one(AVCodecContext *context, const Bytes &pes, AVSubtitle *subtitle)
{
    const size_t payload = 9 + pes[8] + 2;
    AVPacket *packet = av_packet_alloc();
    av_new_packet(packet, int(pes.size() - payload));
    std::copy(pes.begin() + ptrdiff_t(payload), pes.end(), packet->data);
    int got = 0;
    *subtitle = {};
    avcodec_decode_subtitle2(context, subtitle, &got, packet);
    av_packet_free(&packet);
    return got != 0;
}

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
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
    if (!decoder || !codec)
        return out;
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    encoder->width = 720;
    encoder->height = 576;
    encoder->time_base = {1, 90000};
    if (avcodec_open2(encoder, codec, nullptr) < 0) {
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        return out;
    }
    for (const Bytes &pes : pes_packets) {
        AVSubtitle subtitle{};
        if (!decode_one(decoder, pes, &subtitle))
            continue;
        if (subtitle.num_rects > 0) {
            subtitle.end_display_time = std::max<uint32_t>(subtitle.end_display_time, 1000);
            Bytes coded(1 << 20);
            const int size =
                avcodec_encode_subtitle(encoder, coded.data(), int(coded.size()), &subtitle);
            if (size > 0) {
                coded.resize(size_t(size));
                out.push_back(subtitle_pes(pts_of(pes), coded));
            }
        }
        avsubtitle_free(&subtitle);
    }
    avcodec_free_context(&encoder);
    avcodec_free_context(&decoder);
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
            for (int row = 0; row < rect->h; ++row)
                out.codes.insert(out.codes.end(), rect->data[0] + row * rect->linesize[0],
                                 rect->data[0] + row * rect->linesize[0] + rect->w);
            const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
            out.palette.assign(palette, palette + rect->nb_colors);
            page.rects.push_back(std::move(out));
        }
        pages.push_back(std::move(page));
        avsubtitle_free(&subtitle);
    }
    avcodec_free_context(&context);
    return pages;
}

} // namespace test
