// Teletext (EN 300 706) in PES packets of EN 300 472: packets, data units, and the pages that a
// page description file lists (see README.md).
#pragma once

#include <filesystem>
#include <string_view>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

constexpr uint8_t UNIT_TELETEXT = 0x02;
constexpr uint8_t UNIT_SUBTITLE = 0x03;
constexpr uint8_t UNIT_STUFFING = 0xFF;
constexpr size_t UNIT_SIZE = 46;
constexpr size_t TELETEXT_PACKET_SIZE = 42;

/// The byte with its bits in the other order: EN 300 472 sends each byte least significant bit
/// first, as it goes on the line.
uint8_t reverse_bits(uint8_t byte);
/// Hamming 8/4 of a value 0-15, as sent.
uint8_t hamming_8_4(uint8_t value);
/// Hamming 24/18 of an 18-bit value, three bytes as sent.
Bytes hamming_24_18(uint32_t value);
/// A 7-bit character with odd parity, as sent.
uint8_t odd_parity(uint8_t c);

/// One packet as a data unit carries it: the two address bytes and 40 data bytes, as sent.
struct TeletextPacket {
    uint8_t unit_id; ///< UNIT_TELETEXT or UNIT_SUBTITLE
    Bytes bytes;
};

/// The packets of the pages, in the order they are sent: every page once in each cycle, a page
/// with several versions (the same number) one version a cycle in turn, as many cycles as the
/// most versions of a page.
using TeletextCycle = std::vector<TeletextPacket>;

/// Reads a page description file. Throws Error, whose text names the file and its line.
TeletextCycle read_teletext(const std::filesystem::path &file);
/// The same from the text of a description; `name` is the file's name in errors.
TeletextCycle read_teletext(std::string_view description, std::string_view name);

/// A data unit of 46 bytes: field 0 the first field, 1 the second; line offset 7-22.
Bytes teletext_unit(const TeletextPacket &packet, int field, int line);
/// A stuffing data unit.
Bytes stuffing_unit();
/// A PES of private stream 1 with the PTS, a header of 0x24 bytes and data identifier 0x10, the
/// units behind it, and stuffing units up to a whole number of transport packets (184 bytes).
Bytes teletext_pes(uint64_t pts, const std::vector<Bytes> &units, size_t extra_packets = 0);

} // namespace tsbuild
