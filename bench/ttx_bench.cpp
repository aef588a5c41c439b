// Teletext insertion: the virtual time the field routine takes for a field with a chain of seven
// lines to write (goal: under 50 us).
#include <algorithm>

#include <benchmark/benchmark.h>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "sim/board.h"

namespace
{

using test::Bytes;

constexpr uint16_t PID = 0x1F4;

void vbi_routine_virtual_time(benchmark::State &state)
{
    double worst_us = 0;
    int written = 0;
    for (auto _ : state) {
        sim::Board board;
        sim::run_as_task(board, [&] {
            test::ttx_start_board(16);
            drv_ttx_start(0, PID);
            // The routine is called by hand below, at a field with a chain ready.
            mpeg_v_del_notify(ttx_vbi_isr, TTX_VBI_EVENT);
            uint8_t counter = 0;
            for (int round = 0; round < 20; ++round) {
                std::vector<Bytes> units;
                for (int i = 0; i < 7; ++i)
                    units.push_back(test::ttx_unit(2, 0, 7 + i, test::ttx_row(1, i + 1, "line")));
                // A stamp long past: the chain is written at the next field.
                const uint64_t pts = uint64_t(ttx_now() - 45000) * 2;
                Bytes ts = test::ttx_ts(PID, test::ttx_pes(units, pts), &counter);
                const Bytes next = test::ttx_ts(PID, test::ttx_pes({}, std::nullopt), &counter);
                ts.insert(ts.end(), next.begin(), next.end());
                board.xp.input(sim::Xp::Input::Tss0).receive(test::burst_of(ts, board.clock.now()));
                for (int wait = 0; wait < 10 && !ttx_context.ready; ++wait)
                    taskDelay(1);
                written += ttx_context.ready != nullptr;
                const int key = os_enter_critical();
                const sim::Time start = board.clock.now();
                ttx_vbi_isr(0x80);
                const sim::Time spent = board.clock.now() - start;
                os_exit_critical(key);
                worst_us = std::max(worst_us, double(spent) / double(sim::MICROSECOND));
                taskDelay(10);
            }
            drv_ttx_stop();
        });
    }
    state.counters["worst_virtual_us"] = worst_us;
    state.counters["chains_written"] = written;
}
BENCHMARK(vbi_routine_virtual_time)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
