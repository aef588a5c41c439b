// Benchmark of the MP3 player: a 320 kbit/s file of 5 minutes played from the store under the
// playing overlay, which refreshes itself, with a volume key every 100 ms; beside libavcodec
// decoding the same frames alone in the same run (the floor).
//
// In simulated time: the least level of the decoder's clip buffer held while the file plays
// ("least_level_bytes"; the goal is never under 0.5 s of bytes, "half_second_bytes") and the gaps
// in the sound ("pcm_gaps", goal none). "host_vs_libavcodec" is the host time of the whole play
// over libavcodec's ("libavcodec_ms", measured after the play in the same process; goal 2 at most).
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "bench/decoder_bench_floor.h"
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/testing/db_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/media/media.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr uint32_t SECONDS = 300;
constexpr uint32_t BYTES_PER_SECOND = 320000 / 8;
constexpr int PASS_MS = 20;
constexpr int VOLUME_EVERY = 5; ///< passes: 100 ms

constexpr int FLOOR_PASSES = 3;

void mp3_frames_libavcodec(benchmark::State &state)
{
    decoder_bench::libavcodec_alone(state, MP3_320K, AV_CODEC_ID_MP3);
}
BENCHMARK(mp3_frames_libavcodec)->Iterations(FLOOR_PASSES)->Unit(benchmark::kMillisecond);

/// The floor in the play's own process (each benchmark runs in a process of its own): libavcodec
/// decoding the same frames alone, the mean of a few passes, in microseconds.
double libavcodec_us(const std::vector<uint8_t> &frames)
{
    const auto start = host_clock::now();
    for (int pass = 0; pass < FLOOR_PASSES; ++pass)
        decoder_bench::decode_alone(frames, AV_CODEC_ID_MP3, [](const AVFrame &frame) {
            benchmark::DoNotOptimize(frame.data[0]);
        });
    return us_since(start) / FLOOR_PASSES;
}

decoder_memory config = mpeg_a_start_up_record();

void mp3_five_minutes_under_the_overlay(benchmark::State &state)
{
    const std::vector<uint8_t> frames = decoder_bench::read_file(MP3_320K);
    sim::BoardConfig board_config;
    board_config.disk.master = sim::DiskConfig::Device::Ata;
    board_config.disk.new_sectors = 6'700'000;
    sim::Board board(board_config);
    uint64_t next_frame = 0, gaps = 0, frames_played = 0;
    board.audio.set_output([&](uint64_t first, const int16_t *, size_t n) {
        if (frames_played > 0 && first > next_frame)
            ++gaps;
        next_frame = first + n;
        frames_played += n;
    });
    int64_t least = INT64_MAX;
    double host = 0;
    sim::run_as_task(
        board,
        [&] {
            test::start_empty_database();
            if (screen_testing::start_main_chain() != 0 || Ide_init() != 0 ||
                appl_file_system_mount(APPL_FS_SIZE) != 0 || drv_fs_appl_format() != 0) {
                state.SkipWithError("no screen or no store");
                return;
            }
            drv_fs_appl_init();
            OsdRequestQueue = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
            mpeg_a_init(&config);
            mpeg_a_set_stream_mode(3);
            mpeg_a_hw_aud_play();
            std::vector<uint8_t> file(512);
            put_be32(&file[128], SECONDS);
            file.insert(file.end(), frames.begin(), frames.end());
            drv_fs_appl_change_dir(APPL_FS_WRITE, 1);
            drv_fs_appl_change_dir(APPL_FS_READ, 1);
            const appl_fs_handle handle = drv_fs_appl_create("long.mp3", APPL_FS_WRITE);
            if (handle == -1 ||
                drv_fs_appl_write(handle, file.data(), uint32_t(file.size())) != int(file.size()) ||
                drv_fs_appl_close(handle) != 0) {
                state.SkipWithError("the file cannot be stored");
                return;
            }
            for (auto _ : state) {
                set_cur_mp3_file_name("long.mp3");
                drv_mp3_init();
                drv_mp3_play("long.mp3");
                mp3_play_banner_open();
                ui_switch_screen(mp3_play_handler, 0);
                const auto h = host_clock::now();
                const int passes = int(SECONDS) * 1000 / PASS_MS;
                for (int pass = 0; pass < passes; ++pass) {
                    taskDelay(sysClkRateGet() * PASS_MS / 1000);
                    manager_msg m;
                    while (os_receive_msg(OsdRequestQueue, &m, sizeof m, 0) == sizeof m) {
                        const ui_msg message{m.code, m.p1, m.p2, m.p3, m.p4, 0};
                        if (m.code != MSG_UI_MP3_PLAY_STOPPED)
                            ui_ring_put(&message);
                    }
                    if (pass % VOLUME_EVERY == 0)
                        ui_ring_put_key(pass / VOLUME_EVERY % 2 ? RC_RIGHT : RC_LEFT);
                    mp3_play_handler();
                    // The level from the first second to the last but one.
                    if (pass > 1000 / PASS_MS && pass < passes - 2000 / PASS_MS) {
                        const int64_t level = int64_t(mpeg_a_hw_read_reg(0x1B8) & 0xFF00) +
                                              int64_t(mpeg_a_hw_read_reg(0x1BE) & 0x1FFFFF);
                        least = level < least ? level : least;
                    }
                }
                host += us_since(h);
                mp3_play_banner_close();
                drv_mp3_term();
            }
        },
        sim::STARTUP_PRIORITY);
    state.counters["least_level_bytes"] = double(least);
    state.counters["half_second_bytes"] = BYTES_PER_SECOND / 2;
    state.counters["pcm_gaps"] = double(gaps);
    state.counters["played_seconds"] = double(frames_played) / 48000.0;
    const double floor_us = libavcodec_us(frames);
    state.counters["libavcodec_ms"] = floor_us / 1000;
    state.counters["host_vs_libavcodec"] = host / double(state.iterations()) / floor_us;
}
// The firmware's heap can be set up only once in a process: one play.
BENCHMARK(mp3_five_minutes_under_the_overlay)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
