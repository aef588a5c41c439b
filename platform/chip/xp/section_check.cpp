// Whether a reassembled section came through undamaged.
#include "platform/chip/xp/section_check.h"

#include <array>
#include <cstring>

namespace sim
{

namespace
{

// Decides whether a section can be used, mostly by a CRC that takes eight bytes per step from
// tables built at compile time. The check first settles from the table id and the syntax indicator
// whether there is a CRC. If so, the sum over the whole section, CRC included, must come to 0.
constexpr uint32_t POLYNOMIAL = 0x04C11DB7;
constexpr size_t SLICES = 8;

constexpr uint8_t LAST_PSI_TABLE = 0x03;
constexpr uint8_t FIRST_SI_TABLE = 0x40;
constexpr uint8_t TDT = 0x70;
constexpr uint8_t TOT = 0x73;
constexpr uint8_t SYNTAX_INDICATOR = 0x80;
constexpr size_t TDT_SIZE = 8;
constexpr size_t LEAST_CHECKED_SIZE = 12; ///< the long header and the CRC

/// Table n gives what a byte adds to the CRC when n more bytes follow it.
constexpr auto TABLES = [] {
    std::array<std::array<uint32_t, 256>, SLICES> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 24;
        // The value is carried from table to table, so each adds eight more zero bits behind the
        // byte. For byte 1, table 0 holds the polynomial itself.
        for (auto &table : tables) {
            for (int bit = 0; bit < 8; ++bit)
                crc = crc << 1 ^ (crc >> 31 ? POLYNOMIAL : 0);
            table[byte] = crc;
        }
    }
    return tables;
}();

uint32_t big_endian_word(const uint8_t *bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    // The first byte must end up on top, which on a little-endian host takes a swap.
    return __builtin_bswap32(word);
}

uint32_t slice(uint32_t word, size_t following)
{
    return TABLES[following + 3][word >> 24] ^ TABLES[following + 2][word >> 16 & 0xFF] ^
           TABLES[following + 1][word >> 8 & 0xFF] ^ TABLES[following][word & 0xFF];
}

} // namespace

uint32_t section_crc(std::span<const uint8_t> bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    // The CRC so far affects only the next 32 bits, so it is mixed into the first word alone. That
    // word has four more bytes behind it, the second none.
    for (; bytes.size() >= SLICES; bytes = bytes.subspan(SLICES))
        crc = slice(crc ^ big_endian_word(&bytes[0]), 4) ^ slice(big_endian_word(&bytes[4]), 0);
    for (const uint8_t byte : bytes)
        crc = crc << 8 ^ TABLES[0][crc >> 24 ^ byte];
    return crc;
}

bool section_is_intact(std::span<const uint8_t> section)
{
    const uint8_t table = section[0];
    // Reads two bytes, so the section must have at least those.
    const bool has_crc = (section[1] & SYNTAX_INDICATOR) || table <= LAST_PSI_TABLE ||
                         (table >= FIRST_SI_TABLE && table < TDT) || table == TOT;
    if (has_crc)
        return section.size() >= LEAST_CHECKED_SIZE && section_crc(section) == 0;
    return table != TDT || section.size() == TDT_SIZE;
}

} // namespace sim
