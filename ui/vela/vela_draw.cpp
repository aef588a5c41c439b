// Vela drawing into a region: rectangles, bitmaps, bars, framed boxes, and colour conversion.
#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "ui/vela/vela.h"

namespace
{

// Draws into a region's 8-bit pixel buffer and reads rows, columns and corner pixels back out of
// bitmaps. A framed box is built from two horizontal and two vertical bars plus a clipped fill.
// Each bar places its end bitmaps through Vela_GR_Put_Bitmap and stretches a border column or row,
// decoded beforehand, across the gap. Run-length data has two readers, one that hands every pixel
// to a callback and one that clips and applies the colour key while drawing. No state is kept
// between calls: results go to the caller's region, buffer or palette.
constexpr int32_t MAX_COLUMN = 576; // the tallest bar a column buffer takes
constexpr int32_t MAX_ROW = 720;    // the widest

// Calls `pixel(column, value)` for each pixel of a run-length row, up to `width` pixels.
template <typename Pixel>
void decode_rle_row(const Vela_Bitmap *bitmap, uint32_t row, Pixel pixel)
{
    // Each row has its own offset, so it decodes without the rows above it. With width 5, the
    // signed bytes -3, 7, 8, 9, 2, 4 give 7, 8, 9, 4, 4.
    const auto *p = reinterpret_cast<const int8_t *>(bitmap->data + bitmap->row_offsets[row]);
    uint32_t column = 0;
    while (column < bitmap->width) {
        // Held as an int, so that negating the lowest count, -128, gives 128 literals. A count of
        // 0 still consumes its value byte but leaves the column where it is.
        const int count = *p++;
        if (count < 0) {
            // Literals past the row's width are read but not drawn.
            for (int i = 0; i < -count; ++i, ++p)
                if (column < bitmap->width)
                    pixel(column++, static_cast<uint8_t>(*p));
        } else {
            const auto value = static_cast<uint8_t>(*p++);
            for (int i = 0; i < count && column < bitmap->width; ++i)
                pixel(column++, value);
        }
    }
}

// Draws row `row` of a run-length bitmap into `line`, the region's row, at x: only the columns
// that land on the region, none of the region's colour key; literals past the row's width are read
// but not drawn, as decode_rle_row reads them.
void put_rle_row(const Vela_Region *region, const Vela_Bitmap *bitmap, uint32_t row, int32_t x,
                 uint8_t *line)
{
    const auto *p = reinterpret_cast<const int8_t *>(bitmap->data + bitmap->row_offsets[row]);
    const auto width = static_cast<int32_t>(bitmap->width);
    // The bitmap columns lo to hi - 1 are the ones inside the region. With x = -3, width 10 and a
    // region 5 wide, lo is 3 and hi is 8, so columns 3 to 7 land on pixels 0 to 4.
    const int32_t lo = std::max<int32_t>(0, -x);
    const int32_t hi = std::min<int32_t>(width, region->w - x);
    int32_t column = 0;
    while (column < width) {
        const int count = *p++;
        if (count < 0) {
            // The column may run past the width here; hi never exceeds the width, so the surplus
            // literals fail the test below and the outer loop then ends.
            for (int i = 0; i < -count; ++i, ++p, ++column) {
                const auto value = static_cast<uint8_t>(*p);
                if (column >= lo && column < hi && value != region->colour_key)
                    line[x + column] = value;
            }
        } else {
            const auto value = static_cast<uint8_t>(*p++);
            const int32_t end = std::min(column + count, width);
            const int32_t from = std::max(column, lo), to = std::min(end, hi);
            // A run has one value, so a single key test decides all of it. The from < to test also
            // keeps a negative length from becoming a huge size_t in memset.
            if (from < to && value != region->colour_key)
                std::memset(line + x + from, value, static_cast<size_t>(to - from));
            // Advances for clipped and colour-keyed runs too, otherwise later packets would land
            // too far left.
            column = end;
        }
    }
}

// Guards the public bitmap functions: a null bitmap or unknown type is turned away before its data
// is touched.
bool valid(const Vela_Bitmap *bitmap)
{
    return bitmap && (bitmap->type == VELA_BITMAP_RAW || bitmap->type == VELA_BITMAP_RLE);
}

void fill_clipped(Vela_Region *region, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour)
{
    // Clipping moves the edges, not the size: x = -2 with w = 5 fills columns 0 to 2.
    const int32_t x0 = std::max(x, 0);
    const int32_t x1 = std::min(x + w, region->w);
    const int32_t y0 = std::max(y, 0);
    const int32_t y1 = std::min(y + h, region->h);
    // An empty or inverted width must stop here, because the memset length is unsigned. An empty
    // height needs no test, since the row loop then does not run.
    if (x1 <= x0)
        return;
    for (int32_t row = y0; row < y1; ++row)
        std::memset(region->pixels + row * region->w + x0, colour, static_cast<size_t>(x1 - x0));
}

// The checks of a bar, in their order; reports the first that fails.
bool bar_checks(const char *name, Vela_Region *region, const Vela_Bitmap *a, const Vela_Bitmap *b,
                bool horizontal, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The null tests come first because the later checks dereference the region and both bitmaps.
    if (!region) {
        kernel::printf("%s, Region is NULL(%p)\n", name, static_cast<void *>(region));
        return false;
    }
    if (!a || !b) {
        kernel::printf("%s, Bitmap is NULL\n", name);
        return false;
    }
    // The two ends must agree across the bar, since one column or row taken from the first bitmap
    // fills the whole gap up to the second.
    if (horizontal ? a->height != b->height : a->width != b->width) {
        kernel::printf("%s, two bitmap %s is not same size.(%p, %p)\n", name,
                       horizontal ? "height" : "width", static_cast<const void *>(a),
                       static_cast<const void *>(b));
        return false;
    }
    // Bars are refused, not clipped, when they leave the region; x + w equal to the region's width
    // still fits.
    if (x < 0 || x + w > region->w) {
        kernel::printf("%s, exceed horizontal size.\n", name);
        return false;
    }
    if (y < 0 || y + h > region->h) {
        kernel::printf("%s, exceed vertical size.\n", name);
        return false;
    }
    return true;
}

constexpr const char *HORIZONTAL_BAR = "Vela_GR_Put_Horizontal_Bar";
constexpr const char *VERTICAL_BAR = "Vela_GR_Put_Vertical_Bar";

} // namespace

