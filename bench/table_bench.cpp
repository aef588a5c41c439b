// Benchmark of table reception, from the packets to the managers' callback.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/xp/xp_init.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "tools/tsbuild/stream.h"

namespace
{

constexpr int SERVICE_COUNT = 12;
constexpr uint32_t STREAM_BPS = 4'000'000;
constexpr uint32_t TIMEOUT_MS = 4000;
constexpr int SIMULATED_SECONDS = 60;

/// One second with three days' schedule of each service, which takes 3 Mbit/s.
tsbuild::Bytes schedule_stream()
{
    std::string description = "network id=1 name=N\n"
                              "clock utc=2026-03-02T00:00:00\n"
                              "repeat schedule=1s\n"
                              "transponder name=a id=1 frequency=306000 duration=1s\n";
    for (int id = 1; id <= SERVICE_COUNT; ++id) {
        description += "  service name=S pmt_pid=0x100 repeat_events=144 id=" + std::to_string(id) +
                       "\n    event duration=30min name=Programme text=" + std::string(180, 't') +
                       "\n";
    }
    const tsbuild::Network network = tsbuild::read_network(description);
    return tsbuild::build_stream(network, network.transponders[0]);
}

// Shares of time are taken from the host's cycle counter, which costs next to nothing to read.

class TimedSink : public sim::PacketSink
{
public:
    explicit TimedSink(sim::PacketSink &next) : next_(next) {}

    void receive(const sim::PacketBurst &burst) override
    {
        const uint64_t start = __rdtsc();
        next_.receive(burst);
        cycles += __rdtsc() - start;
    }

    uint64_t cycles = 0;

private:
    sim::PacketSink &next_;
};

struct {
    uint64_t cycles;
    int64_t sections;
    int64_t bytes;
} received;

/// Copies the section, as the managers do.
void keep_section(uint16_t, uint8_t, uint16_t, uint32_t status, const uint8_t *section,
                  uint32_t length)
{
    static uint8_t kept[4096];
    const uint64_t start = __rdtsc();
    benchmark::DoNotOptimize(std::copy_n(section, length, kept));
    received.sections += status == SI_STATUS_SECTION;
    received.bytes += length;
    received.cycles += __rdtsc() - start;
}

/// EIT, PAT, PMT and SDT on core 0. The time shown is the host's per simulated second, and the
/// items are sections. "model" is the share of the packet path; "driver" is all that is neither
/// that nor the callback, so it includes the register accesses and the kernel's task switches.
void eit_schedule_to_callback(benchmark::State &state)
{
    sim::Board board;
    TimedSink model(board.ts_router.input(sim::TsRouter::Input::TunerA));
    sim::StreamSource tuner(board.clock, model);
    uint64_t cycles = 0;
    sim::run_as_task(board, [&] {
        gpio_init();
        os_timer_init();
        gpt_init();
        drv_demux_init();
        drv_demux_timer_init();
        const uint16_t pmt_pid = 0x100;
        const uint16_t program = 1;
        drv_demux_start_pat(0, 8, 0, TIMEOUT_MS, keep_section);
        drv_demux_start_pmt(0, 0, 0, &pmt_pid, &program, 1, 0, TIMEOUT_MS, keep_section);
        drv_demux_start_sdt(0, 0, 0x42, TIMEOUT_MS, keep_section);
        drv_demux_start_eit(0, 0, 0, 0, TIMEOUT_MS, keep_section);
        tuner.play(schedule_stream(), STREAM_BPS, sim::StreamSource::Repeat::Loop);

        const uint64_t start = __rdtsc();
        for (auto _ : state)
            taskDelay(sysClkRateGet());
        cycles = __rdtsc() - start;
    });

    const auto percent = [&](uint64_t part) { return 100.0 * part / cycles; };
    state.SetItemsProcessed(received.sections);
    state.counters["section_bps"] = 8.0 * received.bytes / SIMULATED_SECONDS;
    state.counters["model_%"] = percent(model.cycles);
    state.counters["driver_%"] = percent(cycles - model.cycles - received.cycles);
    state.counters["callback_%"] = percent(received.cycles);
}
// A fixed count, because the firmware can be started only once in a process.
BENCHMARK(eit_schedule_to_callback)
    ->Iterations(SIMULATED_SECONDS)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
