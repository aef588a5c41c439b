// The composition of the TV picture.
#include "platform/chip/display/display.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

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

/// Copies row `from` into every row below it.
void repeat_row(Image &image, unsigned from)
{
    const size_t row_bytes = size_t(image.width) * 3;
    for (unsigned y = from + 1; y < image.height; ++y)
        std::memcpy(&image.rgb[y * row_bytes], &image.rgb[from * row_bytes], row_bytes);
}

/// The parts of R, G or B that come from a Cb, Cr pair: a whole part, added after the shift by 8,
/// and a fraction, added before it.
struct ChromaTerm {
    __m128i whole, fraction;
};

/// One of R, G, B of eight pixels, 16 bits each and not yet clamped: `luma` is Y - 16 of each,
/// `base` 42 (Y - 16) + 128, `term` the term of their pairs, pair i in lanes 2i and 2i + 1.
inline __m128i component8(__m128i luma, __m128i base, ChromaTerm term)
{
    return _mm_add_epi16(_mm_add_epi16(luma, term.whole),
                         _mm_srai_epi16(_mm_add_epi16(base, term.fraction), 8));
}

/// Writes four pixels' R, G, B, 0 words as twelve bytes, and two bytes of garbage after them.
inline void store_words(__m128i words, uint8_t *to)
{
    // Six bytes to each 64-bit half.
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(words, _mm_set1_epi64x(0xFFFFFF)),
                     _mm_and_si128(_mm_srli_epi64(words, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 6), _mm_srli_si128(packed, 8));
}

constexpr unsigned CONVERT_BLOCK = 16;

/// Converts sixteen pixels into 48 bytes at `to`, and writes two bytes of garbage after them.
///
/// The arithmetic of from_ycbcr in 16 bits: with Y' = Y - 16 and C = Cb - 128 or Cr - 128, the
/// products 298 Y', 409 Cr, -208 Cr and 516 Cb are split into 256 Y', 256 Cr, -256 Cr and 512 Cb,
/// which pass the shift by 8 whole, and the rest, whose sum with the rounding stays within 16 bits
/// for every input. The unsigned saturation of the packs is the clamp.
inline void convert_block(const uint8_t *luma, const uint8_t *chroma, uint8_t *to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(luma));
    const __m128i c8 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chroma));
    // The eight pairs' Cb and Cr, one to a lane.
    const __m128i cb = _mm_sub_epi16(_mm_and_si128(c8, _mm_set1_epi16(0xFF)), _mm_set1_epi16(128));
    const __m128i cr = _mm_sub_epi16(_mm_srli_epi16(c8, 8), _mm_set1_epi16(128));
    const __m128i y_low = _mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), _mm_set1_epi16(16));
    const __m128i y_high = _mm_sub_epi16(_mm_unpackhi_epi8(y8, zero), _mm_set1_epi16(16));
    const __m128i base_low =
        _mm_add_epi16(_mm_mullo_epi16(y_low, _mm_set1_epi16(42)), _mm_set1_epi16(128));
    const __m128i base_high =
        _mm_add_epi16(_mm_mullo_epi16(y_high, _mm_set1_epi16(42)), _mm_set1_epi16(128));
    // A term of the eight pairs to both pixels of each, for the two halves of the block.
    const auto component = [&](__m128i whole, __m128i fraction) {
        const __m128i low =
            component8(y_low, base_low,
                       {_mm_unpacklo_epi16(whole, whole), _mm_unpacklo_epi16(fraction, fraction)});
        const __m128i high =
            component8(y_high, base_high,
                       {_mm_unpackhi_epi16(whole, whole), _mm_unpackhi_epi16(fraction, fraction)});
        return _mm_packus_epi16(low, high);
    };
    const __m128i r = component(cr, _mm_mullo_epi16(cr, _mm_set1_epi16(153)));
    const __m128i g =
        component(_mm_sub_epi16(zero, cr), _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(-100)),
                                                         _mm_mullo_epi16(cr, _mm_set1_epi16(48))));
    const __m128i b = component(_mm_add_epi16(cb, cb), _mm_slli_epi16(cb, 2));
    const __m128i rg_low = _mm_unpacklo_epi8(r, g), rg_high = _mm_unpackhi_epi8(r, g);
    const __m128i b_low = _mm_unpacklo_epi8(b, zero), b_high = _mm_unpackhi_epi8(b, zero);
    store_words(_mm_unpacklo_epi16(rg_low, b_low), to);
    store_words(_mm_unpackhi_epi16(rg_low, b_low), to + 12);
    store_words(_mm_unpacklo_epi16(rg_high, b_high), to + 24);
    store_words(_mm_unpackhi_epi16(rg_high, b_high), to + 36);
}

