// The subtitle decoder from PES to the display service, compared with libavcodec's dvbsub decoder.
#include <algorithm>
#include <filesystem>
#include <fstream>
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

int count(const std::string &text, const std::string &part)
{
    // The search resumes one character after each hit, so overlapping matches count too: "aaa"
    // holds "aa" twice.
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The decoder is set to these two page ids. Segments of either one pass the filter, while a
// segment with another page id is dropped there.
constexpr uint16_t PAGE = test::SubtTest::COMPOSITION;
constexpr uint16_t SHARED = test::SubtTest::ANCILLARY;

// Joins the parts in the order given. Order matters to callers, since segments reach the decoder
// in the order they stand in the PES.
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
    // The second field is the entry flag that says which table is written: 0x80 the 2-bit one,
    // 0x40 the 4-bit one and 0x20, in colours_8, the 8-bit one. Luminance starts at 16 because a
    // luminance of 0 means full transparency in DVB subtitles.
    for (uint8_t i = 0; i < 4; ++i)
        colours.push_back({i, 0x80, true, uint8_t(16 + i * 60), uint8_t(100 + i * 10),
                           uint8_t(90 + i * 20), uint8_t(i == 0 ? 255 : i * 40)});
    // Entries 0, 3, 6, 9 and 12 are sent in reduced range, the other eleven in full range. Reduced
    // transparency has two bits, so these entries take 0 or 64, which survive the coding
    // unchanged: entry 3 gets (3 % 2) << 6 = 64.
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, i % 3 != 0 || i == 15, uint8_t(20 + i * 14),
                           uint8_t(60 + i * 8), uint8_t(200 - i * 9),
                           uint8_t(i % 3 == 0 ? (i % 2) << 6 : i * 9)});
    return colours;
}

std::vector<ClutColour> colours_8()
{
    std::vector<ClutColour> colours;
    // Every third entry, 0 to 255, gives 86 colours and leaves the entries between them undefined.
    // The modulo keeps luminance within 16 to 235; entry 33 gets 16 + 231 % 220 = 27.
    for (int i = 0; i < 256; i += 3)
        colours.push_back({uint8_t(i), 0x20, true, uint8_t(16 + (i * 7) % 220), uint8_t(i),
                           uint8_t(255 - i), uint8_t((i * 5) % 256)});
    return colours;
}

/// Two display sets on page 1 with its ancillary page 2, in 2-, 4- and 8-bit regions, as two PES.
std::vector<Bytes> two_display_sets(uint64_t pts_first, uint64_t pts_second)
{
    // The pictures are smaller than their regions and are placed inside them: the 180-pixel object
    // at x 10 ends at 190 in a region 200 wide.
    const Picture two = test::test_picture(120, 40, 2, 1);
    const Picture four = test::test_picture(180, 30, 4, 2);
    const Picture eight = test::test_picture(100, 30, 8, 3);
    const Picture four_later = test::test_picture(180, 30, 4, 5);
    // CLUT 2 and object 11 travel on the ancillary page although regions of the composition page
    // use them, so the picture is right only when both pages are decoded. The 0xFF segment carries
    // the composition page's id, so it passes the filter and has to be ignored further on.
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
    // This set builds on the first one. Region 1 is listed but not sent again, so it must keep its
    // earlier pixels and colours; region 3 is no longer listed and must disappear. The new object
    // ends exactly at region 2's right edge: 20 + 180 = 200.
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
            // Both presentation times are taken from the same moment as start, so the tick checks
            // below can be worked out from the arguments: 500 ms is 50 ticks of 10 ms.
            const std::vector<Bytes> pes = two_display_sets(pts_in(500), pts_in(2500));
            feed_pes(pes[0], 100);
            sleep(1 * SECOND);
            feed_pes(pes[1]);
            // With the first second this makes six seconds, enough to see the second page go at
            // 5.5 s.
            sleep(5 * SECOND);
            ASSERT_EQ(recording.pages.size(), 2u) << take_console();
            EXPECT_EQ(
                test::compare_with_libav(recording.pages, test::libav_decode(pes, PAGE, SHARED)),
                "");
            // The second page is due at 2500 ms, tick 250, and its time-out of 3 s ends it at 250
            // + 300 = 550. One tick of slack allows for task scheduling.
            EXPECT_NEAR(double(recording.pages[0].shown - start), 50, 1);
            EXPECT_NEAR(double(recording.pages[1].shown - start), 250, 1);
            EXPECT_NEAR(double(recording.pages[1].hidden - start), 550, 1);
        },
        STSUBT_MODE_EDS);
}

