// Subtitle streams of the `subtitle` line, decoded by libavcodec's dvbsub decoder.
#include "tools/tsbuild/subtitles.h"

#include <fstream>

#include <gmock/gmock.h>

#include "tests/support/scratch.h"
#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/stream.h"
#include "tools/tsbuild/stream_testing.h"
#include "tools/tsbuild/subtitles_testing.h"

namespace tsbuild
{
namespace
{

using testing::HasSubstr;

constexpr uint16_t SUBTITLE_PID = 0x303;

// The reverse of the five PTS bytes in subtitle_pes, dropping the marker bits. 21 00 01 1C 21
// gives 28 * 128 + 16 = 3600. It expects the PTS at byte 9, right after the fixed header.
uint64_t pts_of(const Bytes &pes)
{
    return uint64_t(pes[9] >> 1 & 7) << 30 | uint64_t(pes[10]) << 22 |
           uint64_t(pes[11] >> 1) << 15 | uint64_t(pes[12]) << 7 | uint64_t(pes[13] >> 1);
}

// Codes change every three pixels and move on by one each row, so lines contain runs and
// neighbouring rows differ. A mix-up of rows or fields therefore shows in a comparison.
Picture picture(uint16_t width, uint16_t height, int colours, int seed)
{
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.codes[size_t(y) * width + x] = static_cast<uint8_t>((x / 3 + y + seed) % colours);
    return p;
}

// Writes the three pictures to a scratch directory, then lets each test build a whole stream from
// a subtitle description, so the tests cover the path from text to packets.
class SubtitleStream : public testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = test::scratch_dir() / "subtitles";
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(write_indexed_png(dir_ / "two.png", two_));
        ASSERT_TRUE(write_indexed_png(dir_ / "four.png", four_));
        ASSERT_TRUE(write_indexed_png(dir_ / "eight.png", eight_));
    }

    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir_ / name) << text;
    }

    // The subtitle line is the fourth line of this network description, and the error test depends
    // on that number. The service lists two languages with composition pages 1 and 2 that share
    // ancillary page 3.
    Bytes build(const std::string &subtitles)
    {
        write("pages.sub", subtitles);
        const Network network = read_network(R"(network id=1 name=N
transponder name=t id=1 frequency=306000 rate=500000 duration=2s
  service id=1 name=S pmt_pid=0x300
    subtitle pid=0x303 file=pages.sub
      entry language=cze composition=1 ancillary=3
      entry language=eng type=0x20 composition=2 ancillary=3
)");
        return build_stream(network, network.transponders.at(0), dir_);
    }

    std::filesystem::path dir_;
    Picture two_ = picture(40, 10, 4, 0);
    Picture four_ = picture(64, 12, 16, 1);
    // The highest code is 9 + 7 + 2 = 18, just past what 4 bits can hold. The picture thus needs 8
    // bits, which the test for bits=4 relies on.
    Picture eight_ = picture(30, 8, 256, 2);
};

// The first set mixes the three depths, puts its clut and object 1 on ancillary page 3, and leaves
// the rest on page 1. The second uses page 2 one second later, so each language should see only
// its own set.
const std::string PAGES = R"(
display_set page=1 state=acquisition time_out=5 version=1
  display_definition
  region id=0 x=100 y=400 width=40 height=10 depth=2 clut=1
    place object=1 x=0 y=0
  region id=1 x=200 y=450 width=64 height=12 depth=4 clut=1 fill=3
    place object=2 x=0 y=0
  region id=2 x=300 y=500 width=32 height=8 depth=8 clut=1
    place object=3 x=0 y=0
  # libavcodec passes over a reduced entry at the very end of a segment.
  clut id=1 page=3
    colour id=2 y=80 cr=128 cb=128 t=128 depths=4 full_range=no
    colour id=1 y=200 cr=100 cb=150 depths=2
    colour id=1 y=200 cr=100 cb=150 t=0 depths=4
    colour id=1 y=200 cr=100 cb=150 depths=8
  object id=1 picture=two.png fields=one page=3
  object id=2 picture=four.png
  object id=3 picture=eight.png bits=8
  stuffing size=3
display_set page=2 time=1s state=acquisition time_out=3
  region id=0 x=10 y=20 width=40 height=10 depth=2
    place object=1 x=0 y=0
  object id=1 picture=two.png bits=2
)";

