// Benchmark of the playback screen's banner: one whole drawing (dial, icon row, title, clock,
// position and duration, the progress bar with A-B markers and bookmarks, then the screen update)
// of a file play, beside a plain copy of the banner's 580 x 120 region in the same run.
//
// The goal is a drawing under 2 ms of simulated time (the counter "draw_virtual_us");
// "draw_vs_copy" is the drawing's host time over the plain copy's.
#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/util/endian.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "sim/application.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr int BANNER_W = 580, BANNER_H = 120;

void banner_draw(benchmark::State &state)
{
    sim::Board board;
    double host = 0, virtual_us = 0, copy = 0;
    int64_t rounds = 0;
    sim::run_as_task(board, [&] {
        test::start_empty_database();
        if (screen_testing::start_main_chain() != 0) {
            state.SkipWithError("no OSD");
            return;
        }
        // A file play of an hour, 25 minutes in, an A-B section and three bookmarks.
        static uint8_t header[PXF_HEADER_BYTES];
        put_be32(header + FH_DURATION_MS, 3600 * 1000);
        put_be32(header + FH_BOOKMARKS, 3);
        for (int i = 0; i < 3; ++i)
            put_be32(header + FH_BOOKMARKS + 4 + 4 * i, static_cast<uint32_t>(600'000 * (i + 1)));
        static pxf_file_handle file{};
        file.header = header;
        file.cur_ms = 1500 * 1000;
        dvr_play_ctrl &control = dvr_play_ctrl_block;
        control.file = &file;
        control.mode = DVR_PLAY_FILE;
        control.status = PLAY_STATUS_PLAY;
        control.av.has_video = 1;
        control.ab_state = PLAY_AB_AB;
        dvr_play_seconds = 1500;
        pvr_play_set_file_name("Lantern One News");
        pvr_play_set_kind(1);
        if (pvr_file_play_start(0, 1, &control) != 1) {
            state.SkipWithError("no banner");
            return;
        }
        pvr_play.a_marker = 100;
        pvr_play.b_marker = 140;
        copy = bench::frame_copy_us(BANNER_W * BANNER_H, 2000);
        for (auto _ : state) {
            const sim::Time v = board.clock.now();
            const auto h = host_clock::now();
            pvr_play_banner_update(1, 1, &control);
            host += us_since(h);
            virtual_us += static_cast<double>(board.clock.now() - v) / 1000.0;
            ++rounds;
        }
        pvr_play_banner_destroy(&control);
        control.file = nullptr;
        control.mode = DVR_PLAY_NONE;
    });
    if (rounds == 0)
        return;
    state.counters["draw_virtual_us"] = virtual_us / rounds;
    state.counters["draw_host_us"] = host / rounds;
    state.counters["copy_host_us"] = copy;
    state.counters["draw_vs_copy"] = host / rounds / copy;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(banner_draw)->Iterations(200)->UseRealTime();

} // namespace
