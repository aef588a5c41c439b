// The frame of a section: its head, its length and its CRC.
#pragma once

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

constexpr size_t SHORT_HEAD_SIZE = 3; ///< table_id, flags and section_length
constexpr size_t LONG_HEAD_SIZE = 8;  ///< up to last_section_number
constexpr size_t CRC_SIZE = 4;
constexpr size_t MAX_PRIVATE_SECTION = 4096; ///< and of the EIT

/// What the descriptors of one entry of a table, or of one event, can take of a section.
constexpr size_t MAX_ENTRY_BYTES = 1000;
constexpr size_t MAX_EVENT_BYTES = 4066;

/// The four bits before section_length: section_syntax_indicator, a bit that is 0 in PSI and 1 in
/// SI, and two reserved bits.
enum class SectionForm : uint8_t { Psi = 0xB0, Si = 0xF0, Short = 0x70 };

/// Completes a section that lacks its CRC: writes table_id, form and length into its first three
/// bytes and appends the CRC if wanted.
Bytes seal_section(Bytes section, uint8_t table_id, SectionForm form, bool with_crc = true);

} // namespace tsbuild
