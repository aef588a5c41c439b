// A zap on the whole firmware, on the receiver set up with the demo network's channels: up, down
// and a digit, within a transponder and across, and RED between television and radio (whose
// picture is the radio still). The picture under the menus is taken every 20 ms
// from the key on and the TV socket's sound is looked at in 5 ms blocks: once the old service's
// picture has gone (black), it does not come back before the new service's first picture, and the
// new service's tone is heard only once the sound is unmuted for good (no short burst of it that
// silence then follows).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "ui/live/still_pictures.h"

namespace
{

constexpr unsigned SCALE = 4; ///< pictures are compared at a quarter of their width and height
constexpr unsigned WIDTH = 720 / SCALE;
constexpr unsigned HEIGHT = 576 / SCALE;
constexpr double OLD_PSNR = 20;         ///< dB: a picture at least this near the old one is it
constexpr double NEW_PSNR = 30;         ///< dB: the new service's picture
constexpr unsigned BLOCK = 48000 / 200; ///< 5 ms of sound
constexpr sim::Time SHOT_PERIOD = 20 * sim::MILLISECOND;

/// Luma at the comparison's size in sixteenths, so that comparing is integer arithmetic (floating
/// point costs much where the program runs through an emulator) and a difference's square fits
/// 32 bits.
using Luma = std::vector<int16_t>;
constexpr int LUMA_UNIT = 16;

/// The luma of `count` pixels' RGB summed, in the units of a Luma.
int16_t luma_of(uint32_t weighted, unsigned count)
{
    return int16_t((weighted * LUMA_UNIT + 500 * count) / (1000 * count));
}

/// Samples (48 kHz, from the run's start) of the first video start and audio lock of a zap.
uint64_t video_started_at = 0;
uint64_t audio_locked_at = 0;
sim::Clock *clock = nullptr;

uint64_t sample_at(sim::Time t)
{
    return uint64_t(t) * 48000 / uint64_t(sim::SECOND);
}

/// The luma of every picture of a medium as ffmpeg decodes it, at the comparison's size.
std::vector<Luma> media_pictures(const std::string &media)
{
    static std::map<std::string, std::vector<Luma>> decoded;
    if (const auto found = decoded.find(media); found != decoded.end())
        return found->second;
    const std::string out = test::scratch_file("media.rgb").string();
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i " + media + " -vf scale=" + std::to_string(WIDTH) +
        ":" + std::to_string(HEIGHT) + ":flags=area -f rawvideo -pix_fmt rgb24 " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<Luma> pictures;
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    while (in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()))) {
        Luma luma(WIDTH * HEIGHT);
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = luma_of(299u * rgb[3 * i] + 587u * rgb[3 * i + 1] + 114u * rgb[3 * i + 2], 1);
        pictures.push_back(std::move(luma));
    }
    EXPECT_FALSE(pictures.empty()) << media;
    return decoded[media] = pictures;
}

/// Adds the weighted RGB of `width` pixels from `p` on to `row`, SCALE pixels to each of its
/// sums. Left out of AddressSanitizer's checks, as row_squares() is: screen_luma() sees that the
/// shot and the sums hold them.
[[gnu::no_sanitize_address]] void add_row(const uint8_t *p, unsigned width, uint32_t *row)
{
    for (unsigned x = 0; x < width; ++row) {
        uint32_t sum = 0;
        for (const unsigned end = x + SCALE < width ? x + SCALE : width; x < end; ++x, p += 3)
            sum += 299u * p[0] + 587u * p[1] + 114u * p[2];
        *row += sum;
    }
}

/// The luma of the TV's picture under the menus, averaged over SCALE x SCALE squares.
Luma screen_luma(const sim::Image &shot)
{
    std::vector<uint32_t> sums(WIDTH * HEIGHT, 0); // thousandths
    const unsigned width = std::min(WIDTH * SCALE, shot.width);
    const unsigned height = std::min(HEIGHT * SCALE, shot.height);
    if (shot.rgb.size() < size_t(shot.width) * height * 3) {
        ADD_FAILURE() << "a shot of " << shot.rgb.size() << " bytes";
        return Luma(WIDTH * HEIGHT);
    }
    for (unsigned y = 0; y < height; ++y)
        add_row(shot.pixel(0, y), width, &sums[y / SCALE * WIDTH]);
    Luma luma(WIDTH * HEIGHT);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = luma_of(sums[i], SCALE * SCALE);
    return luma;
}

