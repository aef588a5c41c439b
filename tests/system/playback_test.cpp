// Playback on the whole firmware, on the demo network, a receiver with a formatted disk: a test
// task asks the DVR manager for a recording of a channel and then for its playback,
// as the recording screens will. The played picture is compared with ffmpeg's decoding of the
// recorded medium at the picture the decoder shows, the played sound with ffmpeg's decoding of
// the recorded sound; after the stop live TV's picture is back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "sim/head_end.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/sound_testing.h"

namespace
{

/// The demo network's loops, of the media's length.
constexpr double LOOP_SECONDS = 4.8;

std::string described(const system_testing::PieceMatch &match)
{
    return std::to_string(match.matching) + " of " + std::to_string(match.windows) +
           " windows match in " + std::to_string(match.pieces) + " pieces, " +
           std::to_string(match.silent + match.broken) + " paused, " +
           std::to_string(match.long_run) + " in long pieces";
}

/// Where a test's channel comes from: the network, the stream file that carries the channel (its
/// first PTS and its rate), the channel's video PID and the PIDs a recording of it stores, and the
/// stored channels (none: a factory-new receiver, whose channel 0 is the first test channel).
struct ChannelSource {
    sim::CableNetwork network;
    const char *stream;
    unsigned video_pid;
    std::vector<unsigned> recorded_pids;
    const char *channels = nullptr;
    /// The medium of the sound the receiver chooses.
    const char *sound = MEDIA_DIR "/beep.mp2";
};

ChannelSource demo_channel_zero()
{
    return {sim::load_network(DEMO_NETWORK), DEMO_DIR "/factory_a.ts", 0x200, {0x200, 0x201}};
}

class PlaybackOnTheDemoNetwork : public testing::Test
{
protected:
    explicit PlaybackOnTheDemoNetwork(ChannelSource source = demo_channel_zero())
        : stream(source.stream), video_pid(source.video_pid),
          recorded_pids(std::move(source.recorded_pids)), sound_medium(source.sound)
    {
        sim::BoardConfig config;
        config.network = std::move(source.network);
        if (source.channels) {
            for (const char *image : {"eeprom.bin", "flash.bin"})
                std::filesystem::copy_file(std::filesystem::path(source.channels) / image,
                                           state.path() / image);
            config.state_dir = state.path();
        }
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 8'000'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->board.audio.set_output(
            [this](uint64_t first, const int16_t *samples, size_t frames) {
                for (size_t i = 0; i < frames; ++i)
                    peak = std::max(peak, std::abs(double(samples[2 * i])));
                if (!capturing)
                    return;
                if (sound.empty())
                    sound_start = first;
                if (first < sound_start)
                    return;
                const size_t at = size_t(first - sound_start);
                sound.resize(std::max(sound.size(), at + frames));
                for (size_t i = 0; i < frames; ++i)
                    sound[at + i] = samples[2 * i];
            });
    }

    void sleep(sim::Time t) { machine->sleep(t); }

    template <typename F>
    bool wait_for(F condition)
    {
        return system_testing::wait_for(*machine, condition);
    }

    void expect_picture(const char *what)
    {
        system_testing::expect_media_picture(*machine, stream, video_pid, MEDIA_DIR "/pattern.m2v",
                                             80, 370, what);
    }

    /// Starts the firmware, formats the disk and waits for live TV's picture; skips the test
    /// without the play control task.
    void start_on_a_formatted_disk()
    {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        if (zel_dvr_get_play_status() != 1)
            GTEST_SKIP() << "no play control task";
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_TRUE(wait_for([&] { return machine->board.video.picture().luma != nullptr; }));
    }

    /// Types a console line and gives the console time to read it.
    void line(const std::string &text)
    {
        machine->type(text + "\r");
        sleep(500 * sim::MILLISECOND);
    }

    /// Waits up to `limit` for the console to print `text` after position `from`.
    bool wait_for_console(const std::string &text, size_t from, sim::Time limit)
    {
        return system_testing::wait_for(
            *machine, [&] { return machine->console().find(text, from) != std::string::npos; },
            limit);
    }

