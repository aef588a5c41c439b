// Teletext streams of the `teletext` line, decoded by libzvbi as an independent reference.
#include "tools/tsbuild/teletext.h"

#include <fstream>

#include <gmock/gmock.h>
#include <libzvbi.h>

#include "tests/support/scratch.h"
#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/stream.h"
#include "tools/tsbuild/stream_testing.h"

namespace tsbuild
{
namespace
{

using testing::HasSubstr;

// Builds small transport streams from a text network and a page file, then checks them in two
// ways: byte by byte against the DVB layouts, and by letting libzvbi decode the pages. The fixture
// writes the page text to disk and returns the stream; Zvbi takes the PES packets read out of it
// and hands back decoded rows as UTF-8. The header and Hamming tests skip the stream and call the
// encoder directly. The two shared texts are tied to numbers in the tests, so a changed page, PID
// or duration has to be carried into the expectations.
constexpr uint16_t PMT_PID = 0x100;
constexpr uint16_t TELETEXT_PID = 0x104;

// The teletext line must stay the fourth, where BadPagesAreReportedOnTheirLines expects its
// errors. The 4800 ms give the 120 PES packets of 40 ms that the PES test counts, and the two
// entries give the descriptor bytes of the PMT test.
constexpr const char *TELETEXT_NETWORK = R"(network id=1 name="Test"
transponder name=t id=1 frequency=306000 rate=1000000 duration=4800ms
  service id=1 name="Info" pmt_pid=0x100
    teletext pid=0x104 file=pages.txt
      entry language=cze type=1 magazine=1 page=0x00
      entry language=cze type=2 magazine=8 page=0x88
)";

// Page 101 has three subcodes to show that versions do not replace each other. Page 888 is the
// only page of magazine 8, on which the unit id check relies. Row 2 of page 150 needs nothing
// beyond the Czech national set, while row 3 gets its last three characters from the enhancement.
constexpr const char *TELETEXT_PAGES = R"(header text="DEMO TEXT {green}02 MAR"
page number=100
  links red=101 green=150 yellow=888/0001 cyan=199
  row number=1 text="{yellow}Index page"
  row number=2 text="{double height}{cyan}Big letters"
  row number=5 text="{mosaic red}{7f}{7f}{hold}{blue}held"
  row number=24 text="{red}Next {green}Czech {yellow}Subtitles {cyan}End"
page number=101 subcode=0001
  row number=1 text="Version 1"
page number=101 subcode=0002
  row number=1 text="Version 2"
page number=101 subcode=0003
  row number=1 text="Version 3"
page number=150 national=6
  enhancement
    position row=3
    character column=10 code=0x41 mark=2
    character column=11 code=0x63 mark=15
    character column=12 code=0x53 set=g2
  row number=2 text="Příští týden: čerstvé zprávy"
  row number=3 text="Overlay:"
page number=888 subtitle=yes
  row number=20 text="{start box}{start box}Titulky"
)";

