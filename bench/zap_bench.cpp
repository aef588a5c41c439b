// Zap time on virtual time, step by step, on the receiver set up with the demo network's channels
// (demo/channels): the keys up and down between "Lantern One" and "Lantern Two" (one transponder)
// and between "Lantern Two" and "Čmelák TV" (two transponders), ten zaps of each, on the demo
// network and on the zap network (bench/zap_network.tsd: the same services at rates of their own,
// an I-picture every 12 pictures). For each step the median time from the key, and the stream's
// own I-picture interval beside them: no receiver shows a picture before the next I-picture
// arrives and is due. The firmware boots once in a process: each network runs in a process of its
// own.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/si/si_manager.h"
#include "platform/board/front/front_keys.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "sim/application.h"
#include "sim/network.h"
#include "sim/temp_dir.h"
#include "system/stbmain.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

constexpr int ZAPS = 5;      /// pairs of zaps, there and back
constexpr int ZAP_MS = 4000; ///< from one key to the next
constexpr int KEY_MS = 80;

enum Step {
    CHANNEL_START, ///< the channel manager stops the decoders of the old service
    PIDS_SET,      ///< and starts them on the new one's PIDs (from the channel's record)
    TUNED,         ///< the front end locked on the new transponder (when it changes)
    PAT_ASKED,     ///< the channel manager has the tuning result and asks for the PAT
    PMT_IN,        ///< the service's PMT is applied (from the SI store or as received)
    I_PICTURE,     ///< the first sequence header and I-picture reached the decoder
    DECODED,       ///< the first picture is decoded (and waits for its time)
    UNBLANKED,     ///< the first picture is shown and the plane unblanked
    AUDIO_LOCKED,  ///< the audio decoder locked to the new stream
    UNMUTED,       ///< the sound is on
    STEPS
};
constexpr const char *STEP_NAMES[STEPS] = {"channel manager start",
                                           "decoder PIDs set",
                                           "tuner locked",
                                           "tuning result, PAT asked",
                                           "PAT/PMT in",
                                           "first I-picture in",
                                           "first picture decoded",
                                           "plane unblanked",
                                           "audio locked",
                                           "unmuted"};

sim::Board *board = nullptr;
bool zapping = false;
sim::Time key_at = 0;
std::array<double, STEPS> times; ///< ms from the key; -1 not yet

double since_key()
{
    return double(board->clock.now() - key_at) / double(sim::MILLISECOND);
}

void mark(Step step)
{
    if (zapping && times[step] < 0)
        times[step] = since_key();
}

void on_sequence(uint32_t)
{
    if (times[PIDS_SET] >= 0)
        mark(I_PICTURE);
}

void on_started(uint32_t)
{
    mark(UNBLANKED);
}

void on_audio_locked(uint32_t)
{
    if (times[PIDS_SET] >= 0)
        mark(AUDIO_LOCKED);
}

void hook_firmware()
{
    chm_ops.stop_pcr = [] {
        mark(CHANNEL_START);
        chm_default_ops.stop_pcr();
    };
    chm_ops.start_video = [](uint16_t pid) {
        if (pid != AV_PID_NONE)
            mark(PIDS_SET);
        chm_default_ops.start_video(pid);
    };
    chm_ops.post_si = [](uint32_t code, int demux, uint16_t tp, uint32_t p2, uint32_t p3,
                         int ticks) {
        if (code == MSG_SIM_START_PAT)
            mark(PAT_ASKED);
        return chm_default_ops.post_si(code, demux, tp, p2, p3, ticks);
    };
    chm_ops.notify_ui = [](uint32_t code, uint32_t p1, int ticks) {
        if (code == MSG_UI_CHM_SERVICE_READY)
            mark(PMT_IN);
        return chm_default_ops.notify_ui(code, p1, ticks);
    };
    mpeg_v_add_notify(on_sequence, VID_EVENT_SEQUENCE);
    mpeg_v_add_notify(on_started, VID_EVENT_STARTED);
    mpeg_a_add_notify(on_audio_locked, AUD_EVENT_LOCKED);
    board->bus.on_dcr_write = [](uint32_t number, uint32_t value) {
        if (number == AUD_REG_CONTROL1 && !(value & AUD_CTL1_MUTE) && times[AUDIO_LOCKED] >= 0)
            mark(UNMUTED);
    };
}

/// One zap by `key`: the times of its steps.
std::array<double, STEPS> zap(const char *key)
{
    times.fill(-1);
    key_at = board->clock.now();
    zapping = true;
    board->front.key_down(*sim::find_key(key));
    bool unlocked = false;
    for (int waited = 0; waited < ZAP_MS; waited += 10) {
        if (waited == KEY_MS)
            board->front.key_up();
        if (!board->tuner_a.locked())
            unlocked = true;
        else if (unlocked)
            mark(TUNED);
        if (times[DECODED] < 0 && times[PIDS_SET] >= 0 && board->video.pictures_waiting() > 0)
            mark(DECODED);
        os_delay(10);
    }
    zapping = false;
    return times;
}