TEST_F(SubtitleStream, LibavcodecFindsWhatWasDescribed)
{
    const Bytes stream = build(PAGES);
    const Sections pmt = read_sections(stream, 0x300);
    ASSERT_FALSE(pmt.empty());
    // The PMT entry for the stream: type 0x06, PID 0x303 with its reserved bits set, and 18 bytes
    // of descriptors. Descriptor 0x59 holds 16 bytes, 8 for each language: the code, the type, the
    // composition page and the ancillary page. The Czech entry gives no type and gets 0x10.
    const Bytes subtitling = {0x06, 0xE3, 0x03, 0xF0, 18,  0x59, 16,   'c', 'z', 'e', 0x10, 0,
                              1,    0,    3,    'e',  'n', 'g',  0x20, 0,   2,   0,   3};
    EXPECT_NE(std::ranges::search(pmt[0], subtitling).begin(), pmt[0].end());
    const std::vector<Bytes> pes = read_pes(stream, SUBTITLE_PID);
    ASSERT_EQ(pes.size(), 2U);
    // Presented with the picture sent at their time: the service's delay of 40 ms.
    EXPECT_EQ(pts_of(pes[0]), 40 * 90U);
    EXPECT_EQ(pts_of(pes[1]), 1040 * 90U);
    EXPECT_GT(pes[0].size(), PACKET_SIZE) << "the first spans several packets";
    // A display set arrives whole soon after its time, not spread until the next one is due (1 s);
    // at this stream's low rate its packets take 45 ms.
    size_t last_of_first = 0;
    for (size_t at = 0, starts = 0; at + PACKET_SIZE <= stream.size(); at += PACKET_SIZE) {
        if (((stream[at + 1] & 0x1F) << 8 | stream[at + 2]) != SUBTITLE_PID)
            continue;
        // 0x40 marks a packet that starts a PES. While the count is 1 the packets belong to the
        // first PES, so last_of_first ends on its final packet.
        starts += (stream[at + 1] & 0x40) != 0;
        if (starts == 1)
            last_of_first = at / PACKET_SIZE;
    }
    // Position in the stream turned into time at the rate of 500000 bits a second. Fifteen packets
    // of 188 bytes are 22560 bits, or about 45 ms.
    const double sent_ms = (last_of_first + 1) * PACKET_SIZE * 8 * 1000.0 / 500000;
    EXPECT_LT(sent_ms, 50.0);

    const std::vector<AvPage> czech = libav_decode({pes[0]}, 1, 3);
    ASSERT_EQ(czech.size(), 1U);
    const std::vector<AvRect> &rects = czech[0].rects;
    ASSERT_EQ(rects.size(), 3U);
    const Picture *pictures[] = {&two_, &four_, &eight_};
    const int places[][2] = {{100, 400}, {200, 450}, {300, 500}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Picture &want = *pictures[i];
        // libavcodec may list its rects in another order.
        const auto rect = std::ranges::find_if(
            rects, [&](const AvRect &r) { return r.x == places[i][0] && r.y == places[i][1]; });
        ASSERT_NE(rect, rects.end());
        // libavcodec reads one byte of an 8-bit line's end code when the line fills its region,
        // so the 8-bit region is wider than its object.
        ASSERT_EQ(rect->w, i == 2 ? 32 : want.width);
        ASSERT_EQ(rect->h, want.height);
        for (int y = 0; y < want.height; ++y) {
            // One field: each line is drawn on two rows.
            const int source = i == 0 ? y / 2 * 2 : y;
            for (int x = 0; x < want.width; ++x)
                ASSERT_EQ(rect->codes[size_t(y) * rect->w + x], want.at(x, source))
                    << x << "," << y;
        }
        // Colour 1 is set for the 2-, 4- and 8-bit tables in separate entries with equal values,
        // so one expected colour fits all three regions.
        EXPECT_EQ(rect->palette.at(1), libav_argb(200, 100, 150, 0));
    }
    const auto four = std::ranges::find(rects, 200, &AvRect::x);
    // This is the reduced entry. Its values have zeros in the bits that the short form cuts off
    // (80 is 20 * 4, 128 is 8 * 16 and 2 * 64), so they come back exact.
    EXPECT_EQ(four->palette.at(2), libav_argb(80, 128, 128, 128));
    EXPECT_EQ(czech[0].end_display_ms, 5000U);

    // Both packets go in, but the decoder is set to page 2, so the set on page 1 must yield no
    // page.
    const std::vector<AvPage> english = libav_decode(pes, 2, 3);
    ASSERT_EQ(english.size(), 1U);
    ASSERT_EQ(english[0].rects.size(), 1U);
    EXPECT_EQ(english[0].rects[0].x, 10);
    EXPECT_EQ(english[0].end_display_ms, 3000U);
}

