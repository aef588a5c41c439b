// The `scramble` line: the elementary streams scrambled with DVB-CSA by period, the words in the
// PMT's CA descriptor, and --clear's stream equal to the descrambled one.
#include <gmock/gmock.h>

#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/stream_testing.h"

extern "C" {
#include <dvbcsa/dvbcsa.h>
}

namespace tsbuild
{
namespace
{

// Builds the same network twice, scrambled and clear, then walks both streams packet by packet,
// descrambles the first with libdvbcsa and expects the second. This works because packet i of one
// stream corresponds to packet i of the other, so the equal sizes are checked before the walk. The
// words, PIDs, period and duration given here are repeated as literals in the tests and must
// change together with them.
const std::string DESCRIPTION = "network id=1 name=N\n"
                                "transponder name=t id=1 frequency=306000 duration=4800ms\n"
                                "  service id=7 name=Gold pmt_pid=0x200\n"
                                "    video pid=0x201 file=" SAMPLE_FOLDER "/sample.m2v\n"
                                "    audio pid=0x202 file=" SAMPLE_FOLDER "/sample.mp2\n"
                                "    scramble system=0x4C41 pid=0x1FF even=1122336644556699 "
                                "odd=0102030604050609 period=2s\n";

TEST(Scrambling, ElementaryPacketsByPeriodAndTheClearStreamIsTheDescrambledOne)
{
    const Network network = read_network(DESCRIPTION);
    const Bytes scrambled = build_stream(network, network.transponders.at(0));
    const Bytes clear = build_stream(network, network.transponders.at(0), {}, true);
    ASSERT_EQ(scrambled.size(), clear.size());
    // The PMT's programme level: the CA descriptor with both words.
    const Sections pmt = read_sections(clear, 0x200);
    ASSERT_FALSE(pmt.empty());
    // The length 20 is 2 bytes of system, 2 of PID and two words of 8. The PID 0x1FF reads 0xE1,
    // 0xFF because the three reserved bits above it are set.
    const Bytes descriptor = {0x09, 20,   0x4C, 0x41, 0xE1, 0xFF, 0x11, 0x22, 0x33, 0x66, 0x44,
                              0x55, 0x66, 0x99, 0x01, 0x02, 0x03, 0x06, 0x04, 0x05, 0x06, 0x09};
    EXPECT_NE(std::search(pmt[0].begin(), pmt[0].end(), descriptor.begin(), descriptor.end()),
              pmt[0].end());
    dvbcsa_key_s *even = dvbcsa_key_alloc();
    dvbcsa_key_s *odd = dvbcsa_key_alloc();
    const uint8_t even_word[8] = {0x11, 0x22, 0x33, 0x66, 0x44, 0x55, 0x66, 0x99};
    const uint8_t odd_word[8] = {0x01, 0x02, 0x03, 0x06, 0x04, 0x05, 0x06, 0x09};
    dvbcsa_key_set(even_word, even);
    dvbcsa_key_set(odd_word, odd);
    const size_t count = scrambled.size() / PACKET_SIZE;
    size_t seen[4] = {};
    for (size_t i = 0; i < count; ++i) {
        Bytes p(scrambled.begin() + long(i * PACKET_SIZE),
                scrambled.begin() + long((i + 1) * PACKET_SIZE));
        const Bytes c(clear.begin() + long(i * PACKET_SIZE),
                      clear.begin() + long((i + 1) * PACKET_SIZE));
        const uint16_t pid = packet_pid(p.data());
        // The top two bits of the fourth byte: 0 is clear, 2 the even word, 3 the odd.
        const uint8_t control = p[3] >> 6;
        ++seen[control];
        // Bit 0x10 says that the packet has a payload. One with nothing but an adaptation field
        // has nothing to scramble, so it must match the clear stream even on these PIDs.
        const bool elementary = (pid == 0x201 || pid == 0x202) && (c[3] & 0x10);
        if (!elementary) {
            EXPECT_EQ(p, c) << "packet " << i;
            continue;
        }
        // 2 s periods of a 4.8 s stream: even, odd, even.
        const bool odd_period = i * 48 / count / 20 == 1;
        // The packet's position gives its time in tenths of a second, and 20 tenths make a period:
        // half way through, 24 / 20 = 1, the odd period; at the end, 47 / 20 = 2, even again.
        ASSERT_EQ(control, odd_period ? 3 : 2) << "packet " << i;
        // The payload follows the 4-byte header and, if bit 0x20 is set, the adaptation field's
        // length byte and as many bytes as it says: a length of 7 puts it at 12.
        const size_t at = (p[3] & 0x20) ? 5 + p[4] : 4;
        // The adaptation field stays clear.
        EXPECT_TRUE(std::equal(p.begin() + 4, p.begin() + long(at), c.begin() + 4));
        dvbcsa_decrypt(control == 2 ? even : odd, &p[at], unsigned(PACKET_SIZE - at));
        // The control bits are the one remaining difference after decryption; with them cleared
        // the whole packet can be compared.
        p[3] &= 0x3F;
        ASSERT_EQ(p, c) << "packet " << i;
    }
    // Without these counts the test would also pass on a stream that holds no elementary packets.
    EXPECT_GT(seen[2], 100u);
    EXPECT_GT(seen[3], 100u);
    EXPECT_EQ(seen[1], 0u);
    dvbcsa_key_free(even);
    dvbcsa_key_free(odd);
}

TEST(Scrambling, WordsOfAnotherLengthAreRefused)
{
    std::string description = DESCRIPTION;
    // The 20 characters replaced are "odd=" and its 16 digits, which leaves a word of 4 bytes.
    description.replace(description.find("odd=0102030604050609"), 20, "odd=01020304");
    try {
        build_first_stream(description);
        ADD_FAILURE() << "accepted";
    } catch (const Error &error) {
        EXPECT_EQ(error.line, 6);
        EXPECT_THAT(error.what(), testing::HasSubstr("8 bytes"));
    }
}

} // namespace
} // namespace tsbuild
