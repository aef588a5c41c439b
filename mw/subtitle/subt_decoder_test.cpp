// The subtitle decoder from PES to the display service, compared with libavcodec's dvbsub decoder.
#include <string>
#include <vector>

#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_filter.h"
#include "mw/subtitle/subt_segment.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::Bytes;
using test::ClutColour;
using test::Picture;
using test::recording;

constexpr uint16_t PAGE = test::SubtTest::COMPOSITION;
constexpr uint16_t SHARED = test::SubtTest::ANCILLARY;

Bytes cat(const std::vector<Bytes> &parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

/// Full-range colours for the 2-bit and 4-bit tables, and a reduced one.
std::vector<ClutColour> colours_2_and_4()
{
    std::vector<ClutColour> colours;
    for (uint8_t i = 0; i < 4; ++i)
        colours.push_back({i, 0x80, true, uint8_t(16 + i * 60), uint8_t(100 + i * 10),
                           uint8_t(90 + i * 20), uint8_t(i == 0 ? 255 : i * 40)});
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, i % 3 != 0 || i == 15, uint8_t(20 + i * 14), uint8_t(60 + i * 8),
                           uint8_t(200 - i * 9), uint8_t(i % 3 == 0 ? (i % 2) << 6 : i * 9)});
    return colours;
}

std::vector<ClutColour> colours_8()
{
    std::vector<ClutColour> colours;
    for (int i = 0; i < 256; i += 3)
        colours.push_back({uint8_t(i), 0x20, true, uint8_t(16 + (i * 7) % 220), uint8_t(i),
                           uint8_t(255 - i), uint8_t((i * 5) % 256)});
    return colours;
}

/// Two display sets on page 1 with its ancillary page 2, in 2-, 4- and 8-bit regions, as two PES.
std::vector<Bytes> two_display_sets(uint64_t pts_first, uint64_t pts_second)
{
    const Picture two = test::test_picture(120, 40, 2, 1);
    const Picture four = test::test_picture(180, 30, 4, 2);
    const Picture eight = test::test_picture(100, 30, 8, 3);
    const Picture four_later = test::test_picture(180, 30, 4, 5);
    const Bytes first = cat({
        test::display_definition(PAGE, 720, 576),
        test::page_composition(PAGE, 5, 0, 1, {{1, 50, 400}, {2, 50, 460}, {3, 300, 400}}),
        test::region_composition(PAGE, 1, 0, true, 128, 44, 1, 1, {{10, 3, 1}}, 0, 0, 0, 2),
        test::region_composition(PAGE, 2, 0, true, 200, 40, 2, 1, {{11, 10, 5}}, 0, 0, 3, 0),
        test::region_composition(PAGE, 3, 0, false, 110, 34, 3, 2, {{12, 4, 2}}),
        test::clut_definition(PAGE, 1, 0, colours_2_and_4()),
        test::clut_definition(SHARED, 2, 0, colours_8()),
        test::segment(0x13, 3, Bytes(40, 0x55)), // a third page's segment
        test::picture_object(PAGE, 10, 0, two, 2),
        test::picture_object(SHARED, 11, 0, four, 4),
        test::picture_object(PAGE, 12, 0, eight, 8, false),
        test::segment(0xFF, PAGE, {1, 2, 3}),
        test::end_of_display_set(PAGE),
    });
    const Bytes second = cat({
        test::page_composition(PAGE, 3, 1, 0, {{1, 50, 400}, {2, 50, 460}}),
        test::region_composition(PAGE, 2, 1, true, 200, 40, 2, 1, {{13, 20, 8}}, 0, 0, 1, 0),
        test::picture_object(PAGE, 13, 0, four_later, 4),
        test::end_of_display_set(PAGE),
    });
    return {test::subtitle_pes(pts_first, first), test::subtitle_pes(pts_second, second)};
}

class SubtDecoder : public test::SubtTest
{
};

TEST_F(SubtDecoder, PagesThroughTheFilterEqualLibavcodecsAndAreShownAtTheirPts)
{
    run_decoder(
        [&] {
            const uint32_t start = tickGet();
            const std::vector<Bytes> pes = two_display_sets(pts_in(500), pts_in(2500));
            feed_pes(pes[0], 100);
            sleep(1 * SECOND);
            feed_pes(pes[1]);
            sleep(5 * SECOND);
            ASSERT_EQ(recording.pages.size(), 2u) << take_console();
            EXPECT_EQ(test::compare_with_libav(recording.pages,
                                               test::libav_decode(pes, PAGE, SHARED)),
                      "");
            EXPECT_NEAR(double(recording.pages[0].shown - start), 50, 1);
            EXPECT_NEAR(double(recording.pages[1].shown - start), 250, 1);
            EXPECT_NEAR(double(recording.pages[1].hidden - start), 550, 1);
        },
        STSUBT_MODE_EDS);
}

} // namespace
