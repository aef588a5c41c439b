// Benchmark of the reserved-recording list's conflict rule: the console's "timer" generator filling
// the list with 128 daily items of 20 minutes, 5 minutes apart, each checked against all before
// it and then stored (sorted, copied for the disk).
//
// Timed in host time per added item, beside a plain loop that does the rule's own work for each
// added item: for every minute of its span, count the items active then on each transponder (the
// floor, same run; "check_vs_floor" is the ratio). The goal is within 5x of the floor.
#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "mw/rec_timer/testing/rec_timer_testing.h"
#include "sim/application.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr int LENGTH = 20;
constexpr int GAP = 5;

/// Channels that always fit: two transponders (tens), two channels each, taken in turn.
uint16_t channel_of(int k)
{
    static constexpr uint16_t CYCLE[] = {0, 10, 1, 11};
    return CYCLE[k % 4];
}

/// The floor: for each minute of item k's span, the active items per transponder.
int count_floor(const uint32_t *starts, const uint16_t *tps, int k)
{
    int busiest = 0;
    for (uint32_t t = starts[k]; t <= starts[k] + LENGTH; ++t) {
        int per_tp[2] = {};
        for (int j = 0; j <= k; ++j)
            if (starts[j] <= t && t <= starts[j] + LENGTH)
                ++per_tp[tps[j] & 1];
        busiest = std::max(busiest, std::max(per_tp[0], per_tp[1]));
    }
    return busiest;
}

void timer_generator(benchmark::State &state)
{
    sim::Board board;
    double check_us = 0, floor_us = 0;
    int64_t items = 0;
    sim::run_as_task(board, [&] {
        test::use_world();
        test::world.now = test::at(2005, 1, 7, 10, 0);
        reserved_rec_load();
        uint32_t starts[RR_MAX_ITEMS];
        uint16_t tps[RR_MAX_ITEMS];
        for (auto _ : state) {
            reserved_rec_clear_all();
            test::world.ui.clear();
            int added = 0;
            auto host_start = host_clock::now();
            for (int k = 0; k < RR_MAX_ITEMS; ++k) {
                const uint32_t start = rr_time_add(test::world.now, 2 + GAP * k);
                const test::Item i =
                    test::item(RR_DAILY, channel_of(k), start, rr_time_add(start, LENGTH));
                if (reserved_rec_check_item_conflict(i.data()) == 0) {
                    reserved_rec_store_new(i.data());
                    ++added;
                }
            }
            check_us += us_since(host_start);
            if (added != RR_MAX_ITEMS) {
                state.SkipWithError("an item of the generator conflicted");
                return;
            }

            host_start = host_clock::now();
            int busiest = 0;
            for (int k = 0; k < RR_MAX_ITEMS; ++k) {
                starts[k] = static_cast<uint32_t>(2 + GAP * k);
                tps[k] = test::tp_of(channel_of(k));
                busiest = std::max(busiest, count_floor(starts, tps, k));
            }
            benchmark::DoNotOptimize(busiest);
            floor_us += us_since(host_start);
            items += RR_MAX_ITEMS;
        }
    });
    if (items == 0 || floor_us <= 0)
        return;
    const double n = static_cast<double>(items);
    state.counters["check_host_us_per_item"] = check_us / n;
    state.counters["floor_host_us_per_item"] = floor_us / n;
    state.counters["check_vs_floor"] = check_us / floor_us;
}
// One boot (a machine boots once in a process), so a fixed number of fillings of the list.
BENCHMARK(timer_generator)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace
