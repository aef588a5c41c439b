// Building transport stream packets from PES packets, for tests that feed a model directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test
{

/// Appends a PTS field (prefix 0010) of `pts` to a PES header under construction.
inline void append_pes_pts(std::string &pes, uint64_t pts)
{
    pes += char(0x21 | (pts >> 29 & 0x0E));
    pes += char(pts >> 22);
    pes += char(pts >> 14 | 1);
    pes += char(pts >> 7);
    pes += char(pts << 1 | 1);
}

/// Cuts `pes` into 188-byte packets on `pid`, the first with the unit start flag, the last
/// padded by an adaptation field; `counter` carries the continuity counter from call to call.
/// Each packet is handed to `sink(const uint8_t *packet)`.
template <typename Sink>
void pes_to_ts_packets(const std::string &pes, uint16_t pid, uint8_t &counter, Sink &&sink)
{
    for (size_t i = 0; i < pes.size(); i += 184) {
        uint8_t packet[188];
        std::memset(packet, 0xFF, sizeof packet);
        packet[0] = 0x47;
        packet[1] = uint8_t((i == 0 ? 0x40 : 0) | pid >> 8);
        packet[2] = uint8_t(pid);
        const size_t n = std::min<size_t>(184, pes.size() - i);
        if (n == 184) {
            packet[3] = uint8_t(0x10 | (counter++ & 15));
            std::memcpy(packet + 4, pes.data() + i, n);
        } else {
            packet[3] = uint8_t(0x30 | (counter++ & 15));
            packet[4] = uint8_t(183 - n);
            packet[5] = 0;
            std::memcpy(packet + 188 - n, pes.data() + i, n);
        }
        sink(static_cast<const uint8_t *>(packet));
    }
}

/// Each of `payloads` in a PES packet of `stream_id` without a PTS, cut into packets on `pid` as
/// pes_to_ts_packets() cuts them, all one after another.
inline std::vector<uint8_t> pes_packets(const std::vector<std::string> &payloads, uint8_t stream_id,
                                        uint16_t pid)
{
    std::vector<uint8_t> packets;
    uint8_t counter = 0;
    for (const std::string &payload : payloads) {
        std::string pes = {0, 0, 1, char(stream_id), 0, 0, char(0x80), 0, 0};
        pes += payload;
        pes_to_ts_packets(pes, pid, counter, [&](const uint8_t *packet) {
            packets.insert(packets.end(), packet, packet + 188);
        });
    }
    return packets;
}

} // namespace test
