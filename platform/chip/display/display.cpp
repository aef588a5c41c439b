// The composition of the TV picture.
#include "platform/chip/display/display.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/chip_regs/osd.h"
#include "platform/chip_regs/video.h"

namespace sim
{

namespace
{

struct Rgb {
    uint8_t r, g, b;
};

inline uint8_t clamp(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

/// The products of the conversion, once for every byte value.
struct ConversionTables {
    ConversionTables()
    {
        for (int v = 0; v < 256; ++v) {
            y[v] = 298 * (v - 16) + 128;
            r_cr[v] = 409 * (v - 128);
            g_cb[v] = -100 * (v - 128);
            g_cr[v] = -208 * (v - 128);
            b_cb[v] = 516 * (v - 128);
        }
    }
    int y[256], r_cr[256], g_cb[256], g_cr[256], b_cb[256];
};
const ConversionTables TABLES;

inline Rgb from_ycbcr(int y, int cb, int cr)
{
    const int c = TABLES.y[y];
    return {clamp((c + TABLES.r_cr[cr]) >> 8), clamp((c + TABLES.g_cb[cb] + TABLES.g_cr[cr]) >> 8),
            clamp((c + TABLES.b_cb[cb]) >> 8)};
}

void put(Image &image, unsigned x, unsigned y, Rgb colour)
{
    uint8_t *p = &image.rgb[(size_t(y) * image.width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

inline void blend(uint8_t *p, Rgb colour, unsigned alpha)
{
    if (alpha == 0)
        return;
    if (alpha == 255) {
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        return;
    }
    const unsigned rest = 255 - alpha;
    p[0] = uint8_t((colour.r * alpha + p[0] * rest + 127) / 255);
    p[1] = uint8_t((colour.g * alpha + p[1] * rest + 127) / 255);
    p[2] = uint8_t((colour.b * alpha + p[2] * rest + 127) / 255);
}

unsigned be16(const uint8_t *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

int signed10(uint32_t field)
{
    field &= VID_WINDOW_FIELD;
    return field & 0x200 ? int(field) - 0x400 : int(field);
}

/// A plane's region as its control block places it.
struct Region {
    unsigned format, stride, x, y, width, height;
};

Region region_of(const uint8_t *block)
{
    return {unsigned(block[OSD_BLOCK_FORMAT] & OSD_FORMAT_MASK),
            be16(block + OSD_BLOCK_STRIDE) & OSD_BLOCK_FIELD,
            be16(block + OSD_BLOCK_X) & OSD_BLOCK_FIELD,
            be16(block + OSD_BLOCK_Y) & OSD_BLOCK_FIELD,
            be16(block + OSD_BLOCK_WIDTH) & OSD_BLOCK_FIELD,
            be16(block + OSD_BLOCK_HEIGHT) & OSD_BLOCK_FIELD};
}

} // namespace

Image Display::capture() const
{
    Image image{VideoDecoder::SCREEN_WIDTH, encoders_.lines(), {}};
    image.rgb.assign(size_t(image.width) * image.height * 3, 0);
    switch (encoders_.signal()) {
    case VideoEncoders::Signal::None:
        return image;
    case VideoEncoders::Signal::ColourBars: {
        static constexpr Rgb BARS[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
        for (unsigned y = 0; y < image.height; ++y)
            for (unsigned x = 0; x < image.width; ++x)
                put(image, x, y, BARS[x * 8 / image.width]);
        return image;
    }
    case VideoEncoders::Signal::Picture:
        break;
    }

    const uint32_t mode = video_.reg(VID_REG_DISPLAY_MODE);
    const Rgb background = from_ycbcr(int(mode >> VID_MODE_BACKGROUND_Y_SHIFT & 0xFF),
                                      int(mode >> VID_MODE_BACKGROUND_CB_SHIFT & 0xF) << 4,
                                      int(mode >> VID_MODE_BACKGROUND_CR_SHIFT & 0xF) << 4);
    for (unsigned x = 0; x < image.width; ++x)
        put(image, x, 0, background);
    const size_t row_bytes = size_t(image.width) * 3;
    for (unsigned y = 1; y < image.height; ++y)
        std::memcpy(&image.rgb[y * row_bytes], image.rgb.data(), row_bytes);

    compose_video(image);
    compose_still(image);
    compose_palette_plane(image, VideoDecoder::Plane::Graphics);
    compose_palette_plane(image, VideoDecoder::Plane::Cursor);
    return image;
}

void Display::compose_video(Image &image) const
{
    if (!(video_.reg(VID_REG_CONTROL) & VID_CONTROL_PLANE) ||
        (video_.reg(VID_REG_DISPLAY_CONTROL) & VID_DISPLAY_SHOWN) != VID_DISPLAY_SHOWN)
        return;
    const VideoDecoder::Picture picture = video_.picture();
    if (!picture.luma)
        return;

    const uint32_t mode = video_.reg(VID_REG_DISPLAY_MODE);
    int sx = 0, sy = 0, sw = int(picture.width), sh = int(picture.lines);
    int dx = 0, dy = 0, dw = int(image.width), dh = int(image.height);
    if ((mode & VID_MODE_WINDOW) == VID_MODE_WINDOW) {
        const uint32_t crop = video_.reg(VID_REG_CROP_SIZE);
        const uint32_t offset = video_.reg(VID_REG_CROP_OFFSET);
        const uint32_t border = video_.reg(VID_REG_SCALE_BORDER);
        const uint32_t scale = video_.reg(VID_REG_SCALE_SIZE);
        sw = int(crop >> 16 & VID_WINDOW_FIELD);
        sh = int(crop & VID_WINDOW_FIELD);
        sx = (int(picture.width) - sw) / 2 - signed10(offset >> 16);
        sy = (int(picture.lines) - sh) / 2 - signed10(offset);
        dx = int(border >> 16 & VID_WINDOW_FIELD);
        dy = int(border & VID_WINDOW_FIELD);
        dw = int(scale >> 16 & VID_WINDOW_FIELD);
        dh = int(scale & VID_WINDOW_FIELD);
    } else if ((mode & VID_MODE_LETTERBOX) && picture.aspect_code == 3) {
        dh = int(image.height) * 3 / 4;
        dy = (int(image.height) - dh) / 2;
    }
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;

    if (sx == 0 && sy == 0 && dx == 0 && dy == 0 && sw == dw && sh == dh &&
        dw == int(image.width) && dh <= int(image.height) && sw % 2 == 0) {
        // The whole picture one to one: each Cb, Cr pair serves two pixels.
        for (int line = 0; line < dh; ++line) {
            const uint8_t *luma = picture.luma + size_t(line) * picture.width;
            const uint8_t *chroma = picture.chroma + size_t(line / 2) * picture.width;
            uint8_t *out = &image.rgb[size_t(line) * image.width * 3];
            for (int x = 0; x < dw; x += 2, out += 6) {
                const int r = TABLES.r_cr[chroma[x + 1]];
                const int g = TABLES.g_cb[chroma[x]] + TABLES.g_cr[chroma[x + 1]];
                const int b = TABLES.b_cb[chroma[x]];
                const int c0 = TABLES.y[luma[x]], c1 = TABLES.y[luma[x + 1]];
                out[0] = clamp((c0 + r) >> 8);
                out[1] = clamp((c0 + g) >> 8);
                out[2] = clamp((c0 + b) >> 8);
                out[3] = clamp((c1 + r) >> 8);
                out[4] = clamp((c1 + g) >> 8);
                out[5] = clamp((c1 + b) >> 8);
            }
        }
        return;
    }
    std::vector<int> columns(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i)
        columns[size_t(i)] = std::clamp(sx + i * sw / dw, 0, int(picture.width) - 1);
    for (int j = 0; j < dh; ++j) {
        const int y = dy + j;
        if (y < 0 || y >= int(image.height))
            continue;
        const int line = std::clamp(sy + j * sh / dh, 0, int(picture.lines) - 1);
        const uint8_t *luma = picture.luma + size_t(line) * picture.width;
        const uint8_t *chroma = picture.chroma + size_t(line / 2) * picture.width;
        uint8_t *out = &image.rgb[size_t(y) * image.width * 3];
        for (int i = 0; i < dw; ++i) {
            const int x = dx + i;
            if (x < 0 || x >= int(image.width))
                continue;
            const int column = columns[size_t(i)];
            const Rgb colour = from_ycbcr(luma[column], chroma[column & ~1], chroma[column | 1]);
            uint8_t *p = out + size_t(x) * 3;
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

void Display::compose_still(Image &image) const
{
    if (!(video_.reg(OSD_REG_STILL_CONTROL) & OSD_STILL_SHOWN))
        return;
    const VideoDecoder::PlaneAddresses plane = video_.plane(VideoDecoder::Plane::Still);
    const uint8_t *block = video_.memory(plane.block, OSD_BLOCK_HEADER_BYTES);
    if (!block)
        return;
    const Region region = region_of(block);
    if (region.format != OSD_FORMAT_STILL)
        return;
    const uint32_t bytes = region.stride * region.height;
    const uint8_t *luma = video_.memory(plane.pixels, bytes);
    const uint8_t *chroma = video_.memory(plane.chroma, bytes);
    if (!luma || !chroma)
        return;
    for (unsigned j = 0; j < region.height && region.y + j < image.height; ++j) {
        for (unsigned i = 0; i < region.width && region.x + i < image.width; ++i) {
            const size_t at = size_t(j) * region.stride + i;
            put(image, region.x + i, region.y + j,
                from_ycbcr(luma[at], chroma[at & ~size_t(1)], chroma[at | 1]));
        }
    }
}

void Display::compose_palette_plane(Image &image, VideoDecoder::Plane which) const
{
    const bool cursor = which == VideoDecoder::Plane::Cursor;
    const uint32_t control = video_.reg(OSD_REG_CURSOR_CONTROL);
    if (!(control & (cursor ? OSD_CURSOR_SHOWN : OSD_GRAPHICS_SHOWN)))
        return;
    const VideoDecoder::PlaneAddresses plane = video_.plane(which);
    const unsigned entries = cursor ? 16 : 256;
    const uint8_t *block = video_.memory(plane.block, OSD_BLOCK_PALETTE + entries * 4);
    if (!block)
        return;
    const Region region = region_of(block);
    const bool ycbcr = region.format == OSD_FORMAT_YCBCR8;
    if (cursor ? region.format != OSD_FORMAT_CURSOR : region.format != OSD_FORMAT_RGB8 && !ycbcr)
        return;

    std::array<Rgb, 256> colours{};
    std::array<uint8_t, 256> alphas{};
    for (unsigned i = 0; i < entries; ++i) {
        const uint8_t *entry = block + OSD_BLOCK_PALETTE + i * 4;
        alphas[i] = entry[0];
        colours[i] =
            ycbcr ? from_ycbcr(entry[1], entry[2], entry[3]) : Rgb{entry[1], entry[2], entry[3]};
    }
    const unsigned row_bytes = cursor ? region.stride / 2 : region.stride;
    const uint8_t *pixels = video_.memory(plane.pixels, row_bytes * region.height);
    if (!pixels)
        return;
    for (unsigned j = 0; j < region.height && region.y + j < image.height; ++j) {
        const uint8_t *row = pixels + size_t(j) * row_bytes;
        uint8_t *out = &image.rgb[(size_t(region.y + j) * image.width) * 3];
        for (unsigned i = 0; i < region.width && region.x + i < image.width; ++i) {
            const unsigned index = cursor ? (i & 1 ? row[i / 2] & 0xF : row[i / 2] >> 4) : row[i];
            blend(out + size_t(region.x + i) * 3, colours[index], alphas[index]);
        }
    }
}

} // namespace sim
