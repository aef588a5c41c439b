// Tests of the drawing primitives, bitmaps and colour conversion.
#include <string>
#include <vector>

#include "tests/support/machine.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/vela.h"

namespace
{

using test::MachineTest;

using vela_testing::canvas;

// Paints into small in-memory canvases and compares the pixels with expected byte strings. The
// tests share one pattern: build constant bitmaps and a canvas, draw through the public functions,
// then read back pixels, return values and, for refused calls, the captured console text. The
// pixel value 255 recurs as the key: a raw bitmap writes it like a colour, while a run-length
// bitmap leaves the canvas pixel under it. Canvases that must show this difference therefore start
// filled with 9. The colour conversion works on plain values and needs no machine.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    // The cast gives 255 the same bit pattern that a uint8_t pixel gets when it is copied into a
    // std::string, so comparisons hold whether char is signed or not.
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

TEST_F(MachineTest, RunLengthRowsDecodeByTheirPackets)
{
    run([&] {
        static const uint8_t data[] = {0x20, 0xFF,                         // 32 of 255
                                       0x03, 0x2B, 0xFF, 0x19, 0x1C, 0x07, // 3 of 0x2B, 1 literal
                                       0x00, 0x55, 0x20, 0x01};            // count 0 eats 2 bytes
        // Byte offsets of the rows in the packet data. Row 1 starts at 2 and fills the width
        // exactly: 3 pixels of 0x2B, one literal because 0xFF is -1 as a signed count, then 0x1C =
        // 28 pixels of 7.
        static const uint16_t rows[] = {0, 2, 8};
        const Vela_Bitmap bitmap{VELA_BITMAP_RLE, 32, 3, data, rows};
        uint8_t out[32];
        ASSERT_EQ(Vela_GR_Get_Bitmap_Row(&bitmap, 0, out), 0);
        EXPECT_EQ(std::string(out, out + 32), std::string(32, '\xFF'));
        ASSERT_EQ(Vela_GR_Get_Bitmap_Row(&bitmap, 1, out), 0);
        EXPECT_EQ(std::string(out, out + 4), bytes({0x2B, 0x2B, 0x2B, 0x19}));
        EXPECT_EQ(std::string(out + 4, out + 32), std::string(28, '\x07'));
        ASSERT_EQ(Vela_GR_Get_Bitmap_Row(&bitmap, 2, out), 0);
        EXPECT_EQ(std::string(out, out + 32), std::string(32, '\x01'));
        // The 0x55 belongs to a packet of zero pixels, so it appears nowhere in the decoded row,
        // yet the corner query returns it.
        EXPECT_EQ(Vela_GR_Get_Bitmap_Corner(&bitmap, 1), 0x55); // first value stored, last row
        EXPECT_EQ(Vela_GR_Get_Bitmap_Corner(&bitmap, 2), 0xFF);
        EXPECT_EQ(Vela_GR_Get_Bitmap_Corner(&bitmap, 4), 255);
    });
}

TEST_F(MachineTest, RawBitmapsOverwriteAndRunLengthOnesKeepTheKey)
{
    run([&] {
        static const uint8_t raw[] = {1, 255, 2, 3};
        const Vela_Bitmap raw_bitmap{VELA_BITMAP_RAW, 2, 2, raw, nullptr};
        // 0xFE is -2 as a signed count, so both rows are two literals: 4 and the key, then the key
        // and 5.
        static const uint8_t rle[] = {0xFE, 4, 255, 0xFE, 255, 5};
        static const uint16_t rows[] = {0, 3};
        const Vela_Bitmap rle_bitmap{VELA_BITMAP_RLE, 2, 2, rle, rows};
        canvas c(4, 3, 9);
        EXPECT_EQ(Vela_GR_Put_Bitmap(0, 0, &c.region, &raw_bitmap), 1);
        EXPECT_EQ(c.row(0), bytes({1, 255, 9, 9}));
        EXPECT_EQ(Vela_GR_Put_Bitmap(2, 1, &c.region, &rle_bitmap), 1);
        EXPECT_EQ(c.row(1), bytes({2, 3, 4, 9}));
        // The key at the bitmap's lower left leaves the 9 in column 2; only the 5 is drawn.
        EXPECT_EQ(c.row(2), bytes({9, 9, 9, 5}));
        // Off the region edges pixels are skipped.
        EXPECT_EQ(Vela_GR_Put_Bitmap(3, -1, &c.region, &raw_bitmap), 1);
        // Only the bitmap's lower left pixel lands on the region.
        EXPECT_EQ(c.at(3, 0), 2);
        EXPECT_EQ(Vela_GR_Put_Bitmap(-1, 1, &c.region, &raw_bitmap), 1);
        // Column 1 of the raw bitmap falls on column 0, and its 255 replaces the 2 that stood
        // there.
        EXPECT_EQ(c.row(1), bytes({255, 3, 4, 9}));
        EXPECT_EQ(c.row(2), bytes({3, 9, 9, 5}));
        // A bitmap wholly outside still returns 1 and changes nothing; 0 is kept for an unknown
        // format or a null region.
        EXPECT_EQ(Vela_GR_Put_Bitmap(4, 0, &c.region, &raw_bitmap), 1);
        EXPECT_EQ(Vela_GR_Put_Bitmap(-2, 0, &c.region, &raw_bitmap), 1);
        EXPECT_EQ(c.row(0), bytes({1, 255, 9, 2}));
        const Vela_Bitmap bad{3, 2, 2, raw, nullptr};
        EXPECT_EQ(Vela_GR_Put_Bitmap(0, 0, &c.region, &bad), 0);
        EXPECT_EQ(Vela_GR_Put_Bitmap(0, 0, nullptr, &raw_bitmap), 0);
        EXPECT_EQ(take_console(), "Vela_GR_Put_Bitmap Region is NULL\n");
    });
}

// A run-length bitmap at every place across the left and the right edge draws what its decoded
// rows say on the columns that land on the region, and keeps the region where it holds the key.
TEST_F(MachineTest, RunLengthBitmapsClipAtBothEdgesAsTheirDecodedRows)
{
    run([&] {
        // Row 0: a run of three 7s, literals 8, 255 (the key), 6; row 1: a run of the key, then
        // five literals of which the last lies past the width; row 2: an empty run, two 3s, four
        // 1s.
        static const uint8_t rle[] = {3, 7, 0xFD, 8, 255, 6, 2, 255, 0xFB, 4,
                                      5, 1, 2,    9, 0,   2, 2, 3,   4,    1};
        static const uint16_t rows[] = {0, 6, 14};
        const Vela_Bitmap bitmap{VELA_BITMAP_RLE, 6, 3, rle, rows};
        // Runs from wholly off the left (-7, -6) to wholly off the right (7, 8). At x = -4 only
        // columns 4 and 5 of row 0 land: the key keeps the 9 in column 0 and the 6 goes to column
        // 1.
        for (int x = -7; x <= 8; ++x) {
            SCOPED_TRACE(x);
            // A fresh canvas for every position, so pixels drawn at the previous one cannot hide a
            // missing write.
            canvas c(7, 3, 9);
            EXPECT_EQ(Vela_GR_Put_Bitmap(x, 0, &c.region, &bitmap), 1);
            for (uint32_t row = 0; row < 3; ++row) {
                uint8_t decoded[6];
                // The row decoder serves as the reference, so drawing and decoding must agree on
                // packets cut by an edge.
                ASSERT_EQ(Vela_GR_Get_Bitmap_Row(&bitmap, row, decoded), 0);
                std::string want(7, char(9));
                for (int column = 0; column < 6; ++column)
                    if (x + column >= 0 && x + column < 7 && decoded[column] != 255)
                        want[size_t(x + column)] = char(decoded[column]);
                EXPECT_EQ(c.row(int(row)), want) << "row " << row;
            }
        }
    });
}

TEST_F(MachineTest, RectanglesClipAndANullRegionIsReported)
{
    run([&] {
        canvas c(4, 2);
        // Columns -2 to 1 and rows 1 to 9 are asked for; columns 0 and 1 of row 1 remain after
        // clipping.
        Vela_GR_Draw_Rectangle(&c.region, -2, 1, 4, 9, 7);
        EXPECT_EQ(c.row(0), bytes({0, 0, 0, 0}));
        EXPECT_EQ(c.row(1), bytes({7, 7, 0, 0}));
        Vela_GR_Draw_Rectangle(nullptr, 1, 2, 3, 4, 7);
        EXPECT_EQ(take_console(), "Vela_GR_Draw_Rectangle Region is NULL(1, 2, 3, 4)\n");
    });
}

// Two 2 x 2 corner bitmaps: the last column (or row) is what a bar repeats.
constexpr uint8_t CORNER_A[] = {1, 2, 3, 4};
constexpr uint8_t CORNER_B[] = {5, 6, 7, 8};
// Three rows against the two of the other corners, which provokes the height mismatch.
constexpr uint8_t CORNER_TALL[] = {1, 2, 3, 4, 5, 6};
const Vela_Bitmap A{VELA_BITMAP_RAW, 2, 2, CORNER_A, nullptr};
const Vela_Bitmap B{VELA_BITMAP_RAW, 2, 2, CORNER_B, nullptr};
const Vela_Bitmap TALL{VELA_BITMAP_RAW, 2, 3, CORNER_TALL, nullptr};

TEST_F(MachineTest, BarsRepeatTheirEndsAndRefuseToLeaveTheRegion)
{
    run([&] {
        canvas c(8, 6);
        // The bar covers columns 1 to 7: the left end takes 1 and 2, the right end 6 and 7, and
        // the left end's last column fills 3 to 5.
        EXPECT_EQ(Vela_GR_Put_Horizontal_Bar(1, 0, 7, 2, &c.region, &A, &B), 1);
        EXPECT_EQ(c.row(0), bytes({0, 1, 2, 2, 2, 2, 5, 6}));
        EXPECT_EQ(c.row(1), bytes({0, 3, 4, 4, 4, 4, 7, 8}));
        EXPECT_EQ(Vela_GR_Put_Vertical_Bar(0, 2, 2, 4, &c.region, &A, &B), 1);
        EXPECT_EQ(c.row(2).substr(0, 2), bytes({1, 2}));
        EXPECT_EQ(c.row(3).substr(0, 2), bytes({3, 4}));
        EXPECT_EQ(c.row(4).substr(0, 2), bytes({5, 6}));
        // Narrower than both ends: both ends, no middle.
        canvas n(8, 2);
        // The right end starts at 3 - 2 = 1 and overwrites the left end's second column, hence 1,
        // 5, 6.
        EXPECT_EQ(Vela_GR_Put_Horizontal_Bar(0, 0, 3, 2, &n.region, &A, &B), 1);
        EXPECT_EQ(n.row(0), bytes({1, 5, 6, 0, 0, 0, 0, 0}));

        // Empties the console first, because the checks below compare from the start of the
        // captured text.
        take_console();
        // The draw call is evaluated as an argument, so its message is already captured here. Only
        // the beginning is compared, which lets a message go on with details after the given text.
        const auto refused = [&](int result, const std::string &line) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(take_console().substr(0, line.size()), line);
        };
        refused(Vela_GR_Put_Horizontal_Bar(0, 0, 4, 2, nullptr, &A, &B),
                "Vela_GR_Put_Horizontal_Bar, Region is NULL(");
        refused(Vela_GR_Put_Horizontal_Bar(0, 0, 4, 2, &c.region, nullptr, &B),
                "Vela_GR_Put_Horizontal_Bar, Bitmap is NULL\n");
        refused(Vela_GR_Put_Horizontal_Bar(-1, 0, 4, 2, &c.region, &A, &B),
                "Vela_GR_Put_Horizontal_Bar, exceed horizontal size.\n");
        // Rows 5 and 6 are needed but the canvas ends at row 5. Unlike single bitmaps, bars are
        // refused here rather than clipped.
        refused(Vela_GR_Put_Horizontal_Bar(0, 5, 4, 2, &c.region, &A, &B),
                "Vela_GR_Put_Horizontal_Bar, exceed vertical size.\n");
        refused(Vela_GR_Put_Vertical_Bar(7, 0, 2, 4, &c.region, &A, &B),
                "Vela_GR_Put_Vertical_Bar, exceed horizontal size.\n");
        refused(Vela_GR_Put_Vertical_Bar(0, 4, 2, 4, &c.region, &A, &B),
                "Vela_GR_Put_Vertical_Bar, exceed vertical size.\n");
        EXPECT_EQ(Vela_GR_Put_Horizontal_Bar(0, 0, 4, 2, &c.region, &A, &TALL), 0);
        EXPECT_NE(take_console().find("two bitmap height is not same size"), std::string::npos);
    });
}