/// The sum of the squared differences of a row of two pictures' luma. Left out of
/// AddressSanitizer's checks: best_psnr() sees that both pictures hold every row, and the checks
/// of these few lines took a third of a zap's host time in the sanitizer build.
[[gnu::no_sanitize_address]] uint32_t row_squares(const int16_t *a, const int16_t *b)
{
    uint32_t sum = 0; // a row's squares fit: 180 of at most 4080 squared
    for (size_t i = 0; i < WIDTH; ++i) {
        const int32_t d = a[i] - b[i];
        sum += uint32_t(d * d);
    }
    return sum;
}

/// The best PSNR of `luma` against any of `pictures` where it reaches `floor` dB; where it does
/// not, a figure below `floor` that the best PSNR does not exceed. A picture's sum of squared
/// differences only grows as it goes on, so one is given up, a row at a time, once it is past
/// the best one's so far or past what is half a dB below `floor`: it cannot be the best, or not
/// one that counts. The search starts at the picture that was best last time (`last`, which it
/// then sets), as the next shot mostly shows it or one near it.
double best_psnr(const Luma &luma, const std::vector<Luma> &pictures, double floor, size_t &last)
{
    const double n = double(luma.size());
    auto psnr = [n](int64_t sum) {
        const double mse = std::max(double(sum) / (LUMA_UNIT * LUMA_UNIT) / n, 1e-6);
        return 10 * std::log10(255.0 * 255.0 / mse);
    };
    const auto limit =
        int64_t(n * 255.0 * 255.0 * LUMA_UNIT * LUMA_UNIT / std::pow(10.0, (floor - 0.5) / 10));
    int64_t best = -1;           // the smallest whole sum
    int64_t least_given_up = -1; // the smallest sum of a picture given up past the limit
    const size_t count = pictures.size();
    const size_t first = last < count ? last : 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t index = (first + k) % count;
        if (pictures[index].size() != luma.size() || luma.size() % WIDTH != 0) {
            ADD_FAILURE() << "a picture of " << pictures[index].size() << " pixels against "
                          << luma.size();
            continue;
        }
        const int16_t *picture = pictures[index].data();
        const int64_t bound = best < 0 ? limit : std::min(best, limit);
        int64_t sum = 0;
        size_t row = 0;
        for (; row < luma.size() && sum <= bound; row += WIDTH)
            sum += row_squares(&luma[row], &picture[row]);
        if (row < luma.size() || sum > limit) {
            if (sum > limit && (least_given_up < 0 || sum < least_given_up))
                least_given_up = sum;
            continue;
        }
        if (best < 0 || sum < best) {
            best = sum;
            last = index;
        }
    }
    if (best >= 0)
        return psnr(best);
    return least_given_up < 0 ? 0 : psnr(least_given_up);
}

