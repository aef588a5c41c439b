// Small stand-alone utilities: memory dump, CRC, text comparison.
#pragma once

#include <cstddef>
#include <cstdint>

/// Prints, in hexadecimal and as text, every aligned 16-byte line that the range touches.
void mem_dump(const void *address, size_t length);

/// CRC with polynomial 0x04C11DB7, most significant bit first, initial value 0, no final inversion.
uint32_t crc32_mpeg(const void *buffer, size_t length);
/// One step of that CRC. Started from 0xFFFFFFFF it gives the CRC of MPEG-2 sections.
void crc32_mpeg_byte(uint8_t byte, uint32_t *crc);

/// Compares at most `n` characters, ignoring the case of a-z. Returns 0 when they are equal, else
/// the difference of the first differing pair in upper case.
int str_ncasecmp(const char *a, const char *b, size_t n);