/// Whether a page's regions were each given colours of a CLUT definition, not the default table.
std::string regions_without_their_clut(const std::deque<test::SeenPage> &pages)
{
    std::string out;
    for (size_t i = 0; i < pages.size(); ++i) {
        for (const test::SeenRegion &region : pages[i].regions) {
            // One defined entry is enough, because a definition may leave gaps, as colours_8 does.
            // Asking for a version on each entry would report regions that did get their CLUT.
            const bool defined =
                std::any_of(region.clut.begin(), region.clut.end(), [](const ClutEntry &entry) {
                    return entry.version != SUBT_CLUT_ENTRY_UNDEFINED;
                });
            if (!defined)
                out += "page " + std::to_string(i) + " region " + std::to_string(region.id) +
                       ": the default colours\n";
        }
    }
    return out;
}

// libavcodec's encoder writes each page as a new epoch in the order page composition, CLUT
// definitions, region compositions, objects, and ends each line of 8-bit pixels with a single
// zero byte before the end of the object line: every region gets its CLUT and all its lines.
TEST_F(SubtDecoder, PagesOfLibavcodecsOwnCodingEqualItsDecoding)
{
    run_decoder([&] {
        // The same pages as libavcodec's encoder codes them: its own segment order, one object per
        // region, and each depth chosen by the colours used.
        std::vector<Bytes> source;
        // The first page has state 1, an acquisition point, and the later ones state 0. The
        // version and the picture seed change with i, so a page that was wrongly taken for a
        // repeat would show the wrong pixels.
        for (int i = 0; i < 4; ++i) {
            source.push_back(test::subtitle_pes(
                0, cat({test::page_composition(PAGE, 5, uint8_t(i), i == 0 ? 1 : 0,
                                               {{1, 50, 400}, {2, 50, 460}, {3, 300, 400}}),
                        test::region_composition(PAGE, 1, uint8_t(i), true, 160, 40, 1, 1,
                                                 {{10, 0, 0}}),
                        test::region_composition(PAGE, 2, uint8_t(i), true, 200, 40, 2, 1,
                                                 {{11, 0, 0}}),
                        test::region_composition(PAGE, 3, uint8_t(i), true, 120, 36, 3, 2,
                                                 {{12, 0, 0}}),
                        test::clut_definition(PAGE, 1, uint8_t(i), colours_2_and_4()),
                        test::clut_definition(PAGE, 2, uint8_t(i), colours_8()),
                        test::picture_object(PAGE, 10, 0, test::test_picture(150, 36, 2, i), 2),
                        test::picture_object(PAGE, 11, 0, test::test_picture(190, 36, 4, i), 4),
                        test::picture_object(PAGE, 12, 0, test::test_picture(100, 36, 8, i), 8),
                        test::end_of_display_set(PAGE)})));
        }
        // The source is given page SHARED as its ancillary page although nothing in it uses that
        // page; its segments are all on PAGE.
        const std::vector<Bytes> recoded = test::libav_reencode(source, PAGE, SHARED);
        ASSERT_EQ(recoded.size(), source.size());
        std::vector<Bytes> sent;
        // Cutting 16 bytes removes the 9 fixed PES header bytes, the 5 PTS bytes and the 2
        // identifier bytes; cutting the last byte removes the end marker. What is left is plain
        // segments, which can be wrapped again with a new PTS.
        for (const Bytes &coded : recoded) {
            // Re-stamped to be due shortly, one after the other.
            const std::vector<Bytes> segments =
                test::split_segments(Bytes(coded.begin() + 16, coded.end() - 1));
            // The PTS is computed inside the loop, just before the page is fed. Stamps taken up
            // front would have passed by the time the later pages were sent, and late pages are
            // dropped.
            sent.push_back(test::subtitle_pes(pts_in(100), cat(segments)));
            feed_pes(sent.back());
            settle(600);
        }
        ASSERT_EQ(recording.pages.size(), sent.size()) << take_console();
        // The reference decodes the very bytes that were fed, not the source pages, so whatever
        // the encoder changed in the pictures does not count as a difference.
        EXPECT_EQ(test::compare_with_libav(recording.pages, test::libav_decode(sent, PAGE, PAGE)),
                  "");
        // The source gives regions 1 and 2 CLUT 1 and region 3 CLUT 2, so no region may be left on
        // the default table.
        EXPECT_EQ(regions_without_their_clut(recording.pages), "");
    });
}