/// The share of a 5 ms block's energy that a sine at `tone` explains, fitted by least squares
/// together with one at `other` (the two apart in so short a block); 0 for a silent block.
double tone_share(const std::vector<double> &samples, size_t at, double tone, double other)
{
    constexpr int N = 4;
    std::vector<std::array<double, N>> basis(BLOCK);
    for (size_t i = 0; i < BLOCK; ++i) {
        const double t = 2 * std::numbers::pi * double(i) / 48000;
        basis[i] = {std::cos(tone * t), std::sin(tone * t), std::cos(other * t),
                    std::sin(other * t)};
    }
    double a[N][N + 1] = {};
    double energy = 0;
    for (size_t i = 0; i < BLOCK; ++i) {
        const double x = samples[at + i];
        energy += x * x;
        for (int r = 0; r < N; ++r) {
            for (int c = 0; c < N; ++c)
                a[r][c] += basis[i][size_t(r)] * basis[i][size_t(c)];
            a[r][N] += basis[i][size_t(r)] * x;
        }
    }
    if (energy == 0)
        return 0;
    for (int c = 0; c < N; ++c) { // Gauss-Jordan; the matrix is positive definite
        for (int r = 0; r < N; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k <= N; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    double fitted = 0;
    for (size_t i = 0; i < BLOCK; ++i) {
        const double y = basis[i][0] * a[0][N] / a[0][0] + basis[i][1] * a[1][N] / a[1][1];
        fitted += y * y;
    }
    return fitted / energy;
}

struct Service {
    const char *name;
    const char *media; ///< null for a radio service, whose picture is the radio still
    double tone;       ///< Hz
};

// Of sim/demo/network.tsd.
constexpr Service LANTERN_ONE{"Lantern One", "pattern.m2v", 330}; // its Czech sound
constexpr Service LANTERN_TWO{"Lantern Two", "bars.m2v", 660};
constexpr Service CMELAK{"\x06\xC8mel\xE1k TV", "counter.m2v", 440}; // as stored: ISO 8859-6
constexpr Service RADIO_LANTERN{"Radio Lantern", nullptr, 330};
constexpr Service TUNING_FORK{"Tuning Fork", nullptr, 440};

class ZapOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    ZapOnTheDemoChannels()
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
    }

    void boot(const std::function<void()> &body)
    {
        DemoChannelsTest::boot(state.path(), DEMO_NETWORK, [&] {
            machine->board.audio.set_output(
                [this](uint64_t first, const int16_t *samples, size_t frames) {
                    const double gain = machine->board.av_switch.tv_volume_gain();
                    if (sound.size() < first + frames)
                        sound.resize(first + frames, 0);
                    for (size_t i = 0; i < frames; ++i)
                        sound[first + i] = gain * samples[2 * i];
                });
            clock = &machine->board.clock;
            ASSERT_EQ(mpeg_v_add_notify(
                          [](uint32_t) {
                              if (!video_started_at)
                                  video_started_at = sample_at(clock->now());
                          },
                          VID_EVENT_STARTED),
                      0);
            ASSERT_EQ(mpeg_a_add_notify(
                          [](uint32_t) {
                              if (!audio_locked_at)
                                  audio_locked_at = sample_at(clock->now());
                          },
                          AUD_EVENT_LOCKED),
                      0);
            body();
        });
    }

    uint64_t sample_now() const { return sample_at(machine->now()); }

    /// A television service's pictures; a radio service's is the receiver's radio still, as
    /// ffmpeg decodes it.
    static std::vector<Luma> pictures_of(const Service &service)
    {
        if (service.media)
            return media_pictures(std::string(DEMO_MEDIA) + "/" + service.media);
        const std::string still = test::scratch_file("radio_still.m2v").string();
        std::ofstream(still, std::ios::binary)
            .write(reinterpret_cast<const char *>(still_radio_background),
                   std::streamsize(sizeof still_radio_background));
        return media_pictures(still);
    }

    struct Zap {
        const Service &from;
        const char *key;
        const Service &to;
    };

    /// From channel 1 on, the zaps one after the other, each looked at for `span` from its key.
    void zaps(std::initializer_list<Zap> list, sim::Time span)
    {
        boot([&] {
            press("1");
            sleep(3 * sim::SECOND);
            for (const Zap &z : list)
                zap(z.from, z.key, z.to, span);
        });
    }

    /// Presses `key` on `from` and checks the zap to `to` over `span` from the key on.
    void zap(const Service &from, const char *key, const Service &to, sim::Time span)
    {
        SCOPED_TRACE(std::string(from.name) + " to " + to.name);
        ASSERT_STREQ(db_get_channel_name(get_cur_ch_index()), from.name);
        const std::vector<Luma> old_pictures = pictures_of(from);
        const std::vector<Luma> new_pictures = pictures_of(to);
        machine->board.audio.flush_output();
        const sim::Time start = machine->now();
        const uint64_t first_sample = sample_now();
        video_started_at = audio_locked_at = 0;
        std::vector<std::pair<double, double>> shots; // PSNR against old and new
        sim::Image shot;                              // one buffer for every shot
        size_t old_last = 0, new_last = 0;
        const std::optional<sim::Key> k = sim::find_key(key);
        ASSERT_TRUE(k) << key;
        machine->board.front.key_down(*k);
        for (sim::Time t = start; t < start + span; t += SHOT_PERIOD) {
            if (t - start == 80 * sim::MILLISECOND)
                machine->board.front.key_up();
            machine->board.display.capture_under_osd(shot);
            const Luma luma = screen_luma(shot);
            shots.emplace_back(best_psnr(luma, old_pictures, OLD_PSNR, old_last),
                               best_psnr(luma, new_pictures, NEW_PSNR, new_last));
            machine->sleep(SHOT_PERIOD);
        }
        EXPECT_STREQ(db_get_channel_name(get_cur_ch_index()), to.name);

        // The picture: old, then not old (black), then new; never old again after it went. From
        // radio to radio the still stays.
        size_t gone = shots.size(), fresh = shots.size();
        for (size_t i = 0; i < shots.size(); ++i) {
            if (gone == shots.size() && shots[i].first < OLD_PSNR)
                gone = i;
            if (fresh == shots.size() && shots[i].second >= NEW_PSNR && shots[i].first < OLD_PSNR)
                fresh = i;
        }
        if (from.media || to.media) {
            ASSERT_LT(gone, shots.size()) << "the old picture never went";
            ASSERT_LT(fresh, shots.size()) << "no new picture";
        }
        for (size_t i = gone; i < fresh; ++i)
            EXPECT_LT(shots[i].first, OLD_PSNR)
                << "the old picture again at +" << i * 20 << " ms (" << shots[i].first << " dB)";

        // The sound: nothing of the new tone before the later of the video start and the audio
        // lock, which unmutes; from its first 5 ms on, no silence.
        machine->board.audio.flush_output();
        if (to.media) {
            ASSERT_GT(video_started_at, first_sample) << "no video start";
        }
        ASSERT_GT(audio_locked_at, first_sample) << "no audio lock";
        const uint64_t unmute =
            to.media ? std::max(video_started_at, audio_locked_at) : audio_locked_at;
        size_t heard = 0, silent_after = 0, blocks = 0;
        const size_t last = sound.size() >= BLOCK ? sound.size() - BLOCK : 0;
        for (uint64_t at = first_sample; at <= last; at += BLOCK, ++blocks) {
            double energy = 0;
            for (size_t i = 0; i < BLOCK; ++i)
                energy += sound[at + i] * sound[at + i];
            const bool silent = std::sqrt(energy / BLOCK) < 30;
            if (!heard && !silent && tone_share(sound, at, to.tone, from.tone) > 0.8)
                heard = blocks + 1;
            else if (heard && silent && !silent_after)
                silent_after = blocks + 1;
        }
        ASSERT_GT(heard, 0u) << "the new tone never played";
        EXPECT_GE(first_sample + (heard - 1) * BLOCK + BLOCK, unmute)
            << "the new tone at +" << (heard - 1) * 5 << " ms, unmuted at +"
            << (unmute - first_sample) / 48 << " ms";
        EXPECT_EQ(silent_after, 0u) << "the new tone at +" << (heard - 1) * 5
                                    << " ms, then silence at +" << (silent_after - 1) * 5 << " ms";
        std::printf("%s to %s: picture gone +%zu ms, new picture +%zu ms, unmute +%zu ms, new "
                    "tone +%zu ms\n",
                    from.name, to.name, gone * 20, fresh * 20, size_t(unmute - first_sample) / 48,
                    (heard - 1) * 5);
    }

    test::TempDir state;
    std::vector<double> sound;
};