void Vela_GR_Draw_Rectangle(Vela_Region *region, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint8_t colour)
{
    if (!region) {
        kernel::printf("Vela_GR_Draw_Rectangle Region is NULL(%d, %d, %d, %d)\n",
                       static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                       static_cast<int>(h));
        return;
    }
    fill_clipped(region, x, y, w, h, colour);
}

int Vela_GR_Put_Bitmap(int32_t x, int32_t y, Vela_Region *region, const Vela_Bitmap *bitmap)
{
    if (!region) {
        kernel::printf("Vela_GR_Put_Bitmap Region is NULL\n");
        return 0;
    }
    if (!valid(bitmap))
        return 0;
    // The columns that land on the region.
    const int32_t lo = std::max<int32_t>(0, -x);
    // For a bitmap wholly off to one side hi is not above lo, and the raw copy is skipped.
    const int32_t hi = std::min<int32_t>(static_cast<int32_t>(bitmap->width), region->w - x);
    for (uint32_t row = 0; row < bitmap->height; ++row) {
        const int32_t py = y + static_cast<int32_t>(row);
        // Rows off the region are passed over without decoding, which the per-row offsets allow.
        if (py < 0 || py >= region->h)
            continue;
        uint8_t *line = region->pixels + py * region->w;
        if (bitmap->type == VELA_BITMAP_RLE)
            put_rle_row(region, bitmap, row, x, line);
        else if (lo < hi)
            std::memcpy(line + x + lo, bitmap->data + row * bitmap->width + lo,
                        static_cast<size_t>(hi - lo));
    }
    return 1;
}

int Vela_GR_Get_Bitmap_Row(const Vela_Bitmap *bitmap, uint32_t row, uint8_t *out)
{
    if (!valid(bitmap) || row >= bitmap->height)
        return -1;
    if (bitmap->type == VELA_BITMAP_RAW)
        std::memcpy(out, bitmap->data + row * bitmap->width, bitmap->width);
    else
        decode_rle_row(bitmap, row, [&](uint32_t column, uint8_t value) { out[column] = value; });
    return 0;
}

int Vela_GR_Get_Bitmap_Column(const Vela_Bitmap *bitmap, uint32_t column, uint8_t *out)
{
    if (!valid(bitmap) || column >= bitmap->width)
        return -1;
    // A run-length bitmap has every row decoded in full to pick out one pixel, so this costs far
    // more than reading a row.
    for (uint32_t row = 0; row < bitmap->height; ++row) {
        if (bitmap->type == VELA_BITMAP_RAW) {
            out[row] = bitmap->data[row * bitmap->width + column];
            continue;
        }
        decode_rle_row(bitmap, row, [&](uint32_t c, uint8_t value) {
            if (c == column)
                out[row] = value;
        });
    }
    return 0;
}

