// Seeded damage of subtitle segments and of the transport stream that carries them: the decoder
// stays sound and decodes the next clean epoch as libavcodec does.
#include <random>
#include <string>
#include <vector>

#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"
#include "platform/chip/xp/packet_testing.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::Bytes;
using test::operator+;
using test::joined;
using test::Picture;
using test::recording;

// Page of the compositions, regions and two of the objects.
constexpr uint16_t FUZZ_PAGE = test::SubtTest::COMPOSITION;
// Page of the CLUT and the 8-bit object, so a clean set decodes in full only if segments of both
// pages are taken.
constexpr uint16_t FUZZ_SHARED = test::SubtTest::ANCILLARY;
constexpr int SEEDS = 12;

/// A clean display set in 2-, 4- and 8-bit regions, the first of an epoch or not.
std::vector<Bytes> clean_set(uint8_t version, bool epoch, int seed)
{
    // The second value of an entry picks its table: 0x80 the 2-bit, 0x40 the 4-bit and 0x20 the
    // 8-bit CLUT.
    std::vector<test::ClutColour> colours;
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, true, uint8_t(40 + i * 10), uint8_t(100 + i), uint8_t(140 - i),
                           uint8_t(i * 7)});
    for (uint8_t i = 0; i < 4; ++i)
        colours.push_back({i, 0x80, true, uint8_t(50 + i * 40), 128, 128, 0});
    // Entries 0, 5 and so on to 255 are set and the rest keep their defaults. The counter is an
    // int because a uint8_t would wrap before reaching 256 and the loop would not end.
    for (int i = 0; i < 256; i += 5)
        colours.push_back({uint8_t(i), 0x20, true, uint8_t(16 + i / 2), uint8_t(i), 128, 0});
    // The order matters: obj_processor draws an object into regions that already reference it, so
    // the region compositions must come before the objects.
    return {
        test::page_composition(FUZZ_PAGE, 5, version, epoch ? 1 : 0,
                               {{1, 40, 380}, {2, 40, 440}, {3, 400, 440}}),
        test::region_composition(FUZZ_PAGE, 1, version, true, 200, 40, 2, 1, {{21, 3, 2}}),
        test::region_composition(FUZZ_PAGE, 2, version, true, 160, 30, 1, 1, {{22, 2, 1}}),
        test::region_composition(FUZZ_PAGE, 3, version, true, 120, 30, 3, 1, {{23, 4, 3}}),
        test::clut_definition(FUZZ_SHARED, 1, version, colours),
        test::picture_object(FUZZ_PAGE, 21, version, test::test_picture(180, 36, 4, seed), 4),
        test::picture_object(FUZZ_PAGE, 22, version, test::test_picture(150, 26, 2, seed + 1), 2),
        test::picture_object(FUZZ_SHARED, 23, version, test::test_picture(110, 24, 8, seed + 2), 8,
                             seed % 2 == 0),
        test::end_of_display_set(FUZZ_PAGE),
    };
}

// Segments go straight into the coded-data buffer here, so the damage meets the segment decoders
// without the PES filter in between.
class SubtFuzz : public test::SubtTest
{
};

TEST_F(SubtFuzz, DamagedSegmentsIntoTheCodedDataBuffer)
{
    time_limit = 30 * sim::MINUTE;
    run_decoder(
        [&] {
            for (int seed = 1; seed <= SEEDS; ++seed) {
                SCOPED_TRACE(seed);
                // The generator depends on the seed alone and runs on through the four sets, so
                // the seed shown in a failure trace brings back the same damage.
                std::mt19937 random(seed);
                for (int set = 0; set < 4; ++set) {
                    // Set 0 opens an epoch and sets 1 to 3 continue it, so later damage meets
                    // regions and objects already in place.
                    std::vector<Bytes> segments = clean_set(uint8_t(set), set == 0, seed);
                    // One to four rounds of damage: seed 4 gives one, seed 3 gives four.
                    for (int n = 0; n < 1 + seed % 4; ++n)
                        test::damage_segments(segments, random);
                    feed_segments(pts_in(50), segments);
                    settle(100);
                }
                // Pages left over from the damaged sets get time to run out before the page count
                // is taken.
                settle(60000);
                const size_t before = recording.pages.size();
                // The clean set opens a new epoch, so its picture must not depend on what the
                // damaged sets left behind.
                const std::vector<Bytes> clean = clean_set(uint8_t(seed % 16), true, seed);
                feed_segments(pts_in(100), clean);
                settle(1000);
                ASSERT_GT(recording.pages.size(), before) << take_console();
                const std::deque<test::SeenPage> last = {recording.pages.back()};
                EXPECT_EQ(last[0].version, seed % 16);
                // The reference decoder sees the clean set alone. An empty string means that the
                // pictures agree; otherwise the text shows up in the failure message.
                EXPECT_EQ(test::compare_with_libav(
                              last, test::libav_decode({test::subtitle_pes(0, joined(clean))},
                                                       FUZZ_PAGE, FUZZ_SHARED)),
                          "");
            }
        },
        STSUBT_MODE_EDS);
}

