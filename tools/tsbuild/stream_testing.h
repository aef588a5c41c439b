// For tests: streams built in memory, and read back by libdvbpsi's own section decoder.
#pragma once

#include "tools/tsbuild/stream.h"
#include "tools/tsbuild/tables.h"

namespace tsbuild
{

/// The stream of the description's first transponder.
Bytes build_first_stream(std::string_view description);

/// The sections on the PID, in order, without those whose CRC is wrong.
Sections read_sections(const Bytes &stream, uint16_t pid);

uint16_t packet_pid(const uint8_t *packet);

} // namespace tsbuild
