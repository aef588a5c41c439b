// The segment processor and object decoding, segment by segment: the decoder's own cases.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_segment.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"

namespace
{

using test::Bytes;
using test::Picture;

constexpr uint16_t SEGMENTS_PAGE = test::SubtTest::COMPOSITION;

void process(const Bytes &segment)
{
    subt_process_segment(segment.data(), uint32_t(segment.size()));
}

/// The pixel code at (x, y) of the current epoch's region.
int pixel(uint8_t region_id, int x, int y)
{
    const RegionRecord *region = CompBuffer_FindRegion(SubtHandle.comp, region_id);
    if (!region)
        return -1;
    const PixelRecord *p = region->pixels;
    const uint32_t bit = uint32_t(x) * p->depth;
    const uint8_t byte = p->bitmap[y * subt_row_bytes(p->width, p->depth) + bit / 8];
    return (byte >> (8 - p->depth - bit % 8)) & ((1 << p->depth) - 1);
}

/// Whether the picture lies in the region at (x, y), every `step`-th row from `first`.
bool drawn_at(uint8_t region_id, const Picture &picture, int x, int y, int first = 0, int step = 1)
{
    for (int row = first; row < picture.height; row += step) {
        for (int column = 0; column < picture.width; ++column) {
            if (pixel(region_id, x + column, y + row) != picture.at(column, row))
                return false;
        }
    }
    return true;
}

/// An epoch on page 1 whose region 1 (`depth_code`, w x h, filled with 0) shows the objects.
void start_epoch(uint8_t depth_code, uint16_t width, uint16_t height,
                 const std::vector<test::ObjectEntry> &objects, uint8_t version = 0)
{
    process(test::page_composition(SEGMENTS_PAGE, 10, version, 1, {{1, 0, 0}}));
    process(
        test::region_composition(SEGMENTS_PAGE, 1, 0, true, width, height, depth_code, 1, objects));
    process(test::clut_definition(SEGMENTS_PAGE, 1, 0, {}));
}

class SubtSegments : public test::SubtTest
{
protected:
    void run_segments(const std::function<void()> &body)
    {
        run_decoder(body, STSUBT_MODE_NO_EDS, false);
    }
};

TEST_F(SubtSegments, AnObjectReferencedTwiceIsDrawnAtBothPlaces)
{
    run_segments([&] {
        const Picture picture = test::test_picture(24, 12, 4, 1);
        start_epoch(2, 80, 40, {{5, 2, 1}, {5, 40, 20}});
        process(test::picture_object(SEGMENTS_PAGE, 5, 0, picture, 4));
        EXPECT_TRUE(drawn_at(1, picture, 2, 1));
        EXPECT_TRUE(drawn_at(1, picture, 40, 20));
        EXPECT_EQ(pixel(1, 1, 1), 0);
    });
}

TEST_F(SubtSegments, FieldsAndTheirLengthsDecideTheRowsDrawn)
{
    struct Case {
        const char *name;
        bool bottom;     ///< a bottom field block
        bool small_top;  ///< a top field block of 32 bytes or less
        bool even_drawn; ///< the picture's even rows are in the region
        bool odd_drawn;  ///< its odd rows
        bool doubled;    ///< each even row also on the row below
    };
    const Case cases[] = {
        {"two fields", true, false, true, true, false},
        {"bottom length 0", false, false, true, false, true},
        {"short top field with a bottom field", true, true, false, true, false},
    };
    run_segments([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const Picture picture =
                c.small_top ? test::test_picture(8, 4, 4, 3) : test::test_picture(30, 10, 4, 2);
            const int bits = 4;
            start_epoch(2, 60, 30, {{7, 3, 4}});
            const Bytes top = test::field_block(picture, 0, bits);
            ASSERT_EQ(top.size() <= 32, c.small_top);
            process(test::object_data(SEGMENTS_PAGE, 7, 0, top,
                                      c.bottom ? test::field_block(picture, 1, bits) : Bytes{}));
            EXPECT_EQ(drawn_at(1, picture, 3, 4, 0, 2), c.even_drawn);
            if (c.odd_drawn) {
                EXPECT_TRUE(drawn_at(1, picture, 3, 4, 1, 2));
            }
            if (c.doubled) {
                for (int row = 0; row < picture.height; row += 2) {
                    for (int x = 0; x < picture.width; ++x)
                        ASSERT_EQ(pixel(1, 3 + x, 4 + row + 1), picture.at(x, row));
                }
            }
            if (!c.even_drawn) {
                EXPECT_EQ(pixel(1, 3, 4), 0);
            }
        }
    });
}

