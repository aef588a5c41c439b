// For tests of teletext: packets, data units, PES and transport packets built by hand in the
// transmission order of EN 300 472, and a board with the demultiplexer and the video decoder up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/machine.h"

namespace test
{

using Bytes = std::vector<uint8_t>;

/// The byte with its bits in the other order (a data unit's byte against the line's).
uint8_t ttx_reverse(uint8_t byte);
/// A Hamming 8/4 byte of the value, as transmitted.
uint8_t ttx_ham(uint8_t value);
/// A character with odd parity, as transmitted.
uint8_t ttx_char(uint8_t c);

/// The 42 bytes of a row packet: address, then the text (padded with spaces; bytes below 0x20 as
/// they are).
Bytes ttx_row(int magazine, int row, const std::string &text);
/// A packet with the address and 40 raw (already coded) data bytes.
Bytes ttx_raw(int magazine, int row, const Bytes &data);
/// A header: page tens/units as two hex digits (0xA-0xF allowed), subcode digits S4 S3 S2 S1 as
/// four hex digits, the control bits C4-C14 as bits 4-14 of `control`, 32 characters of text.
Bytes ttx_header(int magazine, uint8_t page, uint16_t subcode, uint16_t control,
                 const std::string &text);
/// C12-C14 for a national option 0-7, in the layout of ttx_header's `control`.
uint16_t ttx_national(int option);

/// A data unit of 46 bytes.
Bytes ttx_unit(uint8_t id, int field, int line, const Bytes &packet);
/// Stuffing.
Bytes ttx_stuffing_unit();
/// A PES of the data units (with stuffing units up to whole transport packets), data identifier
/// `identifier`, PTS when given.
Bytes ttx_pes(const std::vector<Bytes> &units, std::optional<uint64_t> pts,
              uint8_t identifier = 0x10);
/// Transport packets of the PES: 184 payload bytes each.
Bytes ttx_ts(uint16_t pid, const Bytes &pes, uint8_t *counter);

/// gpio, demultiplexers and the video decoder started, as start-up does, with `vbi_lines`.
void ttx_start_board(uint32_t vbi_lines);
void ttx_send(Machine &machine, const Bytes &packets);

} // namespace test
