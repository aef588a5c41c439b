// The DVB subtitle decoder on a minute of a dense stream (a two-region 4-bit page each second):
// host time from transport packets into pages beside libavcodec's dvbsub decoder on the same PES
// (goal: within 3x), and the virtual time from a PES's last packet entering demultiplexer 0 to its
// page in the display queue (goal: under 100 ms).
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "mw/subtitle/subt_filter.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"
#include "platform/chip/xp/packet_testing.h"
#include "sim/application.h"
#include "sim/board.h"

namespace
{

using test::Bytes;
using test::operator+;

constexpr uint16_t PID = 0x321;
constexpr int PAGES = 60;

Bytes dense_set(uint8_t version, bool epoch, int seed)
{
    std::vector<test::ClutColour> colours;
    for (uint8_t i = 0; i < 16; ++i)
        colours.push_back({i, 0x40, true, uint8_t(30 + i * 12), 100, 150, 0});
    Bytes out = test::page_composition(1, 2, version, epoch ? 1 : 0, {{1, 60, 430}, {2, 60, 480}});
    for (uint8_t region = 1; region <= 2; ++region)
        out = out + test::region_composition(1, region, version, true, 600, 40, 2, 1,
                                             {{uint16_t(10 + region), 4, 2}});
    return out + test::clut_definition(1, 1, version, colours) +
           test::picture_object(1, 11, version, test::test_picture(580, 36, 4, seed), 4) +
           test::picture_object(1, 12, version, test::test_picture(580, 36, 4, seed + 1), 4) +
           test::end_of_display_set(1);
}

std::vector<Bytes> minute_of_pes()
{
    std::vector<Bytes> pes;
    for (int i = 0; i < PAGES; ++i)
        pes.push_back(
            test::subtitle_pes(90000u * uint64_t(i), dense_set(uint8_t(i % 16), i == 0, i)));
    return pes;
}

void decoder_host_time(benchmark::State &state)
{
    const std::vector<Bytes> pes = minute_of_pes();
    Bytes packets;
    uint8_t counter = 0;
    for (const Bytes &p : pes)
        packets = packets + test::ts_packets(PID, p, &counter);
    double ours = 0;
    double theirs = 0;
    // One boot (a machine boots once in a process): each iteration feeds the minute again, its
    // first page starting a new epoch.
    sim::Board board;
    sim::run_as_task(board, [&] {
        const STSUBT_InitParams params = {0, 0, 0};
        STSUBT_Init(&params);
        STSUBT_Start();
        const STSUBT_Stream stream = {0, 1, 2};
        STSUBT_SetStream(&stream, 2);
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            for (size_t at = 0; at < packets.size(); at += 188)
                subt_filter_packet(packets.data() + at);
            taskDelay(10); // the segment processor takes what is left
            ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(test::libav_decode(pes, 1, 2));
            theirs +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    });
    state.counters["decoder_s"] = ours / double(state.iterations());
    state.counters["libavcodec_s"] = theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(decoder_host_time)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void demux_to_display_queue(benchmark::State &state)
{
    double worst_ms = 0;
    for (auto _ : state) {
        sim::Board board;
        sim::run_as_task(board, [&] {
            test::start_reception(PID);
            uint8_t counter = 0;
            for (int i = 0; i < 10; ++i) {
                uint32_t stc = 0;
                subt_get_stc(&stc);
                // Due in 3 s, so that the page waits in the display timer's hands.
                const Bytes pes =
                    test::subtitle_pes(stc + 270000, dense_set(uint8_t(i), i == 0, i));
                const uint32_t handed = SubtHandle.handed_serial;
                test::send_to_demux(board, test::ts_packets(PID, pes, &counter));
                const sim::Time sent = board.clock.now();
                while (SubtHandle.handed_serial == handed)
                    taskDelay(1);
                worst_ms =
                    std::max(worst_ms, double(board.clock.now() - sent) / double(sim::MILLISECOND));
                taskDelay(400);
            }
        });
    }
    state.counters["worst_virtual_ms"] = worst_ms;
}
BENCHMARK(demux_to_display_queue)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