TEST_F(SubtSegments, CodesAreMappedToTheRegionsDepth)
{
    struct Case {
        const char *name;
        uint8_t depth_code; ///< of the region
        int bits;           ///< of the pixel string
        std::vector<uint8_t> line;
        std::vector<uint8_t> expected;
        Bytes map_block; ///< in front of the first line
    };
    const Case cases[] = {
        {"4-bit into 2-bit", 1, 4, {0x8, 0x9, 0x1, 0x0}, {2, 3, 1, 0}, {}},
        {"8-bit into 2-bit", 1, 8, {0x80, 0x90, 0x10, 0x00}, {2, 3, 1, 0}, {}},
        {"8-bit into 4-bit", 2, 8, {0xA5, 0x3C}, {0xA, 0x3}, {}},
        {"2-bit into 4-bit", 2, 2, {0, 1, 2, 3}, {0x0, 0x7, 0x8, 0xF}, {}},
        {"2-bit into 8-bit", 3, 2, {0, 1, 2, 3}, {0x00, 0x77, 0x88, 0xFF}, {}},
        {"4-bit into 8-bit", 3, 4, {1, 0xE}, {0x11, 0xEE}, {}},
        {"2-to-4 map", 2, 2, {0, 1, 2, 3}, {0x1, 0x2, 0x3, 0x4}, {0x20, 0x12, 0x34}},
        {"4-to-8 map",
         3,
         4,
         {1, 2},
         {0x42, 0x43},
         {0x22, 0, 0x42, 0x43, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    run_segments([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            start_epoch(c.depth_code, 40, 20, {{3, 0, 0}});
            // Twenty rows of the line make the top field long enough to be drawn.
            Picture picture{uint16_t(c.line.size()), 20, {}};
            for (int row = 0; row < 20; ++row)
                picture.codes.insert(picture.codes.end(), c.line.begin(), c.line.end());
            process(test::object_data(SEGMENTS_PAGE, 3, 0,
                                      test::field_block(picture, 0, c.bits, c.map_block),
                                      test::field_block(picture, 1, c.bits)));
            for (size_t x = 0; x < c.expected.size(); ++x)
                EXPECT_EQ(pixel(1, int(x), 0), c.expected[x]) << x;
            if (!c.map_block.empty()) {
                // The map table held only for its own segment.
                process(test::object_data(SEGMENTS_PAGE, 3, 0,
                                          test::field_block(picture, 0, c.bits),
                                          test::field_block(picture, 1, c.bits)));
                EXPECT_NE(pixel(1, 1, 0), c.expected[1]);
            }
        }
    });
}

TEST_F(SubtSegments, ALineOfAnotherLengthIsRepairedFromTheRowTwoAbove)
{
    run_segments([&] {
        const Picture picture = test::test_picture(40, 16, 4, 4);
        start_epoch(2, 60, 30, {{9, 0, 0}});
        // Top-field line 4 (row 8) is cut to half its length.
        Bytes top;
        for (int row = 0; row < picture.height; row += 2) {
            std::vector<uint8_t> line(picture.codes.begin() + row * 40,
                                      picture.codes.begin() + row * 40 + (row == 8 ? 20 : 40));
            const Bytes string = test::pixel_string(line, 4);
            top.insert(top.end(), string.begin(), string.end());
            top.push_back(0xF0);
        }
        process(test::object_data(SEGMENTS_PAGE, 9, 0, top, test::field_block(picture, 1, 4)));
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(pixel(1, x, 8), picture.at(x, 6)) << x;
        EXPECT_TRUE(drawn_at(1, picture, 0, 0, 10, 2));
    });
}

TEST_F(SubtSegments, NonModifyingColourLeavesThoseOfCodeOne)
{
    run_segments([&] {
        start_epoch(2, 40, 20, {{3, 0, 0}});
        Picture picture{4, 20, {}};
        for (int row = 0; row < 20; ++row)
            picture.codes.insert(picture.codes.end(), {5, 1, 1, 6});
        process(test::object_data(SEGMENTS_PAGE, 3, 0, test::field_block(picture, 0, 4),
                                  test::field_block(picture, 1, 4), true));
        EXPECT_EQ(pixel(1, 0, 0), 5);
        EXPECT_EQ(pixel(1, 1, 0), 0);
        EXPECT_EQ(pixel(1, 2, 0), 0);
        EXPECT_EQ(pixel(1, 3, 0), 6);
    });
}

TEST_F(SubtSegments, RegionDepthAndClutEntriesFollowTheirRules)
{
    run_segments([&] {
        process(
            test::page_composition(SEGMENTS_PAGE, 10, 0, 1, {{1, 0, 0}, {2, 0, 50}, {3, 0, 80}}));
        // region_depth 4 with compatibility 2: 8 bits; region_depth 0: 1 bit.
        process(test::region_composition(SEGMENTS_PAGE, 1, 0, false, 10, 10, 4, 1, {}, 2));
        process(test::region_composition(SEGMENTS_PAGE, 2, 0, false, 10, 10, 0, 1, {}, 0));
        ASSERT_NE(CompBuffer_FindRegion(SubtHandle.comp, 1), nullptr);
        EXPECT_EQ(CompBuffer_FindRegion(SubtHandle.comp, 1)->depth, 8);
        EXPECT_EQ(CompBuffer_FindRegion(SubtHandle.comp, 2)->depth, 1);
        // An entry flagged for the 2-bit and the 4-bit table goes into the 4-bit table only.
        process(test::clut_definition(SEGMENTS_PAGE, 1, 3,
                                      {{2, 0xC0, true, 100, 110, 120, 0},
                                       {5, 0x20, false, 0x84, 0x50, 0xA0, 0x40},
                                       {7, 0x20, true, 0, 10, 20, 0},
                                       {9, 0x20, true, 50, 10, 20, 200}}));
        const ClutRecord *clut = CompBuffer_FindCLUT(SubtHandle.comp, 1);
        ASSERT_NE(clut, nullptr);
        EXPECT_EQ(clut->default_2bit, 1u);
        EXPECT_EQ(clut->default_4bit, 0u);
        EXPECT_EQ(clut->table_4bit[2].y, 100);
        EXPECT_EQ(clut->table_4bit[2].version, 3);
        EXPECT_EQ(clut->table_4bit[2].transparency, 0);
        EXPECT_EQ(clut->table_2bit[2].version, SUBT_CLUT_ENTRY_UNDEFINED);
        // Reduced entries are scaled into the top bits; T 1 gives code 2. Y 0 is transparent.
        EXPECT_EQ(clut->table_8bit[5].y, 0x84);
        EXPECT_EQ(clut->table_8bit[5].cr, 0x50);
        EXPECT_EQ(clut->table_8bit[5].cb, 0xA0);
        EXPECT_EQ(clut->table_8bit[5].transparency, 2);
        EXPECT_EQ(clut->table_8bit[7].transparency, SUBT_TRANSPARENT);
        EXPECT_EQ(clut->table_8bit[9].transparency, 3);
    });
}

TEST_F(SubtSegments, EpochsRotateTheBufferPairsAndVersionsDecideWhatIsHandedOn)
{
    run_segments([&] {
        SubtHandle.shown = 1; // pages go into the page queue, which nothing empties here
        auto queued = [] { return SubtHandle.page_queue->NumItemStored; };
        process(test::page_composition(SEGMENTS_PAGE, 10, 4, 1, {}));
        EXPECT_EQ(SubtHandle.comp, SubtHandle.comp_buffers[3]);
        EXPECT_EQ(SubtHandle.pixels, SubtHandle.pixel_buffers[3]);
        EXPECT_EQ(SubtHandle.sequence, 1u);
        EXPECT_EQ(SubtHandle.state, DECODER_FIRST_SET);
        EXPECT_EQ(queued(), 1u);

        struct Step {
            uint8_t version;
            uint8_t state;
            uint32_t queued;
        };
        const Step steps[] = {
            {4, 0, 1},            // the same version: nothing
            {(4 + 9) % 16, 0, 1}, // old + 9: nothing
            {5, 0, 2},            // newer
            {13, 0, 3},           // newer by 8
        };
        for (const Step &step : steps) {
            process(test::page_composition(SEGMENTS_PAGE, 10, step.version, step.state, {}));
            EXPECT_EQ(queued(), step.queued) << int(step.version);
            EXPECT_EQ(SubtHandle.state, DECODER_NORMAL);
        }
        process(test::page_composition(SEGMENTS_PAGE, 10, 0, 2, {}));
        EXPECT_EQ(SubtHandle.comp, SubtHandle.comp_buffers[0]);
        EXPECT_EQ(SubtHandle.sequence, 2u);
        process(test::page_composition(SEGMENTS_PAGE, 10, 0, 3, {}));
        EXPECT_EQ(SubtHandle.sequence, 0u);
    });
}

TEST_F(SubtSegments, ARegionWhoseVersionIsUnchangedKeepsItsBitmap)
{
    run_segments([&] {
        const Picture first = test::test_picture(20, 10, 4, 1);
        const Picture second = test::test_picture(20, 10, 4, 7);
        start_epoch(2, 40, 20, {{3, 0, 0}});
        process(test::picture_object(SEGMENTS_PAGE, 3, 0, first, 4));
        process(test::end_of_display_set(SEGMENTS_PAGE));
        // The next display set repeats the region composition with its version.
        process(test::page_composition(SEGMENTS_PAGE, 10, 1, 0, {{1, 0, 0}}));
        process(test::region_composition(SEGMENTS_PAGE, 1, 0, true, 40, 20, 2, 1, {{3, 0, 0}}, 0, 0,
                                         9));
        process(test::picture_object(SEGMENTS_PAGE, 3, 1, second, 4));
        EXPECT_TRUE(drawn_at(1, first, 0, 0));
        // A newer version fills and draws.
        process(test::page_composition(SEGMENTS_PAGE, 10, 2, 0, {{1, 0, 0}}));
        process(test::region_composition(SEGMENTS_PAGE, 1, 1, true, 40, 20, 2, 1, {{3, 2, 0}}, 0, 0,
                                         9));
        process(test::picture_object(SEGMENTS_PAGE, 3, 1, second, 4));
        EXPECT_TRUE(drawn_at(1, second, 2, 0));
        EXPECT_EQ(pixel(1, 0, 0), 9);
    });
}

TEST_F(SubtSegments, SegmentsTheDecoderDoesNotUseLeaveItsStateAndBadOnesReset)
{
    struct Case {
        const char *name;
        Bytes segment;
        uint32_t state; ///< after it, from state 1
    };
    const Case cases[] = {
        {"display definition", test::display_definition(SEGMENTS_PAGE, 720, 576),
         DECODER_FIRST_SET},
        {"disparity", test::segment(0x15, SEGMENTS_PAGE, {0, 1, 2}), DECODER_FIRST_SET},
        {"stuffing", test::segment(0xFF, SEGMENTS_PAGE, {}), DECODER_FIRST_SET},
        {"reserved", test::segment(0x42, SEGMENTS_PAGE, {7}), DECODER_FIRST_SET},
        {"no sync byte", Bytes{0x0E, 0x10, 0, 1, 0, 0}, DECODER_ACQUIRING},
        {"too short", Bytes{0x0F, 0x10, 0}, DECODER_ACQUIRING},
        {"page length past the end", Bytes{0x0F, 0x10, 0, 1, 0, 9, 1, 0}, DECODER_ACQUIRING},
        {"region too short", test::segment(0x11, SEGMENTS_PAGE, {1, 0, 0}), DECODER_ACQUIRING},
        {"region beyond the screen",
         test::region_composition(SEGMENTS_PAGE, 1, 0, true, 65535, 65535, 3, 1, {}),
         DECODER_ACQUIRING},
        {"region beyond the pixel buffer",
         test::region_composition(SEGMENTS_PAGE, 1, 0, true, 720, 576, 3, 1, {}),
         DECODER_ACQUIRING},
        {"clut length past the end", Bytes{0x0F, 0x12, 0, 1, 0, 40, 1, 0}, DECODER_ACQUIRING},
        {"object too short", test::segment(0x13, SEGMENTS_PAGE, {0}), DECODER_ACQUIRING},
    };
    run_segments([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            process(test::page_composition(SEGMENTS_PAGE, 10, 0, 1, {{1, 0, 0}}));
            ASSERT_EQ(SubtHandle.state, DECODER_FIRST_SET);
            process(c.segment);
            EXPECT_EQ(SubtHandle.state, c.state);
        }
    });
}

TEST_F(SubtSegments, ListsEndingPastTheSegmentAreReadOnlyToItsEnd)
{
    run_segments([&] {
        // A CLUT entry, an object reference and field blocks cut off by the segment's end.
        process(test::page_composition(SEGMENTS_PAGE, 10, 0, 1, {{1, 0, 0}}));
        Bytes region =
            test::region_composition(SEGMENTS_PAGE, 1, 0, true, 40, 20, 2, 1, {{3, 0, 0}});
        region.insert(region.end(), {0x00, 0x04, 0x00});
        region[5] = uint8_t(region.size() - 6);
        process(region);
        EXPECT_EQ(SubtHandle.state, DECODER_FIRST_SET);
        EXPECT_EQ(SubtHandle.objects_pending, 1);
        Bytes clut = test::clut_definition(SEGMENTS_PAGE, 1, 0, {{1, 0x40, true, 90, 100, 110, 0}});
        clut.insert(clut.end(), {2, 0x41, 50});
        clut[5] = uint8_t(clut.size() - 6);
        process(clut);
        EXPECT_EQ(CompBuffer_FindCLUT(SubtHandle.comp, 1)->table_4bit[2].version,
                  SUBT_CLUT_ENTRY_UNDEFINED);
        const Picture picture = test::test_picture(30, 20, 4, 1);
        Bytes object = test::picture_object(SEGMENTS_PAGE, 3, 0, picture, 4);
        // A bottom field length that claims more than the segment holds.
        object[11] = 0x7F;
        process(object);
        EXPECT_EQ(SubtHandle.state, DECODER_FIRST_SET);
        EXPECT_TRUE(drawn_at(1, picture, 0, 0));
    });
}

TEST_F(SubtSegments, APageOfMoreRegionsThanSlotsHandsNoPageOverAndLosesNoSlot)
{
    run_segments([&] {
        SubtHandle.shown = 1;
        std::vector<test::RegionEntry> many;
        for (uint8_t id = 0; id < 60; ++id)
            many.push_back({id, 0, uint16_t(id * 8)});
        process(test::page_composition(SEGMENTS_PAGE, 10, 0, 1, many));
        EXPECT_EQ(SubtHandle.page_queue->NumItemStored, 0u);
        EXPECT_EQ(SubtHandle.state, DECODER_FIRST_SET);
        // The slots of a page that is not handed on are free again for the next.
        process(test::region_composition(SEGMENTS_PAGE, 1, 0, true, 10, 4, 2, 1, {}));
        process(test::page_composition(SEGMENTS_PAGE, 10, 1, 0, {{1, 0, 0}}));
        EXPECT_EQ(SubtHandle.page_queue->NumItemStored, 1u);
        for (uint8_t version = 2; version < 60; ++version) {
            process(test::page_composition(SEGMENTS_PAGE, 10, version % 16, 0, {{1, 0, 0}}));
            PageRecord page{};
            fcBuffer_Remove(SubtHandle.page_queue, &page);
            ASSERT_NE(page.visible, nullptr) << int(version);
            subt_page_done(&page);
        }
    });
}

} // namespace

