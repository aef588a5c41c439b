// The teletext screen's pump: the host time of a pass that decodes and draws six page rows,
// beside a plain copy of those rows' pixels (goal: within 20x). A benchmark of its own, since the
// drivers' state is made for one board a process.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/os/os.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "sim/board.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/teletext/ttxt_screen.h"

namespace
{

using test::Bytes;

constexpr uint16_t PID = 0x1F4;

/// Each round sends six changed rows of the page on screen; the pump's pass that takes them is
/// timed on the host.
void pump_pass_six_rows(benchmark::State &state)
{
    constexpr int ROUNDS = 200;
    constexpr int ROWS = 6;
    double best_us = 1e9, total_us = 0;
    int passes = 0, drawn = 0;
    for (auto _ : state) {
        sim::Board board;
        sim::run_as_task(board, [&] {
            test::ttx_start_board(16);
            screen_testing::start_main_chain();
            Vela_GR_Enable_Region_Chain(br_region_chain_ptr);
            drv_ttx_start(0, PID);
            osd_ttxt_start_page(0);
            uint8_t counter = 0;
            const auto send = [&](const std::vector<Bytes> &packets) {
                std::vector<Bytes> units;
                for (const Bytes &packet : packets)
                    units.push_back(test::ttx_unit(2, 0, 8, packet));
                const Bytes ts = test::ttx_ts(PID, test::ttx_pes(units, std::nullopt), &counter);
                board.xp.input(sim::Xp::Input::Tss0).receive(test::burst_of(ts, board.clock.now()));
                taskDelay(2);
            };
            send({test::ttx_header(1, 0x00, 0, 0, "BENCH")});
            osd_ttxt_process();
            for (int round = 0; round < ROUNDS; ++round) {
                std::vector<Bytes> rows;
                for (int row = 1; row <= ROWS; ++row)
                    rows.push_back(test::ttx_row(
                        1, row,
                        round % 2 ? "\x03Yellow text of a changed row 12345" : "\x06Cyan text"));
                send(rows);
                const auto start = bench::host_clock::now();
                osd_ttxt_process();
                const double us = bench::us_since(start);
                best_us = std::min(best_us, us);
                total_us += us;
                ++passes;
                drawn += ttx_get_packet() == nullptr; // the pass took all six
            }
            ui_current_screen()();
            drv_ttx_stop();
        });
    }
    // The pixels of six rows of 40 cells of 15 x 19.
    const double floor_us = bench::frame_copy_us(size_t(ROWS) * 40 * 15 * 19, 2000);
    state.counters["pass_best_us"] = best_us;
    state.counters["pass_mean_us"] = total_us / passes;
    state.counters["memcpy_floor_us"] = floor_us;
    state.counters["best_times_floor"] = best_us / floor_us;
    state.counters["passes_taking_all_rows"] = drawn;
}
BENCHMARK(pump_pass_six_rows)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
