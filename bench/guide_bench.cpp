// Benchmark of the programme guide: opening it (the list of menu id 28 up to the first full
// composition) on 8 services with a full day's schedule each, then one window step, beside a
// plain copy of a 720 x 576 frame in the same run.
//
// The goal is an opening and a step each well under the UI task's 20 ms tick in simulated time
// (the counters "open_virtual_us", "step_virtual_us"); "open_vs_copy" and "step_vs_copy" are the
// host times over the plain copy's.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/guide/guide_internal.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr int SERVICES = 8;
constexpr int EVENTS_PER_DAY = 48; ///< 30 minutes each

void fill_schedule()
{
    uint16_t id = 1;
    for (int s = 0; s < SERVICES; ++s) {
        for (int e = 0; e < EVENTS_PER_DAY; ++e) {
            test::Event event;
            event.tp = db_get_channel_tp_index(static_cast<uint16_t>(s));
            event.service_id = db_get_channel_service_id(static_cast<uint16_t>(s));
            event.event_id = id++;
            event.mjd = test::TODAY;
            event.hour = static_cast<uint8_t>(e / 2);
            event.minute = static_cast<uint8_t>(e % 2 * 30);
            event.duration = 30;
            event.title = "Programme " + std::to_string(e) + " of service " + std::to_string(s);
            event.extended = "A description of the programme, long enough to wrap once or twice.";
            test::save(1, event);
        }
    }
}

void guide_open_and_step(benchmark::State &state)
{
    sim::Board board;
    double open_host = 0, step_host = 0, open_virtual = 0, step_virtual = 0, copy = 0;
    int64_t rounds = 0;
    sim::run_as_task(board, [&] {
        test::start_empty_database();
        if (screen_testing::start_main_chain() != 0) {
            state.SkipWithError("no OSD");
            return;
        }
        cur_region_create();
        for (int s = 0; s < SERVICES; ++s)
            test::add_channel("Service " + std::to_string(s + 1), true,
                              346000 + 8000 * static_cast<uint32_t>(s % 2));
        set_cur_ch_index(0);
        db_init_channel_list_view(0);
        OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
        epg_init();
        si_reset_store();
        fill_schedule();
        time_set_local_date_time(0, 23, 2, 25, 12, 10); // test::TODAY
        copy = bench::frame_copy_us();
        for (auto _ : state) {
            // The queue of the EPG notices is emptied between rounds.
            manager_msg m{};
            while (msgQReceive(OsdRequestQueue, &m, sizeof m, NO_WAIT) == sizeof m) {
            }
            sim::Time v = board.clock.now();
            auto h = host_clock::now();
            epg_guide_open();
            open_host += us_since(h);
            open_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            epg_line_rec &line = epg_ctx->lines[epg_ctx->current_line];
            line.focus = static_cast<int16_t>(line.count - 1);
            v = board.clock.now();
            h = host_clock::now();
            screen_testing::keys({RC_RIGHT});
            step_host += us_since(h);
            step_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            screen_testing::keys({RC_EXIT});
            ++rounds;
        }
    });
    if (rounds == 0)
        return;
    state.counters["open_virtual_us"] = open_virtual / rounds;
    state.counters["step_virtual_us"] = step_virtual / rounds;
    state.counters["open_host_us"] = open_host / rounds;
    state.counters["step_host_us"] = step_host / rounds;
    state.counters["copy_host_us"] = copy;
    state.counters["open_vs_copy"] = open_host / rounds / copy;
    state.counters["step_vs_copy"] = step_host / rounds / copy;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(guide_open_and_step)->Iterations(50)->UseRealTime();

} // namespace
