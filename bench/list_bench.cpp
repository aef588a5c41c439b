// Benchmark of a typical list screen: opening a 12-item menu list with the generic draw
// callbacks, and one focus step with the composition of the screen it leaves behind.
//
// Both are timed in host time beside a plain copy of a 720 x 576 frame in the same run (the
// counters "*_vs_copy" are the ratios), and in simulated time ("*_virtual_us": what the receiver
// waits for its devices, such as the OSD's region set-up). The goal for a focus step is far below
// the UI task's 20 ms tick: under 2 ms.
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "sim/application.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/menu/init_list.h"
#include "ui/menu/testing/init_list_testing.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_list.h"

namespace
{

constexpr int W = 720, H = 576;
constexpr int ROWS = 12;

using bench::host_clock;
using bench::us_since;

void list_screen(benchmark::State &state)
{
    sim::Board board;
    double open_us = 0, focus_us = 0, copy_us = 0;
    double open_virtual = 0, focus_virtual = 0;
    int64_t steps = 0;
    sim::run_as_task(board, [&] {
        if (screen_testing::start_main_chain() != 0) {
            state.SkipWithError("the OSD would not start");
            return;
        }
        std::vector<uint8_t> target(W * H), from(W * H, 7);
        for (auto _ : state) {
            sim::Time virtual_start = board.clock.now();
            auto host_start = host_clock::now();
            init_list_testing::open_by_hand(ROWS);
            open_us += us_since(host_start);
            open_virtual += static_cast<double>(board.clock.now() - virtual_start);

            virtual_start = board.clock.now();
            host_start = host_clock::now();
            Vela_List_Focus_Down(init_list_object);
            vela_compose_regions(br_region_chain_ptr, target.data(), nullptr);
            benchmark::DoNotOptimize(target.data());
            focus_us += us_since(host_start);
            focus_virtual += static_cast<double>(board.clock.now() - virtual_start);

            host_start = host_clock::now();
            std::memcpy(target.data(), from.data(), target.size());
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
            copy_us += us_since(host_start);

            close_init_list(br_region_chain_ptr);
            ++steps;
        }
    });
    if (steps == 0 || copy_us <= 0)
        return;
    const double n = static_cast<double>(steps);
    state.counters["open_host_us"] = open_us / n;
    state.counters["focus_host_us"] = focus_us / n;
    state.counters["copy_host_us"] = copy_us / n;
    state.counters["open_vs_copy"] = open_us / copy_us;
    state.counters["focus_vs_copy"] = focus_us / copy_us;
    state.counters["open_virtual_us"] = open_virtual / n / sim::MICROSECOND;
    state.counters["focus_virtual_us"] = focus_virtual / n / sim::MICROSECOND;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(list_screen)->Iterations(500)->UseRealTime();

} // namespace