uint8_t Vela_GR_Get_Bitmap_Corner(const Vela_Bitmap *bitmap, int corner)
{
    if (!valid(bitmap) || bitmap->width == 0 || bitmap->height == 0 || corner < 0 || corner > 3)
        return 255;
    // Corners 0 and 1 read the bottom row, 2 and 3 the top row; even numbers take the last column.
    const uint32_t row = corner < 2 ? bitmap->height - 1 : 0;
    const bool last_column = corner == 0 || corner == 2;
    // The + 1 steps over the count byte. A row starting 3, 9 gives 9; one starting -2, 5, 6 gives
    // 5.
    if (!last_column && bitmap->type == VELA_BITMAP_RLE)
        return bitmap->data[bitmap->row_offsets[row] + 1]; // the first value stored for the row
    uint8_t pixels[MAX_ROW] = {};
    if (bitmap->width > MAX_ROW || Vela_GR_Get_Bitmap_Row(bitmap, row, pixels) != 0)
        return 255;
    // A bitmap one pixel wide has no column 1, so column 0 stands in.
    return last_column ? pixels[bitmap->width - 1] : pixels[bitmap->width > 1 ? 1 : 0];
}

int Vela_GR_Put_Horizontal_Bar(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                               const Vela_Bitmap *left, const Vela_Bitmap *right)
{
    if (!bar_checks(HORIZONTAL_BAR, region, left, right, true, x, y, w, h))
        return 0;
    // Zeroed, so if the left bitmap has no columns the decode below fails and the gap is filled
    // with index 0.
    uint8_t column[MAX_COLUMN] = {};
    const uint32_t rows = std::min<uint32_t>(left->height, MAX_COLUMN);
    Vela_GR_Get_Bitmap_Column(left, left->width - 1, column);
    Vela_GR_Put_Bitmap(x, y, region, left);
    Vela_GR_Put_Bitmap(x + w - static_cast<int32_t>(right->width), y, region, right);
    const int32_t x0 = x + static_cast<int32_t>(left->width);
    const int32_t x1 = x + w - static_cast<int32_t>(right->width);
    // Fills only between the end bitmaps: x = 10, w = 100 with ends 8 and 6 wide gives columns 18
    // to 103. When the ends meet or overlap there is no gap, and the right one lies over the left.
    for (int32_t r = 0; r < h && r < static_cast<int32_t>(rows) && x1 > x0; ++r)
        std::memset(region->pixels + (y + r) * region->w + x0, column[r],
                    static_cast<size_t>(x1 - x0));
    return 1;
}

int Vela_GR_Put_Vertical_Bar(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                             const Vela_Bitmap *top, const Vela_Bitmap *bottom)
{
    if (!bar_checks(VERTICAL_BAR, region, top, bottom, false, x, y, w, h))
        return 0;
    uint8_t row[MAX_ROW] = {};
    const int32_t width = std::min<int32_t>(static_cast<int32_t>(top->width), MAX_ROW);
    Vela_GR_Get_Bitmap_Row(top, top->height - 1, row);
    Vela_GR_Put_Bitmap(x, y, region, top);
    // A bar shorter than its bottom bitmap places that bitmap above y, but the clamp stops it at
    // row 0.
    const int32_t bottom_y = std::max(y + h - static_cast<int32_t>(bottom->height), 0);
    Vela_GR_Put_Bitmap(x, bottom_y, region, bottom);
    // The check covered the caller's w, while the copy uses the bitmap's own width, so the right
    // edge is limited again here.
    const int32_t x1 = std::min(x + width, region->w);
    for (int32_t r = y + static_cast<int32_t>(top->height); r < bottom_y; ++r)
        if (x1 > x)
            std::memcpy(region->pixels + r * region->w + x, row, static_cast<size_t>(x1 - x));
    return 1;
}

int Vela_GR_Put_Horizontal_Bar_One_Bitmap(int32_t x, int32_t y, int32_t w, Vela_Region *region,
                                          const Vela_Bitmap *bitmap)
{
    // A null bitmap gets height 0 and is left for the bar's own checks to report.
    const int32_t h = bitmap ? static_cast<int32_t>(bitmap->height) : 0;
    return Vela_GR_Put_Horizontal_Bar(x, y, w, h, region, bitmap, bitmap);
}