// Takes characters up to 0xFFFF, as there is no four-byte form. U+010D, for instance, goes through
// the two-byte branch: 0x10D >> 6 is 4, which gives 0xC4, and the low six bits give 0x8D.
void put_utf8(std::string &out, unsigned c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

/// The pages of a stream as libzvbi decodes the sliced lines of its teletext PES.
class Zvbi
{
public:
    explicit Zvbi(const std::vector<Bytes> &pes)
    {
        vbi_ = vbi_decoder_new();
        // libzvbi decodes teletext only while someone listens for its pages.
        vbi_event_handler_register(
            vbi_, VBI_EVENT_TTX_PAGE, [](vbi_event *, void *) {}, nullptr);
        // The national option in a page header selects a character set only together with a
        // region. In region 0 option 6 is Czech, which page 150 counts on.
        vbi_teletext_set_default_region(vbi_, 0);
        vbi_dvb_demux *demux = vbi_dvb_pes_demux_new(
            [](vbi_dvb_demux *, void *self, const vbi_sliced *sliced, unsigned int lines,
               int64_t) -> vbi_bool {
                auto *zvbi = static_cast<Zvbi *>(self);
                // libzvbi takes a time step unlike one frame for lost frames and resynchronises,
                // so the clock advances by an even 40 ms. The PTS would not do: it jumps back when
                // the second pass starts.
                zvbi->time_ += 0.04;
                vbi_decode(zvbi->vbi_, const_cast<vbi_sliced *>(sliced), int(lines), zvbi->time_);
                return TRUE;
            },
            this);
        // Twice, so that the last page of the first pass is ended by a header.
        for (int pass = 0; pass < 2; ++pass)
            for (const Bytes &packet : pes)
                vbi_dvb_demux_feed(demux, packet.data(), unsigned(packet.size()));
        vbi_dvb_demux_delete(demux);
    }
    ~Zvbi() { vbi_decoder_delete(vbi_); }

    /// Rows of the page (BCD number) in UTF-8; empty when not received.
    std::vector<std::string> page(int bcd, int subno = VBI_ANY_SUBNO,
                                  std::array<int, 4> *links = nullptr)
    {
        // Level 1.5 is needed for the enhancement characters, and the final TRUE asks for
        // navigation, which fills nav_link. When the fetch fails, `links` is left as it was.
        vbi_page pg{};
        if (!vbi_fetch_vt_page(vbi_, &pg, bcd, subno, VBI_WST_LEVEL_1p5, 25, TRUE))
            return {};
        std::vector<std::string> rows;
        for (int row = 0; row < pg.rows; ++row) {
            std::string text;
            // Rows lie pg.columns apart, which may be more than the 40 characters read here.
            for (int c = 0; c < 40; ++c)
                put_utf8(text, pg.text[row * pg.columns + c].unicode);
            rows.push_back(text);
        }
        if (links) {
            for (int i = 0; i < 4; ++i)
                (*links)[i] = pg.nav_link[i].pgno;
        }
        vbi_unref_page(&pg);
        return rows;
    }

private:
    vbi_decoder *vbi_ = nullptr;
    double time_ = 1.0;
};

class TeletextStream : public testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = test::scratch_dir() / "teletext";
        std::filesystem::create_directories(dir_);
    }

    Bytes build(const std::string &pages, const std::string &network = TELETEXT_NETWORK)
    {
        // The unnamed ofstream is closed at the end of this statement, so the text is on disk
        // before build_stream reads it. The name has to match `file=` in the network text.
        std::ofstream(dir_ / "pages.txt") << pages;
        const Network net = read_network(network);
        return build_stream(net, net.transponders.at(0), dir_);
    }

    std::filesystem::path dir_;
};

/// The text with spaces up to `columns` characters.
std::string padded(const std::string &text, size_t columns = 40)
{
    // Counts characters by leaving out UTF-8 continuation bytes: the Czech row of page 150 has 28
    // characters in 36 bytes and gets 12 spaces. The text must not exceed `columns`, since the
    // difference is unsigned.
    size_t characters = 0;
    for (const char c : text)
        characters += (uint8_t(c) & 0xC0) != 0x80;
    return text + std::string(columns - characters, ' ');
}

TEST_F(TeletextStream, LibzvbiFindsThePagesTheirVersionsLinksAndNationalCharacters)
{
    const Bytes stream = build(TELETEXT_PAGES);
    Zvbi zvbi(read_pes(stream, TELETEXT_PID));

    std::array<int, 4> links{};
    const auto index = zvbi.page(0x100, VBI_ANY_SUBNO, &links);
    ASSERT_EQ(index.size(), 25u);
    // A header has 32 columns of text after the eight that carry its address and control bits. The
    // colour code takes a column and shows as a space, hence the two spaces before 02.
    EXPECT_EQ(index[0].substr(8), padded("DEMO TEXT  02 MAR", 32));
    EXPECT_EQ(index[1], padded(" Index page"));
    EXPECT_EQ(index[2], padded("  Big letters"));
    // Page numbers are BCD. Page 199 does not exist in the file: the link numbers are checked, not
    // their targets.
    EXPECT_EQ(links, (std::array<int, 4>{0x101, 0x150, 0x888, 0x199}));
    for (int version = 1; version <= 3; ++version) {
        const auto rows = zvbi.page(0x101, version);
        ASSERT_EQ(rows.size(), 25u) << version;
        EXPECT_EQ(rows[1], padded("Version " + std::to_string(version)));
    }
    const auto czech = zvbi.page(0x150);
    ASSERT_EQ(czech.size(), 25u);
    EXPECT_EQ(czech[2], padded("Příští týden: čerstvé zprávy"));
    // Á, c with caron, and © from G2 over the spaces of row 3.
    EXPECT_THAT(czech[3], testing::StartsWith("Overlay:  Áč©"));
    // Each of the two start box codes takes up one column, hence the two leading spaces.
    const auto subtitle = zvbi.page(0x888);
    ASSERT_EQ(subtitle.size(), 25u);
    EXPECT_THAT(subtitle[20], testing::StartsWith("  Titulky"));
}

