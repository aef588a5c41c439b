// Tests of still pictures and clips: the clip player over live video, the clip buffer and the
// still plane, against the video decoder model.
#include "drv/minta/mpeg_v/mpeg_v_still.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "drv/minta/av/av.h"
#include "drv/minta/av/testing/live_av_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "tests/support/scratch.h"

namespace
{

using sim::SECOND;

constexpr uint16_t STILL_VIDEO_PID = 0x101;
constexpr uint16_t STILL_AUDIO_PID = 0x102;
constexpr unsigned WIDTH = 720, HEIGHT = 576;

// A file that cannot be opened gives an empty vector and no error, so a test has to check for that
// itself.
std::vector<uint8_t> read_file(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// ffmpeg's decoding of the clip: its luma rows come first.
std::vector<uint8_t> ffmpeg_luma(const char *clip)
{
    const std::string out = test::scratch_file("still_test_luma.raw").string();
    const std::string command = std::string("ffmpeg -nostdin -loglevel error -y -i ") + clip +
                                " -f rawvideo -pix_fmt yuv420p " + out;
    // Needs an ffmpeg program on the search path. In yuv420p the first 720 x 576 = 414720 bytes
    // are the luma plane, followed by the smaller chroma planes, which luma_difference() leaves
    // out.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The constructor picks the live stream that runs under the clip; the clip itself is read from
// disk for each test.
class Stills : public test::LiveAvTest
{
protected:
    explicit Stills(const char *stream = PAL_STREAM) : LiveAvTest(stream) {}

    /// The mean difference of the shown picture's luma from `reference`.
    double luma_difference(const std::vector<uint8_t> &reference)
    {
        const sim::VideoDecoder::Picture shown = board.video.picture();
        EXPECT_NE(shown.luma, nullptr);
        // 255 is the largest difference two luma bytes can have, so a missing picture or a short
        // reference fails the caller's limit instead of passing as equal.
        if (!shown.luma || reference.size() < WIDTH * HEIGHT)
            return 255;
        double sum = 0;
        for (size_t i = 0; i < WIDTH * HEIGHT; ++i)
            sum += std::abs(int(shown.luma[i]) - int(reference[i]));
        return sum / (WIDTH * HEIGHT);
    }

    const std::vector<uint8_t> clip = read_file(STILL_CLIP);
};

class NtscStills : public Stills
{
protected:
    NtscStills() : Stills(NTSC_STREAM) {}
};

TEST_F(Stills, AClipReplacesLiveVideoUntilItIsTurnedOff)
{
    const std::vector<uint8_t> reference = ffmpeg_luma(STILL_CLIP);
    run([&] {
        start_drivers();
        start_live(STILL_VIDEO_PID, STILL_VIDEO_PID, STILL_AUDIO_PID);
        sleep(2 * SECOND);
        ASSERT_FALSE(clip.empty());
        // No clip is on yet, so there is nothing to turn off.
        EXPECT_EQ(drv_video_play_clip_off(), -1);

        EXPECT_EQ(drv_video_play_clip_on(clip.data(), uint32_t(clip.size()), 0), 0);
        EXPECT_EQ(drv_video_is_clip_on(), 1);
        // The refused second clip must leave the first one untouched, which the comparison below
        // confirms.
        EXPECT_EQ(drv_video_play_clip_on(clip.data(), uint32_t(clip.size()), 0), -1);
        sleep(SECOND);
        // A mean difference below 2 steps of 255 leaves room for rounding between two decoders,
        // but not for another picture.
        EXPECT_LT(luma_difference(reference), 2.0);
        // Live starts leave the still alone.
        EXPECT_EQ(drv_demux_start_video(0, STILL_VIDEO_PID), 0);
        sleep(SECOND);
        EXPECT_LT(luma_difference(reference), 2.0);

        EXPECT_EQ(drv_video_play_clip_off(), 0);
        EXPECT_EQ(drv_video_is_clip_on(), 0);
        EXPECT_EQ(drv_demux_start_video(0, STILL_VIDEO_PID), 0);
        sleep(2 * SECOND);
        // A held still would keep its time stamp, so a different one after a second shows that
        // decoding moves on.
        const uint64_t first = board.video.picture().pts;
        sleep(SECOND);
        EXPECT_NE(board.video.picture().pts, first); // live pictures again
    });
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("failed")));
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("[hardware]")));
}

