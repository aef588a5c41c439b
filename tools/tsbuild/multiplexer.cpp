// Packs timed sections, PES packets and PCRs into a transport stream of constant rate.
#include "tools/tsbuild/multiplexer.h"

#include <algorithm>
#include <span>

#include "tools/tsbuild/network.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono_literals;

constexpr size_t PAYLOAD_SIZE = 184;
constexpr uint64_t PACKET_BITS = PACKET_SIZE * 8;
constexpr uint8_t SYNC_BYTE = 0x47;
constexpr uint8_t STUFFING = 0xFF;
constexpr uint16_t UNIT_START = 0x4000;
constexpr uint8_t HAS_ADAPTATION = 0x20;
constexpr uint8_t HAS_PAYLOAD = 0x10;
constexpr size_t COUNTER_PERIOD = 16;

constexpr uint8_t DISCONTINUITY_FLAG = 0x80;
constexpr uint8_t PCR_FLAG = 0x10;
constexpr uint64_t SYSTEM_CLOCK_HZ = 27'000'000;
constexpr uint64_t PCR_BASE_TICKS = 300;
/// The byte of its packet whose arrival a PCR gives.
constexpr uint64_t PCR_BYTE = 10;
constexpr Time PCR_INTERVAL = 25ms;

/// The packets of a section come no slower than this, about 1 Mbit/s.
constexpr Time SECTION_PACKET_SPACING = 1500us;

size_t packets_for(size_t bytes)
{
    return (bytes + PAYLOAD_SIZE - 1) / PAYLOAD_SIZE;
}

void put_header(Bytes &stream, uint16_t flags_and_pid, uint8_t control_and_counter)
{
    put(stream, SYNC_BYTE, 1);
    put(stream, flags_and_pid, 2);
    put(stream, control_and_counter, 1);
}

/// An adaptation field of `size` bytes, its length byte included, that holds only stuffing.
void put_stuffing_field(Bytes &stream, size_t size)
{
    const size_t end = stream.size() + size;
    put(stream, size - 1, 1);
    if (size > 1)
        put(stream, 0, 1);
    stream.resize(end, STUFFING);
}

void put_pcr_field(Bytes &stream, uint64_t ticks, bool discontinuity)
{
    constexpr uint64_t RESERVED_BITS = 0x7E00;
    put(stream, PAYLOAD_SIZE - 1, 1);
    put(stream, PCR_FLAG | (discontinuity ? DISCONTINUITY_FLAG : 0), 1);
    put(stream, ticks / PCR_BASE_TICKS << 15 | RESERVED_BITS | ticks % PCR_BASE_TICKS, 6);
}

} // namespace

struct Multiplexer::Packet {
    /// A short payload is followed by stuffing in a section packet and preceded by it in a PES one.
    enum class Kind { Section, Pes, Pcr };

    Time due;
    uint16_t pid;
    Kind kind;
    bool first; ///< of its unit, or the first PCR
    std::span<const uint8_t> payload;
};

void Multiplexer::add_section(uint16_t pid, Time due, Bytes section)
{
    section.insert(section.begin(), 0); // pointer_field
    tracks_[pid].units.push_back({due, std::move(section)});
}

void Multiplexer::add_pes(uint16_t pid, Time due, Bytes pes)
{
    tracks_[pid].is_pes = true;
    tracks_[pid].units.push_back({due, std::move(pes)});
}

void Multiplexer::add_pes_burst(uint16_t pid, Time due, Bytes pes)
{
    tracks_[pid].bursts = true;
    add_pes(pid, due, std::move(pes));
}

uint64_t Multiplexer::slot_at(Time time) const
{
    return static_cast<uint64_t>(time.count()) * rate_bps_ / (PACKET_BITS * Time(1s).count());
}