TEST_F(ZapOnTheDemoChannels, UpAndDownWithinAndAcrossTransponders)
{
    zaps({{LANTERN_ONE, "up", LANTERN_TWO},
          {LANTERN_TWO, "up", CMELAK},
          {CMELAK, "down", LANTERN_TWO},
          {LANTERN_TWO, "down", LANTERN_ONE}},
         3 * sim::SECOND);
}

// The digit-entry wait of 1420 ms comes first.
TEST_F(ZapOnTheDemoChannels, ADigitWithinAndAcrossTransponders)
{
    zaps({{LANTERN_ONE, "2", LANTERN_TWO}, {LANTERN_TWO, "3", CMELAK}, {CMELAK, "2", LANTERN_TWO}},
         4500 * sim::MILLISECOND);
}

// RED switches between the TV and the radio list, each time to the service last watched there:
// from Lantern Two to the radio list's Tuning Fork, up to Radio Lantern, and between Radio Lantern
// and Lantern Two of one transponder. The radio still is no old picture after the black (it came
// back under the new banner for about 140 ms), and none of the radio's sound plays before the
// mute.
TEST_F(ZapOnTheDemoChannels, BetweenTvAndRadioOnOneTransponder)
{
    zaps({{LANTERN_ONE, "up", LANTERN_TWO},
          {LANTERN_TWO, "red", TUNING_FORK},
          {TUNING_FORK, "up", RADIO_LANTERN},
          {RADIO_LANTERN, "red", LANTERN_TWO},
          {LANTERN_TWO, "red", RADIO_LANTERN},
          {RADIO_LANTERN, "red", LANTERN_TWO}},
         3 * sim::SECOND);
}

} // namespace
