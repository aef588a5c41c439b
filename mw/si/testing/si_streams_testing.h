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

/// A long-form section: the 8-byte head, `body` and the CRC.
Bytes long_section(uint8_t table_id, uint16_t extension, const Bytes &body, uint8_t version = 0,
                   uint8_t number = 0, uint8_t last = 0);
/// A PAT section of transport stream 1 with its CRC.
Bytes pat_section(std::initializer_list<std::pair<unsigned, unsigned>> programs, uint8_t number,
                  uint8_t last);
/// The sections on one PID, each starting a packet, padded with null packets to 100 ms at
/// RATE_BPS; made to be looped.
Bytes section_stream(uint16_t pid, const std::vector<Bytes> &sections);
/// A transponder of `count` services, each with a PMT (PID 0x100 + i, version `version`) and one
/// video component.
Bytes services_stream(int count, int version = 0, uint32_t rate_bps = RATE_BPS);

} // namespace test
