// Benchmark of the composition of a typical menu screen, beside a plain copy of a whole frame.
//
// The menu: a full-screen transparent-copy region, a framed box and twelve list rows. The goal is
// a composition within 5 times the plain copy of a 720 x 576 frame ("vs_copy_frame", the copy
// taken in the same process), and far less than the 20 ms tick of the UI task in simulated time
// (the counter "virtual_us").
#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "sim/application.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int W = 720, H = 576;
constexpr int ROWS = 12;

void copy_frame(benchmark::State &state)
{
    std::vector<uint8_t> from(W * H, 7), to(W * H);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H);
}
BENCHMARK(copy_frame);

void compose_menu(benchmark::State &state)
{
    sim::Board board;
    double virtual_us = 0, host_us = 0;
    sim::run_as_task(board, [&] {
        Vela_Region_Chain chain{0, 0, W, H, nullptr, nullptr, 0, 255, 0, nullptr};
        Vela_Region *screen = Vela_GR_Create_Region(0, 0, W, H, 10, 0, &chain);
        for (int y = 0; y < H; ++y)
            std::memset(screen->pixels + y * W, y % 3 ? 255 : 19, W); // a third of it drawn
        screen->visible = 1;
        Vela_Region *frame = Vela_GR_Create_Region(100, 80, 520, 420, 20, 0, &chain);
        Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
            0, 0, 520, 420, 254, frame, &popup_corner_top_left, &popup_corner_top_right,
            &popup_corner_bottom_left, &popup_corner_bottom_right);
        frame->visible = 1;
        for (int i = 0; i < ROWS; ++i) {
            Vela_Region *row = Vela_GR_Create_Region(120, 100 + 30 * i, 480, 30, 30, 0, &chain);
            Vela_GR_Draw_Rectangle(row, 0, 0, 480, 30, i == 3 ? 58 : 254);
            Vela_GR_Put_Str(10, 5, "Record Timer Setting", 117, row, VELA_DEFAULT_FONT);
            row->visible = 1;
        }
        std::vector<uint8_t> target(W * H);
        const sim::Time start = board.clock.now();
        const auto host_start = bench::host_clock::now();
        int64_t compositions = 0;
        for (auto _ : state) {
            std::memset(target.data(), 255, target.size());
            vela_compose_regions(&chain, target.data(), nullptr);
            benchmark::DoNotOptimize(target.data());
            ++compositions;
        }
        host_us = bench::us_since(host_start) / double(std::max<int64_t>(compositions, 1));
        virtual_us = compositions
                         ? static_cast<double>(board.clock.now() - start) / compositions / 1000.0
                         : 0;
    });
    state.counters["virtual_us"] = virtual_us;
    // The floor in the same process (goal: 5 times it at most).
    state.counters["vs_copy_frame"] = host_us / bench::frame_copy_us(size_t(W) * H, 2000);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H);
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(compose_menu)->Iterations(2000)->UseRealTime();

} // namespace