TEST_F(SubtitleStream, SegmentsAsDescribed)
{
    const std::vector<Bytes> pes = read_pes(build(PAGES), SUBTITLE_PID);
    ASSERT_EQ(pes.size(), 2U);
    // data_identifier, subtitle_stream_id, then the display definition first.
    const Bytes &first = pes[0];
    // Byte 8 holds the length of the optional header, here 5, so the subtitle data starts at byte
    // 14.
    const size_t data = 9 + first[8];
    EXPECT_EQ(Bytes(first.begin() + data, first.begin() + data + 4),
              (Bytes{0x20, 0x00, 0x0F, SEGMENT_DISPLAY_DEFINITION}));
    EXPECT_EQ(first.back(), 0xFF);
    const Bytes stuffing = segment(SEGMENT_STUFFING, 1, {0xFF, 0xFF, 0xFF});
    const Bytes end = end_of_display_set(1);
    EXPECT_NE(std::search(first.begin(), first.end(), stuffing.begin(), stuffing.end()),
              first.end());
    // The end segment must sit directly before the closing 0xFF, with the stuffing ahead of it.
    EXPECT_TRUE(std::equal(end.begin(), end.end(), first.end() - 1 - end.size()));
}

TEST_F(SubtitleStream, AMapTableTakesTwoBitsToFour)
{
    const std::vector<Bytes> pes = read_pes(build(R"(
display_set page=1 state=acquisition
  region id=0 x=0 y=0 width=40 height=10 depth=4
    place object=1 x=0 y=0
  object id=1 picture=two.png bits=2 map=5a7f map_to=4
)"),
                                            SUBTITLE_PID);
    const std::vector<AvPage> pages = libav_decode(pes, 1, 1);
    ASSERT_EQ(pages.size(), 1U);
    ASSERT_EQ(pages[0].rects.size(), 1U);
    // The map 5a7f read as four 4-bit entries, one for each of the codes 0 to 3. The region is 4
    // bits deep while the object stays at 2, so the decoder has to apply the table.
    const uint8_t mapped[] = {5, 0xA, 7, 0xF};
    for (int x = 0; x < two_.width; ++x)
        EXPECT_EQ(pages[0].rects[0].codes[size_t(x)], mapped[two_.at(x, 0)]) << x;
}

TEST_F(SubtitleStream, ErrorsNameTheSubtitleFileAndItsLine)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"display_set page=1\n  object id=1 picture=eight.png bits=4\n",
         "pages.sub:2: the picture has codes beyond 4 bits"},
        {"display_set page=1\n  object id=1 picture=none.png\n", "pages.sub:2: cannot read"},
        {"display_set page=1 time=3s\n", "a display set lies beyond the stream's duration"},
        {"display_set page=1\n  region id=0 x=0 y=0 width=800 height=10\n", "pages.sub:2:"},
        {"display_set page=1\n  object id=1 picture=two.png map=01 map_to=8\n", "map is 4 bytes"},
        {"display_set page=1 colour=3\n", "pages.sub:1:"},
    };
    // Two line numbers are in play: the text names the line within pages.sub where the reader
    // found the fault, while error.line is that of the subtitle line in the network description.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            build(c.text);
            ADD_FAILURE() << "no error";
        } catch (const Error &error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error));
            EXPECT_EQ(error.line, 4) << "the subtitle line of the description";
        }
    }
}

TEST(IndexedPng, RefusesPicturesWithoutPalette)
{
    const std::filesystem::path path = test::scratch_file("grey.png");
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the read. The file opens, and the Error comes from libpng refusing its signature, by way of
    // png_quiet_error and the jump.
    std::ofstream(path) << "not a picture";
    EXPECT_THROW(read_indexed_png(path, 3), Error);
}

} // namespace
} // namespace tsbuild
