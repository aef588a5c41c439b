// Benchmark of the demultiplexer cores: a stream's way through the model and the driver to a
// section callback, on one, two or three cores at once, beside a plain section filter over the same
// stream.
#include <array>
#include <optional>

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
#include "platform/chip/xp/section_check.h"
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
constexpr uint16_t CORE_COUNT = 3;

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

void open_table(uint16_t core, const Table &table)
{
    xp_channel_request channel{};
    channel.type_mask = XP_TYPE_GENERAL;
    channel.pid = table.pid;
    channel.queue_size = table.queue_bytes;
    channel.unload_type = XP_UNLOAD_SECTIONS;
    channel.notify = on_section;
    channel.command = XP_ENABLE;
    xp_channel_open(core, &channel);
    xp_filter_request filter = {0, 1, &table.table_id, nullptr, nullptr, XP_ENABLE};
    xp_filter_open(core, channel.channel, &filter);
}

/// The arguments are the number of busy cores, which all take the same stream and tables, and the
/// EIT's rate in Mbit/s. An iteration is one simulated second, a fixed number of them on one boot
/// (a machine boots once in a process). Goals: two cores take at most 2.2 times the host time of
/// one, three at most 3.3 times; each core within twice the floor's time.
void stream_to_section_callback(benchmark::State &state)
{
    const auto busy_cores = static_cast<uint16_t>(state.range(0));
    const Stream stream = make_stream(state.range(1) * 1'000'000);
    sections_received = 0;
    sim::Board board;
    sim::run_as_task(board, [&] {
        gpio_init();
        drv_demux_init();
        const uint32_t input = xp_dcr_read(0, XP_REG_INPUT_SELECT);
        for (uint16_t core = 1; core < CORE_COUNT; ++core)
            xp_dcr_write(core, XP_REG_INPUT_SELECT, core < busy_cores ? input : UNCONNECTED_INPUT);
        for (uint16_t core = 0; core < busy_cores; ++core) {
            for (const Table &table : TABLES)
                open_table(core, table);
        }
        board.tuner_a.player().play(stream.bytes, RATE_BPS, sim::StreamSource::Repeat::Loop);
        for (auto _ : state)
            taskDelay(sysClkRateGet());
    });

    const uint64_t packets = board.tuner_a.player().packets_sent();
    if (sections_received + busy_cores <
        packets / PACKETS_PER_SECOND * stream.sections * busy_cores)
        state.SkipWithError("sections were lost");
    state.SetBytesProcessed(packets * TS_PACKET_SIZE);
    state.counters["sections"] = {static_cast<double>(sections_received),
                                  benchmark::Counter::kIsRate};
}
BENCHMARK(stream_to_section_callback)
    ->ArgsProduct({{1, 2, 3}, {3, 20}})
    ->ArgNames({"cores", "eit_mbps"})
    ->Iterations(100)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

/// What any code that delivers every section of the tables must do at least: a plain section filter
/// with continuity checks, a flat PID table, reassembly and the CRC.
class SectionFilter
{
public:
    SectionFilter()
    {
        slot_of_pid_.fill(NO_SLOT);
        for (size_t slot = 0; slot < std::size(TABLES); ++slot) {
            slot_of_pid_[TABLES[slot].pid] = static_cast<uint8_t>(slot);
            slots_[slot].table_id = TABLES[slot].table_id;
        }
    }

    void feed(const uint8_t *packet)
    {
        if (packet[0] != 0x47 || (packet[1] & 0x80))
            return;
        const uint8_t number = slot_of_pid_[(packet[1] & 0x1F) << 8 | packet[2]];
        const uint8_t control = packet[3] >> 4 & 3;
        if (number == NO_SLOT || !(control & 1))
            return;
        Slot &slot = slots_[number];
        const uint8_t counter = packet[3] & 0x0F;
        if (slot.counter == counter)
            return; // a repeated packet
        if (slot.counter && counter != ((*slot.counter + 1) & 0x0F))
            slot.section.clear(); // a packet was lost
        slot.counter = counter;

        const size_t start = 4 + (control & 2 ? 1 + packet[4] : 0);
        if (start >= TS_PACKET_SIZE)
            return;
        const uint8_t *payload = packet + start;
        const uint8_t *end = packet + TS_PACKET_SIZE;
        if (!(packet[1] & 0x40)) {
            if (!slot.section.empty())
                assemble(slot, payload, end);
            return;
        }
        const uint8_t *first = payload + 1 + payload[0];
        if (first > end)
            return slot.section.clear();
        if (!slot.section.empty())
            assemble(slot, payload + 1, first);
        slot.section.clear();
        while (first < end && *first != 0xFF)
            first = assemble(slot, first, end);
    }

    uint64_t sections = 0;

private:
    static constexpr uint8_t NO_SLOT = 0xFF;
    static constexpr size_t HEADER_BYTES = 3;

    struct Slot {
        uint8_t table_id;
        std::optional<uint8_t> counter;
        Bytes section; ///< empty between sections
    };

    /// Adds bytes to the section under way, or starts one; returns where the next one starts.
    const uint8_t *assemble(Slot &slot, const uint8_t *from, const uint8_t *end)
    {
        Bytes &section = slot.section;
        size_t wanted = HEADER_BYTES;
        if (section.size() >= HEADER_BYTES)
            wanted += (section[1] & 0x0F) << 8 | section[2];
        while (from < end && section.size() < wanted) {
            const size_t taken = std::min<size_t>(end - from, wanted - section.size());
            section.insert(section.end(), from, from + taken);
            from += taken;
            if (section.size() == HEADER_BYTES)
                wanted += (section[1] & 0x0F) << 8 | section[2];
        }
        if (section.size() == wanted && wanted > HEADER_BYTES) {
            if (section[0] == slot.table_id && sim::section_crc(section) == 0)
                ++sections;
            section.clear();
        }
        return from;
    }

    std::array<uint8_t, 0x2000> slot_of_pid_;
    std::array<Slot, std::size(TABLES)> slots_{};
};

/// The argument is the EIT's rate in Mbit/s. An iteration is one second of the stream.
void section_filter_floor(benchmark::State &state)
{
    const Stream stream = make_stream(state.range(0) * 1'000'000);
    SectionFilter filter;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.bytes.size(); at += TS_PACKET_SIZE)
            filter.feed(&stream.bytes[at]);
        benchmark::ClobberMemory();
    }
    // A loop of the stream may repeat a continuity counter, which costs a section.
    const auto iterations = static_cast<uint64_t>(state.iterations());
    if (filter.sections + iterations < iterations * stream.sections)
        state.SkipWithError("the filter lost sections");
    state.SetBytesProcessed(state.iterations() * stream.bytes.size());
    state.counters["sections"] = {static_cast<double>(filter.sections),
                                  benchmark::Counter::kIsRate};
}
BENCHMARK(section_filter_floor)
    ->Arg(3)
    ->Arg(20)
    ->ArgName("eit_mbps")
    ->Unit(benchmark::kMillisecond);

} // namespace