// Objects coded with an end code after every string, each ending at its region's right edge
// (2- and 4-bit strings in the middle of a byte, one object placed away from the left edge): every
// line decodes as coded, whether the string ends at the edge or at its end code.
TEST_F(SubtDecoder, StringsThatFillTheirLineEndingAtTheirEndCodeDecodeWholly)
{
    run_decoder([&] {
        // The region is made as wide as the object plus its x, so the string ends at the right
        // edge in each case. The last object starts at x 8 and ends at 8 + 37 = 45.
        const struct {
            int bits;
            uint16_t width, x;
        } objects[] = {{2, 61, 0}, {4, 45, 0}, {8, 50, 0}, {4, 37, 8}};
        std::vector<Bytes> segments;
        std::vector<test::RegionEntry> placed;
        std::vector<Picture> pictures;
        // Regions are 20 lines high and start 30 lines apart, at 100, 130, 160 and 190, so they do
        // not overlap. Region ids are k + 1, which the check below turns back into an index.
        for (uint8_t k = 0; k < std::size(objects); ++k)
            placed.push_back({uint8_t(k + 1), 50, uint16_t(100 + 30 * k)});
        segments.push_back(test::page_composition(PAGE, 10, 0, 1, placed));
        for (uint8_t k = 0; k < std::size(objects); ++k) {
            const auto &o = objects[k];
            // The region's depth codes 1, 2 and 3 stand for 2, 4 and 8 bits per pixel.
            const uint8_t depth_code = o.bits == 2 ? 1 : o.bits == 4 ? 2 : 3;
            segments.push_back(test::region_composition(PAGE, uint8_t(k + 1), 0, true,
                                                        uint16_t(o.width + o.x), 20, depth_code, 1,
                                                        {{uint16_t(20 + k), o.x, 0}}));
        }
        for (uint8_t k = 0; k < std::size(objects); ++k) {
            // The pictures are kept, because the decoded codes are compared with them pixel by
            // pixel. No CLUT is sent: this test looks at pixel codes and not at colours.
            pictures.push_back(test::test_picture(objects[k].width, 20, objects[k].bits, k));
            segments.push_back(
                test::picture_object(PAGE, uint16_t(20 + k), 0, pictures.back(), objects[k].bits));
        }
        segments.push_back(test::end_of_display_set(PAGE));
        feed_segments(pts_in(100), segments);
        settle(600);
        ASSERT_EQ(recording.pages.size(), 1u) << take_console();
        const test::SeenPage &page = recording.pages[0];
        ASSERT_EQ(page.regions.size(), std::size(objects));
        for (const test::SeenRegion &region : page.regions) {
            // The object is found by the region's id rather than by its place in the list, so the
            // check does not depend on the order of the regions.
            const size_t k = region.id - 1u;
            SCOPED_TRACE(testing::Message() << objects[k].bits << "-bit object");
            // Wrong pixels are counted and reported once per object, which avoids a failure line
            // for each pixel.
            int wrong = 0;
            for (int y = 0; y < region.h; ++y)
                for (int x = objects[k].x; x < region.w; ++x)
                    wrong += region.codes[size_t(y) * region.w + x] !=
                             pictures[k].at(x - objects[k].x, y);
            EXPECT_EQ(wrong, 0);
        }
    });
}