    /// The receiver as the console sets it up: the disk formatted in the DVR shell, the first
    /// stored channel (index 0) chosen; then `minutes` of it recorded, the recording ended by its
    /// duration.
    void record_first_channel(uint32_t minutes)
    {
        line("login");
        line("pumek");
        line("tumbak");
        line("dvr");
        const size_t before_format = machine->console().size();
        line("format");
        ASSERT_TRUE(wait_for_console("hdd format ok!\n", before_format, 3 * sim::MINUTE))
            << machine->console();
        line("quit");
        line("ch change 0");
        ASSERT_TRUE(wait_for([&] { return machine->board.video.picture().luma != nullptr; }));
        sleep(2 * sim::SECOND);

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, minutes, 0, REC_KIND_USER), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() != 0; }));
        const sim::Time recording_from = machine->now();
        ASSERT_TRUE(system_testing::wait_for(
            *machine, [] { return zel_dvr_is_recording() == 0; }, 2 * minutes * sim::MINUTE));
        EXPECT_NEAR(double(machine->now() - recording_from) / sim::SECOND, 60.0 * minutes, 2);
        sleep(2 * sim::SECOND);
    }

    /// The sound captured from `from` to `to` after the play request against ffmpeg's decoding of
    /// the channel's sound, in windows of 0.1 s (see system_testing::match_pieces), 5 % off at
    /// most: the decoder model's libavcodec output and ffmpeg's differ in rounding, and the
    /// firmware's volume scales it. Long pieces: 2 s or more. The source is the second half of
    /// ffmpeg's decoding of the medium twice over, as the decoder plays it looped: its first
    /// frames carry on from the end of the one before.
    system_testing::PieceMatch sound_against_source(sim::Time from, sim::Time to)
    {
        const std::string twice = test::scratch_file("beep_twice.mp2");
        {
            std::ifstream in(sound_medium, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            std::ofstream(twice, std::ios::binary) << bytes << bytes;
        }
        std::vector<double> source =
            system_testing::ffmpeg_left_channel(twice, test::scratch_file("beep.raw"));
        const size_t rate = system_testing::SOUND_RATE;
        EXPECT_EQ(source.size(), size_t(2 * 4.8 * rate));
        source.erase(source.begin(), source.begin() + long(source.size() / 2));
        const size_t end = size_t(double(to) / sim::SECOND * rate);
        EXPECT_GE(sound.size(), end);
        sound.resize(end);
        const size_t window = rate / 10;
        return system_testing::match_pieces(sound, source,
                                            size_t(double(from) / sim::SECOND * rate), window, 0.05,
                                            2 * rate / window);
    }

    /// Plays the recording with the sound captured: at each of `looks` after the play request the
    /// play is on, the screen is ffmpeg's picture, and over `over` at least `pictures` show; at
    /// `stop` the play is still on. Then the capture ends.
    void play(std::initializer_list<sim::Time> looks, sim::Time over, unsigned pictures,
              sim::Time stop)
    {
        capturing = true;
        const sim::Time play_from = machine->now();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        for (const sim::Time at : looks) {
            sleep(play_from + at - machine->now());
            const std::string what = "played at " + std::to_string(at / sim::SECOND) + " s";
            ASSERT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE) << what;
            expect_picture(what.c_str());
            EXPECT_GE(pictures_shown(over), pictures) << what;
        }
        sleep(play_from + stop - machine->now());
        ASSERT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE);
        machine->board.audio.flush_output();
        capturing = false;
    }

    /// How many pictures the decoder shows over `duration`, looking every frame period.
    unsigned pictures_shown(sim::Time duration)
    {
        return system_testing::pictures_shown(*machine, duration);
    }

    /// Whether the two screens show the same picture above the banner (rows 80 to 370).
    static bool same_picture(const sim::Image &a, const sim::Image &b)
    {
        for (unsigned y = 80; y < 370; ++y) {
            for (unsigned x = 0; x < 720; ++x) {
                if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 3) != 0)
                    return false;
            }
        }
        return true;
    }

    /// What the PIDs that a recording of the channel stores carry, in bytes a second.
    double recorded_byte_rate() const
    {
        std::ifstream in(stream, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        size_t recorded = 0;
        for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
            const unsigned pid = (uint8_t(bytes[at + 1]) & 0x1F) << 8 | uint8_t(bytes[at + 2]);
            recorded +=
                std::find(recorded_pids.begin(), recorded_pids.end(), pid) != recorded_pids.end();
        }
        return double(recorded) * 188 / LOOP_SECONDS;
    }

    test::TempDir state;
    const char *stream;
    unsigned video_pid;
    std::vector<unsigned> recorded_pids;
    const char *sound_medium;
    std::unique_ptr<test::Machine> machine;
    double peak = 0;
    bool capturing = false;
    uint64_t sound_start = 0;  ///< the 48 kHz sample of sound[0]
    std::vector<double> sound; ///< the left channel while capturing
};

