// The check of a Common Interface module's card information structure (CIS) and the write of its
// configuration option register (COR). Physical layer task only.
#pragma once

#include <cstdint>

constexpr int CI_CIS_BYTES = 256;

/// Results of ci_cis_configure().
constexpr int CI_CIS_CONFIGURED = 0;
constexpr int CI_CIS_ACCESS_FAILED = 6;
constexpr int CI_CIS_REFUSED = 7;

/// Reads the first 256 CIS bytes of the module in the slot, checks them and writes the DVB entry's
/// configuration index to the COR. A failed COR write prints a line.
int ci_cis_configure(uint16_t slot);

/// 0 with the COR address (below 4095) and the non-zero configuration index, or -1. Never reads
/// past `length` bytes nor past a tuple's link.
int ci_cis_parse(const uint8_t *cis, int length, uint16_t *cor_address, uint8_t *index);