/// Converts `count` pixels of a picture row whose every Cb, Cr pair serves two pixels; `count` is
/// even.
void convert_row(const uint8_t *luma, const uint8_t *chroma, uint8_t *out, unsigned count)
{
    unsigned x = 0;
    for (; x + CONVERT_BLOCK < count; x += CONVERT_BLOCK)
        convert_block(luma + x, chroma + x, out + size_t(x) * 3);
    if (x + CONVERT_BLOCK == count) {
        // Through a buffer, for the garbage after it.
        uint8_t block[CONVERT_BLOCK * 3 + 2];
        convert_block(luma + x, chroma + x, block);
        std::memcpy(out + size_t(x) * 3, block, CONVERT_BLOCK * 3);
        x += CONVERT_BLOCK;
    }
    for (; x < count; x += 2) {
        const int r = TABLES.r_cr[chroma[x + 1]];
        const int g = TABLES.g_cb[chroma[x]] + TABLES.g_cr[chroma[x + 1]];
        const int b = TABLES.b_cb[chroma[x]];
        const int c0 = TABLES.y[luma[x]], c1 = TABLES.y[luma[x + 1]];
        uint8_t *p = out + size_t(x) * 3;
        p[0] = clamp((c0 + r) >> 8);
        p[1] = clamp((c0 + g) >> 8);
        p[2] = clamp((c0 + b) >> 8);
        p[3] = clamp((c1 + r) >> 8);
        p[4] = clamp((c1 + g) >> 8);
        p[5] = clamp((c1 + b) >> 8);
    }
}

/// A palette entry as the blend needs it: per byte of a pixel, and for the byte after it, which the
/// blend of four bytes at once leaves as it is. The blend of a byte is one multiply and one add.
struct alignas(8) Ink {
    std::array<uint16_t, 4> words;
};

/// The palette of a plane, with the indices of its fully transparent entries while there are few.
struct Inks {
    static constexpr unsigned FEW = 4;
    std::array<Ink, 256> weighted{}; ///< R, G, B times alpha, plus 127 for the rounding; then 127
    std::array<Ink, 256> rest{};     ///< 255 - alpha three times, then 255
    std::array<uint8_t, 256> alpha{};
    unsigned clear_count = 0;
    std::array<uint8_t, FEW> clear{};
};

/// x / 255 for every x below 65535.
inline unsigned by255(unsigned x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

/// The same in each 16-bit lane: x * 0x8081 >> 23 is x / 255 for every x below 65535.
inline __m128i by255(__m128i x)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}

/// (colour * alpha + out * (255 - alpha) + 127) / 255, which is the colour itself at alpha 255.
inline void blend(uint8_t *out, const Inks &inks, unsigned index)
{
    for (unsigned k = 0; k < 3; ++k)
        out[k] = uint8_t(
            by255(inks.weighted[index].words[k] + out[k] * unsigned(inks.rest[index].words[k])));
}

inline __m128i load_ink(const Ink &ink)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&ink));
}

/// Two entries' words, the first's in the low half.
inline __m128i load_inks(const Ink &low, const Ink &high)
{
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(load_ink(low)), reinterpret_cast<const double *>(&high)));
}

/// The same for the four bytes at `out`, of which the fourth stays as it is. No sum passes 65152.
inline void blend4(uint8_t *out, const Inks &inks, unsigned index)
{
    int32_t bytes;
    std::memcpy(&bytes, out, 4);
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, load_ink(inks.rest[index])),
                                      load_ink(inks.weighted[index]));
    const __m128i quotient = by255(sum);
    bytes = _mm_cvtsi128_si32(_mm_packus_epi16(quotient, quotient));
    std::memcpy(out, &bytes, 4);
}

/// blend4 of two pixels at once, `first` before `second` (they may touch: the fourth byte of the
/// first, left as it was, is written before the second's first).
inline void blend4_pair(uint8_t *first, unsigned first_index, uint8_t *second,
                        unsigned second_index, const Inks &inks)
{
    int32_t a, b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    const __m128i x = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(
        _mm_mullo_epi16(x, load_inks(inks.rest[first_index], inks.rest[second_index])),
        load_inks(inks.weighted[first_index], inks.weighted[second_index]));
    const __m128i quotient = by255(sum);
    const __m128i packed = _mm_packus_epi16(quotient, quotient);
    a = _mm_cvtsi128_si32(packed);
    b = _mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 1));
    std::memcpy(first, &a, 4);
    std::memcpy(second, &b, 4);
}

