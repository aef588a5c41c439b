// For tests: streams built in memory, and read back by libdvbpsi's own section decoder.
#include "tools/tsbuild/stream_testing.h"

#include <algorithm>

#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/section.h"

namespace tsbuild
{

// The network must have a transponder, or at() throws. Files are looked for without a media
// folder, and services with a `scramble` line come out scrambled.
Bytes build_first_stream(std::string_view description)
{
    const Network network = read_network(description);
    return build_stream(network, network.transponders.at(0));
}

std::vector<Bytes> read_pes(const Bytes &stream, uint16_t pid)
{
    std::vector<Bytes> packets;
    Bytes current;
    for (size_t at = 0; at + PACKET_SIZE <= stream.size(); at += PACKET_SIZE) {
        const uint8_t *packet = &stream[at];
        if (packet_pid(packet) != pid || !(packet[3] & 0x10))
            continue;
        // The payload follows the four header bytes and, if there is one, the adaptation field
        // with its length byte.
        size_t start = 4;
        if (packet[3] & 0x20)
            start += 1 + packet[4];
        // This bit marks the first packet of a PES, and so the end of the one before it.
        if (packet[1] & 0x40) {
            if (!current.empty())
                packets.push_back(std::move(current));
            // A vector that was moved from has no specified content, so it is emptied before it is
            // filled again.
            current.clear();
        }
        current.insert(current.end(), packet + start, packet + PACKET_SIZE);
    }
    // No further start follows the last PES to close it.
    if (!current.empty())
        packets.push_back(std::move(current));
    // Cuts off what lies beyond the declared length, which counts from byte 6. The PES must
    // therefore state its length: with 0, the unbounded form, just six bytes remain.
    for (Bytes &pes : packets)
        pes.resize(6 + (pes[4] << 8 | pes[5]));
    return packets;
}

Sections read_sections(const Bytes &stream, uint16_t pid)
{
    // A C callback cannot capture anything, so it reaches the result through `p_sys`. It owns the
    // section and has to delete it.
    const auto gather = [](dvbpsi_t *reader, dvbpsi_psi_section_t *section) {
        const uint8_t *bytes = section->p_data;
        static_cast<Sections *>(reader->p_sys)
            ->emplace_back(bytes, bytes + SHORT_HEAD_SIZE + section->i_length);
        dvbpsi_DeletePSISections(section);
    };
    Sections sections;
    const auto reader = new_dvbpsi();
    const auto decoder = own(static_cast<dvbpsi_decoder_t *>(dvbpsi_decoder_new(
                                 gather, MAX_PRIVATE_SECTION, true, sizeof(dvbpsi_decoder_t))),
                             dvbpsi_decoder_delete);
    reader->p_sys = &sections;
    reader->p_decoder = decoder.get();

    uint8_t packet[PACKET_SIZE];
    for (size_t at = 0; at + PACKET_SIZE <= stream.size(); at += PACKET_SIZE) {
        if (packet_pid(&stream[at]) == pid) {
            // The decoder takes a pointer to non-const bytes, so it gets a copy of the packet.
            std::copy_n(&stream[at], PACKET_SIZE, packet);
            dvbpsi_packet_push(reader.get(), packet);
        }
    }
    // The decoder is destroyed before the reader, which must not be left pointing at it.
    reader->p_decoder = nullptr;
    return sections;
}

uint16_t packet_pid(const uint8_t *packet)
{
    // NULL_PID has all 13 bits of a PID set and serves as the mask that removes the flags above
    // them.
    return (packet[1] << 8 | packet[2]) & NULL_PID;
}

void carry_in_null_packets(Bytes &stream, const std::vector<uint16_t> &pids)
{
    constexpr size_t PACKET = 188;
    // Two PIDs make groups of five: slots 0 and 1 carry the first, 2 and 3 the second, and 4 stays
    // null. Without PIDs the group is 1 and every packet stays null.
    const size_t group = 2 * pids.size() + 1;
    std::vector<uint32_t> numbers(pids.size(), 0);
    size_t nulls = 0;
    for (size_t at = 0; at + PACKET <= stream.size(); at += PACKET) {
        uint8_t *p = stream.data() + at;
        if (packet_pid(p) != 0x1FFF)
            continue;
        const size_t slot = nulls++ % group;
        if (slot == group - 1)
            continue;
        const size_t which = slot / 2;
        const uint32_t number = numbers[which]++;
        p[1] = static_cast<uint8_t>(pids[which] >> 8 & 0x1F);
        p[2] = static_cast<uint8_t>(pids[which]);
        p[3] = static_cast<uint8_t>(0x10 | (number & 0xF));
        // Fills the payload first; the number must be written afterwards, or the pattern would
        // overwrite it.
        for (size_t k = 4; k < PACKET; ++k)
            p[k] = static_cast<uint8_t>(number * 31 + k);
        p[4] = static_cast<uint8_t>(number >> 16);
        p[5] = static_cast<uint8_t>(number >> 8);
        p[6] = static_cast<uint8_t>(number);
    }
}

} // namespace tsbuild
