// A benchmark program for bench_main_test: one benchmark boots at each of the library's calls that
// size its run, the other boots once for a fixed iteration count.
#include <benchmark/benchmark.h>

#include "sim/application.h"

namespace
{

void run_on_a_boot(benchmark::State &state)
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        for (auto _ : state)
            benchmark::ClobberMemory();
    });
}

void boots_at_each_call(benchmark::State &state)
{
    run_on_a_boot(state);
}
BENCHMARK(boots_at_each_call);

void boots_once(benchmark::State &state)
{
    run_on_a_boot(state);
}
BENCHMARK(boots_once)->Iterations(1000);

} // namespace
