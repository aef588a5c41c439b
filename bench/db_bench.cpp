// Benchmarks of the service database with a full table: the list view, the load and the save.
#include <random>

#include <benchmark/benchmark.h>

#include "mw/db/edit.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_testing.h"
#include "sim/application.h"

namespace
{

/// Runs `step` on 2978 TV channels with random names, a third of them scrambled, on 300
/// transponders, as often as the benchmark's fixed iteration count says, on one boot (a machine
/// boots once in a process). The time shown is the host's; "simulated_ms" is the receiver's wait
/// for devices.
void run_on_full_table(benchmark::State &state, const std::function<void()> &step)
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        test::start_empty_database();
        std::minstd_rand random;
        for (uint32_t ch = 0; ch < DB_CHANNEL_CAPACITY; ++ch) {
            std::string name(4 + random() % 16, ' ');
            for (char &letter : name)
                letter = static_cast<char>('a' + random() % 26);
            const auto ca_mask = static_cast<uint16_t>(ch % 3 == 0 ? 1 << random() % 12 : 0);
            test::add_channel(name, true, 100000 + 2000 * (ch % 300), ca_mask,
                              "Network " + std::to_string(ch % 40));
        }
        db_save_to_flash();

        const sim::Time start = board.clock.now();
        for (auto _ : state)
            step();
        state.counters["simulated_ms"] = {static_cast<double>(board.clock.now() - start) /
                                              sim::MILLISECOND,
                                          benchmark::Counter::kAvgIterations};
    });
}

/// The argument is the sort mode.
void list_view(benchmark::State &state)
{
    run_on_full_table(state, [sort = static_cast<uint8_t>(state.range(0))] {
        db_make_list_view(DB_KIND_TV, DB_ANY, DB_ANY, DB_ANY, DB_ANY, DB_NONE, DB_ANY, DB_NONE, "*",
                          sort);
    });
}
BENCHMARK(list_view)
    ->DenseRange(SORT_NONE, SORT_LETTER)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void load(benchmark::State &state)
{
    run_on_full_table(state, db_load_system_data);
}
BENCHMARK(load)->Iterations(1000)->Unit(benchmark::kMillisecond);

void save_unchanged(benchmark::State &state)
{
    run_on_full_table(state, db_save_to_flash);
}
BENCHMARK(save_unchanged)->Iterations(20000)->Unit(benchmark::kMillisecond);

void save_all_four_blocks(benchmark::State &state)
{
    run_on_full_table(state, [] {
        const uint8_t flipped = !db_get_channel_lock(0);
        db_set_channel_lock(0, flipped);
        db_set_channel_lock(DB_CHANNEL_CAPACITY - 1, flipped);
        db_set_tp_nit_version(0, flipped);
        db_save_to_flash();
    });
}
BENCHMARK(save_all_four_blocks)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
