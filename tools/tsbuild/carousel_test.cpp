// The download carousel: its sections as a DSM-CC decoder reads them.
#include "tools/tsbuild/carousel.h"

#include <cstdio>
#include <map>

#include <gmock/gmock.h>

#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tools/tsbuild/network.h"
#include "tools/tsbuild/stream.h"

namespace tsbuild
{
namespace
{

// Checks the carousel from two sides. One test builds a whole transport stream from this
// description and has tshark decode it, which covers packetizing, CRCs and block division by an
// independent reader. The other calls read_carousel() and carousel_sections() directly and
// compares bytes at fixed offsets, with distinct values in most fields so that a swapped or
// shifted one shows.
const std::string CAROUSEL_DESCRIPTION =
    "network id=1 name=N\n"
    "transponder name=a id=1 frequency=650000 duration=1s\n"
    "  service id=1 name=D pmt_pid=0x100 type=data\n"
    "    carousel pid=0x700 every=1s\n"
    "      group id=0x80000002 oui=0x00015A sw_version=0x0102\n"
    "        module id=7 file=image.bin version=3 sw_version=0x0102\n";

// Returns what the command prints on its standard output, or an empty string when the pipe cannot
// be opened. The exit status is dropped, so a missing tshark shows up as counts of 0 in the
// expectations.
std::string run(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    pclose(pipe);
    return output;
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The 100000-byte image needs 25 blocks of up to 4066 bytes: 24 full ones take 97584 and leave
// 2416 for block 24 (0x18). With the DSI and the DII that makes 27 sections and as many CRCs. The
// stream and the carousel's interval both last 1 s, so a single pass is expected.
TEST(Carousel, TsharkDecodesItsMessagesWithGoodCrcs)
{
    const test::TempDir scratch;
    test::write_file(scratch.path() / "image.bin", std::string(100000, 'x'));
    const Network network = read_network(CAROUSEL_DESCRIPTION);
    const Bytes stream = build_stream(network, network.transponders.at(0), scratch.path());
    test::write_file(scratch.path() / "a.ts", std::string(stream.begin(), stream.end()));

    // CRC checking is switched on explicitly, since the "[Verified]" count depends on it.
    const std::string tshark = "tshark -r " + (scratch.path() / "a.ts").string() +
                               " -o mpeg_dsmcc.verify_crc:TRUE -Y mpeg_dsmcc ";
    const std::string decoded = run(tshark + "-V 2>/dev/null");
    EXPECT_EQ(count_of(decoded, "Download Server Initiate"), 1u);
    EXPECT_EQ(count_of(decoded, "Download Info Indication"), 1u);
    EXPECT_EQ(count_of(decoded, "Download Data Block\n"), 25u);
    EXPECT_EQ(count_of(decoded, "    CRC: 0x"), 27u);
    EXPECT_EQ(count_of(decoded, "[Verified]"), 27u);
    EXPECT_THAT(decoded, testing::HasSubstr("Block Size: 4066"));
    EXPECT_THAT(decoded, testing::HasSubstr("Module Size: 100000"));

    const std::string blocks =
        run(tshark + "-T fields -e mpeg_dsmcc.ddb.block_num -e data.len 2>/dev/null");
    EXPECT_EQ(count_of(blocks, "\t4066\n"), 24u);
    EXPECT_THAT(blocks, testing::HasSubstr("0x0018\t2416\n"));
}

// Reads `count` bytes, most significant first, as put() writes them. The result holds 8 bytes at
// most; an offset past the end throws out of at() and fails the test.
uint64_t at(const Bytes &bytes, size_t offset, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes.at(offset + i);
    return value;
}

TEST(Carousel, PutsTheFieldsWhereTheReceiverReadsThem)
{
    Statement root = Statement::parse(
        "carousel pid=0x700 transaction=0x11223344 block_size=1000\n"
        "  group id=0x80000002 oui=0x00015A sw_version=0x0102 update=0x55 data_version=9\n"
        "    module id=7 file=f version=3 sw_version=0x0103 kind=0x55 compressed_size=5000\n");
    const Carousel carousel = read_carousel(*root.child("carousel"));
    // The callback gives 2500 bytes whatever the module, which at block_size 1000 makes three DDBs
    // after the DSI and the DII.
    const Sections sections =
        carousel_sections(carousel, [](const CarouselModule &) { return Bytes(2500, 1); });
    ASSERT_EQ(sections.size(), 2u + 3u);

    const Bytes &dsi = sections[0];
    EXPECT_EQ(at(dsi, 0, 1), 0x3Bull);
    EXPECT_EQ(at(dsi, 8, 4), 0x11031006ull);
    EXPECT_EQ(at(dsi, 12, 4), 0x11223344ull);
    // The DSI's private data starts at 44: section head 8, message header 12, serverId 20, and two
    // lengths of 2. The group count takes 2 more before the first group.
    const size_t group = 44 + 2;
    EXPECT_EQ(at(dsi, 42, 2), dsi.size() - 44 - 4u);
    EXPECT_EQ(at(dsi, 44, 2), 1u);
    EXPECT_EQ(at(dsi, group, 4), 0x80000002ull);
    EXPECT_EQ(at(dsi, group + 4, 4), 2500u);
    EXPECT_EQ(at(dsi, group + 12, 6), 0x010901'00015Aull) << "hardware descriptor, OUI";
    EXPECT_EQ(at(dsi, group + 18, 4), 0x00300037ull);
    EXPECT_EQ(at(dsi, group + 23, 6), 0x020901'00015Aull) << "software descriptor, OUI";
    EXPECT_EQ(at(dsi, group + 29, 4), 0x00370102ull);
    EXPECT_EQ(at(dsi, group + 34, 2), 9u) << "groupInfoLength";
    EXPECT_EQ(at(dsi, group + 36, 7), 0x0107'55'0102'0009ull);

    const Bytes &dii = sections[1];
    EXPECT_EQ(at(dii, 10, 6), 0x1002'80000002ull);
    EXPECT_EQ(at(dii, 20, 6), 0x11223344'03E8ull);
    // From 20 the DII's body has downloadId 4, block size 2, window and ack 2, two 4-byte timers
    // and the compatibility length 2, which puts the module count at 38 and the first module at
    // 40.
    EXPECT_EQ(at(dii, 38, 2), 1u);
    EXPECT_EQ(at(dii, 40, 7), 0x0007'000009C4'03ull);
    EXPECT_EQ(at(dii, 47, 1), 14u) << "moduleInfoLength";
    EXPECT_EQ(at(dii, 48, 7), 0x0105'55'0103'0103ull);
    EXPECT_EQ(at(dii, 55, 7), 0x0905'08'00001388ull);

    // The third and last DDB, with the 500 bytes left after two blocks of 1000. Its data starts at
    // 26, after the 20 bytes of heads and 6 of DDB head.
    const Bytes &last = sections[4];
    EXPECT_EQ(at(last, 0, 1), 0x3Cull);
    EXPECT_EQ(at(last, 12, 4), 0x11223344ull);
    EXPECT_EQ(at(last, 18, 2), 6u + 500u) << "messageLength";
    EXPECT_EQ(at(last, 20, 6), 0x0007'03'FF'0002ull);
    EXPECT_EQ(last.size(), 26u + 500u + 4u);
}

} // namespace
} // namespace tsbuild
