// The Common Interface stack's cost: host time of a simulated minute with an idle module in the
// slot beside the same minute with the slot empty (goal: within 1.1 times the empty minute), and
// the virtual time from insertion to link up and to the first poll with a module that is ready
// 50 ms after its reset (goal: under 500 ms each), and the virtual time from insertion to the end
// of the profile exchange and to the module ready notice (0x50504) with the built-in module
// answering at once (goal: under 3 s), with the host's TPDUs and LPDUs on the way. The firmware
// starts once in a process: each case runs in a process of its own.
#include <benchmark/benchmark.h>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_start.h"
#include "sim/application.h"
#include "sim/board.h"

namespace
{

void start_stack()
{
    gpio_init();
    OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
    ci_start(1, ci_sess_task, ci_appl_task);
}

/// Argument 0: the slot stays empty; 1: an idle module in it.
void idle_minute(benchmark::State &state)
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        start_stack();
        if (state.range(0) == 1)
            board.ci->insert(1, std::make_unique<sim::CamModule>(board.clock));
        os_task_delay(2000);
        for (auto _ : state)
            os_task_delay(60000);
    });
}
BENCHMARK(idle_minute)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void insertion_to_link_up(benchmark::State &state)
{
    sim::Board board;
    double create_ms = 0;
    double poll_ms = 0;
    sim::run_as_task(board, [&] {
        start_stack();
        os_task_delay(500);
        for (auto _ : state) {
            auto module = std::make_unique<sim::CamModule>(board.clock);
            sim::Time created = 0;
            sim::Time polled = 0;
            module->on_tpdu = [&](uint8_t, const sim::CamBytes &tpdu) {
                if (tpdu[0] == 0x82 && !created)
                    created = board.clock.now();
                if (tpdu[0] == 0xA0 && !polled)
                    polled = board.clock.now();
            };
            const sim::Time inserted = board.clock.now();
            board.ci->insert(1, std::move(module));
            os_task_delay(2000);
            board.ci->remove(1);
            os_task_delay(1000);
            create_ms += double(created - inserted) / double(sim::MILLISECOND);
            poll_ms += double(polled - inserted) / double(sim::MILLISECOND);
        }
    });
    state.counters["link_up_ms"] = create_ms / double(state.iterations());
    state.counters["first_poll_ms"] = poll_ms / double(state.iterations());
}
BENCHMARK(insertion_to_link_up)->Iterations(3);

void insertion_to_ready(benchmark::State &state)
{
    sim::Board board;
    double profile_ms = 0;
    double ready_ms = 0;
    double tpdus = 0;
    double lpdus = 0;
    sim::run_as_task(board, [&] {
        start_stack();
        os_task_delay(500);
        for (auto _ : state) {
            sim::CamModule::Config config;
            config.application = sim::cam_lantern_access();
            auto module = std::make_unique<sim::CamModule>(board.clock, config);
            sim::Time profiled = 0;
            size_t host_tpdus = 0;
            size_t all_lpdus = 0;
            module->on_tpdu = [&](uint8_t, const sim::CamBytes &) { ++host_tpdus; };
            module->on_lpdu = [&](sim::CamModule::Direction, const sim::CamBytes &) {
                ++all_lpdus;
            };
            module->application()->on_log = [&](const sim::CamLogEntry &entry) {
                // The host's profile ends the exchange.
                if (entry.apdu && entry.from_host && entry.bytes.size() >= 3 &&
                    entry.bytes[2] == 0x11 && !profiled)
                    profiled = board.clock.now();
            };
            const sim::Time inserted = board.clock.now();
            board.ci->insert(1, std::move(module));
            sim::Time ready = 0;
            for (int waited = 0; waited < 10000 && !ready; waited += 10) {
                manager_msg msg{};
                while (os_receive_msg(OsdRequestQueue, &msg, sizeof msg, OS_NO_WAIT) ==
                       int(sizeof msg)) {
                    if (msg.code == 0x50504 && !ready)
                        ready = board.clock.now();
                }
                os_task_delay(10);
            }
            tpdus += double(host_tpdus);
            lpdus += double(all_lpdus);
            board.ci->remove(1);
            os_task_delay(1000);
            profile_ms += double(profiled - inserted) / double(sim::MILLISECOND);
            ready_ms += double(ready - inserted) / double(sim::MILLISECOND);
        }
    });
    const double runs = double(state.iterations());
    state.counters["profile_done_ms"] = profile_ms / runs;
    state.counters["ready_ms"] = ready_ms / runs;
    state.counters["host_tpdus"] = tpdus / runs;
    state.counters["lpdus"] = lpdus / runs;
}
BENCHMARK(insertion_to_ready)->Iterations(3);

} // namespace
