// Benchmark of section ingestion at a full EIT load: a built stream with the schedules of 50
// services over 8 days and present/following for all of them, at the rate its builder needs,
// played once into demultiplexer 0, and through the EIT callback and the section list to the
// parser (with the EIT parsing itself switched off). Counts what reached the parser against the
// EIT sections the stream carries, and the notices and sections lost on the way.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/si_bench_setup.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/xp/xp_event.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/si/si.h"
#include "mw/si/si_eit.h"
#include "mw/si/si_manager.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "tools/tsbuild/stream_testing.h"

namespace
{

constexpr int SERVICES = 50;
constexpr int DAYS = 8;
constexpr uint16_t EIT_PID = 0x12;
constexpr uint16_t TP = 0;
constexpr sim::Time STREAM = 20 * sim::SECOND;
/// The lowest rate the builder takes at all.
constexpr uint32_t LOWEST_RATE_BPS = 100'000;

/// Hour-long events from now to DAYS days on, a short text each.
std::string description(uint32_t rate_bps)
{
    std::string d = "network id=0x10 name=\"Load\"\nclock utc=2026-03-02T12:00:00\n"
                    "transponder name=first id=1 frequency=306000 rate=" +
                    std::to_string(rate_bps) +
                    " duration=" + std::to_string(STREAM / sim::MILLISECOND) + "ms\n";
    for (int s = 0; s < SERVICES; ++s) {
        d += "  service id=" + std::to_string(101 + s) + " name=S" + std::to_string(s) +
             " pmt_pid=" + std::to_string(0x100 + s) +
             "\n    component pid=" + std::to_string(0x800 + s) + " type=2\n";
        for (int e = 0; e < DAYS * 24; ++e) {
            d += "    event duration=1h name=\"Event " + std::to_string(e) +
                 "\" text=\"The hour's programme, in a sentence or two of text\"\n";
        }
    }
    return d;
}

/// The lowest rate the builder takes for the contents, from its own complaint at a rate too low.
uint32_t needed_rate()
{
    try {
        tsbuild::build_first_stream(description(LOWEST_RATE_BPS));
    } catch (const tsbuild::Error &e) {
        const std::string text = e.what();
        const size_t at = text.find("rate=");
        if (at != std::string::npos)
            return static_cast<uint32_t>(std::stoul(text.substr(at + 5)));
    }
    return LOWEST_RATE_BPS;
}

/// EIT sections on the PID that the callback passes on: EIT table ids with an event in them.
uint32_t eit_sections(const tsbuild::Bytes &stream)
{
    uint32_t count = 0;
    for (const tsbuild::Bytes &s : tsbuild::read_sections(stream, EIT_PID)) {
        if (s.size() >= 3 && s[0] >= 0x4E && s[0] <= 0x6F && ((s[1] & 0x0F) << 8 | s[2]) > 15)
            ++count;
    }
    return count;
}

struct QueueLosses {
    uint32_t read_limit_stops = 0;
    uint32_t no_memory_drops = 0;
};

QueueLosses queue_losses()
{
    QueueLosses losses;
    for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel) {
        uint16_t stats[XP_QUEUE_STAT_COUNT] = {};
        if (xp_queue_get_stats(0, channel, stats) != 0)
            continue;
        losses.read_limit_stops += stats[XP_QUEUE_STAT_READ_LIMIT];
        losses.no_memory_drops += stats[XP_QUEUE_STAT_NO_MEMORY];
    }
    return losses;
}

void full_eit_load_into_the_parser(benchmark::State &state)
{
    const uint32_t rate = needed_rate();
    const tsbuild::Bytes stream = tsbuild::build_first_stream(description(rate));
    const uint32_t carried = eit_sections(stream);
    double host_s = 0, virtual_s = 0;
    si_path_counts counts{};
    QueueLosses losses;
    xp_event_stats events{};
    sim::Board board;
    sim::run_as_task(board, [&] {
        si_bench::start_si();
        eit_parse_off = 1;
        for (auto _ : state) {
            si_set_eit_capture_mode(1);
            si_request_start_eit(0, TP, 0, 0);
            taskDelay(sysClkRateGet() / 10);
            for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
                xp_queue_clear_stats(0, channel);
            const si_path_counts before = si_path_counters;
            const uint64_t virtual_start = board.clock.now();
            const auto host_start = std::chrono::steady_clock::now();
            board.tuner_a.player().play(stream, rate, sim::StreamSource::Repeat::Once);
            taskDelay(static_cast<int>(STREAM / sim::SECOND) * sysClkRateGet());
            // Until the parser has emptied the list and nothing more comes.
            uint32_t last = ~0u;
            for (int quiet = 0; quiet < 5;) {
                taskDelay(2);
                const uint32_t walked = si_path_counters.walked[SI_LIST_EIT];
                quiet = walked == last && si_list_is_empty(SI_LIST_EIT) ? quiet + 1 : 0;
                last = walked;
            }
            host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start)
                         .count();
            virtual_s = static_cast<double>(board.clock.now() - virtual_start) /
                        static_cast<double>(sim::SECOND);
            counts = si_path_counters;
            for (int l = 0; l < SI_LIST_COUNT; ++l) {
                counts.listed[l] -= before.listed[l];
                counts.walked[l] -= before.walked[l];
            }
            counts.refused -= before.refused;
            counts.notices_lost -= before.notices_lost;
            losses = queue_losses();
            xp_event_get_stats(0, &events);
        }
    });
    const uint32_t walked = counts.walked[SI_LIST_EIT];
    state.counters["stream_rate_bps"] = rate;
    state.counters["eit_sections_carried"] = carried;
    state.counters["eit_sections_listed"] = counts.listed[SI_LIST_EIT];
    state.counters["eit_sections_parsed"] = walked;
    state.counters["sections_per_host_s"] = host_s > 0 ? walked / host_s : 0;
    state.counters["sections_per_virtual_s"] = virtual_s > 0 ? walked / virtual_s : 0;
    state.counters["host_s"] = host_s;
    state.counters["parser_notices_lost_goal_0"] = counts.notices_lost;
    state.counters["sections_lost_goal_0"] = carried > walked ? carried - walked : 0;
    state.counters["sections_refused_goal_0"] = counts.refused;
    state.counters["queue_read_limit_stops"] = losses.read_limit_stops;
    state.counters["queue_no_memory_drops"] = losses.no_memory_drops;
    state.counters["event_ring_overflows"] = events.overflows;
}
// Once: the firmware can be started only once in a process.
BENCHMARK(full_eit_load_into_the_parser)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