namespace
{

/// The filter's PTS pseudo-segment.
Bytes pts_segment(uint32_t pts)
{
    return {0x0F,
            0x0F,
            0,
            SEGMENTS_PAGE,
            0x00,
            0x0E,
            0,
            0,
            0,
            0,
            uint8_t(pts >> 24),
            uint8_t(pts >> 16),
            uint8_t(pts >> 8),
            uint8_t(pts)};
}

// A CLUT definition names its own CLUT: it colours the region that names that CLUT whether it
// comes before or after the region's composition, and one of the ancillary page that comes just
// before an epoch's page composition with the same PTS belongs to that epoch, even while the
// decoder waits for an acquisition point or decodes the previous epoch. Other segments before an
// acquisition point are still ignored, and so is a CLUT definition of another PTS or of the
// composition page before it.
TEST_F(SubtSegments, AClutDefinitionColoursItsRegionsInEitherOrder)
{
    struct Case {
        const char *name;
        bool running;  ///< an epoch is being decoded when the CLUT comes
        bool before;   ///< the CLUT comes before the page composition
        uint16_t page; ///< of the CLUT definition
        uint32_t pts;  ///< of the CLUT definition; the page composition's is 1000
        bool coloured; ///< the region has the CLUT's colour
    };
    constexpr uint16_t SHARED = test::SubtTest::ANCILLARY;
    const Case cases[] = {
        {"after the page composition, before the region", false, false, SEGMENTS_PAGE, 1000, true},
        {"ancillary, before an acquisition point of its PTS", false, true, SHARED, 1000, true},
        {"ancillary, before the next epoch of its PTS", true, true, SHARED, 1000, true},
        {"ancillary, of another PTS", false, true, SHARED, 500, false},
        {"composition page, before an acquisition point", false, true, SEGMENTS_PAGE, 1000, false},
    };
    run_segments([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SubtHandle.state = DECODER_ACQUIRING;
            if (c.running) {
                process(pts_segment(100));
                start_epoch(2, 20, 10, {});
                ASSERT_EQ(SubtHandle.state, DECODER_FIRST_SET);
            }
            const Bytes clut =
                test::clut_definition(c.page, 4, 2, {{3, 0x40, true, 90, 100, 110, 0}});
            process(pts_segment(c.pts));
            if (c.before) {
                process(clut);
                // Segments other than CLUT definitions are not kept for the epoch.
                process(test::region_composition(SEGMENTS_PAGE, 2, 0, false, 16, 8, 2, 4, {}));
            }
            process(pts_segment(1000));
            process(test::page_composition(SEGMENTS_PAGE, 10, 1, 2, {{1, 0, 0}}));
            if (!c.before)
                process(clut);
            process(test::region_composition(SEGMENTS_PAGE, 1, 0, false, 16, 8, 2, 4, {}));
            const RegionRecord *region = CompBuffer_FindRegion(SubtHandle.comp, 1);
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->clut->table_4bit[3].y == 90, c.coloured);
            EXPECT_EQ(CompBuffer_FindRegion(SubtHandle.comp, 2), nullptr);
        }
    });
}

} // namespace

// A region that its composition does not fill starts at its background code, not with what an
// earlier epoch (or nothing) left in the pixel buffer.
TEST_F(SubtSegments, ANewRegionThatIsNotFilledStartsAtItsBackgroundCode)
{
    run_segments([&] {
        SubtHandle.state = DECODER_ACQUIRING;
        process(pts_segment(100));
        process(test::page_composition(SEGMENTS_PAGE, 10, 0, 2, {{1, 0, 0}}));
        // What lies in the pixel buffer where the region's bitmap goes: all pixels code 3.
        std::memset(SubtHandle.pixels->free, 0xFF, 256);
        process(test::region_composition(SEGMENTS_PAGE, 1, 0, false, 16, 8, 1, 1, {}, 0, 0, 0, 0));
        const RegionRecord *region = CompBuffer_FindRegion(SubtHandle.comp, 1);
        ASSERT_NE(region, nullptr);
        const uint8_t *bitmap = region->pixels->bitmap;
        EXPECT_EQ(std::count(bitmap, bitmap + 16 * 8 / 4, 0), 16 * 8 / 4);
    });
}
