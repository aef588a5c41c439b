// For tests of the demultiplexers: hand-made sections and transport packets.
#include "platform/chip/xp/packet_testing.h"

#include <algorithm>

namespace test
{

namespace
{

// Builds sections and transport packets as byte vectors, so that tests can spell out their input
// and join the pieces with +. Multi-byte fields go in high byte first, and the builders stack
// header, body and filler around them. The packetizer reverses reassembly: it joins the sections,
// cuts the result into payloads and puts a pointer byte before those in which a section starts.
constexpr size_t PAYLOAD_SIZE = 184;

Bytes big_endian(uint64_t value, int count)
{
    Bytes bytes;
    while (count-- > 0)
        bytes.push_back(static_cast<uint8_t>(value >> 8 * count));
    return bytes;
}

// An added byte is its own index modulo 256, so lost or moved bytes show in a comparison. Longer
// input comes back uncut.
Bytes counted_up_to(size_t size, Bytes bytes)
{
    while (bytes.size() < size)
        bytes.push_back(static_cast<uint8_t>(bytes.size()));
    return bytes;
}

} // namespace

Bytes operator+(Bytes first, const Bytes &second)
{
    for (const uint8_t byte : second)
        first.push_back(byte);
    return first;
}

Bytes make_section(uint8_t table_id, size_t size, const Bytes &body)
{
    // The length field counts what follows byte 2, the CRC included: size 20 gives 0xB011.
    const Bytes section =
        counted_up_to(size - 4, Bytes{table_id} + big_endian(0xB000 | (size - 3), 2) + body);
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : section) {
        for (int bit = 7; bit >= 0; --bit)
            crc = crc << 1 ^ ((crc >> 31 ^ byte >> bit) & 1 ? 0x04C11DB7 : 0);
    }
    return section + big_endian(crc, 4);
}

Bytes make_short_section(uint8_t table_id, size_t size)
{
    return counted_up_to(size, Bytes{table_id} + big_endian(0x7000 | (size - 3), 2));
}

Bytes make_packet(uint16_t pid, uint8_t counter, const Bytes &payload, bool starts)
{
    Bytes packet = Bytes{0x47} + big_endian((starts ? 0x4000 : 0) | pid, 2) +
                   big_endian(0x10 | counter % 16, 1) + payload;
    // This also cuts off whatever a payload has beyond 184 bytes.
    packet.resize(sim::TS_PACKET_SIZE, 0xFF);
    return packet;
}

Bytes numbered_packets(uint16_t pid, uint32_t first, uint32_t count)
{
    Bytes packets;
    for (uint32_t number = first; number < first + count; ++number) {
        Bytes payload = big_endian(number, 4);
        payload.resize(PAYLOAD_SIZE, static_cast<uint8_t>(number));
        packets = std::move(packets) + make_packet(pid, static_cast<uint8_t>(number), payload);
    }
    return packets;
}

Bytes pcr_packet(uint16_t pid, int64_t ticks, bool discontinuity)
{
    // 301 ticks are base 1 and extension 1, so the field ends in 0xFE 0x01.
    Bytes packet = make_packet(pid, 0,
                               Bytes{183} + big_endian(discontinuity ? 0x90 : 0x10, 1) +
                                   big_endian(ticks / 300 << 15 | 0x7E00 | ticks % 300, 6));
    // Adaptation field only: its length byte and 183 bytes fill the packet, leaving no payload.
    packet[3] = 0x20;
    return packet;
}

Bytes Packetizer::operator()(const Sections &sections)
{
    Bytes all;
    std::vector<size_t> starts;
    for (const Bytes &section : sections) {
        starts.push_back(all.size());
        all = std::move(all) + section;
    }

    Bytes packets;
    for (size_t done = 0; done < all.size();) {
        const auto next = std::ranges::lower_bound(starts, done);
        const size_t before_start = next == starts.end() ? PAYLOAD_SIZE : *next - done;
        // The pointer takes one byte, so a start 183 bytes ahead cannot be announced here. Such a
        // packet carries 183 bytes and one 0xFF, and the next one begins with pointer 0.
        const bool has_start = before_start < PAYLOAD_SIZE - 1;
        const size_t room = has_start ? PAYLOAD_SIZE - 1 : std::min(PAYLOAD_SIZE, before_start);
        const size_t count = std::min(room, all.size() - done);
        const Bytes payload = (has_start ? big_endian(before_start, 1) : Bytes()) +
                              Bytes(all.begin() + done, all.begin() + done + count);
        packets = std::move(packets) + make_packet(pid_, counter_++, payload, has_start);
        done += count;
    }
    return packets;
}

} // namespace test
