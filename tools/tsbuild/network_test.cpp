// The description language: what it accepts, and how it reports what it does not.
#include "tools/tsbuild/network.h"

#include <gmock/gmock.h>

#include "tools/tsbuild/coding.h"
#include "tools/tsbuild/stream_testing.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono_literals;
using testing::ElementsAre;

const std::string NETWORK = "network id=1 name=N\nclock utc=2026-03-02T18:10:00\n";
const std::string TRANSPONDER = NETWORK + "transponder name=a id=1 frequency=306000\n";
const std::string SERVICE = TRANSPONDER + "  service id=1 name=S pmt_pid=0x100\n";

TEST(Description, ReadsCommentsQuotesAndWindowsLineEnds)
{
    const Network network = read_network("# comment\r\n\r\n"
                                         "network id=0x1F name=\"a \\\"#\\\" b\"  # comment\r\n"
                                         "repeat nit=1min30s pat=off\r\n");
    EXPECT_EQ(network.id, 0x1F);
    // Without the C++ escapes the value is "a \"#\" b": a backslash keeps each inner quote from
    // closing the value, and the # between the quotes is text rather than the start of a comment.
    EXPECT_THAT(network.descriptors.at(0).data, ElementsAre('a', ' ', '"', '#', '"', ' ', 'b'));
    EXPECT_EQ(network.interval(Table::Nit), 90s);
    EXPECT_EQ(network.interval(Table::Pat), std::nullopt);
    // The repeat line does not mention pmt, so this is the default interval, while pat=off above
    // leaves no interval at all.
    EXPECT_EQ(network.interval(Table::Pmt), 100ms);
}

TEST(Description, ErrorsNameTheirLine)
{
    // Here `line` counts from 1, is 0 when there is no line to point at, and can be that of a
    // parent: the section with every=5ms expects 3, the transponder's line. Where a description
    // has two faults, the case also fixes which is found first: `id=1 id=2` lacks name= too, but
    // duplicates are caught while parsing, before keys are looked up.
    const struct {
        std::string description;
        int line;
        const char *message;
    } cases[] = {
        {"", 0, "a 'network' line is needed"},
        {NETWORK + "network id=2 name=M", 3, "only one 'network'"},
        {"network id=1", 1, "'network' needs name="},
        {"network id=1 name=N colour=red", 1, "'network' takes no 'colour'"},
        {"network id=1 id=2", 1, "'id' is given twice"},
        {"network id 1", 1, "expected key=value, found 'id'"},
        {"network id=65536 name=N", 1, "id=65536: expected a number from 0 to 65535"},
        {"network id=1x name=N", 1, "expected a number"},
        {"network id=1 name=\"N", 1, "closing quote"},
        {"network id=1 name=\xC4", 1, "name is not valid UTF-8"},
        {"network id=1 name=" + std::string(256, 'n'), 1, "descriptor of 256 bytes"},
        {NETWORK + "service id=1", 3, "'service' is not known at the top level"},
        {NETWORK + "repeat pat=100", 3, "expected a duration"},
        {NETWORK + "repeat pat=0ms", 3, "above zero"},
        {NETWORK + "  local_time country=CZE offset=1", 3, "expected an offset"},
        {"network id=1 name=N\nclock utc=2026-02-30T00:00:00", 2, "expected a time"},
        {NETWORK + "transponder name=a id=1 frequency=1 qam=8", 3, "one of 16, 32, 64, 128, 256"},
        {NETWORK + "bouquet id=1 name=B\n  member service=9", 4, "no service has id 9"},
        {TRANSPONDER + "\tservice id=1", 4, "not tabs"},
        {TRANSPONDER + "  section pid=32 table_id=128 data=abc", 4, "pairs of hexadecimal digits"},
        {TRANSPONDER + "  section pid=32 table_id=128 size=4097", 4, "from 3 to 4096"},
        {TRANSPONDER + "  section pid=32 table_id=128 size=4096 every=5ms", 3, "need rate="},
        {SERVICE + " service id=2", 5, "the indentation matches no line above"},
        {SERVICE + "  service id=1 name=T pmt_pid=0x101", 5, "another service has id 1"},
        {SERVICE + "    video pid=0x100 file=v", 5, "the PID is already used in line 4"},
        {SERVICE + "    video pid=0x101 file=absent.m2v", 5, "cannot read absent.m2v"},
        {SERVICE + "    video pid=0x101 file=" SAMPLE_FOLDER "/sample.ts", 5,
         "MPEG video sequence header"},
        {SERVICE + "    audio pid=0x101 file=" SAMPLE_FOLDER "/sample.ts", 5,
         "Layer II frame at byte 0"},
        {SERVICE + "    event name=A duration=1h\n"
                   "    event name=B duration=1h start=2026-03-02T19:00:00",
         6, "starts before the previous one ends"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        try {
            build_first_stream(c.description);
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const Error &error) {
            EXPECT_EQ(error.line, c.line);
            EXPECT_THAT(error.what(), testing::HasSubstr(c.message));
        }
    }
}

TEST(Description, GivesTheChannelFile)
{
    // Frequency and symbol rate are given in thousands and written in units, 858000 becoming
    // 858000000. No rate= is given, so the last figure is the default rate.
    EXPECT_EQ(channel_file(read_network(
                  NETWORK + "transponder name=a id=1 frequency=858000 qam=256 symbol_rate=6900")),
              "[CHANNEL]\n"
              "\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n"
              "\tFREQUENCY = 858000000\n"
              "\tSYMBOL_RATE = 6900000\n"
              "\tINNER_FEC = NONE\n"
              "\tMODULATION = QAM/256\n"
              "\tINVERSION = AUTO\n"
              "\tSTREAM = a.ts\n"
              "\tSTREAM_RATE = 4000000\n\n");
}

TEST(TextCoding, TakesTheNarrowestCharacterTable)
{
    EXPECT_EQ(encode_text("Ab"), (Bytes{'A', 'b'}));
    // The first three bytes select ISO 8859-2, where each of these characters takes one byte.
    EXPECT_EQ(encode_text("Řeß˙"), (Bytes{0x10, 0x00, 0x02, 0xD8, 'e', 0xDF, 0xFF}));
    // ISO 8859-2 has č but no €, so the whole text moves to UTF-8, announced by 0x15.
    EXPECT_EQ(encode_text("č€"), (Bytes{0x15, 0xC4, 0x8D, 0xE2, 0x82, 0xAC}));
}

TEST(TextCoding, SplitsBetweenCharactersAndRepeatsTheSelector)
{
    EXPECT_THAT(split_text(*encode_text("abc"), 2), ElementsAre(Bytes{'a', 'b'}, Bytes{'c'}));
    // The limit includes the selector: of 5 bytes, 3 go to it and 2 are left for characters in
    // each piece.
    EXPECT_THAT(split_text(*encode_text("čab"), 5),
                ElementsAre(Bytes{0x10, 0, 2, 0xE8, 'a'}, Bytes{0x10, 0, 2, 'b'}));
    // Adding the three bytes of € to the first piece would make 5, above the limit of 4, so it
    // moves whole to a second piece that is exactly full.
    EXPECT_THAT(split_text(*encode_text("a€"), 4),
                ElementsAre(Bytes{0x15, 'a'}, Bytes{0x15, 0xE2, 0x82, 0xAC}));
}

} // namespace
} // namespace tsbuild
