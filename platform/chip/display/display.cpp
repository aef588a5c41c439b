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

/// The bytes of `height` rows `row_bytes` apart of which `read` are read each: the rows' whole
/// stride, and the last row's reach past it where rows are read wider than their stride.
uint32_t plane_bytes(unsigned row_bytes, unsigned read, unsigned height)
{
    if (height == 0)
        return 0;
    return std::max(row_bytes * height, row_bytes * (height - 1) + read);
}

/// The inks of a plane's first `entries` palette entries, in R, G, B or in Y, Cb, Cr.
Inks make_inks(const uint8_t *block, unsigned entries, bool ycbcr)
{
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
    return inks;
}

} // namespace

struct Display::Still {
    const uint8_t *luma = nullptr;
    const uint8_t *chroma = nullptr;
    Region region{};
    bool whole_rows = false; ///< rows of an even width and stride inside the screen
};

/// The graphics plane's control block and palette, the inks made of them, where it shows, and of
/// each shown row a copy of its indices and, in whole blocks of 16 pixels, the places drawn (those
/// of none of the transparent entries, while there are 1 to Inks::FEW of them).
struct Display::Graphics {
    static constexpr unsigned ROW_ROOM = VideoDecoder::SCREEN_WIDTH + 8;
    static constexpr unsigned BLOCK_BYTES = OSD_BLOCK_PALETTE + 256 * 4;
    /// What is kept of a row: nothing, its indices, or its indices and the places drawn.
    enum Row : uint8_t { UNKNOWN, KEPT, LISTED };

    bool shown = false; ///< at the last composition
    std::array<uint8_t, BLOCK_BYTES> block{};
    Inks inks;
    Region region{};
    unsigned width = 0;           ///< of each row shown
    unsigned rows = 0;            ///< shown
    unsigned listed = 0;          ///< pixels listed of each row, a multiple of 16; 0 while none are
    std::vector<uint8_t> indices; ///< rows of `width`
    std::vector<Row> state;
    std::vector<uint16_t> counts;
    std::vector<uint16_t> places; ///< rows of ROW_ROOM
};

Display::Display(const VideoDecoder &video, const VideoEncoders &encoders)
    : video_(video), encoders_(encoders), graphics_(std::make_unique<Graphics>())
{
}

Display::~Display() = default;

Image Display::capture() const
{
    Image image;
    capture(image);
    return image;
}

Image Display::capture_under_osd() const
{
    Image image;
    capture_under_osd(image);
    return image;
}

