// A whole stream made by the program at build time, checked by hand and by ffmpeg.
#include "tools/tsbuild/stream.h"

#include <cstdio>
#include <map>
#include <sstream>

#include <gmock/gmock.h>

#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/stream_testing.h"

namespace tsbuild
{
namespace
{

using testing::HasSubstr;

const std::string FOLDER = SAMPLE_FOLDER "/";
const std::string SAMPLE = FOLDER + "sample.ts";
// Rate and duration have to agree with the description from which the sample is built; the
// expected numbers below are derived from them.
constexpr int64_t RATE_BPS = 2'000'000;
constexpr int64_t DURATION_MS = 9600;

/// What the shell command prints, on either output.
std::string output_of(const std::string &command)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char block[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    while (const size_t size = std::fread(block, 1, sizeof block, pipe))
        output.append(block, size);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

std::string probe(const std::string &options)
{
    // The pipe's exit status is that of grep, which fails when there is no line with text. A probe
    // that finds nothing thus fails the test in output_of; blank lines are dropped too.
    return output_of("ffprobe -v error " + options + " '" + SAMPLE + "' | grep .");
}

TEST(BuiltStream, RepeatsEachTableAtItsOwnRate)
{
    const Bytes stream = read_file(SAMPLE);
    // 9.6 s at 2 Mbit/s are 2,400,000 bytes, cut down to 12765 whole packets or 2,399,820 bytes.
    EXPECT_EQ(stream.size(), RATE_BPS * 96 / 10 / 8 / PACKET_SIZE * PACKET_SIZE);
    // One section in each of 96 rounds of 100 ms.
    EXPECT_EQ(read_sections(stream, 0x00).size(), 96U);
    EXPECT_EQ(read_sections(stream, 0x11).size(), 14U);
    EXPECT_EQ(read_sections(stream, 0x10).size(), 1U);
    EXPECT_THAT(read_sections(stream, 0x200),
                testing::AllOf(testing::SizeIs(10), testing::Each(testing::SizeIs(4096))));

    // Ten rounds of 960 ms: the last one starts at 8.64 s and carries the clock plus 8 s. From
    // 23:59:55 that is 00:00:03 on the next day, so the date in bytes 3 and 4 goes up by one.
    const Sections time = read_sections(stream, 0x14);
    ASSERT_EQ(time.size(), 10U);
    EXPECT_EQ(time.front(), (Bytes{0x70, 0x70, 5, 0xEE, 0xAD, 0x23, 0x59, 0x55}));
    EXPECT_EQ(time.back(), (Bytes{0x70, 0x70, 5, 0xEE, 0xAE, 0x00, 0x00, 0x03}));
}

TEST(BuiltStream, ContinuityCountersRunOnWhenItIsLooped)
{
    const Bytes stream = read_file(SAMPLE);
    std::map<uint16_t, int> counters;
    // Goes through the stream twice, so that the step from its last packets back to its first is
    // checked as well.
    for (size_t at = 0; at < 2 * stream.size(); at += PACKET_SIZE) {
        const uint8_t *packet = &stream[at % stream.size()];
        ASSERT_EQ(packet[0], 0x47);
        const uint16_t pid = packet_pid(packet);
        // The counter advances only with a packet that has payload; one with just an adaptation
        // field repeats the last value.
        const int step = packet[3] >> 4 & 1;
        if (pid != NULL_PID && counters.contains(pid)) {
            ASSERT_EQ(packet[3] & 15, (counters[pid] + step) & 15) << "PID " << pid << " at " << at;
        }
        counters[pid] = packet[3] & 15;
    }
}

TEST(BuiltStream, PcrsGiveTheirPositionAndComeEvery40msAtLeast)
{
    const Bytes stream = read_file(SAMPLE);
    int64_t previous = 0;
    for (size_t at = 0; at < stream.size(); at += PACKET_SIZE) {
        const uint8_t *packet = &stream[at];
        // The flags in byte 5 exist only if there is an adaptation field and it is not empty.
        if (!(packet[3] & 0x20) || packet[4] == 0 || !(packet[5] & 0x10))
            continue;
        // Six bytes hold a base of 33 bits, 6 reserved bits and an extension of 9. The base counts
        // in units of 300 ticks of the 27 MHz clock.
        int64_t field = 0;
        for (int i = 6; i < 12; ++i)
            field = field << 8 | packet[i];
        const int64_t pcr = (field >> 15) * 300 + (field & 0x1FF);
        EXPECT_EQ(packet_pid(packet), 0x101);
        // The whole stream's packets take exactly its duration on the PCRs' clock.
        const int64_t slots = int64_t(stream.size() / PACKET_SIZE);
        // A PCR gives the time of the byte with the last bit of its base, which is byte 10 of the
        // packet.
        EXPECT_EQ(pcr, int64_t{at + 10} * 8 * (DURATION_MS * 27'000) / (slots * PACKET_SIZE * 8));
        // As `previous` starts at 0, this also requires the first PCR within 40 ms of the start.
        EXPECT_LE(pcr - previous, 40 * 27'000);
        // Only the first PCR carries the flag, as the clock jumps back there when the stream is
        // looped.
        EXPECT_EQ(packet[5] >> 7, previous == 0) << "discontinuity_indicator";
        previous = pcr;
    }
    // The last PCR is less than 40 ms before the end at 9600 ms.
    EXPECT_GT(previous, 9560 * 27'000);
}

TEST(BuiltStream, FfprobeFindsTheService)
{
    const std::string found = probe("-show_programs -of compact");
    // The closing bar pins down the end of a value, so that program_id=7 does not match 70.
    for (const char *item :
         {"program_id=7|", "pmt_pid=256|", "pcr_pid=257|", "service_name=Příliš|",
          "service_provider=Maker|", "codec_name=mpeg2video|", "codec_name=mp2|", "language=cze"})
        EXPECT_THAT(found, HasSubstr(item));
}

TEST(BuiltStream, FfmpegGetsTheElementaryStreamsBack)
{
    for (const auto &[file, options] : {std::pair("sample.m2v", "-map 0:v -f mpeg2video"),
                                        std::pair("sample.mp2", "-map 0:a -f mp2")}) {
        const Bytes bytes = read_file(FOLDER + file);
        const std::string once(bytes.begin(), bytes.end());
        // The stream's duration is twice that of the files, so each must come back exactly two
        // times. ffmpeg's warnings go into the same output and would break the equality.
        EXPECT_TRUE(output_of("ffmpeg -nostdin -v warning -i '" + SAMPLE + "' -c copy " + options +
                              " -") == once + once)
            << file;
    }
}

TEST(BuiltStream, FramesAreShownInStepAndArriveInTime)
{
    const auto numbers = [](const std::string &options) {
        std::istringstream lines(probe(options + " -of default=noprint_wrappers=1:nokey=1"));
        return std::vector<int64_t>(std::istream_iterator<int64_t>(lines), {});
    };
    // In the order in which ffmpeg's decoders give the frames.
    const std::vector<int64_t> video = numbers("-select_streams v -show_entries frame=pts");
    const std::vector<int64_t> audio = numbers("-select_streams a -show_entries frame=pts");
    ASSERT_EQ(video.size(), 240U);
    ASSERT_EQ(audio.size(), 400U);
    // Pictures come every 40 ms, or 3600 ticks. The first is shown one frame after the first
    // audio, because reordering puts its presentation behind its decoding.
    for (size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(video[i], audio[0] + (i + 1) * 3600) << i;
    // An audio frame lasts 24 ms, or 2160 ticks; 400 of them fill the same 9.6 s as 240 pictures.
    for (size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], audio[0] + i * 2160) << i;

    // A picture is complete, at the latest, where the next one starts.
    const std::vector<int64_t> dts_pos = numbers("-select_streams v -show_entries packet=dts,pos");
    ASSERT_EQ(dts_pos.size(), 2 * 240U);
    // The list alternates dts and pos, so i + 3 is the position of the next picture, and the last
    // picture has none to compare with. The position becomes ticks through the rate: byte 250,000
    // is sent at 1 s, or 90,000 ticks.
    for (size_t i = 0; i + 3 < dts_pos.size(); i += 2)
        ASSERT_GE(dts_pos[i], dts_pos[i + 3] * 8 * 90'000 / RATE_BPS) << i / 2;
}

} // namespace
} // namespace tsbuild
