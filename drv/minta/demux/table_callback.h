// What a table's reception hands to the caller of the table API.
#pragma once

#include <cstdint>

/// The `status` of an si_section_callback.
constexpr uint32_t SI_STATUS_TIMEOUT = 0;
constexpr uint32_t SI_STATUS_SECTION = 1;

/// Gets each section, from its table_id on and valid only during the call, in the demultiplexer's
/// task; and the time-out, with no section, in the task `timer` (at interrupt level for time-outs
/// up to 100 ms). It must not block for long.
///
/// With a section, `section_type` is 8 unless the table's start says otherwise. With a time-out it
/// is 0 (the index, for a recording PMT), and `demux` is 0 except for PAT and PMT.
using si_section_callback = void (*)(uint16_t demux, uint8_t section_type, uint16_t request_id,
                                     uint32_t status, const uint8_t *section, uint32_t length);