/// For every byte, the count of its bits that are set and their numbers, lowest first; in the
/// second half of `at` plus 8, for the high byte of a 16-bit mask.
struct BitPositions {
    BitPositions()
    {
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned bit = 0; bit < 8; ++bit)
                if (byte >> bit & 1) {
                    at[0][byte][count[byte]] = uint16_t(bit);
                    at[1][byte][count[byte]++] = uint16_t(bit + 8);
                }
    }
    uint8_t count[256] = {};
    alignas(16) uint16_t at[2][256][8] = {};
};
const BitPositions BIT_POSITIONS;

constexpr unsigned SCAN_BLOCK = 16;

/// Lists the places of the pixels in `row[0, end)` (`end` a multiple of SCAN_BLOCK) whose indices
/// are none of the `CLEAR` transparent ones, 16 indices at a time without a branch on each pixel,
/// into `drawn`, which has room for 8 places more than `end`. The count listed.
template <unsigned CLEAR>
unsigned list_drawn(const uint8_t *row, unsigned end, const Inks &inks, uint16_t *drawn)
{
    __m128i clear_index[CLEAR];
    for (unsigned k = 0; k < CLEAR; ++k)
        clear_index[k] = _mm_set1_epi8(char(inks.clear[k]));
    unsigned count = 0;
    __m128i base = _mm_setzero_si128();
    const __m128i step = _mm_set1_epi16(SCAN_BLOCK);
    for (unsigned i = 0; i < end; i += SCAN_BLOCK, base = _mm_add_epi16(base, step)) {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        __m128i clear = _mm_cmpeq_epi8(indices, clear_index[0]);
        for (unsigned k = 1; k < CLEAR; ++k)
            clear = _mm_or_si128(clear, _mm_cmpeq_epi8(indices, clear_index[k]));
        const unsigned mask = unsigned(_mm_movemask_epi8(clear)) ^ 0xFFFF;
        if (mask == 0)
            continue; // nothing drawn in the block
        const unsigned low = mask & 0xFF, high = mask >> 8;
        _mm_storeu_si128(
            reinterpret_cast<__m128i *>(drawn + count),
            _mm_add_epi16(
                _mm_load_si128(reinterpret_cast<const __m128i *>(BIT_POSITIONS.at[0][low])), base));
        count += BIT_POSITIONS.count[low];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(drawn + count),
                         _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(
                                           BIT_POSITIONS.at[1][high])),
                                       base));
        count += BIT_POSITIONS.count[high];
    }
    return count;
}

/// list_drawn for the row's count of transparent entries, 1 to Inks::FEW.
unsigned list_row(const uint8_t *row, unsigned end, const Inks &inks, uint16_t *drawn)
{
    switch (inks.clear_count) {
    case 1:
        return list_drawn<1>(row, end, inks, drawn);
    case 2:
        return list_drawn<2>(row, end, inks, drawn);
    case 3:
        return list_drawn<3>(row, end, inks, drawn);
    default:
        return list_drawn<4>(row, end, inks, drawn);
    }
}

/// Blends the `count` places `drawn` of a row of 8-bit indices over the picture, two at a time.
void blend_listed(const uint8_t *row, unsigned width, const Inks &inks, const uint16_t *drawn,
                  unsigned count, uint8_t *out)
{
    // The row's last pixel has no byte after it for blend4.
    if (count > 0 && drawn[count - 1] + 1u >= width) {
        const unsigned at = drawn[--count];
        blend(out + size_t(at) * 3, inks, row[at]);
    }
    unsigned k = 0;
    for (; k + 3 < count; k += 4) {
        const unsigned a = drawn[k], b = drawn[k + 1], c = drawn[k + 2], d = drawn[k + 3];
        blend4_pair(out + size_t(a) * 3, row[a], out + size_t(b) * 3, row[b], inks);
        blend4_pair(out + size_t(c) * 3, row[c], out + size_t(d) * 3, row[d], inks);
    }
    for (; k + 1 < count; k += 2) {
        const unsigned a = drawn[k], b = drawn[k + 1];
        blend4_pair(out + size_t(a) * 3, row[a], out + size_t(b) * 3, row[b], inks);
    }
    if (k < count)
        blend4(out + size_t(drawn[k]) * 3, inks, row[drawn[k]]);
}

