// Whether a reassembled section came through undamaged.
#pragma once

#include <cstdint>
#include <span>

namespace sim
{

/// The CRC of ISO/IEC 13818-1, annex A; 0 over a section with its own CRC at the end.
uint32_t section_crc(std::span<const uint8_t> bytes);

/// `section` is as long as its header says. A correct CRC is asked of every section with the syntax
/// indicator set, and, whatever that bit says, of the tables that always have one: ids 0x00-0x03,
/// 0x40-0x6F and the TOT. A TDT must have its fixed length. Other short sections (ECM, EMM, private
/// data) carry nothing to check them by, and pass.
bool section_is_intact(std::span<const uint8_t> section);

} // namespace sim
