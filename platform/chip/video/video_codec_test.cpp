// Tests of the decoder that decodes on demand against the whole decoder: the same pictures come
// out at the same points of the stream, and the pixels asked for are the whole decoder's.
#include "platform/chip/video/video_codec.h"

#include "platform/chip/video/codec_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chip/audio/audio_codec.h"
#include "platform/chip/video/codec_library.h"

#include "tests/support/files.h"

using namespace sim;

namespace
{

constexpr size_t CHUNK = 4096;

/// A picture that came out, and the chunk it came out at.
struct Out {
    size_t chunk;
    int64_t pts;
    unsigned type;
    unsigned width;
    unsigned lines;
    bool operator==(const Out &) const = default;
};

struct Change {
    const char *name;
    size_t cut_at;     ///< bytes left out there (a lost packet's worth)
    size_t turned_at;  ///< bytes turned over from there (damage no one told of)
    size_t flushed_at; ///< a jump: the decoder flushed there
    bool finished;     ///< the stream's end told
};

/// Feeds the stream in chunks, the first with a time stamp; every picture goes to `out` with its
/// chunk's number.
template <typename Out>
void play(VideoCodec &codec, const std::string &stream, const Change &change, Out out)
{
    size_t chunk = 0;
    const auto keep = [&](VideoCodec::Frame &&frame) { out(chunk, std::move(frame)); };
    for (size_t at = 0; at < stream.size(); at += CHUNK, ++chunk) {
        if (change.flushed_at && at == change.flushed_at)
            codec.flush();
        const size_t size = std::min(CHUNK, stream.size() - at);
        codec.feed(reinterpret_cast<const uint8_t *>(stream.data() + at), size,
                   at == 0 ? 90000 : VideoCodec::NO_PTS, 720, 576, keep);
    }
    if (change.finished)
        codec.finish(720, 576, keep);
}

class VideoCodecOnDemand : public testing::TestWithParam<Change>
{
protected:
    std::string stream()
    {
        std::string bytes = test::read_file(std::string(MEDIA_FOLDER) + "/pattern.m2v");
        bytes.resize(std::min<size_t>(bytes.size(), 1'500'000));
        const Change &change = GetParam();
        if (change.turned_at)
            for (size_t i = change.turned_at; i < change.turned_at + 300; ++i)
                bytes[i] = char(bytes[i] ^ 0x5A);
        if (change.cut_at)
            bytes.erase(change.cut_at, 184 * 3);
        return bytes;
    }
};

TEST_P(VideoCodecOnDemand, PicturesComeOutAsTheWholeDecodersAndDecodeToItsPixels)
{
    const std::string bytes = stream();
    std::vector<Out> whole_out;
    std::vector<VideoCodec::Frame> whole_frames;
    VideoCodec whole;
    play(whole, bytes, GetParam(), [&](size_t chunk, VideoCodec::Frame &&frame) {
        whole_out.push_back({chunk, frame.pts, frame.type, frame.width, frame.lines});
        whole_frames.push_back(std::move(frame));
    });
    std::vector<Out> lazy_out;
    std::vector<VideoCodec::Frame> lazy_frames;
    VideoCodec lazy(true);
    play(lazy, bytes, GetParam(), [&](size_t chunk, VideoCodec::Frame &&frame) {
        EXPECT_TRUE(frame.luma.empty());
        lazy_out.push_back({chunk, frame.pts, frame.type, frame.width, frame.lines});
        // Every fourth picture looked at as it comes, the others not.
        if (lazy_frames.size() % 4 == 1) {
            EXPECT_TRUE(lazy.pixels(frame)) << lazy_frames.size();
        }
        lazy_frames.push_back(std::move(frame));
    });
    ASSERT_GT(whole_out.size(), 40u);
    ASSERT_EQ(lazy_out, whole_out);
    for (size_t i = 1; i < lazy_frames.size(); i += 4) {
        EXPECT_TRUE(lazy_frames[i].luma == whole_frames[i].luma) << "picture " << i;
        EXPECT_TRUE(lazy_frames[i].chroma == whole_frames[i].chroma) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, VideoCodecOnDemand,
                         testing::Values(Change{"clean", 0, 0, 0, false},
                                         Change{"finished", 0, 0, 0, true},
                                         Change{"lost_bytes", 500'000, 0, 0, false},
                                         Change{"turned_bytes", 0, 700'000, 0, false},
                                         Change{"flushed_mid_gop", 0, 0, 155 * CHUNK, true}),
                         [](const testing::TestParamInfo<Change> &info) {
                             return info.param.name;
                         });

// Tuned in the middle of a group of pictures: until the first sequence header there is no picture
// size, and neither decoder hands libavcodec a picture of 0x0 (it would refuse it with "Invalid
// frame dimensions 0x0."); both give the same pictures from there on.
TEST(VideoCodec, DataBeforeTheFirstSequenceHeaderAreSkippedSilently)
{
    const std::string bytes =
        test::read_file(std::string(MEDIA_FOLDER) + "/pattern.m2v").substr(100'001, 600'000);
    for (const bool on_demand : {false, true}) {
        SCOPED_TRACE(on_demand ? "on demand" : "whole");
        const uint64_t said = codec_messages();
        VideoCodec codec(on_demand);
        size_t pictures = 0;
        play(codec, bytes, Change{"joined", 0, 0, 0, false},
             [&](size_t, VideoCodec::Frame &&) { ++pictures; });
        EXPECT_GT(pictures, 10u);
        EXPECT_EQ(codec_messages(), said);
    }
}

// The decoders load libavcodec and its libraries at their first data, not when they are made, set
// back or taken down: a run that decodes nothing does not load them (and the ninety libraries
// they need) at all. Each case runs in a process of its own, started without them.
TEST(VideoCodec, LibavcodecIsLoadedAtTheFirstDataAndNotBefore)
{
    {
        VideoCodec whole;
        VideoCodec on_demand(true);
        AudioCodec audio;
        FrameResampler resampler(48000);
        for (VideoCodec *codec : {&whole, &on_demand}) {
            codec->damaged();
            codec->flush();
            codec->finish(720, 576, [](VideoCodec::Frame &&) {});
            VideoCodec::Frame frame{{}, {}, VideoCodec::NO_PTS, 720, 576, 1, 1};
            EXPECT_FALSE(codec->pixels(frame));
        }
        audio.flush();
        EXPECT_TRUE(audio.catch_up(1).empty());
        EXPECT_EQ(resampler.length(1152, 44100), 1253u);
        resampler.restart_filter();
        resampler.reset();
    }
    EXPECT_FALSE(codec_library_loaded());
    const std::string bytes = test::read_file(std::string(MEDIA_FOLDER) + "/light.m2v");
    VideoCodec codec;
    size_t pictures = 0;
    EXPECT_TRUE(codec.feed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0, 720,
                           576,
                           [&](VideoCodec::Frame &&frame) { pictures += !frame.luma.empty(); }));
    EXPECT_GT(pictures, 0u);
    EXPECT_TRUE(codec_library_loaded());
}

} // namespace
