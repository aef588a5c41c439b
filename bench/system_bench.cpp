// The cost of a task switch, and the speed of an idle receiver on virtual time.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "drv/common/msg/msg.h"
#include "platform/chip/xp/packet_testing.h"
#include "sim/application.h"

namespace
{

constexpr int ROUND_TRIPS = 5000;
constexpr uint32_t TRANSPONDER_BPS = 38'000'000; ///< of a 64-QAM transponder

template <typename Action>
double seconds_taken(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void host_round_trips()
{
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    const auto play = [&](int side) {
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return turn == side; });
            turn = !side;
            changed.notify_one();
        }
    };
    const std::jthread partner(play, 1);
    play(0);
}

void message_round_trips(os_queue_id there, os_queue_id back)
{
    manager_msg message{};
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        os_send_msg(there, &message, sizeof message, OS_WAIT_FOREVER, 0);
        os_receive_msg(back, &message, sizeof message, OS_WAIT_FOREVER);
    }
}

/// Goal: a ratio of at most 0.2.
void message_round_trip(benchmark::State &state)
{
    double tasks = 0;
    double host = 0;
    sim::Board board;
    sim::run_as_task(board, [&] {
        const os_queue_id there = msgQCreate(1, sizeof(manager_msg), WaitOrder::Priority);
        const os_queue_id back = msgQCreate(1, sizeof(manager_msg), WaitOrder::Priority);
        sim::spawn_task("echo", 20, [=] {
            for (manager_msg message;;) {
                os_receive_msg(there, &message, sizeof message, OS_WAIT_FOREVER);
                os_send_msg(back, &message, sizeof message, OS_WAIT_FOREVER, 0);
            }
        });
        for (auto _ : state) {
            tasks += seconds_taken([&] { message_round_trips(there, back); });
            host += seconds_taken(host_round_trips);
        }
    });
    const double trips = static_cast<double>(state.iterations()) * ROUND_TRIPS;
    state.counters["tasks_us"] = tasks / trips * 1e6;
    state.counters["host_us"] = host / trips * 1e6;
    state.counters["ratio"] = tasks / host;
}
BENCHMARK(message_round_trip)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The whole firmware after start-up, with a 38 Mbit/s transponder on each input. Goal: at least
/// 2000 simulated seconds a second. The firmware boots once in a process, so this has a fixed
/// length and cannot be repeated.
void idle_system(benchmark::State &state)
{
    const uint32_t packets_per_second = TRANSPONDER_BPS / (sim::TS_PACKET_SIZE * 8);
    sim::Board board;
    board.tuner_a.player().play(test::numbered_packets(0x100, 0, packets_per_second),
                                TRANSPONDER_BPS, sim::StreamSource::Repeat::Loop);
    board.tuner_b.player().play(test::numbered_packets(0x200, 0, packets_per_second),
                                TRANSPONDER_BPS, sim::StreamSource::Repeat::Loop);
    sim::run_as_task(board, [&] {
        usrAppInit();
        os_delay(5000);
        for (auto _ : state)
            taskDelay(sysClkRateGet());
    });
    state.counters["simulated_s"] = {static_cast<double>(state.iterations()),
                                     benchmark::Counter::kIsRate};
}
BENCHMARK(idle_system)->UseRealTime()->Iterations(600);

} // namespace