// The damage here passes through demultiplexer 0 and the PES filter before any segment reaches the
// decoder.
class SubtFuzzStream : public test::MachineTest
{
};

TEST_F(SubtFuzzStream, DamagedPesAndPacketsThroughDemultiplexerZero)
{
    // Each seed sleeps 3 * 150 ms + 60 s + 1 s, so the 12 seeds need about 12.3 minutes of
    // simulated time.
    time_limit = 30 * sim::MINUTE;
    run(
        [&] {
            test::start_reception(test::SubtTest::PID);
            auto send = [&](const Bytes &packets) { test::send_to_demux(*this, packets); };
            // Time stamps run at 90 kHz, so 50 ms are 4500 ticks. The sum is made in 64 bits so
            // that it carries into bit 32 and does not wrap.
            auto pts_in = [](int ms) {
                uint32_t stc = 0;
                subt_get_stc(&stc);
                return uint64_t{stc} + uint64_t(ms) * 90;
            };
            // One counter serves all packets of the test, so continuity breaks come from the
            // damage and not from a new PES or seed.
            uint8_t counter = 0;
            for (int seed = 1; seed <= SEEDS; ++seed) {
                SCOPED_TRACE(seed);
                std::mt19937 random(seed * 7919);
                for (int set = 0; set < 3; ++set) {
                    std::vector<Bytes> segments = clean_set(uint8_t(set), set == 0, seed);
                    if (random() % 2)
                        test::damage_segments(segments, random);
                    Bytes pes = test::subtitle_pes(pts_in(50), joined(segments));
                    // Values 2 and 3 leave the PES as it is, so about half of them reach the
                    // packet stage without further damage.
                    switch (random() % 4) {
                    case 0: // the PES header
                        // Offsets 4 to 13 cover the length, the flags, the header length and the
                        // PTS; the start code and stream_id are spared.
                        pes[4 + random() % 10] = uint8_t(random());
                        break;
                    case 1: // cut short
                        // At least one byte stays, so there is a packet to send; the full length
                        // is possible too.
                        pes.resize(1 + random() % pes.size());
                        break;
                    default:
                        break;
                    }
                    Bytes packets =
                        test::ts_packets(test::SubtTest::PID, pes, &counter, 1 + random() % 184);
                    // Packet headers and adaptation fields.
                    for (int i = 0; i < 6; ++i) {
                        const size_t packet = (random() % (packets.size() / 188)) * 188;
                        // Byte 3 holds the adaptation control and continuity counter; bytes 4 to 7
                        // are adaptation field or payload. The sync byte and PID are left alone,
                        // so the packets still belong to the subtitle PID.
                        const size_t at = random() % 3 == 0 ? 3 : 4 + random() % 4;
                        packets[packet + at] = uint8_t(random());
                    }
                    send(packets);
                    // Longer than the 50 ms lead of the PTS, so a set with an intact time stamp
                    // falls due before the next one is sent.
                    sleep(150 * MILLISECOND);
                }
                // Pages made of damaged time stamps may wait up to 512 ticks each; once they are
                // gone the decoder is idle again.
                sleep(60 * SECOND);
                const size_t before = recording.pages.size();
                const std::vector<Bytes> clean = clean_set(uint8_t(seed % 16), true, seed);
                // This same PES goes to both decoders, due 200 ms ahead and well within the second
                // waited below.
                const Bytes pes = test::subtitle_pes(pts_in(200), joined(clean));
                send(test::ts_packets(test::SubtTest::PID, pes, &counter));
                sleep(1 * SECOND);
                // Damaged pages may still be shown on the way; the last is the clean one.
                ASSERT_GT(recording.pages.size(), before) << take_console();
                const std::deque<test::SeenPage> last = {recording.pages.back()};
                EXPECT_EQ(last[0].version, seed % 16);
                EXPECT_EQ(test::compare_with_libav(
                              last, test::libav_decode({pes}, FUZZ_PAGE, FUZZ_SHARED)),
                          "")
                    << take_console();
            }
        },
        18);
}

} // namespace