void Display::capture_under_osd(Image &image) const
{
    capture(image, false);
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

    compose(image, with_osd);
    if (with_osd)
        compose_cursor(image);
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

void Display::compose(Image &image, bool with_osd) const
{
    const unsigned width = image.width, height = image.height;
    const size_t row_bytes = size_t(width) * 3;

    // The layer under the OSD: the background, the video plane's picture, the still plane.
    const uint32_t mode = video_.reg(VID_REG_DISPLAY_MODE);
    const Rgb background = from_ycbcr(int(mode >> VID_MODE_BACKGROUND_Y_SHIFT & 0xFF),
                                      int(mode >> VID_MODE_BACKGROUND_CB_SHIFT & 0xF) << 4,
                                      int(mode >> VID_MODE_BACKGROUND_CR_SHIFT & 0xF) << 4);
    std::array<uint8_t, VideoDecoder::SCREEN_WIDTH * 3> ground;
    for (unsigned x = 0; x < width; ++x)
        std::memcpy(&ground[size_t(x) * 3], &background, 3);
    const VideoDecoder::Picture picture = video_.picture();
    const Window w = video_window(picture, width, height);
    const uint8_t *rgb = w.dw == 0 ? nullptr : converted(picture);
    // The whole picture one to one over the top rows: the background shows below it.
    const bool one_to_one = rgb && w.sx == 0 && w.sy == 0 && w.dx == 0 && w.dy == 0 &&
                            w.sw == w.dw && w.sh == w.dh && w.dw == int(width) &&
                            picture.width == width && w.dh <= int(height) &&
                            w.dh <= int(picture.lines);
    std::vector<int> columns;
    if (rgb && !one_to_one) {
        columns.resize(size_t(w.dw));
        for (int i = 0; i < w.dw; ++i)
            columns[size_t(i)] = std::clamp(w.sx + i * w.sw / w.dw, 0, int(picture.width) - 1);
    }
    const Still still = still_plane(width);

    bool graphics_same = false;
    const uint8_t *pixels = with_osd ? take_graphics(width, height, graphics_same) : nullptr;
    const Graphics &graphics = *graphics_;
    // Rows are kept, and served, once the layer under the OSD stayed as it was.
    const Under under{
        w, uint32_t(background.r) | uint32_t(background.g) << 8 | uint32_t(background.b) << 16,
        rgb ? converted_.generation : 0, height};
    Composed &composed = composed_;
    const bool keep =
        with_osd && !still.luma && under == composed.under && composed.kept.size() == height;
    if (with_osd) {
        composed.under = under;
        composed.kept.resize(height);
        composed.rgb.resize(size_t(height) * row_bytes);
    }

    for (unsigned y = 0; y < height; ++y) {
        uint8_t *out = &image.rgb[y * row_bytes];
        const unsigned j = y - graphics.region.y;
        const bool in_plane = pixels && y >= graphics.region.y && j < graphics.rows;
        const uint8_t *row = in_plane ? pixels + size_t(j) * graphics.region.stride : nullptr;
        const bool row_same = !in_plane || graphics_row_same(j, row);
        if (keep && graphics_same && row_same && composed.kept[y]) {
            std::memcpy(out, &composed.rgb[y * row_bytes], row_bytes);
            continue;
        }
        if (one_to_one) {
            std::memcpy(out, int(y) < w.dh ? rgb + y * row_bytes : ground.data(), row_bytes);
        } else {
            std::memcpy(out, ground.data(), row_bytes);
            const int k = int(y) - w.dy;
            if (rgb && k >= 0 && k < w.dh) {
                const int line = std::clamp(w.sy + k * w.sh / w.dh, 0, int(picture.lines) - 1);
                const uint8_t *from = rgb + size_t(line) * picture.width * 3;
                for (int i = 0; i < w.dw; ++i) {
                    const int x = w.dx + i;
                    if (x >= 0 && x < int(width))
                        std::memcpy(out + size_t(x) * 3, from + size_t(columns[size_t(i)]) * 3, 3);
                }
            }
        }
        if (still.luma && y >= still.region.y && y - still.region.y < still.region.height) {
            const Region &region = still.region;
            const size_t at = size_t(y - region.y) * region.stride;
            if (still.whole_rows) {
                convert_row(still.luma + at, still.chroma + at, out + size_t(region.x) * 3,
                            region.width);
            } else {
                for (unsigned i = 0; i < region.width && region.x + i < width; ++i) {
                    const Rgb colour =
                        from_ycbcr(still.luma[at + i], still.chroma[(at + i) & ~size_t(1)],
                                   still.chroma[(at + i) | 1]);
                    std::memcpy(out + size_t(region.x + i) * 3, &colour, 3);
                }
            }
        }
        if (in_plane)
            blend_graphics_row(j, row, out + size_t(graphics.region.x) * 3);
        if (with_osd) {
            composed.kept[y] = keep;
            if (keep)
                std::memcpy(&composed.rgb[y * row_bytes], out, row_bytes);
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
    ++kept.generation;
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

Display::Still Display::still_plane(unsigned width) const
{
    if (!(video_.reg(OSD_REG_STILL_CONTROL) & OSD_STILL_SHOWN))
        return {};
    const VideoDecoder::PlaneAddresses plane = video_.plane(VideoDecoder::Plane::Still);
    const uint8_t *block = video_.memory(plane.block, OSD_BLOCK_HEADER_BYTES);
    if (!block)
        return {};
    const Region region = region_of(block);
    if (region.format != OSD_FORMAT_STILL)
        return {};
    // A pixel of an odd column takes the chroma pair's second byte after it.
    const uint32_t bytes =
        plane_bytes(region.stride, region.width + (region.width & 1), region.height);
    const uint8_t *luma = video_.memory(plane.pixels, bytes);
    const uint8_t *chroma = video_.memory(plane.chroma, bytes);
    if (!luma || !chroma)
        return {};
    return {luma, chroma, region,
            region.width % 2 == 0 && region.stride % 2 == 0 && region.x + region.width <= width};
}

const uint8_t *Display::take_graphics(unsigned width, unsigned height, bool &same) const
{
    Graphics &kept = *graphics_;
    const uint8_t *block = nullptr, *pixels = nullptr;
    Region region{};
    if (video_.reg(OSD_REG_CURSOR_CONTROL) & OSD_GRAPHICS_SHOWN) {
        const VideoDecoder::PlaneAddresses plane = video_.plane(VideoDecoder::Plane::Graphics);
        block = video_.memory(plane.block, Graphics::BLOCK_BYTES);
        if (block)
            region = region_of(block);
        if (block && (region.format == OSD_FORMAT_RGB8 || region.format == OSD_FORMAT_YCBCR8) &&
            region.x < width)
            pixels = video_.memory(plane.pixels,
                                   plane_bytes(region.stride, region.width, region.height));
    }
    if (!pixels) {
        same = !kept.shown;
        kept.shown = false;
        return nullptr;
    }
    same = kept.shown && std::memcmp(kept.block.data(), block, Graphics::BLOCK_BYTES) == 0;
    kept.shown = true;
    if (same)
        return pixels;

    std::memcpy(kept.block.data(), block, Graphics::BLOCK_BYTES);
    const Inks inks = make_inks(block, 256, region.format == OSD_FORMAT_YCBCR8);
    const unsigned shown_width = std::min(region.width, width - region.x);
    const unsigned rows = region.y < height ? std::min(region.height, height - region.y) : 0;
    // The drawn places of whole blocks of 16, while there are few transparent entries; the rest
    // are blended one at a time.
    const unsigned listed =
        inks.clear_count == 0 || inks.clear_count > Inks::FEW
            ? 0
            : std::min(shown_width, VideoDecoder::SCREEN_WIDTH) / SCAN_BLOCK * SCAN_BLOCK;
    if (shown_width != kept.width || rows != kept.rows) {
        kept.width = shown_width;
        kept.rows = rows;
        kept.indices.resize(size_t(rows) * shown_width);
        kept.state.assign(rows, Graphics::UNKNOWN);
        kept.counts.resize(rows);
        kept.places.resize(size_t(rows) * Graphics::ROW_ROOM);
    } else if (listed != kept.listed || inks.clear_count != kept.inks.clear_count ||
               !std::equal(inks.clear.begin(),
                           inks.clear.begin() + std::min(inks.clear_count, Inks::FEW),
                           kept.inks.clear.begin())) {
        for (Graphics::Row &row : kept.state)
            row = std::min(row, Graphics::KEPT);
    }
    kept.listed = listed;
    kept.inks = inks;
    kept.region = region;
    return pixels;
}

bool Display::graphics_row_same(unsigned j, const uint8_t *row) const
{
    Graphics &kept = *graphics_;
    uint8_t *indices = kept.indices.data() + size_t(j) * kept.width;
    if (kept.state[j] != Graphics::UNKNOWN && std::memcmp(indices, row, kept.width) == 0)
        return true;
    std::memcpy(indices, row, kept.width);
    kept.state[j] = Graphics::KEPT;
    return false;
}

void Display::blend_graphics_row(unsigned j, const uint8_t *row, uint8_t *out) const
{
    Graphics &kept = *graphics_;
    if (kept.listed == 0)
        return blend_each<false>(row, 0, kept.width, kept.inks, out);
    uint16_t *places = kept.places.data() + size_t(j) * Graphics::ROW_ROOM;
    if (kept.state[j] != Graphics::LISTED) {
        kept.counts[j] = uint16_t(list_row(row, kept.listed, kept.inks, places));
        kept.state[j] = Graphics::LISTED;
    }
    blend_listed(row, kept.width, kept.inks, places, kept.counts[j], out);
    blend_each<false>(row, kept.listed, kept.width, kept.inks, out);
}

void Display::compose_cursor(Image &image) const
{
    if (!(video_.reg(OSD_REG_CURSOR_CONTROL) & OSD_CURSOR_SHOWN))
        return;
    const VideoDecoder::PlaneAddresses plane = video_.plane(VideoDecoder::Plane::Cursor);
    const uint8_t *block = video_.memory(plane.block, OSD_BLOCK_PALETTE + 16 * 4);
    if (!block)
        return;
    const Region region = region_of(block);
    if (region.format != OSD_FORMAT_CURSOR)
        return;
    const Inks inks = make_inks(block, 16, false);
    // Two pixels to a byte.
    const unsigned row_bytes = region.stride / 2;
    const uint8_t *pixels =
        video_.memory(plane.pixels, plane_bytes(row_bytes, (region.width + 1) / 2, region.height));
    if (!pixels || region.x >= image.width)
        return;
    const unsigned width = std::min(region.width, image.width - region.x);
    const unsigned rows =
        region.y < image.height ? std::min(region.height, image.height - region.y) : 0;
    for (unsigned j = 0; j < rows; ++j)
        blend_each<true>(pixels + size_t(j) * row_bytes, 0, width, inks,
                         &image.rgb[(size_t(region.y + j) * image.width + region.x) * 3]);
}

} // namespace sim
