// The live path on the whole system: stbsim plays live_path/live_path.scn on a network whose first
// transponder carries the factory-test channel's service; the picture and the TV socket's sound
// that the console's A/V test menu started are compared with ffmpeg's decoding of the media.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/temp_dir.h"

namespace
{

constexpr unsigned WIDTH = 720, HEIGHT = 576;
constexpr size_t WAV_HEADER_BYTES = 44;
constexpr int RATE = 48000;

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const std::string &command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

/// Left-channel samples of 16-bit stereo little-endian bytes.
std::vector<double> left_channel(const uint8_t *bytes, size_t size)
{
    std::vector<double> samples;
    for (size_t at = 0; at + 4 <= size; at += 4)
        samples.push_back(double(int16_t(bytes[at] | bytes[at + 1] << 8)));
    return samples;
}

TEST(LivePath, TheConsoleStartsPictureAndSoundOfTheStoredChannel)
{
    const sim::TempDir folder;
    const std::string dir = folder.path().string();
    run("cd " + dir + " && " STBSIM " --virtual-time --network " NETWORK " --sound " + dir +
        "/sound.wav --script " SCRIPT " > " + dir + "/console.txt 2> " + dir + "/stbsim.txt");

    // The picture: still colour bars, under whatever the live-TV screens draw at the bottom.
    run("ffmpeg -nostdin -loglevel error -y -i " + dir + "/screen.png -f rawvideo -pix_fmt rgb24 " +
        dir + "/screen.rgb");
    run("ffmpeg -nostdin -loglevel error -y -i " BARS " -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
        dir + "/bars.rgb");
    const std::vector<uint8_t> screen = read_file(dir + "/screen.rgb");
    const std::vector<uint8_t> bars = read_file(dir + "/bars.rgb");
    ASSERT_EQ(screen.size(), size_t(WIDTH) * HEIGHT * 3);
    ASSERT_EQ(bars.size(), screen.size());
    double difference = 0;
    const unsigned first_row = 60, rows = 300;
    for (size_t i = first_row * WIDTH * 3; i < (first_row + rows) * WIDTH * 3; ++i)
        difference += std::abs(int(screen[i]) - int(bars[i]));
    EXPECT_LT(difference / (rows * WIDTH * 3), 6.0);

    // The sound: the tone, as ffmpeg decodes it, at one gain.
    const std::vector<uint8_t> wav = read_file(dir + "/sound.wav");
    ASSERT_GT(wav.size(), WAV_HEADER_BYTES + size_t(RATE) * 4 * 6);
    run("ffmpeg -nostdin -loglevel error -y -i " TONE " -f s16le -ac 2 -ar 48000 " + dir +
        "/tone.raw");
    const std::vector<uint8_t> tone_bytes = read_file(dir + "/tone.raw");
    const std::vector<double> tone = left_channel(tone_bytes.data(), tone_bytes.size());
    // Ten windows of 0.1 s over the last 4 s, when the sound has long been playing. The stream
    // loops every 4.8 s, and a window across the seam may not match; the others must, within the
    // phase step of a whole sample.
    const size_t frames = (wav.size() - WAV_HEADER_BYTES) / 4;
    const size_t length = RATE / 10;
    const size_t period = RATE / 440 + 1;
    ASSERT_GT(tone.size(), size_t(RATE) + length + 2 * period);
    int matching = 0;
    double gain = 0;
    for (int window = 0; window < 10; ++window) {
        const size_t start = frames - 4 * RATE + size_t(window) * RATE * 4 / 10;
        const std::vector<double> played =
            left_channel(wav.data() + WAV_HEADER_BYTES + start * 4, length * 4);
        double best = -1, best_gain = 0, best_error = 1;
        for (size_t offset = RATE; offset < size_t(RATE) + 2 * period; ++offset) {
            double cross = 0, power = 0, energy = 0;
            for (size_t i = 0; i < length; ++i) {
                cross += played[i] * tone[offset + i];
                power += tone[offset + i] * tone[offset + i];
                energy += played[i] * played[i];
            }
            if (power == 0 || energy == 0)
                continue;
            const double correlation = cross / std::sqrt(power * energy);
            if (correlation <= best)
                continue;
            best = correlation;
            best_gain = cross / power;
            double error = 0;
            for (size_t i = 0; i < length; ++i) {
                const double e = played[i] - best_gain * tone[offset + i];
                error += e * e;
            }
            best_error = std::sqrt(error / energy);
        }
        if (best_error < 0.05) {
            ++matching;
            gain = best_gain;
        }
    }
    EXPECT_GE(matching, 8) << gain;
    EXPECT_GT(gain, 0.05);
}

} // namespace