TEST_F(MachineTest, AFrameWithAMismatchedCornerDrawsTheRest)
{
    run([&] {
        canvas c(8, 8);
        // The bottom-right corner is taller: the bottom edge fails, the rest is drawn.
        EXPECT_EQ(Vela_GR_Draw_Bitmap_Rectangle_with_center_color(0, 0, 8, 8, 9, &c.region, &A, &B,
                                                                  &A, &TALL),
                  1);
        const std::string out = take_console();
        EXPECT_NE(out.find("Vela_GR_Put_Horizontal_Bar, two bitmap height is not same size"),
                  std::string::npos);
        EXPECT_EQ(c.row(0), bytes({1, 2, 2, 2, 2, 2, 5, 6})); // top edge
        // The left edge repeats the last row of its upper corner, 3 and 4, so column 0 holds 3.
        EXPECT_EQ(c.at(0, 4), 3);                             // left edge
        EXPECT_EQ(c.at(3, 3), 9);                             // inside
        EXPECT_EQ(c.at(3, 7), 0);                             // no bottom edge
        // The vertical bar accepts ends of different heights: the tall corner occupies rows 5 to 7
        // and its last row is 5, 6.
        EXPECT_EQ(c.at(7, 7), 6);                             // the right edge's tall corner
        // Without a centre colour the top-right bitmap's column 1 of its last row fills.
        canvas d(8, 8);
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, 8, 8, &d.region, &A, &B, &A, &B);
        EXPECT_EQ(d.at(4, 4), 8);
        EXPECT_EQ(Vela_GR_Draw_Bitmap_Rectangle(0, 0, 8, 8, nullptr, &A, &B, &A, &B), 0);
    });
}

TEST(VelaColour, RgbToTheBackgroundsYCbCr)
{
    // White and black both give 8 for the two chroma values, and luma reaches 63 at white. Pure
    // red takes cr to 15.
    const struct {
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {
        {255, 255, 255, 63, 8, 8},
        {0, 0, 0, 0, 8, 8},
        {255, 0, 0, 19, 5, 15},
        {80, 117, 170, 28, 10, 7},
    };
    for (const auto &c : cases) {
        uint8_t y, cb, cr;
        Vela_GR_RGB_To_YCbCr(c.r, c.g, c.b, &y, &cb, &cr);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(cb, c.cb);
        EXPECT_EQ(cr, c.cr);
    }
    Vela_Palette_Entry palette[256] = {};
    // Success is reported as 0 here, unlike the drawing calls above, which return 1.
    EXPECT_EQ(Vela_GR_Set_Palette_Blend(palette, 16, 1), 0);
    EXPECT_EQ(palette[16].blend, 1);
}

} // namespace
