// For tests: streams built in memory, and read back by libdvbpsi's own section decoder.
#pragma once

#include <vector>

#include "tools/tsbuild/stream.h"
#include "tools/tsbuild/tables.h"

namespace tsbuild
{

/// The stream of the description's first transponder.
Bytes build_first_stream(std::string_view description);

/// The sections on the PID, in order, without those whose CRC is wrong.
Sections read_sections(const Bytes &stream, uint16_t pid);

/// The PES packets of the PID, whole, in the order they are sent.
std::vector<Bytes> read_pes(const Bytes &stream, uint16_t pid);

uint16_t packet_pid(const uint8_t *packet);

/// Puts numbered packets of `pids` into the stream's null packets: of every 2 x n + 1 of them,
/// two in a row carry each PID in turn and the last stays null. Continuity counters run on, and
/// bytes 4-6 of a payload number its PID's packets, so that no two of a loop are alike.
void carry_in_null_packets(Bytes &stream, const std::vector<uint16_t> &pids);

} // namespace tsbuild
