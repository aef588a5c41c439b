// Benchmark of the record-conflict pop-up: opening it with 8 entries (request, running and
// reserved recordings on several transponders, minutes in conflict to paint), then one right-key
// redraw (261 minute columns over the 8 entries on every row), beside a plain copy of a 720 x 576
// frame in the same run.
//
// The goal is an opening and a redraw each under the UI task's 20 ms pass in simulated time (the
// counters "open_virtual_us", "right_virtual_us"); "open_vs_copy" and "right_vs_copy" are the host
// times over the plain copy's.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/pvr/pvr.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr uint32_t DAY = 60000;

uint32_t at(int minute)
{
    return DAY << 16 | static_cast<uint32_t>(minute);
}

std::vector<rec_overlap_entry> entries()
{
    std::vector<rec_overlap_entry> list(8);
    const int request = 19 * 60;
    for (int i = 0; i < 8; ++i) {
        rec_overlap_entry &e = list[static_cast<size_t>(i)];
        e.type = i == 0 ? RR_OVERLAP_REQUEST : i < 3 ? RR_OVERLAP_RUNNING : RR_OVERLAP_RESERVED;
        e.channel = static_cast<uint16_t>(i);
        e.tp_index = static_cast<uint16_t>(i % 4);
        const int start = i < 3 ? request - 30 * i : request + 20 * i;
        e.start = at(start);
        e.end = at(i == 0 ? request + 200 : start + 90);
    }
    return list;
}

void overlap_open_and_right(benchmark::State &state)
{
    sim::Board board;
    double open_host = 0, right_host = 0, open_virtual = 0, right_virtual = 0, copy = 0;
    int64_t rounds = 0;
    sim::run_as_task(board, [&] {
        test::start_empty_database();
        if (screen_testing::start_main_chain() != 0) {
            state.SkipWithError("no OSD");
            return;
        }
        for (int i = 0; i < 8; ++i)
            test::add_channel("Channel " + std::to_string(i + 1), true,
                              306000 + 8000 * static_cast<uint32_t>(i % 4));
        db_init_channel_list_view(0);
        const std::vector<rec_overlap_entry> list = entries();
        copy = bench::frame_copy_us();
        for (auto _ : state) {
            sim::Time v = board.clock.now();
            auto h = host_clock::now();
            rec_overlap_list_open(0, 8, list.data());
            open_host += us_since(h);
            open_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            v = board.clock.now();
            h = host_clock::now();
            screen_testing::keys({RC_RIGHT});
            right_host += us_since(h);
            right_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            screen_testing::keys({RC_EXIT});
            ++rounds;
        }
    });
    if (rounds == 0)
        return;
    state.counters["open_virtual_us"] = open_virtual / rounds;
    state.counters["right_virtual_us"] = right_virtual / rounds;
    state.counters["open_host_us"] = open_host / rounds;
    state.counters["right_host_us"] = right_host / rounds;
    state.counters["copy_host_us"] = copy;
    state.counters["open_vs_copy"] = open_host / rounds / copy;
    state.counters["right_vs_copy"] = right_host / rounds / copy;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(overlap_open_and_right)->Iterations(50)->UseRealTime();

} // namespace
