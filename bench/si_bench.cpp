// Benchmark of the SI capture: a PAT and all its PMTs into the store, on virtual time, and the
// host's time per section of the store's parsers beside libdvbpsi's decoders of the same sections.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include "bench/si_bench_setup.h"
#include "drv/common/msg/msg.h"
#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_streams_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/stream_testing.h"

namespace
{

// Each count is one capture and one set of counters. PMT PIDs run on from FIRST_PMT_PID, so 40
// programs take 0x100 to 0x127 and 253 take 0x100 to 0x1FC.
constexpr int PROGRAM_COUNTS[] = {40, 253};
constexpr uint16_t PAT_PID = 0;
constexpr uint16_t FIRST_PMT_PID = 0x100;
constexpr int PMT_BLOCK = 16;
constexpr int ROUNDS = 20;
// Used both to build the streams and to play them, so the two must stay the same value.
constexpr uint32_t BENCH_RATE_BPS = 20'000'000;

// Result for one program count. The capture and its goal are in simulated milliseconds, the two
// parser figures in host nanoseconds, so the two kinds can't be compared with each other.
struct Capture {
    int programs;
    double virtual_ms;
    double goal_ms;
    double store_ns_per_section;
    double dvbpsi_ns_per_section;
};

// Puts the PAT's sections first and the PMTs' after them in PID order, so store_cycles parses the
// PAT before any PMT.
std::vector<tsbuild::Bytes> sections_of(const tsbuild::Bytes &stream, int programs)
{
    std::vector<tsbuild::Bytes> all = tsbuild::read_sections(stream, PAT_PID);
    for (int i = 0; i < programs; ++i) {
        const tsbuild::Sections pmt =
            tsbuild::read_sections(stream, static_cast<uint16_t>(FIRST_PMT_PID + i));
        all.insert(all.end(), pmt.begin(), pmt.end());
    }
    return all;
}

/// The store's parsers over the sections, ROUNDS times, in host cycles per section.
double store_cycles(const std::vector<tsbuild::Bytes> &sections)
{
    uint64_t cycles = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Runs before the cycle counter is read, so the reset isn't part of the measured cost.
        si_reset_program_table();
        const uint64_t start = __rdtsc();
        for (const tsbuild::Bytes &bytes : sections) {
            const si_section section =
                si_section_view(bytes.data(), static_cast<uint32_t>(bytes.size()));
            // The first byte is the table_id, 0x00 for a PAT. Everything else can go to the PMT
            // parser because sections_of reads only the PAT's and the PMTs' PIDs.
            if (bytes[0] == 0x00)
                parse_pat_section(section);
            else
                parse_pmt_section(section);
        }
        cycles += __rdtsc() - start;
    }
    return static_cast<double>(cycles) / ROUNDS / static_cast<double>(sections.size());
}

/// libdvbpsi's PAT and PMT decoders over the packets that carry the same sections, which includes
/// their reassembly and CRC check.
double dvbpsi_cycles(const tsbuild::Bytes &stream, int programs, size_t section_count)
{
    constexpr size_t PACKET = 188;
    uint64_t cycles = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // New decoders in each round: a libdvbpsi decoder remembers the table it has already
        // decoded and would skip the repeats.
        std::vector<decltype(tsbuild::new_dvbpsi())> handles;
        for (int i = 0; i <= programs; ++i)
            handles.push_back(tsbuild::new_dvbpsi());
        // libdvbpsi hands the decoded table over to the callback, which has to delete it. The
        // callbacks run from within the packet push, so this is part of the measured time.
        const auto delete_pat = [](void *, dvbpsi_pat_t *pat) { dvbpsi_pat_delete(pat); };
        const auto delete_pmt = [](void *, dvbpsi_pmt_t *pmt) { dvbpsi_pmt_delete(pmt); };
        dvbpsi_pat_attach(handles[0].get(), delete_pat, nullptr);
        // A PMT decoder ignores sections of other program numbers, so 100 + i has to be the number
        // carried on PID FIRST_PMT_PID + i.
        for (int i = 0; i < programs; ++i)
            dvbpsi_pmt_attach(handles[i + 1].get(), static_cast<uint16_t>(100 + i), delete_pmt,
                              nullptr);
        uint8_t packet[PACKET];
        const uint64_t start = __rdtsc();
        for (size_t at = 0; at + PACKET <= stream.size(); at += PACKET) {
            const uint16_t pid = tsbuild::packet_pid(&stream[at]);
            // Handle 0 is the PAT's and program i has handle i + 1: PID 0x100 gives 1, PID 0x127
            // gives 40. A null packet (PID 0x1FFF) gives 7936 and is skipped below.
            const int handle = pid == PAT_PID ? 0 : pid - FIRST_PMT_PID + 1;
            if (handle < 0 || handle > programs)
                continue;
            std::copy_n(&stream[at], PACKET, packet);
            dvbpsi_packet_push(handles[handle].get(), packet);
        }
        cycles += __rdtsc() - start;
        // Detached after the counter is read, so teardown isn't measured, and before the handles
        // go at the end of the round.
        dvbpsi_pat_detach(handles[0].get());
        for (int i = 0; i < programs; ++i)
            dvbpsi_pmt_detach(handles[i + 1].get());
    }
    return static_cast<double>(cycles) / ROUNDS / static_cast<double>(section_count);
}