TEST_F(NtscStills, AClipOverA480LineOutputSwitchesTo576LinesFirst)
{
    run([&] {
        start_drivers();
        start_live(STILL_VIDEO_PID, STILL_VIDEO_PID, STILL_AUDIO_PID);
        sleep(3 * SECOND);
        // Without a 480-line output to begin with, the check after the clip would prove nothing.
        ASSERT_EQ(config.pal_mode, 0u);
        EXPECT_EQ(drv_video_play_clip_on(clip.data(), uint32_t(clip.size()), 0), 0);
        EXPECT_EQ(config.pal_mode, 1u);
        sleep(SECOND);
        EXPECT_EQ(board.display.capture().height, 576u);
        sleep(3 * SECOND); // the video task leaves the still's standard alone
        EXPECT_EQ(config.pal_mode, 1u);
    });
}

TEST_F(Stills, TheClipBufferTakesItsSizeAndNoMore)
{
    run([&] {
        start_drivers();
        const uint32_t size = mpeg_v.rate_buffer.size;
        ASSERT_GT(size, 0u);
        // One byte more than the buffer holds, so that the last push has real data behind its
        // whole length.
        std::vector<uint8_t> data(size + 1);
        EXPECT_EQ(mpeg_v_push_clip_data(data.data(), 0, 1), -1);
        EXPECT_EQ(mpeg_v_push_clip_data(data.data(), size, 1), 0);
        // Without reset this byte would go behind the full buffer. The next push does reset, and
        // is refused for its own length.
        EXPECT_EQ(mpeg_v_push_clip_data(data.data(), 1, 0), -1);
        EXPECT_EQ(mpeg_v_push_clip_data(data.data(), size + 1, 1), -1);
    });
}

TEST_F(Stills, TheStillPlaneHoldsSixteenPictures)
{
    const std::vector<uint8_t> small = read_file(SMALL_CLIP);
    run([&] {
        start_drivers();
        EXPECT_EQ(mpeg_v_delete_sp(-1), -1); // not started
        ASSERT_EQ(mpeg_v_init_sp(), 0);
        int32_t index = -2;
        // Refused for its position before a record is chosen, so the loop below still starts at
        // record 0.
        EXPECT_EQ(mpeg_v_display_sp(721, 0, small.data(), uint32_t(small.size()), &index, 1), -1);
        for (int32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(
                mpeg_v_display_sp(16 * i, 16 * i, small.data(), uint32_t(small.size()), &index, 1),
                0)
                << i;
            EXPECT_EQ(index, i);
        }
        // The seventeenth picture: the position is good, but no record is free.
        EXPECT_EQ(mpeg_v_display_sp(0, 0, small.data(), uint32_t(small.size()), &index, 1), -1);
        // The last picture lies at (240, 240): not black there, black beside it.
        const sim::VideoDecoder::Picture shown = board.video.picture();
        ASSERT_NE(shown.luma, nullptr);
        EXPECT_EQ(mpeg_v_delete_sp(15), 0);
        // `shown` was fetched before the delete, so this relies on its luma pointing into the
        // decoder model's picture memory. The pixel (300, 300) lies inside the deleted picture,
        // and 16 is black in video luma.
        EXPECT_EQ(shown.luma[300 * WIDTH + 300], 16);
        // The record is free again, so a second delete is refused.
        EXPECT_EQ(mpeg_v_delete_sp(15), -1);
        EXPECT_EQ(mpeg_v_delete_sp(-1), 0);
        // x 800 lies off the screen, but with `check` 0 the position is not tested. A record is
        // available because the delete before it freed all sixteen.
        EXPECT_EQ(mpeg_v_display_sp(800, 0, small.data(), uint32_t(small.size()), &index, 0), 0);
        EXPECT_EQ(mpeg_v_sp_off(), 0);
        // After mpeg_v_sp_off() the state is no longer ready, so a valid position is refused as
        // well.
        EXPECT_EQ(mpeg_v_display_sp(0, 0, small.data(), uint32_t(small.size()), &index, 1), -1);
    });
}

} // namespace