TEST_F(TeletextStream, PesOfEn300472InWholePacketsWithoutAdaptationFields)
{
    const Bytes stream = build(TELETEXT_PAGES);
    size_t packets = 0;
    for (size_t at = 0; at + PACKET_SIZE <= stream.size(); at += PACKET_SIZE) {
        if (packet_pid(&stream[at]) != TELETEXT_PID)
            continue;
        ++packets;
        EXPECT_EQ(stream[at + 3] & 0x30, 0x10) << "payload only";
    }
    // The continuity counter has four bits, so a multiple of 16 packets lets it run on without a
    // jump when the stream is played in a loop.
    EXPECT_EQ(packets % 16, 0u);
    const std::vector<Bytes> pes = read_pes(stream, TELETEXT_PID);
    ASSERT_EQ(pes.size(), 120u); // one a frame
    int subtitle_units = 0;
    for (const Bytes &p : pes) {
        // 184 is the payload of a 188-byte packet after its 4-byte header. A PES of that multiple
        // needs no adaptation field as filler.
        ASSERT_EQ(p.size() % 184, 0u);
        EXPECT_EQ(p[3], 0xBD);
        EXPECT_EQ(p[7] & 0xC0, 0x80) << "PTS";
        // Nine fixed bytes and 0x24 (36) more put the data identifier at offset 45 and the first
        // data unit at 46.
        EXPECT_EQ(p[8], 0x24);
        EXPECT_EQ(p[45], 0x10);
        for (size_t at = 46; at + UNIT_SIZE <= p.size(); at += UNIT_SIZE) {
            const uint8_t id = p[at];
            if (id == UNIT_STUFFING)
                continue;
            EXPECT_EQ(p[at + 1], 0x2C);
            // The framing code 0x27 with its bits reversed; teletext bytes are stored here in the
            // opposite bit order to the one libzvbi reads.
            EXPECT_EQ(p[at + 3], 0xE4);
            // The first address byte holds the magazine in its low three bits; the fourth belongs
            // to the packet number and is masked off.
            const int magazine = vbi_unham8(reverse_bits(p[at + 4])) & 7;
            // Only page 888 is in magazine 8, sent as 0.
            EXPECT_EQ(id, magazine == 0 ? UNIT_SUBTITLE : UNIT_TELETEXT);
            subtitle_units += id == UNIT_SUBTITLE;
        }
    }
    // Without a subtitle unit the id check above would pass having tested only half of its rule.
    EXPECT_GT(subtitle_units, 0);
}

TEST_F(TeletextStream, PmtListsTheTeletextDescriptor)
{
    const Sections pmt = read_sections(build(TELETEXT_PAGES), PMT_PID);
    ASSERT_FALSE(pmt.empty());
    const Bytes &s = pmt.front();
    // Tag, length, then five bytes an entry: language, type << 3 | magazine, page. Type 1 in
    // magazine 1 gives 0x09; type 2 in magazine 8, sent as 0, gives 0x10.
    const Bytes expected = {0x56, 10, 'c', 'z', 'e', 0x09, 0x00, 'c', 'z', 'e', 0x10, 0x88};
    const auto found = std::search(s.begin(), s.end(), expected.begin(), expected.end());
    ASSERT_NE(found, s.end());
    // Its component: private PES on the PID.
    EXPECT_EQ(*(found - 5), 0x06);
    // Stream type, PID and information length take the five bytes before the first descriptor, so
    // these offsets hold only while the teletext descriptor comes first. The mask drops three
    // reserved bits.
    EXPECT_EQ((*(found - 4) & 0x1F) << 8 | *(found - 3), TELETEXT_PID);
}