void Multiplexer::cut_track(uint16_t pid, Track &track, std::vector<Packet> &packets) const
{
    std::ranges::stable_sort(track.units, {}, &Unit::due);
    size_t total = 0;
    for (const Unit &unit : track.units)
        total += packets_for(unit.bytes.size());
    const size_t missing = (COUNTER_PERIOD - total % COUNTER_PERIOD) % COUNTER_PERIOD;

    for (size_t u = 0; u < track.units.size(); ++u) {
        const Unit &unit = track.units[u];
        const bool last = u + 1 == track.units.size();
        const size_t count = packets_for(unit.bytes.size()) + (last ? missing : 0);
        Time spacing = ((last ? duration_ : track.units[u + 1].due) - unit.due) / count;
        if (!track.is_pes || track.bursts)
            spacing = std::min(spacing, SECTION_PACKET_SPACING);

        // The missing packets follow the last section as pure stuffing. A PES packet has no such
        // tail, so it leaves a byte for each of them.
        std::span<const uint8_t> rest = unit.bytes;
        for (size_t i = 0; i < count; ++i) {
            const size_t kept = track.is_pes ? count - 1 - i : 0;
            const size_t size = std::min(rest.size() - kept, PAYLOAD_SIZE);
            packets.push_back({unit.due + spacing * i, pid,
                               track.is_pes ? Packet::Kind::Pes : Packet::Kind::Section, i == 0,
                               rest.first(size)});
            rest = rest.subspan(size);
        }
    }
}

Bytes Multiplexer::finish(int line)
{
    std::vector<Packet> pcrs;
    for (Time due = 0ms; due < duration_; due += PCR_INTERVAL) {
        for (const uint16_t pid : pcr_pids_)
            pcrs.push_back({due, pid, Packet::Kind::Pcr, due == 0ms, {}});
    }
    std::vector<Packet> others;
    for (auto &[pid, track] : tracks_)
        cut_track(pid, track, others);
    std::ranges::stable_sort(others, {}, &Packet::due);

    const uint64_t slots = slot_at(duration_);
    if (const uint64_t count = pcrs.size() + others.size(); count > slots) {
        const uint64_t needed = count * PACKET_BITS * Time(1s).count() / duration_.count();
        throw Error(line, "the contents need rate=" + std::to_string(needed + 1) + " or more");
    }

    // PCRs never wait for the others. Towards the end, packets go early rather than not at all.
    std::span<const Packet> queues[] = {pcrs, others};
    const auto take_packet = [&](uint64_t slot) -> const Packet * {
        auto queue = std::ranges::find_if(queues, [&](std::span<const Packet> waiting) {
            return !waiting.empty() && slot_at(waiting.front().due) <= slot;
        });
        if (queue == std::end(queues)) {
            if (queues[0].size() + queues[1].size() < slots - slot)
                return nullptr;
            queue = &queues[queues[1].empty() ? 0 : 1];
        }
        const Packet *packet = &queue->front();
        *queue = queue->subspan(1);
        return packet;
    };

    Bytes stream;
    stream.reserve(slots * PACKET_SIZE);
    std::vector<uint8_t> last_counter(NULL_PID, COUNTER_PERIOD - 1);
    for (uint64_t slot = 0; slot < slots; ++slot) {
        const Packet *packet = take_packet(slot);
        if (!packet) {
            put_header(stream, NULL_PID, HAS_PAYLOAD);
        } else if (packet->kind == Packet::Kind::Pcr) {
            // The packets take the whole duration, whose length is a whole number of packets
            // at about the rate: the stream's clock runs with the time of its contents, so that
            // a loop of it can run on.
            const uint64_t bits = slot * PACKET_BITS + PCR_BYTE * 8;
            const uint64_t ticks = bits *
                                   (uint64_t(duration_.count()) * SYSTEM_CLOCK_HZ / 1'000'000) /
                                   (slots * PACKET_BITS);
            put_header(stream, packet->pid, HAS_ADAPTATION | last_counter[packet->pid]);
            put_pcr_field(stream, ticks, packet->first);
        } else {
            const size_t gap =
                packet->kind == Packet::Kind::Pes ? PAYLOAD_SIZE - packet->payload.size() : 0;
            uint8_t &counter = last_counter[packet->pid];
            counter = (counter + 1) % COUNTER_PERIOD;
            put_header(stream, packet->pid | (packet->first ? UNIT_START : 0),
                       HAS_PAYLOAD | (gap > 0 ? HAS_ADAPTATION : 0) | counter);
            if (gap > 0)
                put_stuffing_field(stream, gap);
            append(stream, packet->payload);
        }
        stream.resize((slot + 1) * PACKET_SIZE, STUFFING);
    }
    return stream;
}

} // namespace tsbuild