/// One display set of page 1: region 1 (4-bit, 40 x 20) at (100, 500) with one object.
std::vector<Bytes> display_set(uint8_t version, uint8_t state, uint8_t time_out, int seed = 1)
{
    const Picture picture = test::test_picture(20, 10, 4, seed);
    return {test::page_composition(PAGE, time_out, version, state, {{1, 100, 500}}),
            test::region_composition(PAGE, 1, version, true, 40, 20, 2, 1, {{3, 2, 2}}),
            test::clut_definition(PAGE, 1, version, colours_2_and_4()),
            test::picture_object(PAGE, 3, version, picture, 4), test::end_of_display_set(PAGE)};
}

TEST_F(SubtDecoder, PageTimesHoldForTimeOutZeroAndForPagesFarAhead)
{
    run_decoder(
        [&] {
            const uint32_t start = tickGet();
            // With a time-out of 0 the page's deadline equals its presentation tick. The timer
            // still shows it, then finds no time left on its next round and hides it within the
            // same tick.
            feed_segments(pts_in(200), display_set(0, 1, 0));
            sleep(1 * SECOND);
            ASSERT_EQ(recording.pages.size(), 1u);
            EXPECT_NEAR(double(recording.pages[0].shown - start), 20, 1);
            EXPECT_EQ(recording.pages[0].hidden, recording.pages[0].shown);
            // A page due in 8 s is shown after the longest wait of 512 ticks.
            const uint32_t sent = tickGet();
            // The page is due 800 ticks ahead, but the timer sleeps once, for 512 ticks at most,
            // and then shows the page without looking at the clock again. The six seconds below
            // are 600 ticks, enough to see that.
            feed_segments(pts_in(8000), display_set(1, 0, 10));
            sleep(6 * SECOND);
            ASSERT_EQ(recording.pages.size(), 2u);
            EXPECT_NEAR(double(recording.pages[1].shown - sent), 512, 1);
        },
        STSUBT_MODE_EDS);
}

TEST_F(SubtDecoder, TheEngineDropsLatePagesAndResetsAcquisitionAfterThree)
{
    run_decoder(
        [&] {
            // The state is forced to normal here and after each page, so that a change to
            // acquiring can be pinned to the page that caused it.
            SubtHandle.state = DECODER_NORMAL;
            for (int i = 1; i <= 9; ++i) {
                // A page counts as late when it is more than a quarter of a second, 25 ticks, past
                // its presentation tick; these are 30 past. They carry the current sequence, since
                // the engine discards a page of another epoch without counting it as late.
                PageRecord page{PAGE,           PAGE_KIND_NORMAL, uint8_t(i), tickGet() + 500,
                                tickGet() - 30, nullptr,          nullptr,    SubtHandle.sequence};
                fcBuffer_Insert(SubtHandle.page_queue, &page);
                settle(20);
                // The engine counts late pages in a row: the third, sixth and ninth reset
                // acquisition, and the ninth also prints the warning.
                EXPECT_EQ(SubtHandle.state, i % 3 == 0 ? DECODER_ACQUIRING : DECODER_NORMAL) << i;
                SubtHandle.state = DECODER_NORMAL;
                EXPECT_EQ(count(console(), "## Engine: decoder is definitely too slow\n"),
                          i == 9 ? 1 : 0);
            }
            EXPECT_TRUE(recording.pages.empty());
            // A page in time goes on to the display.
            PageRecord page{PAGE,           PAGE_KIND_NORMAL, 10,      tickGet() + 500,
                            tickGet() - 10, nullptr,          nullptr, SubtHandle.sequence};
            fcBuffer_Insert(SubtHandle.page_queue, &page);
            settle(20);
            EXPECT_EQ(recording.pages.size(), 1u);
        },
        STSUBT_MODE_NO_EDS);
}