TEST_F(TeletextStream, HeadersCarryTheControlBitsAndTheNationalOption)
{
    const TeletextCycle cycle =
        read_teletext("page number=2A5 subcode=3F7F national=5 erase=yes newsflash=yes "
                      "suppress_header=yes update=yes interrupted=yes inhibit=yes serial=no\n"
                      "page number=888 subtitle=yes\n",
                      "pages.txt");
    ASSERT_EQ(cycle.size(), 2u);
    // Byte 0 is the first address byte, so the page number starts at 2 and the subcode at 4. An
    // uncorrectable byte yields -1, which matches no expected nibble.
    const auto ham = [&](int packet, int byte) {
        return vbi_unham8(reverse_bits(cycle[size_t(packet)].bytes[size_t(byte)]));
    };
    EXPECT_EQ(ham(0, 0), 2); // magazine 2, packet 0
    EXPECT_EQ(ham(0, 2), 5);
    EXPECT_EQ(ham(0, 3), 0xA);
    EXPECT_EQ(ham(0, 4), 0xF);
    // Subcode 3F7F is sent from its last digit: S1 is F, S2 is 7, S3 is F and S4 is 3. S2 and S4
    // are short of four bits, and control bits fill the rest.
    EXPECT_EQ(ham(0, 5), 0x7 | 0x8); // S2, C4
    EXPECT_EQ(ham(0, 6), 0xF);       // S3
    EXPECT_EQ(ham(0, 7), 0x3 | 0x4); // S4, C5
    EXPECT_EQ(ham(0, 8), 0xF);       // C7-C10
    EXPECT_EQ(ham(0, 9), 0x2 | 0x8); // C12 and C14 of option 5, no C11
    EXPECT_EQ(ham(1, 7) & 0x8, 0x8); // C6
    EXPECT_EQ(ham(1, 9) & 0x1, 0x1); // C11
    EXPECT_EQ(ham(1, 0), 0);         // magazine 8 sent as 0
    EXPECT_EQ(cycle[1].unit_id, UNIT_SUBTITLE);
}

TEST_F(TeletextStream, Hamming2418IsWhatLibzvbiReads)
{
    // Both extremes of the 18 bits, a mixed pattern, and a triplet packed as 6 bits of address, 5
    // of mode and 7 of data: 40 + 4 * 64 + 39 * 2048 = 80168.
    for (const uint32_t value : {0u, 1u, 0x3FFFFu, 0x2A5A5u, 40u | 0x04u << 6 | 39u << 11}) {
        const Bytes sent = hamming_24_18(value);
        const uint8_t line[3] = {reverse_bits(sent[0]), reverse_bits(sent[1]),
                                 reverse_bits(sent[2])};
        EXPECT_EQ(vbi_unham24p(line), int(value)) << value;
    }
}

TEST_F(TeletextStream, BadPagesAreReportedOnTheirLines)
{
    // `error` is a part of the message. The subcode 0080 fails because its S2 would be 8, and [
    // because the English set shows an arrow at that position.
    const struct {
        const char *pages;
        const char *error;
    } cases[] = {
        {"page number=900\n", "pages.txt:1: number=900: expected a magazine 1-8"},
        {"page number=100\n  row number=1 text=\"{bold}\"\n", "{bold} is neither"},
        {"page number=100\n  row number=1 text=\"ñ\"\n", "the english set has no code for U+00F1"},
        {"page number=100 national=6\n  row number=1 text=\"ä\"\n", "the czech set has no code"},
        {"page number=100\n  row number=1 text=\"[\"\n", "no code for U+005B"},
        {"page number=100\n  row number=1 text=\"12345678901234567890123456789012345678901\"\n",
         "the text takes 41 columns of 40"},
        {"page number=100\n  row number=1 text=a\n  row number=1 text=b\n", "row 1 twice"},
        {"page number=100 subcode=0080\n", "S2 has three bits"},
        {"page number=100 charset=klingon\n", "charset=klingon"},
        {"page number=100\n  links red=10\n", "red=10: expected"},
        {"page number=100\n  row number=25 text=a\n", "pages.txt:2"},
        {"", "no pages"},
    };
    for (const auto &c : cases) {
        try {
            build(c.pages);
            ADD_FAILURE() << c.pages;
        } catch (const Error &error) {
            EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.pages;
            // The exception carries the line of the network text, while the line within the page
            // file appears only in the message, as in pages.txt:1.
            EXPECT_EQ(error.line, 4) << c.pages; // the teletext line
        }
    }
}

} // namespace
} // namespace tsbuild
