// Conditional access at speed. Host time per MB of "Lantern Gold"'s packets (the demo network's
// scrambled service) through the descrambling module model beside libdvbcsa alone on the same
// packets, the floor, in the same run (goal: within 1.5 times). And the virtual time from a change
// to "Lantern Gold" to its first picture with the built-in module ready, beside a change to
// "Lantern One" (the floor; goal: 1 s more at most), five of each, the median. The firmware boots
// once in a process: each case runs in a process of its own.
// The changes run on the head-end of the demo network, as stbsim plays it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <dvbcsa/dvbcsa.h>
}

#include "bench/bench_timing.h"
#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "platform/board/cam/cam_descrambler.h"
#include "platform/board/cam/cam_module.h"
#include "platform/board/cam/ci_slots.h"
#include "platform/board/front/front_keys.h"
#include "sim/application.h"
#include "sim/head_end.h"
#include "sim/temp_dir.h"
#include "system/stbmain.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

constexpr size_t PACKET = 188;
constexpr uint16_t GOLD_PROGRAMME = 401;
constexpr uint16_t GOLD_VIDEO = 0x101;
constexpr uint16_t GOLD_AUDIO = 0x102;
constexpr uint8_t EVEN[8] = {0x11, 0x22, 0x33, 0x66, 0x44, 0x55, 0x66, 0x99};
constexpr uint8_t ODD[8] = {0x01, 0x02, 0x03, 0x06, 0x04, 0x05, 0x06, 0x09};

/// Lantern Gold's CA PMT as the host sends it: the test CA system's descriptor with its words at
/// the programme level, video and audio.
std::vector<uint8_t> gold_ca_pmt()
{
    std::vector<uint8_t> body = {0x03,
                                 GOLD_PROGRAMME >> 8,
                                 GOLD_PROGRAMME & 0xFF,
                                 0x01,
                                 0x00,
                                 23,
                                 0x01,
                                 0x09,
                                 20,
                                 0x4C,
                                 0x41,
                                 0xE1,
                                 0xFF};
    for (const uint8_t *word : {EVEN, ODD}) {
        for (int i = 0; i < 8; ++i)
            body.push_back(word[i]);
    }
    for (const uint16_t pid : {GOLD_VIDEO, GOLD_AUDIO}) {
        const uint8_t stream[5] = {uint8_t(pid == GOLD_VIDEO ? 0x02 : 0x03),
                                   uint8_t(0xE0 | pid >> 8), uint8_t(pid), 0xF0, 0x00};
        for (const uint8_t byte : stream)
            body.push_back(byte);
    }
    body.insert(body.begin(), {0x9F, 0x80, 0x32, uint8_t(body.size())});
    return body;
}

/// Host time per MB: argument 0 libdvbcsa alone on the scrambled packets of the loop, 1 the
/// module model's pass over the whole loop in bursts of 64 packets, as the board sends them.
void descramble_per_mb(benchmark::State &state)
{
    std::ifstream in(STB_DEMO_DIR "/gold.ts", std::ios::binary);
    const std::vector<uint8_t> loop{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    const size_t packets = loop.size() / PACKET;
    if (packets == 0) {
        state.SkipWithError("no stream " STB_DEMO_DIR "/gold.ts");
        return;
    }
    dvbcsa_key_s *even = dvbcsa_key_alloc();
    dvbcsa_key_s *odd = dvbcsa_key_alloc();
    dvbcsa_key_set(EVEN, even);
    dvbcsa_key_set(ODD, odd);
    sim::CamDescrambler module;
    module.set_systems({0x4C41});
    module.ca_pmt(gold_ca_pmt());
    std::vector<uint8_t> copy(loop.size());
    size_t scrambled = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            copy = loop;
            for (size_t i = 0; i < packets; ++i) {
                uint8_t *p = &copy[i * PACKET];
                if (!(p[3] & 0x80) || !(p[3] & 0x10))
                    continue;
                const size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
                if (payload >= PACKET)
                    continue;
                dvbcsa_decrypt((p[3] & 0x40) ? odd : even, p + payload, unsigned(PACKET - payload));
                p[3] &= 0x3F;
                ++scrambled;
            }
        } else {
            for (size_t first = 0; first < packets; first += 64) {
                const sim::PacketBurst burst{loop.data() + first * PACKET,
                                             std::min<size_t>(64, packets - first), 0, 0};
                const sim::PacketBurst &out = module.pass(burst);
                benchmark::DoNotOptimize(out.data);
            }
        }
        benchmark::ClobberMemory();
    }
    dvbcsa_key_free(even);
    dvbcsa_key_free(odd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(loop.size()));
    state.counters["MB"] = double(loop.size()) / 1e6;
    if (state.range(0) == 1)
        state.counters["descrambled"] = double(module.descrambled()) / double(state.iterations());
    else
        state.counters["descrambled"] = double(scrambled) / double(state.iterations());
}
BENCHMARK(descramble_per_mb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

sim::Board *board = nullptr;

void press(const char *key)
{
    board->front.key_down(*sim::find_key(key));
    os_delay(80);
    board->front.key_up();
}

/// Virtual milliseconds from the key to the first picture of the service it changes to.
double to_picture(const char *key)
{
    const sim::Time from = board->clock.now();
    press(key);
    os_delay(200);
    while (!av_is_stream_running() && board->clock.now() - from < 20 * sim::SECOND)
        os_delay(10);
    const double ms = double(board->clock.now() - from) / double(sim::MILLISECOND);
    os_delay(4000);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// From "Lantern One" (channel 1) down to "Lantern Gold" (channel 10, the last) and up again to
/// "Lantern One", each from the key to its first picture.
void zap_to_picture(benchmark::State &state)
{
    sim::TempDir folder;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(STB_DEMO_CHANNELS) / image,
                                   folder.path() / image);
    sim::BoardConfig config;
    config.state_dir = folder.path();
    config.network = sim::load_head_end(STB_DEMO_DESCRIPTION, STB_DEMO_MEDIA);
    sim::Board machine(config);
    board = &machine;
    sim::CamModule::Config module;
    module.application = sim::cam_lantern_access();
    machine.ci->insert(1, std::make_unique<sim::CamModule>(machine.clock, module));
    std::vector<double> gold, one;
    sim::run_as_task(machine, [&] {
        usrAppInit();
        while (!stbmain_init_done() || ui_current_screen() != livetv_handler)
            os_delay(100);
        // Channel 1 by its digit (which waits for a second one), the module ready meanwhile.
        press("1");
        os_delay(10000);
        for (auto _ : state) {
            for (int i = 0; i < 5; ++i) {
                gold.push_back(to_picture("down"));
                one.push_back(to_picture("up"));
            }
        }
    });
    const double gold_ms = median(gold), one_ms = median(one);
    std::printf("to Lantern Gold %.0f ms, to Lantern One %.0f ms: %.0f ms more\n", gold_ms, one_ms,
                gold_ms - one_ms);
    state.counters["lantern_gold_ms"] = gold_ms;
    state.counters["lantern_one_ms"] = one_ms;
    state.counters["more_ms"] = gold_ms - one_ms;
}
BENCHMARK(zap_to_picture)->Iterations(1)->UseRealTime();

} // namespace
