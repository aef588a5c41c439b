// Streams for the SI tests.
#include "mw/si/testing/si_streams_testing.h"

#include <string>

#include "tools/tsbuild/stream_testing.h"

namespace test
{

namespace
{

constexpr size_t PACKET = 188;
constexpr int CC_CYCLE = 16;

uint32_t crc32(const Bytes &bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 31) ^ (byte >> bit)) & 1;
            crc = top ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
        }
    }
    return crc;
}

void packet(Bytes &stream, uint16_t pid, bool start, int &cc, const uint8_t *payload, size_t size)
{
    const size_t at = stream.size();
    stream.resize(at + PACKET, 0xFF);
    stream[at] = 0x47;
    stream[at + 1] = static_cast<uint8_t>((start ? 0x40 : 0) | pid >> 8);
    stream[at + 2] = static_cast<uint8_t>(pid);
    stream[at + 3] = static_cast<uint8_t>(0x10 | (cc++ & 0x0F));
    std::copy(payload, payload + size, stream.begin() + static_cast<long>(at) + 4);
}

} // namespace

Bytes long_section(uint8_t table_id, uint16_t extension, const Bytes &body, uint8_t version,
                   uint8_t number, uint8_t last)
{
    Bytes s = {table_id,
               0,
               0,
               static_cast<uint8_t>(extension >> 8),
               static_cast<uint8_t>(extension),
               static_cast<uint8_t>(0xC1 | version << 1),
               number,
               last};
    s.insert(s.end(), body.begin(), body.end());
    const size_t length = s.size() + 4 - 3;
    s[1] = static_cast<uint8_t>(0xB0 | length >> 8);
    s[2] = static_cast<uint8_t>(length);
    const uint32_t crc = crc32(s);
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<uint8_t>(crc >> shift));
    return s;
}

Bytes pat_section(std::initializer_list<std::pair<unsigned, unsigned>> programs, uint8_t number,
                  uint8_t last)
{
    Bytes body;
    for (const auto &[program, pid] : programs) {
        body.push_back(static_cast<uint8_t>(program >> 8));
        body.push_back(static_cast<uint8_t>(program));
        body.push_back(static_cast<uint8_t>(0xE0 | pid >> 8));
        body.push_back(static_cast<uint8_t>(pid));
    }
    return long_section(0x00, 1, body, 0, number, last);
}

Bytes section_stream(uint16_t pid, const std::vector<Bytes> &sections)
{
    Bytes stream;
    int cc = 0;
    for (const Bytes &section : sections) {
        Bytes payload = {0}; // pointer field
        payload.insert(payload.end(), section.begin(), section.end());
        for (size_t at = 0; at < payload.size(); at += PACKET - 4) {
            const size_t size = std::min(PACKET - 4, payload.size() - at);
            packet(stream, pid, at == 0, cc, payload.data() + at, size);
        }
    }
    // The counter runs on from the end to the start of the loop.
    while (cc % CC_CYCLE != 0)
        packet(stream, pid, false, cc, nullptr, 0);
    const size_t period = RATE_BPS / 10 / 8 / PACKET;
    const uint8_t null[PACKET - 4] = {};
    int null_cc = 0;
    while (stream.size() / PACKET < period)
        packet(stream, 0x1FFF, false, null_cc, null, sizeof null);
    return stream;
}

Bytes services_stream(int count, int version, uint32_t rate_bps)
{
    std::string description = "network id=1 name=N\n"
                              "clock utc=2026-03-02T18:00:00\n"
                              "repeat nit=off sdt=off\n"
                              "transponder name=a id=1 frequency=306000 duration=1s rate=" +
                              std::to_string(rate_bps) + "\n";
    for (int i = 0; i < count; ++i) {
        description += "  service id=" + std::to_string(100 + i) + " name=S" + std::to_string(i) +
                       " pmt_pid=" + std::to_string(0x100 + i) +
                       " version=" + std::to_string(version) + "\n";
        description += "    component pid=" + std::to_string(0x800 + i) + " type=2\n";
    }
    return tsbuild::build_first_stream(description);
}

} // namespace test
