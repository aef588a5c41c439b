// Benchmark of one demultiplexer core: a stream's way through the model and the driver to a section
// callback, beside a pass that only looks at each packet's sync byte and PID.
#include <benchmark/benchmark.h>

#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_init.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "drv/minta/xp/xp_queue.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/chip_regs/xp.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"

using namespace test;
using sim::TS_PACKET_SIZE;

namespace
{

constexpr uint32_t RATE_BPS = 38'000'000; ///< of a 64-QAM transponder
constexpr size_t PACKET_BITS = TS_PACKET_SIZE * 8;
constexpr size_t PACKETS_PER_SECOND = RATE_BPS / PACKET_BITS;
constexpr uint16_t VIDEO_PID = 0x200;
constexpr uint32_t UNCONNECTED_INPUT = 2 << 1;

struct Table {
    uint16_t pid;
    uint8_t table_id;
    uint32_t queue_bytes;
    size_t section_bytes;
    size_t sections_per_second; ///< 0: as many as the benchmark's argument asks for
};

constexpr Table TABLES[] = {
    {0x0000, 0x00, 4096, 60, 10},
    {0x0100, 0x02, 12288, 120, 10},
    {0x0011, 0x42, 4096, 600, 2},
    {0x0012, 0x50, 65536, 1500, 0},
};

struct Stream {
    Bytes bytes;
    size_t sections = 0;
};

/// One second, with each table's packets spread over it and video in between.
Stream make_stream(size_t eit_bps)
{
    Stream stream{numbered_packets(VIDEO_PID, 0, PACKETS_PER_SECOND)};
    std::vector<bool> taken(PACKETS_PER_SECOND);
    for (const Table &table : TABLES) {
        const size_t count = table.sections_per_second ? table.sections_per_second
                                                       : eit_bps / 8 / table.section_bytes;
        Packetizer packetizer(table.pid);
        Bytes packets;
        for (size_t i = 0; i < count; ++i)
            packets =
                std::move(packets) + packetizer({make_section(table.table_id, table.section_bytes,
                                                              {static_cast<uint8_t>(i)})});
        stream.sections += count;

        const size_t packet_count = packets.size() / TS_PACKET_SIZE;
        for (size_t i = 0, slot = 0; i < packet_count; ++i) {
            slot = std::max(slot, i * PACKETS_PER_SECOND / packet_count);
            while (taken.at(slot))
                ++slot;
            taken[slot] = true;
            std::copy_n(&packets[i * TS_PACKET_SIZE], TS_PACKET_SIZE,
                        &stream.bytes[slot * TS_PACKET_SIZE]);
        }
    }
    return stream;
}

uint64_t sections_received;

void on_section(const xp_queue_data_record *section)
{
    ++sections_received;
    xp_queue_free_data(section->xp, section->channel, section->address, section->length);
}

void open_table(const Table &table)
{
    xp_channel_request channel{};
    channel.type_mask = XP_TYPE_GENERAL;
    channel.pid = table.pid;
    channel.queue_size = table.queue_bytes;
    channel.unload_type = XP_UNLOAD_SECTIONS;
    channel.notify = on_section;
    channel.command = XP_ENABLE;
    xp_channel_open(0, &channel);
    xp_filter_request filter = {0, 1, &table.table_id, nullptr, nullptr, XP_ENABLE};
    xp_filter_open(0, channel.channel, &filter);
}

/// The argument is the EIT's rate in Mbit/s. An iteration is one simulated second.
void stream_to_section_callback(benchmark::State &state)
{
    const Stream stream = make_stream(state.range(0) * 1'000'000);
    sections_received = 0;
    sim::Board board;
    sim::run_as_task(board, [&] {
        gpio_init();
        drv_demux_init();
        for (const uint16_t idle_core : {1, 2})
            xp_dcr_write(idle_core, XP_REG_INPUT_SELECT, UNCONNECTED_INPUT);
        for (const Table &table : TABLES)
            open_table(table);
        board.tuner_a.play(stream.bytes, RATE_BPS, sim::StreamSource::Repeat::Loop);
        for (auto _ : state)
            taskDelay(sysClkRateGet());

        // The driver's tables outlive this board, and must not point into its heap.
        board.tuner_a.stop();
        for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
            xp_channel_free(0, channel);
        xp_notify_init(0);
    });

    const uint64_t packets = board.tuner_a.packets_sent();
    if (sections_received + 1 < packets / PACKETS_PER_SECOND * stream.sections)
        state.SkipWithError("sections were lost");
    state.SetBytesProcessed(packets * TS_PACKET_SIZE);
    state.counters["sections"] = {static_cast<double>(sections_received),
                                  benchmark::Counter::kIsRate};
}
BENCHMARK(stream_to_section_callback)
    ->Arg(3)
    ->Arg(20)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void sync_and_pid_floor(benchmark::State &state)
{
    const Bytes bytes = make_stream(3'000'000).bytes;
    std::vector<uint32_t> packets_of_pid(0x2000);
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += TS_PACKET_SIZE) {
            if (bytes[at] == 0x47)
                ++packets_of_pid[(bytes[at + 1] & 0x1F) << 8 | bytes[at + 2]];
        }
        benchmark::DoNotOptimize(packets_of_pid.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(sync_and_pid_floor)->Unit(benchmark::kMillisecond);

} // namespace