int Vela_GR_Put_Vertical_Bar_One_Bitmap(int32_t x, int32_t y, int32_t h, Vela_Region *region,
                                        const Vela_Bitmap *bitmap)
{
    const int32_t w = bitmap ? static_cast<int32_t>(bitmap->width) : 0;
    return Vela_GR_Put_Vertical_Bar(x, y, w, h, region, bitmap, bitmap);
}

int Vela_GR_Draw_Bitmap_Rectangle_with_center_color(int32_t x, int32_t y, int32_t w, int32_t h,
                                                    uint8_t colour, Vela_Region *region,
                                                    const Vela_Bitmap *top_left,
                                                    const Vela_Bitmap *top_right,
                                                    const Vela_Bitmap *bottom_left,
                                                    const Vela_Bitmap *bottom_right)
{
    if (!region)
        return 0;
    // A missing bitmap counts as size 0, so only the bars that use it are refused and the rest of
    // the frame is still drawn.
    const auto width = [](const Vela_Bitmap *b) { return b ? static_cast<int32_t>(b->width) : 0; };
    const auto height = [](const Vela_Bitmap *b) {
        return b ? static_cast<int32_t>(b->height) : 0;
    };
    // The bars' results are ignored. Each corner is drawn twice, by a horizontal and then a
    // vertical bar.
    Vela_GR_Put_Horizontal_Bar(x, y, w, height(top_left), region, top_left, top_right);
    Vela_GR_Put_Horizontal_Bar(x, y + h - height(bottom_left), w, height(bottom_left), region,
                               bottom_left, bottom_right);
    Vela_GR_Put_Vertical_Bar(x, y, width(top_left), h, region, top_left, bottom_left);
    Vela_GR_Put_Vertical_Bar(x + w - width(top_right), y, width(top_right), h, region, top_right,
                             bottom_right);
    // The inside starts after the top-left corner and ends before the opposite edges. A 100 by 50
    // box at (10, 20) with 8 by 6 corners is filled from (18, 26), 84 by 38.
    const int32_t x0 = x + width(top_left);
    const int32_t y0 = y + height(top_left);
    fill_clipped(region, x0, y0, x + w - width(top_right) - x0, y + h - height(bottom_left) - y0,
                 colour);
    return 1;
}

int Vela_GR_Draw_Bitmap_Rectangle(int32_t x, int32_t y, int32_t w, int32_t h, Vela_Region *region,
                                  const Vela_Bitmap *top_left, const Vela_Bitmap *top_right,
                                  const Vela_Bitmap *bottom_left, const Vela_Bitmap *bottom_right)
{
    // With no usable top-right bitmap the corner lookup yields 255, which becomes the fill colour.
    return Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        x, y, w, h, Vela_GR_Get_Bitmap_Corner(top_right, 1), region, top_left, top_right,
        bottom_left, bottom_right);
}

// Works out 8-bit values with integer weights, then narrows them with rounding, capping each at
// its field's largest value. Pure red gives 77, 84 and 255, which narrow to 19, 5 and 15.
void Vela_GR_RGB_To_YCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr)
{
    // Rounds a sum of weights / 256 to the nearest integer, halves towards zero.
    const auto scaled = [](int sum, int offset) {
        // Division truncates towards zero, so the remainder has the sum's sign and both directions
        // need a test. A sum of 384 stays at 1, 385 becomes 2.
        int value = sum / 256 + offset;
        const int remainder = sum - 256 * (sum / 256);
        if (remainder > 128)
            ++value;
        else if (remainder < -128)
            --value;
        return std::clamp(value, 0, 255);
    };
    const int y8 = scaled(77 * r + 150 * g + 29 * b, 0);
    // The weights of each colour difference add up to 0, so any grey gives exactly 128, which
    // narrows to 8.
    const int cb8 = scaled(-44 * r - 87 * g + 131 * b, 128);
    const int cr8 = scaled(131 * r - 110 * g - 21 * b, 128);
    *y = static_cast<uint8_t>(std::min(y8 / 4 + (y8 % 4 == 3 ? 1 : 0), 63));
    *cb = static_cast<uint8_t>(std::min(cb8 / 16 + (cb8 % 16 >= 9 ? 1 : 0), 15));
    *cr = static_cast<uint8_t>(std::min(cr8 / 16 + (cr8 % 16 >= 9 ? 1 : 0), 15));
}

int Vela_GR_Set_Palette_Blend(Vela_Palette_Entry *palette, int index, uint8_t blend)
{
    // A null palette or an index outside 0 to 255 is ignored, and the result is 0 either way.
    if (palette && index >= 0 && index < 256)
        palette[index].blend = blend;
    return 0;
}