/// The I-pictures' PTS of `pid` in a transport stream whose PES packets each start a packet with
/// their picture header.
std::vector<uint64_t> i_picture_pts(const std::string &file, unsigned pid)
{
    std::ifstream in(file, std::ios::binary);
    std::array<uint8_t, 188> p{};
    std::vector<uint64_t> found;
    while (in.read(reinterpret_cast<char *>(p.data()), 188)) {
        if (((p[1] & 0x1F) << 8 | p[2]) != pid || !(p[1] & 0x40))
            continue;
        size_t at = 4 + ((p[3] & 0x20) ? 1 + size_t(p[4]) : 0);
        if (at + 14 > 188 || !(p[at + 7] & 0x80))
            continue;
        const uint8_t *t = &p[at + 9];
        const uint64_t pts = uint64_t(t[0] >> 1 & 7) << 30 | uint64_t(t[1]) << 22 |
                             uint64_t(t[2] >> 1) << 15 | uint64_t(t[3]) << 7 | t[4] >> 1;
        for (size_t i = at + 9 + p[at + 8]; i + 6 <= 188; ++i) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0) {
                if ((p[i + 5] >> 3 & 7) == 1)
                    found.push_back(pts);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The medians of each step in the order they come, each with its time after the one before;
/// the first picture's median in `picture_ms`.
void report(const char *what, const std::vector<std::array<double, STEPS>> &zaps,
            double *picture_ms)
{
    std::printf("%s, median of %zu zaps (ms from the key):\n", what, zaps.size());
    std::array<double, STEPS> medians;
    std::vector<int> order;
    for (int step = 0; step < STEPS; ++step) {
        std::vector<double> values;
        for (const auto &z : zaps)
            values.push_back(z[size_t(step)]);
        medians[size_t(step)] = median(values);
        if (medians[size_t(step)] >= 0)
            order.push_back(step);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return medians[size_t(a)] < medians[size_t(b)]; });
    *picture_ms = medians[UNBLANKED];
    double before = 0, longest_ms = -1;
    const char *longest = "";
    for (const int step : order) {
        const double m = medians[size_t(step)];
        std::printf("  %-28s %7.0f  (+%.0f)%s\n", STEP_NAMES[step], m, m - before,
                    m > *picture_ms + 0.5 ? "  after the picture" : "");
        if (m <= *picture_ms && m - before > longest_ms) {
            longest_ms = m - before;
            longest = STEP_NAMES[step];
        }
        before = m;
    }
    std::printf("  the longest step to the picture: %s (%.0f ms)\n", longest, longest_ms);
}

void zap_network(benchmark::State &state, const char *network, const char *stream)
{
    // Lantern One's video.
    const std::vector<uint64_t> pts = i_picture_pts(stream, 0x101);
    std::vector<double> gaps;
    for (size_t i = 1; i < pts.size(); ++i)
        gaps.push_back(double(pts[i] - pts[i - 1]) / 90);
    const double interval_ms = median(gaps);
    sim::TempDir folder;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(STB_DEMO_CHANNELS) / image,
                                   folder.path() / image);
    sim::BoardConfig config;
    config.state_dir = folder.path();
    config.network = sim::load_network(network);
    sim::Board machine(config);
    board = &machine;
    double within_ms = -1, across_ms = -1;
    sim::run_as_task(machine, [&] {
        usrAppInit();
        while (!stbmain_init_done() || ui_current_screen() != livetv_handler)
            os_delay(100);
        hook_firmware();
        // Channel 1, "Lantern One"; "Lantern Two" is channel 2 on its transponder, "Čmelák TV"
        // channel 3 on the next.
        board->front.key_down(*sim::find_key("1"));
        os_delay(KEY_MS);
        board->front.key_up();
        os_delay(5000);
        std::vector<std::array<double, STEPS>> within, across;
        for (auto _ : state) {
            for (int i = 0; i < ZAPS; ++i) {
                within.push_back(zap("up"));   // Lantern One to Lantern Two
                within.push_back(zap("down")); // and back
            }
            zap("up");
            for (int i = 0; i < ZAPS; ++i) {
                across.push_back(zap("up"));   // Lantern Two to Čmelák TV
                across.push_back(zap("down")); // and back
            }
        }
        std::printf("%s: an I-picture every %.0f ms (the stream's own interval)\n", network,
                    interval_ms);
        report("within a transponder", within, &within_ms);
        report("across transponders", across, &across_ms);
    });
    state.counters["i_picture_interval_ms"] = interval_ms;
    state.counters["within_picture_ms"] = within_ms;
    state.counters["across_picture_ms"] = across_ms;
}

/// Goals: the first picture under 1000 ms of the key within a transponder and under 1500 ms
/// across.
BENCHMARK_CAPTURE(zap_network, demo, STB_DEMO_NETWORK, STB_DEMO_DIR "/general.ts")
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(zap_network, gop12, STB_ZAP_NETWORK, STB_ZAP_DIR "/zap_general.ts")
    ->Iterations(1)
    ->UseRealTime();

} // namespace