TEST_F(PlaybackOnTheDemoNetwork, ARecordingOfChannelZeroPlaysAndLiveTvComesBack)
{
    machine->run([&] {
        start_on_a_formatted_disk();
        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, 2, 0, REC_KIND_USER), 0);
        sleep(20 * sim::SECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        sleep(2 * sim::SECOND);

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
        sleep(5 * sim::SECOND);
        peak = 0;
        sleep(2 * sim::SECOND);
        machine->board.audio.flush_output();
        EXPECT_GT(peak, 1000) << "the recording's sound";
        expect_picture("played");

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
        sleep(4 * sim::SECOND);
        expect_picture("live again");
    });
}

/// "Lantern One", channel 1 of the stored demo channels, as the head-end sends it: its streams
/// are made as they go out, from the network's description and the simulated time.
class PlaybackOnTheHeadEnd : public PlaybackOnTheDemoNetwork
{
protected:
    PlaybackOnTheHeadEnd()
        : PlaybackOnTheDemoNetwork({sim::load_head_end(DEMO_DESCRIPTION, MEDIA_DIR),
                                    DEMO_DIR "/general.ts",
                                    0x101,
                                    {0x101, 0x102, 0x103},
                                    DEMO_CHANNELS,
                                    MEDIA_DIR "/low.mp2"})
    {
    }
};

// The receiver with the demo channels stored, its disk formatted in the DVR shell, "Lantern One"
// chosen on the head-end's network. Three minutes of it are recorded and played: the head-end's
// streams run on with their time stamps, so the play goes through as the channel went out. The
// stored duration is within 1 s of three minutes and the stored byte rate within 2 % of what the
// recorded PIDs carry (with the blocks' overhead). Looked at every 0.4 s, the picture has changed
// each time, as the source's pictures (moving, with temporal noise) all do; at the start, twice in
// the middle and near the end the screen shows ffmpeg's decoding of the picture the decoder shows,
// and 24 pictures a second at least move; the sound, from 5 s on, is the channel's sound from one
// place in it on, without a pause. After the stop live TV's picture is back.
TEST_F(PlaybackOnTheHeadEnd, ThreeMinutesOfLanternOnePlayAsTheyWentOutAndLiveTvComesBack)
{
    constexpr sim::Time STOP = 178 * sim::SECOND;
    constexpr sim::Time LOOK = 400 * sim::MILLISECOND;
    machine->run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        if (zel_dvr_get_play_status() != 1)
            GTEST_SKIP() << "no play control task";
        record_first_channel(3);
        if (HasFatalFailure())
            return;
        EXPECT_NEAR(double(file_fast_info[0].duration_ms) / 1000, 180.0, 1.0);
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, 0, nullptr, PXF_MODE_READ), 0);
        const double byte_rate = be32(file->header + FH_BYTE_RATE);
        drv_fs_fclose(file);
        EXPECT_NEAR(byte_rate / (recorded_byte_rate() * 390 / 376), 1.0, 0.02) << byte_rate;

        capturing = true;
        const sim::Time play_from = machine->now();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        sleep(5 * sim::SECOND);
        unsigned unchanged = 0, looks = 0;
        sim::Image last = machine->board.display.capture();
        for (const sim::Time at :
             {5 * sim::SECOND, 60 * sim::SECOND, 120 * sim::SECOND, 170 * sim::SECOND}) {
            while (machine->now() < play_from + at) {
                sleep(LOOK);
                sim::Image now = machine->board.display.capture();
                unchanged += same_picture(now, last);
                ++looks;
                last = std::move(now);
            }
            const std::string what = "played at " + std::to_string(at / sim::SECOND) + " s";
            ASSERT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE) << what;
            expect_picture(what.c_str());
            EXPECT_GE(pictures_shown(sim::SECOND), 24u) << what;
        }
        EXPECT_EQ(unchanged, 0u) << "of " << looks << " looks";
        sleep(play_from + STOP - machine->now());
        ASSERT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_FILE);
        machine->board.audio.flush_output();
        capturing = false;

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
        sleep(4 * sim::SECOND);
        expect_picture("live again");
        // Sampled at the picture rate: a picture shown a little late is counted with the next.
        EXPECT_GE(pictures_shown(sim::SECOND), 23u) << "live again";
    });

    const system_testing::PieceMatch match = sound_against_source(5 * sim::SECOND, STOP);
    const std::string found = described(match);
    EXPECT_NEAR(match.gain, 1.0, 0.05) << found;
    EXPECT_EQ(match.silent + match.broken, 0u) << found;
    EXPECT_EQ(match.pieces, 1u) << found;
    EXPECT_EQ(match.matching, match.windows) << found;
}

