// Benchmark of the per-PCR interrupt path: XP0's interrupt, the channel-change control's PCR
// handler and the STC loads of both decoders, beside a bare function call. Goal: under 50 us of
// simulated time per event.
#include <benchmark/benchmark.h>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/av/av.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"

namespace
{

constexpr uint16_t PCR_PID = 0x101;
constexpr uint32_t RATE_BPS = 4'000'000;
constexpr int PCRS_PER_SECOND = 25;
constexpr int64_t TICKS_PER_SECOND = 27'000'000;
constexpr int DIRECT_CALLS = 1000;
constexpr double GOAL_SIMULATED_US = 50;

decoder_memory config = mpeg_a_start_up_record(mpeg_v_start_up_record());

/// One second of stream: a PCR every 40 ms, each marked as a discontinuity so that the core loads
/// it into its clock and raises the PCR event, with empty packets between.
test::Bytes pcr_stream()
{
    const size_t packets = RATE_BPS / (188 * 8);
    test::Bytes stream;
    const size_t every = packets / PCRS_PER_SECOND;
    for (size_t i = 0; i < packets; ++i) {
        const test::Bytes packet =
            i % every == 0
                ? test::pcr_packet(PCR_PID, int64_t(i / every) * TICKS_PER_SECOND / PCRS_PER_SECOND,
                                   true)
                : test::make_packet(0x1FFF, 0);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

void start_drivers()
{
    gpio_init();
    gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
    os_timer_init();
    av_timer_init();
    mpeg_a_init(&config);
    mpeg_v_init(&config);
    drv_demux_init();
}

/// An iteration is one simulated second with 25 PCR events; the counter "simulated_us" is what one
/// event's handler and STC loads cost in simulated time.
void pcr_event_path(benchmark::State &state)
{
    const test::Bytes stream = pcr_stream();
    sim::Board board;
    double simulated_us = 0;
    sim::run_as_task(board, [&] {
        start_drivers();
        drv_demux_start_pcr(0, PCR_PID); // both decoders synchronised
        board.tuner_a.player().play(stream, RATE_BPS, sim::StreamSource::Repeat::Loop);
        taskDelay(sysClkRateGet());

        const int key = intLock();
        const sim::Time start = board.clock.now();
        for (int i = 0; i < DIRECT_CALLS; ++i)
            cchan_pcr_event(0, 0, 0x04000000);
        simulated_us = double(board.clock.now() - start) / DIRECT_CALLS / sim::MICROSECOND;
        intUnlock(key);

        for (auto _ : state)
            taskDelay(sysClkRateGet());
        board.tuner_a.player().stop();
    });
    state.counters["simulated_us"] = simulated_us;
    state.counters["events"] = {double(state.iterations() * PCRS_PER_SECOND),
                                benchmark::Counter::kIsRate};
    if (simulated_us >= GOAL_SIMULATED_US)
        state.SkipWithError("a PCR event takes 50 us of simulated time or more");
}
// Once per process: the drivers keep their state from one boot to the next.
BENCHMARK(pcr_event_path)
    ->Iterations(20)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

[[gnu::noinline]] void bare_handler(uint16_t demux, uint32_t argument, uint32_t status)
{
    benchmark::DoNotOptimize(demux + argument + status);
}

/// The floor: the handler as a plain call through a pointer, 25 times.
void bare_function_call(benchmark::State &state)
{
    void (*volatile handler)(uint16_t, uint32_t, uint32_t) = bare_handler;
    for (auto _ : state) {
        for (int i = 0; i < PCRS_PER_SECOND; ++i)
            handler(0, 0, 0x04000000);
    }
}
BENCHMARK(bare_function_call);

} // namespace