TEST_F(SubtDecoder, TheTimerDropsPagesOfEpochsFourOld)
{
    run_decoder(
        [&] {
            // The timer drops an item when its sequence + 3 is below the current one. With 5 as
            // the current sequence, 1 gives 4 < 5 and is dropped, while 2 gives 5, which is not
            // below 5, and is shown.
            SubtHandle.sequence = 5;
            for (uint32_t sequence : {1u, 2u}) {
                DisplayItem item{};
                // The items go straight into the display queue without a prepared display, so the
                // engine plays no part and the timer has to prepare the page itself.
                item.page = {PAGE,      PAGE_KIND_NORMAL, 0,       tickGet() + 100,
                             tickGet(), nullptr,          nullptr, sequence};
                item.presentation_tick = tickGet();
                item.timeout_tick = tickGet() + 100;
                item.sequence = sequence;
                fcBuffer_Insert(SubtHandle.display_queue, &item);
            }
            settle(50);
            EXPECT_THAT(console(), testing::HasSubstr("## Timer: Obsolete Display 1"));
            EXPECT_THAT(console(), testing::Not(testing::HasSubstr("Obsolete Display 2")));
            EXPECT_EQ(recording.pages.size(), 1u);
        },
        STSUBT_MODE_EDS);
}

TEST_F(SubtDecoder, WhileHiddenSegmentsBuildTheEpochAndAShowMidEpochShowsItsNextPage)
{
    run_decoder(
        [&] {
            const Picture picture = test::test_picture(20, 10, 4, 1);
            // The decoder starts hidden here, and this set brings the region, the CLUT and the
            // object. They have to be decoded and kept although no page may be shown.
            feed_segments(pts_in(100), display_set(0, 1, 10));
            feed_segments(pts_in(200), {test::page_composition(PAGE, 10, 1, 0, {{1, 100, 500}}),
                                        test::end_of_display_set(PAGE)});
            settle(500);
            EXPECT_TRUE(recording.pages.empty());
            ASSERT_EQ(STSUBT_Show(), 0u);
            // The page sent after the show holds a page composition and an end segment and nothing
            // else. Its pixels can come only from what was decoded while hidden.
            feed_segments(pts_in(100), {test::page_composition(PAGE, 10, 2, 0, {{1, 100, 500}}),
                                        test::end_of_display_set(PAGE)});
            settle(500);
            ASSERT_EQ(recording.pages.size(), 1u);
            const test::SeenPage &page = recording.pages[0];
            EXPECT_EQ(page.version, 2);
            ASSERT_EQ(page.regions.size(), 1u);
            // The region is 40 pixels wide and the object sits at (2, 2), so index 2 * 40 + 2 = 82
            // is the picture's top left pixel.
            EXPECT_EQ(page.regions[0].codes[2 * 40 + 2], picture.at(0, 0));
            EXPECT_NE(page.shown, 0u);
        },
        STSUBT_MODE_EDS, false);
}

TEST_F(SubtDecoder, TheStandardDecidesWhetherEndOfDisplaySetSegmentsCount)
{
    struct Case {
        uint32_t standard;
        uint32_t before; ///< the mode before the first end of display set
        uint32_t after;
    };
    // Standard 0 is automatic: it starts without end segments and switches over when the first one
    // arrives. Standards 1 and 2 fix the mode, whatever the stream carries.
    const Case cases[] = {{0, STSUBT_MODE_NO_EDS, STSUBT_MODE_EDS},
                          {1, STSUBT_MODE_NO_EDS, STSUBT_MODE_NO_EDS},
                          {2, STSUBT_MODE_EDS, STSUBT_MODE_EDS}};
    run_decoder([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.standard);
            const STSUBT_Stream stream = {0, PAGE, SHARED};
            ASSERT_EQ(STSUBT_SetStream(&stream, c.standard), 0u);
            // This page composition comes without an end segment, so the mode seen next is still
            // the starting one.
            feed_segments(pts_in(100), {test::page_composition(PAGE, 10, 0, 1, {})});
            settle();
            EXPECT_EQ(SubtHandle.standard, c.before);
            feed_segments(pts_in(100), {test::end_of_display_set(PAGE)});
            settle();
            EXPECT_EQ(SubtHandle.standard, c.after);
            // A second end segment must change nothing: the automatic switch goes one way and does
            // not toggle.
            feed_segments(pts_in(100), {test::end_of_display_set(PAGE)});
            settle();
            EXPECT_EQ(SubtHandle.standard, c.after);
        }
        // The refused call names pages 7 and 8, so the checks below would notice if it had stored
        // its pages before testing the standard. The values expected are those of the last case in
        // the table.
        const STSUBT_Stream other = {0, 7, 8};
        EXPECT_EQ(STSUBT_SetStream(&other, 3), STSUBT_ERROR_BAD_STANDARD);
        EXPECT_THAT(console(), testing::HasSubstr("STSUBT_SetStream: Error: Invalid standard!\n"));
        EXPECT_EQ(SubtHandle.composition_page, PAGE);
        EXPECT_EQ(SubtHandle.ancillary_page, SHARED);
        EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_EDS);
    });
}