// A time shift of channel 0: its recording starts, and 10 s on its play starts from the first
// block, frozen, and goes on at PLAY. For 60 s, looked at every 5 s, the screen shows ffmpeg's
// decoding of the picture the decoder shows, and pictures move. PAUSE holds the picture, PLAY
// moves it on again, and a jump back of 10 s shows a picture from 10 s earlier in the stream.
TEST_F(PlaybackOnTheDemoNetwork, ATimeShiftFollowsItsSourcePausesResumesAndJumpsBack)
{
    machine->run([&] {
        start_on_a_formatted_disk();
        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, 10, 0, REC_KIND_TIME_SHIFT), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() != 0; }));
        sleep(10 * sim::SECOND);
        const uint32_t table_index = record_file[0].table_index;
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, table_index, 0, 2, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_TIME_SHIFT; }));
        sleep(sim::SECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0), 0);
        for (int look = 1; look <= 12; ++look) {
            sleep(5 * sim::SECOND);
            const std::string what = "time shift at " + std::to_string(5 * look) + " s";
            ASSERT_EQ(zel_dvr_get_play_mode(), DVR_PLAY_TIME_SHIFT) << what;
            expect_picture(what.c_str());
            EXPECT_GE(pictures_shown(sim::SECOND), 24u) << what;
        }

        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PAUSE, 0, 0), 0);
        sleep(sim::SECOND);
        EXPECT_EQ(pictures_shown(2 * sim::SECOND), 0u) << "paused";
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0), 0);
        sleep(2 * sim::SECOND);
        EXPECT_GE(pictures_shown(sim::SECOND), 24u) << "played again";

        const uint64_t before = machine->board.video.picture().pts;
        ASSERT_EQ(zel_dvr_jump_backward(10), 0);
        sleep(3 * sim::SECOND);
        const uint64_t after = machine->board.video.picture().pts;
        const double back = double(int64_t(before - after)) / 90'000;
        EXPECT_NEAR(back, 10.0 - 3.0, 2.0) << "jumped back";
        expect_picture("after the jump");

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, table_index, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
    });
}

/// Channel 0's service where the demo network has it, on a stream of 81.6 s whose time stamps run
/// on while the media repeat (playback/continuous.tsd).
class PlaybackWithoutTimeJumps : public PlaybackOnTheDemoNetwork
{
protected:
    PlaybackWithoutTimeJumps()
        : PlaybackOnTheDemoNetwork(
              {sim::load_network(CONTINUOUS_NETWORK), CONTINUOUS_STREAM, 0x200, {0x200, 0x201}})
    {
    }
};

// A minute of a stream without time-stamp jumps, recorded and played: after the start (where the
// first clock check resets the rate buffer once), the picture is ffmpeg's decoding of the one
// whose PTS is shown and moves at 25 a second, and the sound to the stop at 55 s is the channel's
// sound from one place in it on, without a pause.
TEST_F(PlaybackWithoutTimeJumps, AMinutePlaysItsSoundFromOnePlaceOnAndItsPicturesAtTheFrameRate)
{
    constexpr sim::Time STOP = 55 * sim::SECOND;
    machine->run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        if (zel_dvr_get_play_status() != 1)
            GTEST_SKIP() << "no play control task";
        record_first_channel(1);
        if (HasFatalFailure())
            return;

        play({5 * sim::SECOND, 30 * sim::SECOND, 50 * sim::SECOND}, 2 * sim::SECOND, 49, STOP);
    });

    // From 5 s on, once the start's reset and wait are over: one piece, and every window matches.
    const system_testing::PieceMatch match = sound_against_source(5 * sim::SECOND, STOP);
    const std::string found = described(match);
    EXPECT_NEAR(match.gain, 1.0, 0.05) << found;
    EXPECT_EQ(match.silent + match.broken, 0u) << found;
    EXPECT_EQ(match.pieces, 1u) << found;
    EXPECT_EQ(match.matching, match.windows) << found;
}

} // namespace
