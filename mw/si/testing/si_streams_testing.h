// Streams for the SI tests: hand-made sections in packets, and services from the stream builder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace test
{

using Bytes = std::vector<uint8_t>;

constexpr uint32_t RATE_BPS = 4'000'000;

/// A PAT section of transport stream 1 with its CRC.
Bytes pat_section(std::initializer_list<std::pair<unsigned, unsigned>> programs, uint8_t number,
                  uint8_t last);
/// The sections on one PID, each starting a packet, padded with null packets to 100 ms at
/// RATE_BPS; made to be looped.
Bytes section_stream(uint16_t pid, const std::vector<Bytes> &sections);
/// A transponder of `count` services, each with a PMT (PID 0x100 + i, version `version`) and one
/// video component.
Bytes services_stream(int count, int version = 0);

} // namespace test