/// Host cycles per nanosecond, from the time base over one virtual-free interval.
double cycles_per_ns()
{
    const auto wall = [] { return std::chrono::steady_clock::now(); };
    const auto t0 = wall();
    const uint64_t c0 = __rdtsc();
    // Spins instead of sleeping. The division uses the time really elapsed, so overshooting 20 ms
    // does no harm: 60,000,000 cycles in 20,000,000 ns give 3.
    while (wall() - t0 < std::chrono::milliseconds(20)) {
    }
    const uint64_t c1 = __rdtsc();
    return static_cast<double>(c1 - c0) /
           std::chrono::duration<double, std::nano>(wall() - t0).count();
}

void pat_and_pmts_into_the_store(benchmark::State &state)
{
    std::vector<tsbuild::Bytes> streams;
    std::vector<std::vector<tsbuild::Bytes>> sections;
    for (const int programs : PROGRAM_COUNTS) {
        streams.push_back(test::services_stream(programs, 0, BENCH_RATE_BPS));
        sections.push_back(sections_of(streams.back(), programs));
    }
    const double per_ns = cycles_per_ns();
    std::vector<Capture> captures;
    sim::Board board;
    sim::run_as_task(board, [&] {
        si_bench::start_si();
        for (auto _ : state) {
            captures.clear();
            for (size_t s = 0; s < streams.size(); ++s) {
                const int programs = PROGRAM_COUNTS[s];
                // Looped, so a section missed in one pass comes round again.
                board.tuner_a.player().play(streams[s], BENCH_RATE_BPS,
                                            sim::StreamSource::Repeat::Loop);
                si_request_all_init(0);
                // Half a simulated second passes before the start time is taken and isn't counted.
                taskDelay(sysClkRateGet() / 2);
                const uint64_t start = board.clock.now();
                si_request_start_pat(0, 1, 1);
                uint64_t end = start;
                manager_msg m;
                for (bool done = false; !done;) {
                    // Waits up to 60 simulated seconds per message. When none comes, the loop ends
                    // and `end` keeps the time of the last message, or `start` if there was none.
                    if (msgQReceive(qid_ch_manager, &m, sizeof m, sysClkRateGet() * 60) !=
                        static_cast<int>(sizeof m)) {
                        break;
                    }
                    // The PMTs are requested only on this message, so the measured span holds both
                    // phases one after the other, up to 0x40202.
                    if (m.code == 0x40201)
                        si_request_start_pmt(0, 1, 0, 0xFFFF);
                    done = m.code == 0x40202;
                    end = board.clock.now();
                }
                // Rounded up: 40 programs make 3 blocks and a goal of 400 ms, 253 make 16 blocks
                // and 1700 ms.
                const int blocks = (programs + PMT_BLOCK - 1) / PMT_BLOCK;
                // The parser runs come after `end` is taken; store_cycles resets the program
                // table, so it can't run during a capture.
                captures.push_back(
                    {programs,
                     static_cast<double>(end - start) / static_cast<double>(sim::MILLISECOND),
                     100.0 + 100.0 * blocks, store_cycles(sections[s]) / per_ns,
                     dvbpsi_cycles(streams[s], programs, sections[s].size()) / per_ns});
            }
        }
    });
    for (const Capture &c : captures) {
        const std::string p = std::to_string(c.programs);
        state.counters["virtual_ms_" + p] = c.virtual_ms;
        state.counters["goal_ms_" + p] = c.goal_ms;
        state.counters["store_ns_per_section_" + p] = c.store_ns_per_section;
        state.counters["dvbpsi_ns_per_section_" + p] = c.dvbpsi_ns_per_section;
    }
}
// Once: the firmware can be started only once in a process.
BENCHMARK(pat_and_pmts_into_the_store)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