/// Blends the pixels `from` to `width` of a row of palette indices (8 bits, or 4 with the high
/// nibble left) over the picture, one at a time.
template <bool CURSOR>
void blend_each(const uint8_t *row, unsigned from, unsigned width, const Inks &inks, uint8_t *out)
{
    for (unsigned i = from; i < width; ++i) {
        const unsigned index = CURSOR ? (i & 1 ? row[i / 2] & 0xF : row[i / 2] >> 4) : row[i];
        if (inks.alpha[index] != 0)
            blend(out + size_t(i) * 3, inks, index);
    }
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
    Image image;
    capture(image);
    return image;
}

Image Display::capture_under_osd() const
{
    Image image;
    capture(image, false);
    return image;
}

void Display::capture(Image &image) const
{
    capture(image, true);
}

void Display::capture(Image &image, bool with_osd) const
{
    image.width = VideoDecoder::SCREEN_WIDTH;
    image.height = encoders_.lines();
    // Every byte is written below, so the buffer of an earlier picture of the same size serves.
    image.rgb.resize(size_t(image.width) * image.height * 3);
    switch (encoders_.signal()) {
    case VideoEncoders::Signal::None:
        std::fill(image.rgb.begin(), image.rgb.end(), 0);
        return;
    case VideoEncoders::Signal::ColourBars: {
        static constexpr Rgb BARS[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
        for (unsigned x = 0; x < image.width; ++x)
            put(image, x, 0, BARS[x * 8 / image.width]);
        repeat_row(image, 0);
        return;
    }
    case VideoEncoders::Signal::Picture:
        break;
    }

    compose_video(image);
    compose_still(image);
    if (!with_osd)
        return;
    compose_palette_plane(image, VideoDecoder::Plane::Graphics);
    compose_palette_plane(image, VideoDecoder::Plane::Cursor);
}

void Display::paint_background(Image &image, unsigned from_row) const
{
    if (from_row >= image.height)
        return;
    const uint32_t mode = video_.reg(VID_REG_DISPLAY_MODE);
    const Rgb background = from_ycbcr(int(mode >> VID_MODE_BACKGROUND_Y_SHIFT & 0xFF),
                                      int(mode >> VID_MODE_BACKGROUND_CB_SHIFT & 0xF) << 4,
                                      int(mode >> VID_MODE_BACKGROUND_CR_SHIFT & 0xF) << 4);
    for (unsigned x = 0; x < image.width; ++x)
        put(image, x, from_row, background);
    repeat_row(image, from_row);
}

Display::Window Display::video_window(const VideoDecoder::Picture &picture, unsigned width,
                                      unsigned height) const
{
    Window w{};
    if (!(video_.reg(VID_REG_CONTROL) & VID_CONTROL_PLANE) ||
        (video_.reg(VID_REG_DISPLAY_CONTROL) & VID_DISPLAY_SHOWN) != VID_DISPLAY_SHOWN ||
        !picture.luma)
        return w;
    w = {0, 0, int(picture.width), int(picture.lines), 0, 0, int(width), int(height)};
    const uint32_t mode = video_.reg(VID_REG_DISPLAY_MODE);
    if ((mode & VID_MODE_WINDOW) == VID_MODE_WINDOW) {
        const uint32_t crop = video_.reg(VID_REG_CROP_SIZE);
        const uint32_t offset = video_.reg(VID_REG_CROP_OFFSET);
        const uint32_t border = video_.reg(VID_REG_SCALE_BORDER);
        const uint32_t scale = video_.reg(VID_REG_SCALE_SIZE);
        w.sw = int(crop >> 16 & VID_WINDOW_FIELD);
        w.sh = int(crop & VID_WINDOW_FIELD);
        w.sx = (int(picture.width) - w.sw) / 2 - signed10(offset >> 16);
        w.sy = (int(picture.lines) - w.sh) / 2 - signed10(offset);
        w.dx = int(border >> 16 & VID_WINDOW_FIELD);
        w.dy = int(border & VID_WINDOW_FIELD);
        w.dw = int(scale >> 16 & VID_WINDOW_FIELD);
        w.dh = int(scale & VID_WINDOW_FIELD);
    } else if ((mode & VID_MODE_LETTERBOX) && picture.aspect_code == 3) {
        w.dh = int(height) * 3 / 4;
        w.dy = (int(height) - w.dh) / 2;
    }
    if (w.sw <= 0 || w.sh <= 0 || w.dw <= 0 || w.dh <= 0)
        w = {};
    return w;
}

bool Display::shows_picture(unsigned x, unsigned y) const
{
    switch (encoders_.signal()) {
    case VideoEncoders::Signal::None:
        return false;
    case VideoEncoders::Signal::ColourBars:
        return true;
    case VideoEncoders::Signal::Picture:
        break;
    }
    const Window w = video_window(video_.picture(), VideoDecoder::SCREEN_WIDTH, encoders_.lines());
    return int(x) >= w.dx && int(x) < w.dx + w.dw && int(y) >= w.dy && int(y) < w.dy + w.dh;
}

bool Display::shows_still(unsigned x, unsigned y) const
{
    if (encoders_.signal() != VideoEncoders::Signal::Picture ||
        !(video_.reg(OSD_REG_STILL_CONTROL) & OSD_STILL_SHOWN))
        return false;
    const VideoDecoder::PlaneAddresses plane = video_.plane(VideoDecoder::Plane::Still);
    const uint8_t *block = video_.memory(plane.block, OSD_BLOCK_HEADER_BYTES);
    if (!block)
        return false;
    const Region region = region_of(block);
    return region.format == OSD_FORMAT_STILL && x >= region.x && x < region.x + region.width &&
           y >= region.y && y < region.y + region.height;
}

void Display::compose_video(Image &image) const
{
    const VideoDecoder::Picture picture = video_.picture();
    const Window w = video_window(picture, image.width, image.height);
    if (w.dw == 0)
        return paint_background(image, 0);
    const int sx = w.sx, sy = w.sy, sw = w.sw, sh = w.sh, dx = w.dx, dy = w.dy, dw = w.dw,
              dh = w.dh;

    const uint8_t *rgb = converted(picture);
    const size_t row_bytes = size_t(image.width) * 3;
    if (sx == 0 && sy == 0 && dx == 0 && dy == 0 && sw == dw && sh == dh &&
        dw == int(image.width) && dh <= int(image.height)) {
        // The whole picture one to one, over the top rows: the background shows below it.
        std::memcpy(image.rgb.data(), rgb, size_t(dh) * row_bytes);
        return paint_background(image, unsigned(dh));
    }
    paint_background(image, 0);
    std::vector<int> columns(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i)
        columns[size_t(i)] = std::clamp(sx + i * sw / dw, 0, int(picture.width) - 1);
    for (int j = 0; j < dh; ++j) {
        const int y = dy + j;
        if (y < 0 || y >= int(image.height))
            continue;
        const int line = std::clamp(sy + j * sh / dh, 0, int(picture.lines) - 1);
        const uint8_t *from = rgb + size_t(line) * picture.width * 3;
        uint8_t *out = &image.rgb[size_t(y) * row_bytes];
        for (int i = 0; i < dw; ++i) {
            const int x = dx + i;
            if (x < 0 || x >= int(image.width))
                continue;
            std::memcpy(out + size_t(x) * 3, from + size_t(columns[size_t(i)]) * 3, 3);
        }
    }
}

const uint8_t *Display::converted(const VideoDecoder::Picture &picture) const
{
    Converted &kept = converted_;
    const size_t luma_bytes = size_t(picture.width) * picture.lines;
    const size_t chroma_bytes = size_t(picture.width) * ((picture.lines + 1) / 2);
    if (kept.width == picture.width && kept.lines == picture.lines &&
        std::memcmp(kept.source.data(), picture.luma, luma_bytes) == 0 &&
        std::memcmp(kept.source.data() + luma_bytes, picture.chroma, chroma_bytes) == 0)
        return kept.rgb.data();
    kept.width = picture.width;
    kept.lines = picture.lines;
    kept.source.resize(luma_bytes + chroma_bytes);
    std::memcpy(kept.source.data(), picture.luma, luma_bytes);
    std::memcpy(kept.source.data() + luma_bytes, picture.chroma, chroma_bytes);
    kept.rgb.resize(luma_bytes * 3);
    for (unsigned line = 0; line < picture.lines; ++line) {
        const uint8_t *luma = picture.luma + size_t(line) * picture.width;
        const uint8_t *chroma = picture.chroma + size_t(line / 2) * picture.width;
        uint8_t *out = &kept.rgb[size_t(line) * picture.width * 3];
        if (picture.width % 2 == 0) {
            convert_row(luma, chroma, out, picture.width);
            continue;
        }
        for (unsigned column = 0; column < picture.width; ++column) {
            const Rgb colour = from_ycbcr(luma[column], chroma[column & ~1u], chroma[column | 1]);
            std::memcpy(out + size_t(column) * 3, &colour, 3);
        }
    }
    return kept.rgb.data();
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
    // Rows of an even width and stride inside the screen convert as the video plane's do.
    const bool whole_rows =
        region.width % 2 == 0 && region.stride % 2 == 0 && region.x + region.width <= image.width;
    for (unsigned j = 0; j < region.height && region.y + j < image.height; ++j) {
        if (whole_rows) {
            const size_t row = size_t(j) * region.stride;
            convert_row(luma + row, chroma + row,
                        &image.rgb[(size_t(region.y + j) * image.width + region.x) * 3],
                        region.width);
            continue;
        }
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

    Inks inks;
    for (unsigned i = 0; i < entries; ++i) {
        const uint8_t *entry = block + OSD_BLOCK_PALETTE + i * 4;
        const unsigned alpha = entry[0];
        const Rgb colour =
            ycbcr ? from_ycbcr(entry[1], entry[2], entry[3]) : Rgb{entry[1], entry[2], entry[3]};
        const auto rest = uint16_t(255 - alpha);
        inks.weighted[i] = {{uint16_t(colour.r * alpha + 127), uint16_t(colour.g * alpha + 127),
                             uint16_t(colour.b * alpha + 127), 127}};
        inks.rest[i] = {{rest, rest, rest, 255}};
        inks.alpha[i] = uint8_t(alpha);
        if (alpha == 0 && inks.clear_count++ < Inks::FEW)
            inks.clear[inks.clear_count - 1] = uint8_t(i);
    }
    const unsigned row_bytes = cursor ? region.stride / 2 : region.stride;
    const uint8_t *pixels = video_.memory(plane.pixels, row_bytes * region.height);
    if (!pixels || region.x >= image.width)
        return;
    const unsigned width = std::min(region.width, image.width - region.x);
    const unsigned rows =
        region.y < image.height ? std::min(region.height, image.height - region.y) : 0;
    const auto out_row = [&](unsigned j) {
        return &image.rgb[(size_t(region.y + j) * image.width + region.x) * 3];
    };
    if (cursor || inks.clear_count == 0 || inks.clear_count > Inks::FEW) {
        for (unsigned j = 0; j < rows; ++j) {
            const uint8_t *row = pixels + size_t(j) * row_bytes;
            if (cursor)
                blend_each<true>(row, 0, width, inks, out_row(j));
            else
                blend_each<false>(row, 0, width, inks, out_row(j));
        }
        return;
    }
    // The drawn places of whole blocks of 16, listed again for a row whose indices changed, or
    // for all when the region's size or the transparent entries did; the rest one at a time.
    const unsigned listed = std::min(width, VideoDecoder::SCREEN_WIDTH) / SCAN_BLOCK * SCAN_BLOCK;
    Listed &kept = listed_;
    static_assert(std::tuple_size_v<decltype(kept.clear)> == Inks::FEW);
    const bool relist =
        kept.width != listed || kept.rows != rows || kept.clear_count != inks.clear_count ||
        !std::equal(inks.clear.begin(), inks.clear.begin() + inks.clear_count, kept.clear.begin());
    if (relist) {
        kept.width = listed;
        kept.rows = rows;
        kept.clear_count = inks.clear_count;
        std::copy(inks.clear.begin(), inks.clear.end(), kept.clear.begin());
        kept.indices.resize(size_t(rows) * listed);
        kept.counts.resize(rows);
        kept.drawn.resize(size_t(rows) * Listed::ROW_ROOM);
    }
    for (unsigned j = 0; j < rows; ++j) {
        const uint8_t *row = pixels + size_t(j) * row_bytes;
        uint8_t *indices = kept.indices.data() + size_t(j) * listed;
        uint16_t *drawn = kept.drawn.data() + size_t(j) * Listed::ROW_ROOM;
        if (relist || std::memcmp(indices, row, listed) != 0) {
            std::memcpy(indices, row, listed);
            kept.counts[j] = uint16_t(list_row(row, listed, inks, drawn));
        }
        blend_listed(row, width, inks, drawn, kept.counts[j], out_row(j));
        blend_each<false>(row, listed, width, inks, out_row(j));
    }
}

} // namespace sim
