// Benchmarks of the software timers: the fast scan, and what an idle receiver costs the host.
// Each boots once (a machine boots once in a process) and runs a fixed number of iterations.
#include <benchmark/benchmark.h>

#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/gpt/gpt.h"
#include "sim/application.h"

namespace
{

void start_timer_of(int one_shot, uint32_t period_ms)
{
    timer_handle handle;
    os_timer_create(
        &handle, one_shot, [] { benchmark::ClobberMemory(); }, "bench");
    os_timer_start(handle, period_ms);
}

/// One tick's scan of a full table of periodic timers; the argument is their period.
void fast_scan_of_40_timers(benchmark::State &state)
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        os_timer_init();
        for (int i = 0; i < TIMER_SLOT_COUNT; ++i)
            start_timer_of(TIMER_PERIODIC, static_cast<uint32_t>(state.range(0)));
        for (auto _ : state)
            os_timer_fast_tick();
    });
}
BENCHMARK(fast_scan_of_40_timers)->Arg(10)->Arg(100)->Iterations(2'000'000);

/// The 23 timers of a started receiver: the key timer and the seconds counter run, the time-outs
/// rest. The time shown is the host's per simulated second; "day" is host seconds per simulated
/// day.
void idle_second(benchmark::State &state)
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        os_timer_init();
        gpt_init();
        start_timer_of(TIMER_PERIODIC, 300);
        start_timer_of(TIMER_PERIODIC, 1000);
        for (int i = 0; i < 21; ++i)
            start_timer_of(TIMER_ONE_SHOT, 500);
        for (auto _ : state)
            taskDelay(sysClkRateGet());
    });
    state.counters["day"] = {1.0 / 86'400, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert};
}
BENCHMARK(idle_second)->UseRealTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