TEST_F(SubtDecoder, ShowAndHideReportWhatTheyFind)
{
    run_decoder([&] {
        EXPECT_EQ(STSUBT_Show(), STSUBT_ERROR_ALREADY_SHOWN);
        EXPECT_THAT(console(), testing::HasSubstr("## EnablePresentation: Still Displaying !\n"));
        EXPECT_EQ(SubtHandle.shown, 1u);
        // A time-out of 20 s keeps the page on screen through the wait, so a hidden tick can only
        // come from the hide call below.
        feed_segments(pts_in(100), display_set(0, 1, 20));
        settle(500);
        ASSERT_EQ(recording.pages.size(), 1u);
        EXPECT_EQ(recording.pages[0].hidden, 0u);
        EXPECT_EQ(STSUBT_Hide(), 0u);
        // The page is already down when the call returns; no waiting is needed before this check.
        EXPECT_NE(recording.pages[0].hidden, 0u);
        EXPECT_EQ(recording.terminated, 1);
        EXPECT_EQ(SubtHandle.shown, 0u);
        EXPECT_EQ(STSUBT_Hide(), STSUBT_ERROR_NOT_SHOWN);
        EXPECT_THAT(console(), testing::HasSubstr("## DisablePresentation: Not Displaying !\n"));
        EXPECT_EQ(STSUBT_Show(), 0u);
        // The display service was set up once at the start and again by the last show, after the
        // hide had ended it.
        EXPECT_EQ(recording.initialised, 2);
    });
}

TEST(SubtDecoderInit, AnAllocationFailingAtTheNthCallEndsInitialisationWithItsLineAndCode)
{
    struct Outcome {
        uint32_t code;
        const char *line;
    };
    // The first line is just a beginning shared by several messages, also by the processor and
    // filter ones. The code has to match along with the line, which keeps the cases apart.
    const Outcome outcomes[] = {
        {STSUBT_ERROR_NO_MEMORY, "STSUBT_Init: cannot create "},
        {STSUBT_ERROR_PROCESSOR, "STSUBT_Init: cannot create Processor !\n"},
        {STSUBT_ERROR_DISPLAY_CONTROL, "STSUBT_Init: error initializing display controller!\n"},
        {STSUBT_ERROR_FILTER, "STSUBT_Init: cannot create Filter !\n"},
    };
    // Each child leaves the code it saw in the folder, so that every code is seen to be reached.
    const test::TempDir folder;
    // Each n makes a different allocation fail and runs in a process of its own, because the
    // decoder's state is global and a half-finished initialisation would spill into the next
    // round.
    for (unsigned n = 0; n < 60; ++n) {
        test::in_fresh_process([&] {
            test::Machine machine;
            uint32_t code = 0;
            machine.run([&] {
                machine.board.kernel.fail_allocations(n);
                const STSUBT_InitParams params = {0, 0, 0};
                code = STSUBT_Init(&params);
                machine.board.kernel.fail_allocations(1000000, 0);
            });
            // Initialisation succeeded, so n lies beyond its last allocation and there is no error
            // to explain.
            if (code == 0)
                return;
            bool explained = false;
            for (const Outcome &outcome : outcomes)
                explained |= outcome.code == code &&
                             machine.console().find(outcome.line) != std::string::npos;
            EXPECT_TRUE(explained) << n << ": " << std::hex << code << " " << machine.console();
            // A child cannot change its parent's variables, so it reports through a file named
            // after the code. Several n may end in the same code; they write the same file.
            std::ofstream(folder.path() / std::to_string(code)) << n;
        });
    }
    // Without this the loop could pass while one of the errors never came up.
    for (const Outcome &outcome : outcomes)
        EXPECT_TRUE(std::filesystem::exists(folder.path() / std::to_string(outcome.code)))
            << std::hex << outcome.code;
}

} // namespace
